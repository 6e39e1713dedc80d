// The texture browser of the editor: a window of every texture slot in the
// editor's most-recently-used order, 70 to a page, standing where it was
// opened until the camera walks away; a click paints the slot onto the
// selection.  Pictures not yet loaded show as thumbnails made at most once
// per thumbtime.
#include "engine/ui/uiinternal.h"
#include "engine/editor/editor.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

texturegui texgui;
int lastthumbtime = 0;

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
