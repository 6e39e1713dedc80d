// The texture slots in most-recently-used order (the map file keeps it) and
// the commands that report textures to scripts.  The browser window that shows
// them is the user interface's.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

dynarray<uint16_t> texmru;
int curtexindex = -1, lasttex = 0, texstriptime = 0;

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
