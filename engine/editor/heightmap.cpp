// The heightmap brush: the surface of cubes around the cursor taken as a
// field of corner heights, lowered, raised or smoothed by a scripted brush of
// 64 × 64 depths, and rebuilt as sloped cubes.  The flood that finds the
// surface and the ripples that carry a change to the neighbours run on
// explicit stacks that keep the order a recursion would visit them in.
#include <string.h>
#include <algorithm>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/net/net.h"
#include "engine/core/core.h"

// ---------------------------------------------------------------------------
// The brush and the excluded slots

enum { brushsize = 64, hmapcellsize = brushsize - 1 };

// Depths from 0 to 8 per corner, where 8 is the height of one cube.
static int brush[brushsize][brushsize];
static bool paintbrush = false;
// The empty state is inverted, minimum 64 and maximum 0, so startstroke finds an empty range and
// the stroke is dropped.
static int brushminx = brushsize, brushminy = brushsize, brushmaxx = 0, brushmaxy = 0;
static dynarray<int> hmapexcluded;

using std::max;
using std::min;

static void clearbrush()
{
    memset(brush, 0, sizeof(brush));
    brushmaxx = brushmaxy = 0;
    brushminx = brushminy = brushsize;
    paintbrush = false;
}
SCRIPTCOMMAND(clearbrush, "");

static void brushvert(int *px, int *py, int *depth)
{
    // Index 33 is the brush's centre: a px equal to brushx lands there. startstroke places its
    // grid so that the picked corner has the same index.
    int x = *px + 33 - brushx, y = *py + 33 - brushy;
    if(x < 0 || y < 0 || x >= brushsize || y >= brushsize) return;
    int v = *depth < 0 ? 0 : (*depth > 8 ? 8 : *depth);
    brush[x][y] = v;
    paintbrush = paintbrush || v > 0;
    // The bounds reach one past the corner on both sides. Corner 33 alone gives 32 and 34, which
    // startstroke turns into cells 32 to 33, the two that share that corner. A depth of 0 widens
    // the bounds too.
    brushmaxx = min(max(x + 1, brushmaxx), brushsize - 1);
    brushmaxy = min(max(y + 1, brushmaxy), brushsize - 1);
    brushminx = max(min(x - 1, brushminx), 0);
    brushminy = max(min(y - 1, brushminy), 0);
}
SCRIPTCOMMAND(brushvert, "iii");

static int excludedindex(int slot)
{
    for(int i = 0; i < hmapexcluded.length; i++)
        if(hmapexcluded[i] == slot) return i;
    return -1;
}

bool hmapexcludedface(const cube &c, int orient)
{
    if(hmapexcluded.empty() || orient < 0 || orient > 5) return false;
    return excludedindex(c.facetex[orient]) >= 0;
}

struct cmd_hmapselect : ident
{
    cmd_hmapselect() : ident(kindcommand, "hmapselect", run, "") { registerident("hmapselect", this); }
    static void run()
    {
        // The unsigned comparison also rejects a negative face.
        if(unsigned(curface) >= 6) return;
        const cube &c = findcubeat(curcube.x, curcube.y, curcube.z, 0);
        // A toggle: the texture slot under the cursor is excluded, or allowed again if it already
        // was.
        int t = c.facetex[curface], i = excludedindex(t);
        if(i >= 0) hmapexcluded.removeat(i);
        else hmapexcluded.append(t);
    }
};
static cmd_hmapselect hmapselectcommand;

struct cmd_hmapcancel : ident
{
    cmd_hmapcancel() : ident(kindcommand, "hmapcancel", run, "") { registerident("hmapcancel", this); }
    static void run() { hmapexcluded.shrink(0); }
};
static cmd_hmapcancel hmapcancelcommand;

// ---------------------------------------------------------------------------
// One stroke

enum { hmappainted = 1, hmapnotheight = 2, hmapmapped = 16 };

namespace
{
    struct stroke
    {
        // d is the axis the surface faces along and dc tells whether it faces the high end; r and
        // c are the axes in the plane. dcr is the sign of up along d, and dr is 1 for lowering and
        // -1 for raising.
        int d, dc, r, c, dcr, dr;
        bool biasup, paintme, selecting;
        // hws is the world's size in grid cells, gx and gy the grid position of cell 0, fg the
        // signed step of one cell up, and fs the shift that picks the nibble upface reads.
        int hws, gx, gy, gz, fs, fg;
        // mx to ny bound the cells a ripple may reach; bmx to bny bound the flood and the brush
        // and lie within them. mz and nz are the lowest and highest cube positions along d.
        int mx, my, nx, ny, bmx, bmy, bnx, bny, mz, nz;
        // Heights belong to corners, one more per side than there are cells, and neighbouring
        // cells share them. One cube is 8 units high.
        int heights[brushsize][brushsize];
        uint8_t flags[brushsize][brushsize];
        // Per column from the top: the cell above the surface, the surface cube, and the two below
        // it. Null entries are left alone by rebuildcolumn.
        cube *cells[hmapcellsize][hmapcellsize][4];
        int base[hmapcellsize][hmapcellsize];
        // While the stroke runs, the extent of changed holds the highest position seen; hmaprun
        // turns it into a size in cells at the end.
        selection undobox, changed;
    };

    // a frame of the flood or of a ripple: the call's arguments and how far it got
    struct frame
    {
        int x, y, z, stage;
    };
}
static stroke s;
// Shared by floodselect and ripple. They don't overlap, and both clear it when they start.
static dynarray<frame> stack;

// the cube of the column at world position t moved n cells up, split down to
// the grid and collapsed into one cube; none outside the height limits or on
// an excluded face
static cube *hmapcell(ivec3 t, int n)
{
    t[s.d] += editgrid * s.dcr * n;
    if(t[s.d] > s.nz || t[s.d] < s.mz) return nullptr;
    cube &c = findcubeat(t.x, t.y, t.z, editgrid);
    // The shape is taken from the children before freecube is called on the cube.
    if(c.subcubes) shapefromchildren(c);
    freecube(c);
    // With an active selection the excluded slots don't count, and empty cubes pass either way.
    if(!selactive && !c.isempty() && hmapexcludedface(c, cursel.boxfacing)) return nullptr;
    for(int k = 0; k < 3; k++)
    {
        if(t[k] < s.changed.boxorigin[k]) s.changed.boxorigin[k] = t[k];
        else if(t[k] > s.changed.boxextent[k]) s.changed.boxextent[k] = t[k];
    }
    return &c;
}

// the four corner heights of a cube along the up direction, a byte each
static uint32_t upface(const cube &c)
{
    // Each byte packs the two ends of an edge, 0 to 8 per nibble. Facing the high end, the high
    // nibble is the height; otherwise it is 8 minus the low nibble. A solid byte 0x80 gives 8 both
    // ways, and no nibble borrows from its neighbour.
    uint32_t w = c.edgeword(s.d);
    return ((s.dc ? w : 0x88888888u - w) >> s.fs) & 0x0F0F0F0Fu;
}

// the undo record of a column, taken before any of its lookups: every cell
// those lookups can reach, three below the first looked-up cell to two above
static void snapshotcolumn(const ivec3 &t)
{
    if(inmultiplayer(false)) return;
    s.undobox.boxorigin = t;
    // Three cells down and two up make six. When up points towards lower coordinates, two up is t
    // - 2 and three down is t + 3, so the origin differs.
    s.undobox.boxorigin[s.d] = s.dc ? t[s.d] - 3 * editgrid : t[s.d] - 2 * editgrid;
    s.undobox.boxextent[s.d] = 6;
    int &o = s.undobox.boxorigin[s.d], &e = s.undobox.boxextent[s.d];
    if(o < 0)
    {
        // Cuts off the part below the world: an origin of -32 at grid 16 shortens the extent from
        // 6 to 4.
        e += o / editgrid;
        o = 0;
    }
    pushundo(snapshotsel(clipselection(s.undobox)));
}

// one column of the flood: its surface found and its corners recorded; true
// when the flood spreads from it
static bool selectcell(int x, int y, int z)
{
    // A column is taken once, which ends the flood and keeps the ripples from recording it again.
    if(s.flags[x][y] & (hmappainted | hmapnotheight)) return false;
    ivec3 t;
    t[s.r] = x + s.gx;
    t[s.c] = y + s.gy;
    // z counts upwards from the surface's point of view; when the face points to the low end, it
    // is mirrored at the world's size.
    t[s.d] = s.dc ? z : s.hws - z;
    t = ivec3(t.x << gridpower, t.y << gridpower, t.z << gridpower);
    // Has to precede hmapcell, which already changes the world by splitting and collapsing cubes.
    snapshotcolumn(t);

    cube *c0 = nullptr, *c1 = hmapcell(t, 0), *c2 = nullptr, *c3 = nullptr;
    // The surface is looked for within one cell of z: an empty cell means one lower, a filled cell
    // above means one higher. If that cell is no surface cube either, the column is given up.
    if(c1 && c1->isempty())
    {
        z--;
        t[s.d] -= s.fg;
        c0 = c1;
        c1 = hmapcell(t, 0);
    }
    else
    {
        c2 = c1;
        c1 = hmapcell(t, 1);
        if(!c1 || c1->isempty())
        {
            c0 = c1;
            c1 = c2;
            c2 = nullptr;
        }
        else
        {
            z++;
            t[s.d] += s.fg;
        }
    }
    if(!c1 || c1->isempty())
    {
        s.flags[x][y] |= hmapnotheight;
        return false;
    }
    s.flags[x][y] |= hmappainted;
    s.base[x][y] = z;
    if(!c0) c0 = hmapcell(t, 1);
    if(!c2) c2 = hmapcell(t, -1);
    c3 = hmapcell(t, -2);
    if(c2 && c2->isempty()) c2 = nullptr;
    if(c3 && c3->isempty()) c3 = nullptr;
    cube **cells = s.cells[x][y];
    cells[0] = c0;
    cells[1] = c1;
    cells[2] = c2;
    cells[3] = c3;

    uint32_t face = upface(*c1);
    // The surface cube is full and the cell above is filled or unavailable, so there is no free
    // surface here.
    if(face == 0x08080808u && (!c0 || !c0->isempty()))
    {
        s.flags[x][y] |= hmapnotheight;
        return false;
    }
    // Brings the corners to a common scale: a flat full cube sums to 8 + 8 + 8 = 24 above 8 * z.
    // If the surface cube's sides are cut, the cube below supplies its own corner heights. The
    // bytes stay at 24 or less, so none carries into the next.
    if(c1->edgeword(s.r) == cubesolidword) face += 0x08080808u;
    else face += c2 ? upface(*c2) : 0x08080808u;
    face += 0x08080808u;
    for(int k = 0; k < 4; k++)
    {
        int px = x + (k & 1), py = y + (k >> 1);
        // The first column to record a shared corner fixes its height; later neighbours keep it.
        if(s.flags[px][py] & hmapmapped) continue;
        s.heights[px][py] = int((face >> (8 * k)) & 0xFF) + 8 * z;
        s.flags[px][py] |= hmapmapped;
    }
    return s.selecting;
}

static void floodselect(int x, int y, int z)
{
    stack.shrink(0);
    stack.append({x, y, z, 0});
    while(!stack.empty())
    {
        frame &f = stack.last();
        int stage = f.stage++;
        if(stage == 0)
        {
            if(!selectcell(f.x, f.y, f.z)) stack.pop();
            continue;
        }
        // A copy with the z the frame was given, not the one selectcell adjusted. The whole flood
        // therefore searches around the starting level.
        frame next = f;
        next.stage = 0;
        bool go = false;
        switch(stage)
        {
            case 1: go = f.x > s.bmx; next.x--; break;
            case 2: go = f.x < s.bnx; next.x++; break;
            case 3: go = f.y > s.bmy; next.y--; break;
            case 4: go = f.y < s.bny; next.y++; break;
            default: stack.pop(); continue;
        }
        if(go) stack.append(next);
    }
}

// the four corners pulled towards a shape one cube can take; true when one moved
static bool pullcorners(int o[4])
{
    int q = 0;
    if(!s.biasup)
    {
        int best = worldspan;
        for(int i = 0; i < 4; i++)
            if(o[i] < best)
            {
                best = o[i];
                q = i;
            }
        // Lowest 19 gives par 24. Corners {19, 30, 24, 40} become {19, 24, 24, 32}, a slope
        // running into the next cube. In {19, 22, 30, 40} a side corner is below 24, so the higher
        // ones are cut to {19, 22, 24, 24}.
        int par = (best & ~7) + 8;
        if(o[q ^ 3] > par && o[q ^ 1] >= par && o[q ^ 2] >= par)
        {
            if(o[q ^ 3] <= par + 8 && o[q ^ 1] == par && o[q ^ 2] == par) return false;
            o[q ^ 3] = min(o[q ^ 3], par + 8);
            o[q ^ 1] = o[q ^ 2] = par;
            return true;
        }
        bool moved = false;
        for(int j = 0; j < 4; j++)
            if(o[j] > par)
            {
                o[j] = par;
                moved = true;
            }
        return moved;
    }
    int best = 0;
    for(int i = 0; i < 4; i++)
        if(o[i] > best)
        {
            // The minus one keeps a top on a cube boundary in the cube below: 40 gives 39 and par
            // 32, and {40, 30, 32, 10} becomes {40, 32, 32, 24}.
            best = o[i] - 1;
            q = i;
        }
    int par = best & ~7;
    if(o[q ^ 3] < par && o[q ^ 1] <= par && o[q ^ 2] <= par)
    {
        if(o[q ^ 3] >= par - 8 && o[q ^ 1] == par && o[q ^ 2] == par) return false;
        o[q ^ 3] = max(o[q ^ 3], par - 8);
        o[q ^ 1] = o[q ^ 2] = par;
        return true;
    }
    bool moved = false;
    for(int j = 0; j < 4; j++)
        if(o[j] < par)
        {
            o[j] = par;
            moved = true;
        }
    return moved;
}

// the column's cubes shaped after its corner heights
static void rebuildcolumn(int x, int y)
{
    // Goes from the top cube down and stays true once a cube has height, so nothing is emptied
    // beneath a filled cube.
    bool notempty = false;
    int facing = cursel.boxfacing;
    for(int k = 0; k < 4; k++)
    {
        cube *c = s.cells[x][y][k];
        if(!c) continue;
        int e[2][2];
        for(int i = 0; i < 2; i++)
            for(int j = 0; j < 2; j++)
            {
                // Undoes the scale of selectcell. With base 5 and a flat height of 64, the top
                // cube gets 0, the surface cube 8, and the ones below are capped at 8.
                e[i][j] = min(8, s.heights[x + i][y + j] - 8 * (s.base[x][y] + 3 - k));
                if(e[i][j] > 0) notempty = true;
            }
        if(!notempty)
        {
            c->setshape(cubeemptyword);
            continue;
        }
        c->facetex[facing] = s.cells[x][y][1]->facetex[facing];
        c->setshape(cubesolidword);
        for(int i = 0; i < 2; i++)
            for(int j = 0; j < 2; j++)
            {
                int f = e[i][j];
                // The surface passes below this corner, or touches the cube's bottom here and at
                // both corners beside it. Both ends of the corner's edge are then mirrored and the
                // height is held at 0.
                if(f < 0 || (f == 0 && e[1 - i][j] == 0 && e[i][1 - j] == 0))
                {
                    f = 0;
                    mirrorcorner(*c, s.d, i | j << 1);
                    mirrorcorner(*c, s.d, i | j << 1 | 4);
                }
                uint8_t &b = c->edgebytes[4 * s.d + i + 2 * j];
                // The reverse of upface: a height of 5 goes into the high nibble as 5, or into the
                // low nibble as 3 when the surface faces the low end.
                b = s.dc ? uint8_t((b & 0x0F) | f << 4) : uint8_t((b & 0xF0) | (8 - f));
            }
    }
}

// step 0 of a ripple frame; true when its heights changed and it ripples on
static bool ripplecell(int x, int y, int z, bool force)
{
    // A ripple can reach columns the flood didn't, so they are recorded on arrival; columns
    // already painted return at once.
    if(force) selectcell(x, y, z);
    if((s.flags[x][y] & hmapnotheight) || !(s.flags[x][y] & hmappainted)) return false;
    int o[4];
    for(int k = 0; k < 4; k++) o[k] = s.heights[x + (k & 1)][y + (k >> 1)];
    bool moved = pullcorners(o);
    if(moved)
        for(int k = 0; k < 4; k++) s.heights[x + (k & 1)][y + (k >> 1)] = o[k];
    // Runs even when no corner was pulled, because the brush or a neighbour may have changed the
    // shared heights.
    rebuildcolumn(x, y);
    return moved;
}

// the next neighbour a ripple frame goes to at a stage, if any
static bool ripplestep(const frame &f, int stage, frame &next)
{
    int x = f.x, y = f.y;
    // Neighbours are searched at this column's own level, which lets a ripple follow the terrain
    // up or down.
    next = {x, y, s.base[x][y], 0};
    switch(stage)
    {
        case 1: next.x--; return x > s.mx;
        case 2: next.x++; return x < s.nx;
        case 3: next.y--; return y > s.my;
        case 4: next.y++; return y < s.ny;
    }
    static const int diagonals[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    int a = diagonals[stage - 5][0], b = diagonals[stage - 5][1];
    if(!(a < 0 ? x > s.mx : x < s.nx) || !(b < 0 ? y > s.my : y < s.ny)) return false;
    next.x = x + a;
    next.y = y + b;
    // A diagonal starts from the level of a painted column beside it, since base is set for
    // painted columns only; without one it isn't visited.
    if(s.flags[x + a][y] & hmappainted) next.z = s.base[x + a][y];
    else if(s.flags[x][y + b] & hmappainted) next.z = s.base[x][y + b];
    else return false;
    return true;
}

static void ripple(int x, int y, int z)
{
    stack.shrink(0);
    stack.append({x, y, z, 0});
    bool first = true;
    while(!stack.empty())
    {
        frame &f = stack.last();
        int stage = f.stage++;
        if(stage == 0)
        {
            // The first column is not forced, so brush cells the flood failed to take are skipped
            // and the starting z goes unread.
            if(!ripplecell(f.x, f.y, f.z, !first)) stack.pop();
            first = false;
            continue;
        }
        if(stage > 8)
        {
            stack.pop();
            continue;
        }
        frame next;
        if(ripplestep(f, stage, next)) stack.append(next);
    }
}

// the stroke's state from the cursor, the selection and the grid; false when
// the brush reaches no cell
static bool startstroke(int dir, int mode)
{
    // Clears the flags, heights and cube pointers of the previous stroke.
    memset((void *)&s, 0, sizeof(s));
    s.d = cursel.boxfacing >> 1;
    s.dc = cursel.boxfacing & 1;
    s.r = rowaxis[s.d];
    s.c = colaxis[s.d];
    s.dcr = s.dc ? 1 : -1;
    s.dr = dir > 0 ? 1 : -1;
    s.biasup = dir < 0;
    s.paintme = paintbrush;
    s.hws = worldspan >> gridpower;
    // Puts the picked corner at index 33: the cursor's cell is 32 if its high corner was picked
    // and 33 if its low one was.
    int cx = cursel.pickcorner & 1 ? 0 : -1, cy = cursel.pickcorner & 2 ? 0 : -1;
    s.gx = (curcube[s.r] >> gridpower) + cx - 32;
    s.gy = (curcube[s.c] >> gridpower) + cy - 32;
    s.gz = curcube[s.d] >> gridpower;
    s.fs = s.dc ? 4 : 0;
    s.fg = s.dc ? editgrid : -editgrid;
    s.mx = max(0, -s.gx);
    s.my = max(0, -s.gy);
    s.nx = min(int(hmapcellsize), s.hws - s.gx) - 1;
    s.ny = min(int(hmapcellsize), s.hws - s.gy) - 1;
    bool skipbrush = false;
    if(selactive)
    {
        s.mx = max(s.mx, (cursel.boxorigin[s.r] >> gridpower) - s.gx);
        s.my = max(s.my, (cursel.boxorigin[s.c] >> gridpower) - s.gy);
        s.nx = min(s.nx, cursel.boxextent[s.r] + (cursel.boxorigin[s.r] >> gridpower) - s.gx - 1);
        s.ny = min(s.ny, cursel.boxextent[s.c] + (cursel.boxorigin[s.c] >> gridpower) - s.gy - 1);
        s.bmx = s.mx;
        s.bmy = s.my;
        s.bnx = s.nx;
        s.bny = s.ny;
        // With an active selection, a negative mode smooths the whole selection and ignores the
        // brush's bounds.
        if(mode < 0)
        {
            s.paintme = false;
            skipbrush = true;
        }
    }
    if(!skipbrush)
    {
        s.bmx = max(s.mx, brushminx);
        s.bmy = max(s.my, brushminy);
        s.bnx = min(s.nx, brushmaxx - 1);
        s.bny = min(s.ny, brushmaxy - 1);
    }
    s.mz = 0;
    s.nz = worldspan - editgrid;
    // a selection beyond the grid's reach, or an empty brush, reaches nothing
    return s.bmx <= s.bnx && s.bmy <= s.bny;
}

// Runs in a fixed order: flood to record the heights, change them by painting or smoothing, then
// ripple to make them buildable and rebuild the cubes. Cubes are shaped in the last step alone,
// from the finished heights.
void hmaprun(int dir, int mode)
{
    if(!startstroke(dir, mode)) return;
    s.undobox = selection();
    s.undobox.boxextent[s.r] = s.undobox.boxextent[s.c] = 1;
    s.undobox.boxextent[s.d] = 5;
    s.undobox.boxfacing = cursel.boxfacing;
    s.undobox.boxgrid = editgrid;
    prevsel.boxfacing = -1;
    s.changed.boxgrid = editgrid;
    s.changed.boxfacing = cursel.boxfacing;
    s.changed.boxorigin = s.changed.boxextent = curcube;

    int cx = cursel.pickcorner & 1 ? 0 : -1, cy = cursel.pickcorner & 2 ? 0 : -1;
    // The flood starts at the cursor's cell, moved into the brush's bounds if it lies outside
    // them.
    int x0 = max(min(32 - cx, s.bnx), s.bmx), y0 = max(min(32 - cy, s.bny), s.bmy);
    x0 = x0 < 0 ? 0 : min(x0, int(hmapcellsize) - 1);
    y0 = y0 < 0 ? 0 : min(y0, int(hmapcellsize) - 1);
    s.selecting = true;
    floodselect(x0, y0, s.dc ? s.gz : s.hws - s.gz);
    s.selecting = false;

    if(s.paintme)
    {
        // Runs one past the last cell because that cell's far corners belong to the brush as well.
        for(int x = s.bmx; x <= s.bnx + 1; x++)
            for(int y = s.bmy; y <= s.bny + 1; y++) s.heights[x][y] -= s.dr * brush[x][y];
    }
    else
        for(int x = s.bmx; x <= s.bnx - 2; x++)
            for(int y = s.bmy; y <= s.bny - 2; y++)
            {
                // A 3 × 3 average over recorded corners: eight at 24 and a centre of 33 give 225 /
                // 9 = 25. Results are written in place, so later averages include them.
                int sum = 0, count = 0;
                for(int i = 0; i < 3; i++)
                    for(int j = 0; j < 3; j++)
                        if(s.flags[x + i][y + j] & hmapmapped)
                        {
                            sum += s.heights[x + i][y + j];
                            count++;
                        }
                if(count) s.heights[x + 1][y + 1] = sum / count;
            }

    for(int x = s.bmx; x <= s.bnx; x++)
        for(int y = s.bmy; y <= s.bny; y++) ripple(x, y, s.gz);

    // From highest position to cell count: 64 to 96 at grid 16 is 32 >> 4, plus 1, which makes 3.
    for(int k = 0; k < 3; k++)
        s.changed.boxextent[k] = ((s.changed.boxextent[k] - s.changed.boxorigin[k]) >> gridpower) + 1;
    markchanged(s.changed, true);
}
