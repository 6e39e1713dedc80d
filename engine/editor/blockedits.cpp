// Edits that move whole cubes: copying the selected cells into a clipboard,
// pasting them back at the selection, turning the selection by quarter turns
// about the axis it faces, mirroring it along that axis and emptying it.
// Other players' edits replay through the same workers, so every step is the
// same on every machine.
#include <utility>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"

// ---------------------------------------------------------------------------
// Turning and mirroring one cube with its subtree

void rotatecube(cube &c, int d)
{
    int r = rowaxis[d], col = colaxis[d];
    uint32_t wd = swapedgepairs(swapmiddleedges(c.edgeword(d)));
    uint32_t wr = flipedgeword(swapmiddleedges(c.edgeword(col)));
    uint32_t wc = swapedgehalves(swapmiddleedges(c.edgeword(r)));
    c.setedgeword(d, wd);
    c.setedgeword(r, wr);
    c.setedgeword(col, wc);
    uint16_t f[6];
    for(int o = 0; o < 6; o++) f[o] = c.facetex[o];
    c.facetex[2 * r] = f[2 * col + 1];
    c.facetex[2 * r + 1] = f[2 * col];
    c.facetex[2 * col] = f[2 * r];
    c.facetex[2 * col + 1] = f[2 * r + 1];
    if(!c.subcubes) return;
    cube *ch = c.subcubes;
    int row = 1 << r, cl = 1 << col;
    for(int i = 0; i <= (1 << d); i += 1 << d) cyclefourcubes(ch[i + row], ch[i], ch[i + cl], ch[i + row + cl]);
    for(int i = 0; i < 8; i++) rotatecube(ch[i], d);
}

void flipcube(cube &c, int d)
{
    std::swap(c.facetex[2 * d], c.facetex[2 * d + 1]);
    c.setedgeword(d, flipedgeword(c.edgeword(d)));
    c.setedgeword(colaxis[d], swapedgepairs(c.edgeword(colaxis[d])));
    c.setedgeword(rowaxis[d], swapedgehalves(c.edgeword(rowaxis[d])));
    if(!c.subcubes) return;
    for(int i = 1; i < 8; i++)
        if(i & (1 << d)) std::swap(c.subcubes[i], c.subcubes[i - (1 << d)]);
    for(int i = 0; i < 8; i++) flipcube(c.subcubes[i], d);
}

// ---------------------------------------------------------------------------
// Cells of a box that may reach past the world's edge

// where blockcell looks the cell up, inside the world
static bool blockcellinworld(int x, int y, int z, const boxheader &b)
{
    int d = b.boxfacing >> 1, dc = b.boxfacing & 1;
    int64_t p[3] = {b.boxorigin.x, b.boxorigin.y, b.boxorigin.z}, g = b.boxgrid;
    p[rowaxis[d]] += x * g;
    p[colaxis[d]] += y * g;
    p[d] += dc ? g * (b.boxextent[d] - 1) - z * g : z * g;
    for(int k = 0; k < 3; k++)
        if(p[k] < 0 || p[k] >= worldspan) return false;
    return true;
}

// the box's own origin, grid and facing are good (the extent may reach out)
static bool boxbaseinworld(const selection &sel) { return selectioninworld(clipselection(sel)); }

// ---------------------------------------------------------------------------
// The workers

void applycopy(editclip *&clip, const selection &sel, bool local)
{
    sendeditevent(sel, editcodecopy, 0, 0, local);
    if(!clip) clip = new editclip;
    else if(clip->clipblock)
    {
        freecubeblock(clip->clipblock, true);
        clip->clipblock = nullptr;
    }
    if(!selectioninworld(sel) || int64_t(sel.boxextent.x) * sel.boxextent.y * sel.boxextent.z > maxeditcells) return;
    // cells inside larger leaves are split on copies: the world and its
    // geometry and lighting stay as they are, with nothing to rebuild
    clip->clipblock = copyblockcells(sel.box());
}

void applypaste(editclip *&clip, selection &sel, bool local)
{
    if(!clip) return;
    sendeditevent(sel, editcodepaste, 0, 0, local);
    cubeblock *block = clip->clipblock;
    if(!block) return;
    sel.boxextent = block->boxextent;
    int facing = sel.boxfacing;
    sel.boxfacing = block->boxfacing;
    if(boxbaseinworld(sel))
    {
        undounlesssame();
        boxheader b = sel.box(), whole = clipselection(sel).box(), part = whole;
        // cells the paste leaves as they are need neither replacing nor marking
        bool ongrid = pastechangedpart(*block, whole, part);
        if(ongrid && !markingkeptoutside(whole, part)) part = whole;
        if(ongrid) pasteblockpart(*block, whole, part);
        else
        {
            const cube *src = block->cubes();
            // cells are replaced whole below the path, which the lookups keep
            cubelookupreuse reuse;
            bool inside = selectioninworld(sel);
            forblockcoords(b, [&](int x, int y, int z) {
                const cube &s = *src++;
                if(!s.subcubes && s.isempty()) return;
                if(inside || blockcellinworld(x, y, z, b)) replacecube(s, blockcell(x, y, z, b, b.boxgrid));
            });
        }
        if(part.boxextent.iszero()) commitedits();
        else markchanged(part, true);
    }
    sel.boxfacing = facing;
}

// one quarter turn of layer z of an m × m box: every cell turned, then the
// cells moved ring by ring so that (r, c) goes to (n − c, r)
static void turnlayer(const boxheader &b, int z, int m)
{
    int d = b.boxfacing >> 1, n = m - 1;
    for(int y = 0; y < m; y++)
        for(int x = 0; x < m; x++)
            if(blockcellinworld(x, y, z, b)) rotatecube(blockcell(x, y, z, b, b.boxgrid), d);
    for(int i = 0; i < m / 2; i++)
        for(int j = 0; j < n - 2 * i; j++)
        {
            const int at[4][2] = {{n - i, i + j}, {i + j, i}, {i, n - i - j}, {n - i - j, n - i}}; // Q, P, B, A
            bool inside = true;
            for(int k = 0; k < 4; k++) inside = inside && blockcellinworld(at[k][0], at[k][1], z, b);
            // a ring that reaches past the world's edge is left as it is
            if(!inside) continue;
            cube *q[4];
            for(int k = 0; k < 4; k++) q[k] = &blockcell(at[k][0], at[k][1], z, b, b.boxgrid);
            cyclefourcubes(*q[0], *q[1], *q[2], *q[3]);
        }
}

void applyrotate(int dir, selection &sel, bool local)
{
    sendeditevent(sel, editcoderotate, dir, 0, local);
    if(!(sel.boxfacing & 1)) dir = -dir;
    int d = sel.boxfacing >> 1, r = rowaxis[d], c = colaxis[d];
    if(!boxbaseinworld(sel)) return;
    int m = sel.boxextent[r] > sel.boxextent[c] ? sel.boxextent[r] : sel.boxextent[c];
    if(sel.boxextent[r] < m) sel.boxextent[r] = m;
    else sel.boxextent[c] = m;
    undounlesssame();
    boxheader b = sel.box();
    int turns = dir > 0 ? 1 : 3;
    for(int z = 0; z < sel.boxextent[d]; z++)
        for(int t = 0; t < turns; t++) turnlayer(b, z, m);
    markchanged(clipselection(sel), true);
}

void applyflip(const selection &sel, bool local)
{
    sendeditevent(sel, editcodeflip, 0, 0, local);
    if(!selectioninworld(sel)) return;
    int d = sel.boxfacing >> 1, zs = sel.boxextent[d];
    undounlesssame();
    boxheader b = sel.box();
    for(int y = 0; y < sel.boxextent[colaxis[d]]; y++)
        for(int x = 0; x < sel.boxextent[rowaxis[d]]; x++)
        {
            for(int z = 0; z < zs; z++) flipcube(blockcell(x, y, z, b, b.boxgrid), d);
            for(int z = 0; z < zs / 2; z++)
            {
                cube &a = blockcell(x, y, z, b, b.boxgrid), &e = blockcell(x, y, zs - 1 - z, b, b.boxgrid);
                std::swap(a, e);
            }
        }
    markchanged(sel, true);
}

void applydelcube(const selection &sel, bool local)
{
    sendeditevent(sel, editcodedelcube, 0, 0, local);
    editworker(sel, [](cube &c, int, int, int) {
        freecube(c);
        c.setshape(cubeemptyword);
    });
}

bool localclipextent(ivec3 &extent)
{
    if(!localclip || !localclip->clipblock) return false;
    extent = localclip->clipblock->boxextent;
    return true;
}

// ---------------------------------------------------------------------------
// Commands

static void copy()
{
    if(!editguard(false)) applycopy(localclip, cursel, true);
}
SCRIPTCOMMAND(copy, "");

static void paste()
{
    if(!editguard(false)) applypaste(localclip, cursel, true);
}
SCRIPTCOMMAND(paste, "");

static void rotate(int *dir)
{
    if(!editguard(false)) applyrotate(*dir, cursel, true);
}
SCRIPTCOMMAND(rotate, "i");

static void flip()
{
    if(!editguard(false)) applyflip(cursel, true);
}
SCRIPTCOMMAND(flip, "");

static void delcube()
{
    if(!editguard(false)) applydelcube(cursel, true);
}
SCRIPTCOMMAND(delcube, "");
