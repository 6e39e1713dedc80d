// The texture slots in most-recently-used order (the map file keeps it), the
// commands that report textures to scripts, and the browser window that shows
// every slot and paints the clicked one onto the selection.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

dynarray<uint16_t> texmru;
int curtexindex = -1, lasttex = 0, texstriptime = 0, lastthumbtime = 0;
texturegui texgui;

dynarray<uint16_t> &recenttextures() { return texmru; }

// A permutation of the defined slots: what lies beyond them (or comes twice,
// from a map file) goes, the missing ones are appended in ascending order.
void filltexmru()
{
    int count = texslotcount();
    static dynarray<uint8_t> seen;
    seen.shrink(0);
    for(int i = 0; i < count; i++) seen.append(0);
    int kept = 0;
    for(int i = 0; i < texmru.length; i++)
    {
        int t = texmru[i];
        if(t >= count || seen[t]) continue;
        seen[t] = 1;
        texmru[kept++] = uint16_t(t);
    }
    texmru.shrink(kept);
    for(int t = 0; t < count; t++)
        if(!seen[t]) texmru.append(uint16_t(t));
}

void texmrufront()
{
    if(curtexindex < 0) return;
    if(curtexindex < texmru.length)
    {
        uint16_t t = texmru[curtexindex];
        texmru.removeat(curtexindex);
        texmru.insertat(0, t);
    }
    curtexindex = -1;
}

gltexture *slotglowtexture(const texslot &slot)
{
    if(!slot.hasimage(slotglow)) return nullptr;
    for(const slotimage &img : slot.images)
        if(img.kind == slotglow) return img.texture;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Commands

static void getcurtex()
{
    if(editguard(false)) return;
    filltexmru();
    int i = curtexindex > 0 ? curtexindex : 0;
    if(i < texmru.length) returnint(texmru[i]);
}
SCRIPTCOMMAND(getcurtex, "");

static void getseltex()
{
    if(editguard(false) || unsigned(cursel.boxfacing) >= 6) return;
    cube &c = findcubeat(cursel.boxorigin.x, cursel.boxorigin.y, cursel.boxorigin.z, -cursel.boxgrid);
    if(!c.subcubes && !c.isempty()) returnint(c.facetex[cursel.boxfacing]);
}
SCRIPTCOMMAND(getseltex, "");

static void gettexname(int *slot, int *n)
{
    // beyond the defined slots the lookup would name slot 0's pictures
    if(editguard(false) || *slot < 0 || *slot >= texslotcount()) return;
    const texslot &s = texslotbyindex(*slot, true);
    if(*n >= 0 && *n < s.images.length) result(s.images[*n].filename);
}
SCRIPTCOMMAND(gettexname, "ii");

static void showtexgui(int *n)
{
    if(!ineditmode)
    {
        consoleprint(lineerror, "operation only allowed in edit mode");
        return;
    }
    bool show = *n == 0 ? !texgui.texguishown : *n == 1;
    if(show == texgui.texguishown) return;
    texgui.texguishown = show;
    if(!show) return;
    menuorigin(texgui.texguiorigin);
    texgui.texguiopened = realclock;
}
SCRIPTCOMMAND(showtexgui, "i");

// ---------------------------------------------------------------------------
// The browser

void drawtexturegui()
{
    if(!texgui.texguishown) return;
    filltexmru();
    vec3 cam = cameraent ? cameraent->pos : vec3(0, 0, 0);
    if(ineditmode && cam.distanceto(texgui.texguiorigin) <= menuautoclose)
        placegui(&texgui, &texgui.texguiorigin, texgui2d ? place2d : 0);
    else texgui.texguishown = false;
}

// The picture of a slot that may not load its images here: a cached
// thumbnail, else a new one at most once per thumbtime of game time.
static gltexture *browserpicture(texslot &s, gltexture *&glow)
{
    glow = nullptr;
    if(s.loaded)
    {
        glow = slotglowtexture(s);
        return s.images[0].texture ? s.images[0].texture : placeholdertex;
    }
    if(s.thumbnail) return s.thumbnail;
    if(gameclock - lastthumbtime < thumbtime) return placeholdertex;
    lastthumbtime = gameclock;
    return slotthumbnail(s);
}

static void addbrowsercell(g3d_gui *window, int k)
{
    int count = texslotcount();
    if(k >= count || k >= texmru.length)
    {
        window->addslotpreview(placeholdertex, 1, 0, 0, 0, nullptr, vec3(1, 1, 1));
        return;
    }
    texslot &s = texslotbyindex(texmru[k], false);
    if(!s.images.length) return;
    gltexture *glow, *picture = browserpicture(s, glow);
    int hit = window->addslotpreview(picture, 1, s.rotation, s.xoffset, s.yoffset, glow, s.glowcolor);
    if(!(hit & guireleased) || (!s.loaded && picture == placeholdertex)) return;
    curtexindex = k < count - 1 ? k : count - 1;
    lasttex = texmru[curtexindex];
    applyedittex(lasttex, allfaces != 0, cursel, true);
}

void texturegui::buildgui(g3d_gui *window, bool sizingpass)
{
    int page = curtexindex / texguipage, tab = page + 1, count = texslotcount();
    window->beginwindow(texguiopened, 0.04f, &tab, true);
    // one tab more than there are full pages
    for(int i = 0; i <= count / texguipage; i++)
    {
        window->addtab(i ? nullptr : "Textures", 0xAAFFAA);
        if(i != page) continue;
        for(int row = 0; row < texguirows; row++)
        {
            window->openlist();
            for(int col = 0; col < texguicolumns; col++)
                addbrowsercell(window, page * texguipage + row * texguicolumns + col);
            window->closelist();
        }
    }
    window->endwindow();
    if(tab != page + 1) curtexindex = (tab - 1) * texguipage;
}
