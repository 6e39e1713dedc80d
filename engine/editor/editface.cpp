// Pushing and pulling the selected face or one of its corners by eighths of a
// cell, and filling and emptying whole layers of cells.  The selection follows
// the face it pushed, so a held key keeps pushing the same face.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/net/net.h"
#include "engine/core/core.h"

int commonmaterial(const cube &c)
{
    if(!c.subcubes) return c.extinfo ? c.extinfo->matid : 0;
    int m = commonmaterial(c.subcubes[7]);
    for(int i = 0; i < 7; i++)
        if(commonmaterial(c.subcubes[i]) != m) return 0;
    return m;
}

void pushlinkedcorner(cube &c, int d, int x, int y, int dc, int dir)
{
    ivec3 v, p;
    getcubecorner(c, d, x, y, dc, v);
    for(int i = 0; i < 2; i++)
        for(int j = 0; j < 2; j++)
        {
            getcubecorner(c, d, i, j, dc, p);
            if(p == v) pushedge(c.edgebytes[4 * d + i + 2 * j], dir, dc);
        }
}

// the subtree goes, its common material stays
static void flattencell(cube &c)
{
    if(!c.subcubes && !c.extinfo)
    {
        freecube(c);
        return;
    }
    int m;
    if(c.subcubes)
    {
        c.setshape(cubesolidword);
        m = commonmaterial(c);
    }
    else m = c.extinfo->matid;
    freecube(c);
    if(m) getcubeextension(c)->matid = uint8_t(m);
}

// the face's corners that the (sub-cell) selection covers, each with its linked ones
static void pushfacecorners(cube &c, const selection &sel, int x, int y, int dc, int seldir, uint32_t bak)
{
    int d = sel.boxfacing >> 1;
    for(int mx = 0; mx < 2; mx++)
        for(int my = 0; my < 2; my++)
        {
            if(x == 0 && mx == 0 && sel.subx) continue;
            if(y == 0 && my == 0 && sel.suby) continue;
            if(x == sel.boxextent[rowaxis[d]] - 1 && mx == 1 && (sel.subx + sel.subxsize) & 1) continue;
            if(y == sel.boxextent[colaxis[d]] - 1 && my == 1 && (sel.suby + sel.subysize) & 1) continue;
            int k = mx + 2 * my;
            // an earlier linked push already moved this one
            if(c.edgebytes[4 * d + k] != uint8_t(bak >> (8 * k))) continue;
            pushlinkedcorner(c, d, mx, my, dc, seldir);
        }
}

static void emptyifflat(cube &c, int d)
{
    uint32_t w = c.edgeword(d);
    if(((w >> 4) & 0x0F0F0F0Fu) == (w & 0x0F0F0F0Fu)) c.setshape(cubeemptyword);
}

// each moved edge survives only when the shape is valid with that edge alone moved
static void repairshape(cube &c, int d, uint32_t bak)
{
    if(!invalidcubeguard || cubeshapeconvex(c)) return;
    uint32_t pushed = c.edgeword(d), kept = bak;
    for(int k = 0; k < 4; k++)
    {
        uint32_t mask = 0xFFu << (8 * k);
        if((pushed & mask) == (bak & mask)) continue;
        c.setedgeword(d, (bak & ~mask) | (pushed & mask));
        if(cubeshapeconvex(c)) kept = (kept & ~mask) | (pushed & mask);
    }
    c.setedgeword(d, kept);
}

// the face slots of the cube one cell behind the layer, looked up without subdividing
static void takebehindslots(cube &c, const selection &sel, int x, int y)
{
    int d = sel.boxfacing >> 1;
    ivec3 p = sel.boxorigin;
    p[rowaxis[d]] += x * sel.boxgrid;
    p[colaxis[d]] += y * sel.boxgrid;
    const cube &behind = adjacentcube(p.x, p.y, p.z, -sel.boxgrid, -sel.boxgrid, sel.boxfacing);
    for(int o = 0; o < 6; o++) c.facetex[o] = behind.facetex[o];
}

// false when a fill or emptying would leave the world
static bool layerinworld(int dir, const selection &sel, int dc)
{
    int d = sel.boxfacing >> 1;
    if((dir > 0) == (dc != 0) && sel.boxorigin[d] + dc * sel.boxgrid <= 0) return false;
    // the layer filled beyond a positive face lies past the whole box
    int64_t beyond = sel.boxorigin[d] + (dc ? int64_t(sel.boxgrid) * sel.boxextent[d] : 0);
    if((dir < 0) == (dc != 0) && beyond >= worldspan) return false;
    return true;
}

void applyeditface(int dir, int mode, selection &sel, bool local)
{
    if(mode == 1 && (sel.subx || sel.suby || (sel.subxsize & 1) || (sel.subysize & 1))) mode = 0;
    int d = sel.boxfacing >> 1, dc = sel.boxfacing & 1, seldir = dc ? -dir : dir;
    sendeditevent(sel, editcodeface, dir, mode, local);
    if(!selectioninworld(sel)) return;
    // edges saturate at 8 eighths anyway; start + delta cannot overflow
    dir = dir < -8 ? -8 : (dir > 8 ? 8 : dir);
    seldir = dc ? -dir : dir;
    if(mode == 1)
    {
        if(!layerinworld(dir, sel, dc)) return;
        if(dir < 0) sel.boxorigin[d] += seldir * sel.boxgrid;
    }
    if(dc) sel.boxorigin[d] += sel.boxgrid * (sel.boxextent[d] - 1);
    sel.boxextent[d] = 1;
    editworker(sel, [&](cube &c, int x, int y, int z) {
        flattencell(c);
        if(mode == 1)
        {
            if(dir < 0)
            {
                c.setshape(cubesolidword);
                takebehindslots(c, sel, x, y);
            }
            else c.setshape(cubeemptyword);
            return;
        }
        uint32_t bak = c.edgeword(d);
        if(mode == 2) pushlinkedcorner(c, d, sel.pickcorner & 1, sel.pickcorner >> 1, dc, seldir);
        else pushfacecorners(c, sel, x, y, dc, seldir, bak);
        emptyifflat(c, d);
        repairshape(c, d, bak);
    });
    if(mode == 1 && dir > 0) sel.boxorigin[d] += seldir * sel.boxgrid;
}

static void editface(int *dir, int *mode)
{
    if(editguard(moving != 0)) return;
    if(hmapedit != 1)
    {
        applyeditface(*dir, *mode, cursel, true);
        return;
    }
    if(inmultiplayer(true) || !hmapselactive || editgrid < 8) return;
    hmaprun(*dir, *mode);
}
SCRIPTCOMMAND(editface, "ii");
