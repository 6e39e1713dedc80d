// Import of maps of the predecessor format: a square grid of columns, each with
// a floor, a ceiling, textures and sloped corners, rebuilt as 4-unit cubes in a
// fresh 4096 world.  The whole file is read and checked before the world is
// touched, so a corrupt file changes nothing.
#include <limits.h>
#include <time.h>
#include <utility>
#include <vector>
#include "util/threads.h"
#include "engine/editor/editor.h"
#include "engine/driver/mapinternal.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/net/net.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"

INTVAR(importkvadremip, 0, 1024, 2048, 0);

namespace
{
    enum
    {
        kvadheaderbytes = 916,
        kvadentitybytes = 12,
        kvadworldbits = 12,
        // a grid of 2^9 squares of 4 units, placed a quarter into the 4096 world, still fits in it
        maxkvadsizebits = 9
    };

    enum { squaresolid = 0, squarecorner = 1, squarefloorslope = 2, squareceilslope = 3 };

    struct kvadsquare
    {
        uint8_t type = squaresolid;
        int floor = 0, ceil = 16;                      // in 4-unit steps
        uint8_t walltex = 0, floortex = 3, ceiltex = 4, upperwalltex = 0;
        uint8_t cornerheight = 0;                      // in quarter steps
    };

    struct kvadentity
    {
        int x, y, z, attr1;
        uint8_t kind, attr2, attr3, attr4;
    };

    double nowseconds()
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec + t.tv_nsec * 1e-9;
    }

    int le32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

    // the predecessor's kind numbers in the engine's current numbering
    int convertkvadkind(int kind)
    {
        if(kind <= 1) return kind;
        if(kind == 2) return entplayerstart;
        if(kind <= 6) return kind + 5;
        if(kind <= 13) return kind + 7;
        if(kind == 14) return entmapmodel;
        return (kind + 6) & 0xFF;
    }

    int nibble(int v) { return v < 0 ? 0 : (v > 8 ? 8 : v); }

    // An 8-unit group of 2 x 2 columns, two cubes high, while its columns are
    // made: a solid leaf of the world is split only when its children are
    // known, and not at all when the next remip would fold them back.
    enum { groupuntouched = 0, groupdeferred, groupinworld };
    struct columngroup
    {
        uint8_t state = groupuntouched;
        cube *leaf = nullptr; // deferred: the world's leaf its children split
        cube children[8];     // deferred: the children its columns made so far
    };

    // What one thread keeps while it makes the columns of rows ya .. yb.
    struct alignas(64) columnwalk
    {
        int ya = 0, yb = -1;
        int deferredarrays = 0;            // arrays the groups not in the world would have made since the last remip
        cube *columnparent = nullptr;      // the 16-unit cube the column's latest group lies in, at
        ivec3 columnparentpos;
    };
}

struct legacyimport
{
    fixedstring mapname, path;
    int version = 0, sizebits = 0, side = 0, entcount = 0;
    bool newerlayout = false;
    dynarray<kvadentity> ents;
    dynarray<kvadsquare> grid;
    int x1 = 0, x2 = -1, y1 = 0, y2 = -1; // bounds of the open squares
    int mapmin = 128, mapmax = -128;       // lowest floor, highest ceiling
    int remiparrays = 0;                   // cube arrays at the last remip
    int remipfirst = 0;                    // the first column since, in walk order from 0
    int processed = 0;
    std::vector<columngroup> groups;       // the groups of one pair of sweeps, by y pair and z pair
    int zpairs = 0;
    enum { maxparts = cubearraylease::slots + 1 };
    int parts = 1;                         // the parts of each row made beside each other
    columnwalk walks[maxparts];            // the whole rows', or each part's
    cubearraylease leases[maxparts];       // the parts' arrays while they are made beside each other
    bool boxesonly = false;                // no corner or slope: every cube made is solid or empty
    int badcode = 0, badsquare = 0;        // the square code that made the stream fatal
    bool aborted = false;                  // Escape during the cubes

    bool ingrid(int x, int y) const { return x >= 0 && y >= 0 && x < side && y < side; }

    // squares outside the grid are solid, dressed like the nearest square inside
    kvadsquare squareat(int x, int y) const
    {
        if(ingrid(x, y)) return grid[y * side + x];
        int cx = x < 0 ? 0 : (x >= side ? side - 1 : x), cy = y < 0 ? 0 : (y >= side ? side - 1 : y);
        kvadsquare s = grid[cy * side + cx];
        s.type = squaresolid;
        return s;
    }

    // square i of the 2 x 2 block at (x, y): itself, right, lower, lower right;
    // a neighbour past the grid's edge is the square itself
    const kvadsquare &blocksquare(int x, int y, int i) const
    {
        int bx = x + (i & 1), by = y + (i >> 1);
        if(!ingrid(bx, by)) bx = x, by = y;
        return grid[by * side + bx];
    }

    int blockmin(int x, int y) const
    {
        if(!ingrid(x, y)) return 0;
        int m = 255;
        for(int i = 0; i < 4; i++) m = lesserof(m, blocksquare(x, y, i).cornerheight);
        return m;
    }

    // the floor and ceiling with the slope's depth, and the slope's base
    void heights(const kvadsquare &s, int x, int y, int &floor, int &ceil, int &base) const
    {
        floor = s.floor;
        ceil = s.ceil;
        base = 0;
        if(s.type != squarefloorslope && s.type != squareceilslope) return;
        int m = blockmin(x, y);
        base = m & ~3;
        if(s.type == squarefloorslope) floor -= m / 4;
        else ceil += m / 4;
    }

    bool load(const char *name);
    int readstream(mapreader &r);
    int readfile(mapreader &r);
    int readsquares(mapreader &r);
    void smoothcorners();
    void findbounds();
    void makecubes();
    void makecolumn(columnwalk &w, int x, int y);
    // column (x, y)'s place in walk order from 0, row by row
    int columnindex(int x, int y) const { return (x - (x1 - 1)) * (y2 - y1 + 3) + y - (y1 - 1); }
    columngroup &groupat(int y, int z) { return groups[((y >> 1) - ((y1 - 1) >> 1)) * zpairs + (z >> 1) - ((mapmin - 1) >> 1)]; }
    cube &columncube(columnwalk &w, int x, int y, int z);
    void startgroups(const columnwalk &w, int x);
    void finishgroups(columnwalk &w, int x, int y);
    void foldblocks(columnwalk &w, int x, int y);
    void walkrows(columnwalk &w, int xa, int xb);
    int splitbound(int xa, int xb, int ya, int yb) const;
    int rowsbeside(int x) const;
    void makerowsbeside(int xa, int xb);
    bool reportprogress(int x, int y);
    void putgroupinworld(columngroup &g, columnwalk &w);
    bool foldgroup(columngroup &g, int x, int y, int z);
    // the cubes of column (x, y) from height z up
    bool solidforgood(int x, int y, int z, int height = 1) const;
    void remipcolumns(int first, int last);
    void cornercube(cube &c, int x, int y, int z);
    void placeentities();
};

int legacyimport::readsquares(mapreader &r)
{
    int n = side * side;
    grid.shrink(0);
    grid.ensurecapacity(n);
    while(grid.length < n)
    {
        int code = r.getbyte();
        if(r.overrun) return kvadstreamcorrupt;
        int c = grid.length;
        if(code == 254 || code == 255)
        {
            // a copy with nothing before it to copy
            if(c == 0) return kvadstreamcorrupt;
            int run = 1;
            if(code == 254) r.skip(2);
            else run = r.getbyte();
            if(r.overrun) return kvadstreamcorrupt;
            for(int k = 0; k < run && grid.length < n; k++) grid.append(grid[c - 1]);
            continue;
        }
        if(code > 5)
        {
            badcode = code;
            badsquare = c;
            return kvadstreambadcode;
        }
        kvadsquare s;
        s.type = uint8_t(code);
        if(code == squaresolid)
        {
            s.walltex = uint8_t(r.getbyte());
            s.cornerheight = uint8_t(r.getbyte());
            if(version <= 2) r.skip(2);
            s.upperwalltex = s.walltex;
        }
        else
        {
            s.floor = int8_t(r.getbyte());
            s.ceil = int8_t(r.getbyte());
            if(s.ceil <= s.floor) s.floor = s.ceil - 1;
            s.walltex = uint8_t(r.getbyte());
            s.floortex = uint8_t(r.getbyte());
            s.ceiltex = uint8_t(r.getbyte());
            if(version <= 2) r.skip(2);
            s.cornerheight = uint8_t(r.getbyte());
            s.upperwalltex = version <= 1 ? s.walltex : uint8_t(r.getbyte());
            if(version >= 5) r.skip(1);
        }
        if(r.overrun) return kvadstreamcorrupt;
        grid.append(s);
    }
    return kvadstreamok;
}

// Reads entities and squares after the header.
int legacyimport::readfile(mapreader &r)
{
    if(version >= 4) r.skip(64);
    if(r.overrun) return kvadstreamcorrupt;
    ents.shrink(0);
    if(newerlayout) r.skip(size_t(entcount) * kvadentitybytes);
    else
        for(int i = 0; i < entcount && !r.overrun; i++)
        {
            uint8_t b[kvadentitybytes];
            r.read(b, sizeof(b));
            kvadentity &e = ents.appendnew();
            e.x = int16_t(b[0] | b[1] << 8);
            e.y = int16_t(b[2] | b[3] << 8);
            e.z = int16_t(b[4] | b[5] << 8);
            e.attr1 = b[6] | b[7] << 8;
            e.kind = b[8];
            e.attr2 = b[9];
            e.attr3 = b[10];
            e.attr4 = b[11];
        }
    if(r.overrun) return kvadstreamcorrupt;
    return readsquares(r);
}

// Lowers the corners of every sloped block to within one step of its lowest one.
void legacyimport::smoothcorners()
{
    for(bool changed = true; changed;)
    {
        changed = false;
        for(int y = 0; y + 1 < side; y++)
            for(int x = 0; x + 1 < side; x++)
            {
                const kvadsquare &s = grid[y * side + x];
                if(s.type != squarefloorslope && s.type != squareceilslope) continue;
                int limit = (blockmin(x, y) & ~3) + 4;
                for(int i = 0; i < 4; i++)
                {
                    kvadsquare &b = grid[(y + (i >> 1)) * side + x + (i & 1)];
                    if(b.cornerheight <= limit) continue;
                    b.cornerheight = uint8_t(limit);
                    changed = true;
                }
            }
    }
}

void legacyimport::findbounds()
{
    x1 = y1 = INT_MAX;
    x2 = y2 = -1;
    mapmin = 128;
    mapmax = -128;
    for(int y = 0; y < side; y++)
        for(int x = 0; x < side; x++)
        {
            const kvadsquare &s = grid[y * side + x];
            if(s.type == squaresolid) continue;
            x1 = lesserof(x1, x);
            x2 = greaterof(x2, x);
            y1 = lesserof(y1, y);
            y2 = greaterof(y2, y);
            int floor, ceil, base;
            heights(s, x, y, floor, ceil, base);
            mapmin = lesserof(mapmin, floor);
            mapmax = greaterof(mapmax, ceil);
        }
}

void legacyimport::cornercube(cube &c, int x, int y, int z)
{
    // a neighbour is closed at this height when solid or outside its open range
    kvadsquare n[4] = {squareat(x, y - 1), squareat(x, y + 1), squareat(x - 1, y), squareat(x + 1, y)};
    static const int nx[4] = {0, 0, -1, 1}, ny[4] = {-1, 1, 0, 0};
    bool closed[4];
    int floors[4], ceils[4];
    for(int i = 0; i < 4; i++)
    {
        int base;
        heights(n[i], x + nx[i], y + ny[i], floors[i], ceils[i], base);
        closed[i] = n[i].type == squaresolid || z < floors[i] || z >= ceils[i];
    }
    bool above = closed[0], below = closed[1], left = closed[2], right = closed[3];
    static const uint8_t shapes[4][4] = {{128, 128, 0, 0}, {0, 0, 128, 128}, {128, 128, 136, 136}, {136, 136, 128, 128}};
    int shape = -1;
    if(above && left && !below && !right) shape = 0;
    else if(above && right && !below && !left) shape = 1;
    else if(below && left && !above && !right) shape = 2;
    else if(below && right && !above && !left) shape = 3;
    if(shape >= 0)
    {
        memcpy(&c.edgebytes[4], shapes[shape], 4);
        return;
    }
    // a solid corner takes the floor or ceiling texture of the one column beside it that meets it
    bool floorabove = floors[0] == z + 1, floorbelow = floors[1] == z + 1;
    if(floorabove != floorbelow) c.facetex[5] = (floorabove ? n[0] : n[1]).floortex;
    bool ceilabove = ceils[0] == z, ceilbelow = ceils[1] == z;
    if(ceilabove != ceilbelow) c.facetex[4] = (ceilabove ? n[0] : n[1]).ceiltex;
}

void legacyimport::makecolumn(columnwalk &w, int x, int y)
{
    kvadsquare s = squareat(x, y);
    int floor, ceil, base;
    heights(s, x, y, floor, ceil, base);
    bool solid = s.type == squaresolid;
    if(solid) floor = ceil;
    // every other column walks down: a lookup starts near the last one, and
    // the column before ended where this one starts
    bool down = columnindex(x, y) & 1;
    w.columnparent = nullptr;
    // the column's groups are these plus the z pair, its child in each this plus the z bit
    int row = ((y >> 1) - ((y1 - 1) >> 1)) * zpairs - ((mapmin - 1) >> 1), child = (x & 1) | (y & 1) << 1;
    for(int k = mapmin - 1; k <= mapmax + 1; k++)
    {
        int z = down ? mapmax + mapmin - k : k;
        columngroup &g = groups[size_t(row + (z >> 1))];
        cube &c = g.state == groupdeferred ? g.children[child | (z & 1) << 2] : columncube(w, x, y, z);
        for(int o = 0; o < 4; o++) c.facetex[o] = !solid && z < ceil ? s.walltex : s.upperwalltex;
        c.facetex[4] = s.ceiltex;
        c.facetex[5] = s.floortex;
        if(floor <= z && z < ceil) c.setshape(cubeemptyword);
        else if(s.type == squarecorner) cornercube(c, x, y, z);
    }
    if(!ingrid(x, y)) return;
    if(s.type == squarefloorslope)
    {
        cube &c = columncube(w, x, y, floor - 1);
        for(int i = 0; i < 4; i++)
        {
            int h = nibble(2 * (base - blocksquare(x, y, i).cornerheight + 4));
            c.edgebytes[8 + i] = uint8_t((c.edgebytes[8 + i] & 0x0F) | h << 4);
        }
    }
    else if(s.type == squareceilslope)
    {
        cube &c = columncube(w, x, y, ceil);
        for(int i = 0; i < 4; i++)
        {
            int h = nibble(2 * (blocksquare(x, y, i).cornerheight - base));
            c.edgebytes[8 + i] = uint8_t((c.edgebytes[8 + i] & 0xF0) | h);
        }
    }
}

// The 4-unit cube of column (x, y) at height z, for the column to dress.  The
// first column of a group finds the world's leaf there; a solid leaf is
// split later, in putgroupinworld or foldgroup, and its children are kept
// here meanwhile.  The arrays are counted as the plain split makes them.
cube &legacyimport::columncube(columnwalk &w, int x, int y, int z)
{
    int ox = worldspan / 4 + 4 * x, oy = worldspan / 4 + 4 * y, oz = worldspan / 2 + 4 * z;
    columngroup &g = groupat(y, z);
    if(g.state == groupdeferred) return g.children[(x & 1) | (y & 1) << 1 | (z & 1) << 2];
    if(g.state == groupuntouched)
    {
        // the 16-unit cube above, once for the two groups of the column it holds
        // (nothing is freed while a column is made), split as the walk would
        ivec3 above(ox & ~15, oy & ~15, oz & ~15);
        if(!w.columnparent || w.columnparentpos != above)
        {
            w.columnparent = &findcubeat(ox, oy, oz, 16);
            w.columnparentpos = above;
        }
        if(!w.columnparent->subcubes) subdividecube(*w.columnparent, true, true);
        cube &leaf = w.columnparent->subcubes[((ox >> 3) & 1) | ((oy >> 3) & 1) << 1 | ((oz >> 3) & 1) << 2];
        g.state = groupinworld;
        if(!leaf.subcubes && leaf.issolid() && !cubematerial(leaf))
        {
            // what the split would make: solid children dressed as the leaf
            g.state = groupdeferred;
            g.leaf = &leaf;
            for(cube &ch : g.children)
            {
                ch.subcubes = nullptr;
                ch.extinfo = nullptr;
                ch.setshape(cubesolidword);
                memcpy(ch.facetex, leaf.facetex, sizeof(ch.facetex));
            }
            w.deferredarrays++;
            return g.children[(x & 1) | (y & 1) << 1 | (z & 1) << 2];
        }
    }
    return findcubeat(ox, oy, oz, 4);
}

// the split the first column would have made, with every column's children
void legacyimport::putgroupinworld(columngroup &g, columnwalk &w)
{
    if(g.state != groupdeferred) return;
    g.state = groupinworld;
    cube &leaf = *g.leaf;
    subdividecube(leaf, true, true);
    w.deferredarrays--;
    for(int i = 0; i < 8; i++)
    {
        memcpy(leaf.subcubes[i].edgebytes, g.children[i].edgebytes, sizeof(leaf.subcubes[i].edgebytes));
        memcpy(leaf.subcubes[i].facetex, g.children[i].facetex, sizeof(leaf.subcubes[i].facetex));
    }
}

// Whether the 4-unit cube of column (x, y) at height z is solid, before its
// column is made and after.  Where every cube made is solid or empty, so are
// the parts of every leaf a remip makes, and a solid cube hides the faces
// against it however the tree holds it.
bool legacyimport::solidforgood(int x, int y, int z, int height) const
{
    if(!boxesonly) return false;
    if(!ingrid(x, y) || z + height <= mapmin - 1 || z > mapmax + 1) return true;
    // a solid square's floor is its ceiling
    const kvadsquare &s = grid[y * side + x];
    return s.type == squaresolid || z + height <= s.floor || z >= s.ceil;
}

namespace
{
    // the cubes round a group, its child 0 in column (x, y) at height z,
    // each child span columns wide
    struct groupsurroundings : foldsurroundings
    {
        const legacyimport *imp;
        int x, y, z, span = 1;
        bool solidbeyond(int j, int orient) const override
        {
            ivec3 p(x + (j & 1) * span, y + ((j >> 1) & 1) * span, z + ((j >> 2) & 1) * span);
            p[facedim(orient)] += facecoord(orient) ? span : -span;
            for(int i = 0; i < span; i++)
                for(int k = 0; k < span; k++)
                    if(!imp->solidforgood(p.x + i, p.y + k, p.z, span)) return false;
            return true;
        }
    };
}

// c made the leaf the remip's fold gives; the fold's new extension is c's
// own, emptied
static void becomefold(cube &c, const cube &folded)
{
    freecubekeepingextension(c);
    memcpy(c.edgebytes, folded.edgebytes, sizeof(c.edgebytes));
    memcpy(c.facetex, folded.facetex, sizeof(c.facetex));
    setbrightsurfaces(c);
}

// A whole group that the next remip would fold whatever else the tree holds
// then becomes that fold's leaf at once.  Its array stays counted until the
// remip.
bool legacyimport::foldgroup(columngroup &g, int x, int y, int z)
{
    groupsurroundings round;
    round.imp = this;
    round.x = x & ~1;
    round.y = y & ~1;
    round.z = z & ~1;
    cube folded;
    if(!foldsonitsown(*g.leaf, g.children, &round, folded)) return false;
    g.state = groupinworld;
    becomefold(*g.leaf, folded);
    return true;
}

// a new pair of sweeps, at the first row of each: the groups of the last,
// the walk's share of them, are all whole
void legacyimport::startgroups(const columnwalk &w, int x)
{
    if((x & 1) && x != x1 - 1) return;
    for(int pair = w.ya >> 1; pair <= w.yb >> 1; pair++)
        for(int z = 0; z < zpairs; z++) groups[size_t(((pair - ((y1 - 1) >> 1)) * zpairs + z))].state = groupuntouched;
}

// after the last column of the groups that column (x, y) lies in
void legacyimport::finishgroups(columnwalk &w, int x, int y)
{
    if(x != lesserof(x | 1, x2 + 1) || y != lesserof(y | 1, y2 + 1)) return;
    for(int pair = (mapmin - 1) >> 1; pair <= (mapmax + 1) >> 1; pair++)
    {
        columngroup &g = groupat(y, 2 * pair);
        if(g.state == groupdeferred && !foldgroup(g, x, y, 2 * pair)) putgroupinworld(g, w);
    }
    foldblocks(w, x, y);
}

// After the last column of aligned blocks of 4, 8, ... columns square made
// since the last remip: each cube of the block's width whose children are
// all leaves is folded now when the next remip would fold it whatever else
// the tree holds; its array stays counted until that remip.
void legacyimport::foldblocks(columnwalk &w, int x, int y)
{
    int rows = y2 - y1 + 3;
    for(int span = 4; span <= 64; span *= 2)
    {
        if(x != lesserof(x | (span - 1), x2 + 1) || y != lesserof(y | (span - 1), y2 + 1)) return;
        int bx = greaterof(x & ~(span - 1), x1 - 1), by = greaterof(y & ~(span - 1), y1 - 1);
        if((bx - (x1 - 1)) * rows + by - (y1 - 1) < remipfirst) return;
        groupsurroundings round;
        round.imp = this;
        round.x = x & ~(span - 1);
        round.y = y & ~(span - 1);
        round.span = span / 2;
        int size = 4 * span, ox = worldspan / 4 + 4 * round.x, oy = worldspan / 4 + 4 * round.y;
        for(int z = (mapmin - 1) & ~(span - 1); z <= mapmax + 1; z += span)
        {
            cube &c = findcubeat(ox, oy, worldspan / 2 + 4 * z, -size);
            if(!c.subcubes || lastfoundsize != size) continue;
            bool leaves = true;
            for(int j = 0; j < 8; j++) if(c.subcubes[j].subcubes) leaves = false;
            round.z = z;
            cube folded;
            if(!leaves || !foldsonitsown(c, c.subcubes, &round, folded)) continue;
            becomefold(c, folded);
            w.deferredarrays++;
        }
    }
}

// Remips the world around the columns first .. last of the walk: the rest of
// it has not changed since the last remip, which left it as a remip would.
void legacyimport::remipcolumns(int first, int last)
{
    if(last < first)
    {
        // nothing changed since: a box that holds no cube
        remiplocal(ivec3(-2, -2, -2), ivec3(-2, -2, -2));
        return;
    }
    int rows = y2 - y1 + 3, xa = x1 - 1 + first / rows, xb = x1 - 1 + last / rows;
    int ya = xa == xb ? y1 - 1 + first % rows : y1 - 1, yb = xa == xb ? y1 - 1 + last % rows : y2 + 1;
    int ox = worldspan / 4, oy = worldspan / 4, oz = worldspan / 2;
    ivec3 lo(ox + 4 * xa, oy + 4 * ya, oz + 4 * (mapmin - 1)), hi(ox + 4 * xb + 4, oy + 4 * yb + 4, oz + 4 * (mapmax + 2));
    remiplocal(lo, hi);
}

// Walks rows xa .. xb of the columns, w's share of each.
void legacyimport::walkrows(columnwalk &w, int xa, int xb)
{
    for(int x = xa; x <= xb; x++)
    {
        startgroups(w, x);
        for(int y = w.ya; y <= w.yb; y++)
        {
            makecolumn(w, x, y);
            finishgroups(w, x, y);
        }
    }
}

// At most the arrays the columns of rows xa .. xb, ya .. yb add to the count:
// one for each cube of 8 units or more their cubes lie in, as each is split
// once at most (a fold frees only cubes whose columns are all made).
int legacyimport::splitbound(int xa, int xb, int ya, int yb) const
{
    ivec3 lo(worldspan / 4 + 4 * xa, worldspan / 4 + 4 * ya, worldspan / 2 + 4 * (mapmin - 1));
    ivec3 hi(worldspan / 4 + 4 * xb + 4, worldspan / 4 + 4 * yb + 4, worldspan / 2 + 4 * (mapmax + 2));
    int n = 0;
    for(int s = 8; s < worldspan; s *= 2)
    {
        int k = 1;
        for(int d = 0; d < 3; d++) k *= (hi[d] - 1) / s - lo[d] / s + 1;
        n += k;
    }
    return n;
}

// How many rows from x on both halves may make at once: the count only
// grows while columns are made, so rows that cannot reach the next remip
// even at their bound hold no remip, and made beside each other they make
// what one after another would.
int legacyimport::rowsbeside(int x) const
{
    int most = lesserof(32, x2 + 2 - x);
    if(!importkvadremip) return most;
    int counted = cubearrays + walks[0].deferredarrays - remiparrays;
    for(int n = most; n > 0; n--)
        if(counted + splitbound(x, x + n - 1, y1 - 1, y2 + 1) <= importkvadremip * 128) return n;
    return 0;
}

// Rows xa .. xb, the part of the lowest y on this thread and each other on a
// thread of its own, with its arrays from a lease.  The cubes above a part's
// 512-unit ones are split first, as its columns would split them: below
// those, the parts' cubes lie apart.
void legacyimport::makerowsbeside(int xa, int xb)
{
    walks[0].yb = walks[1].ya - 1;
    int ox = worldspan / 4, oy = worldspan / 4, oz = worldspan / 2;
    for(int p = 0; p < parts; p++)
    {
        for(int x : {xa, xb})
            for(int y : {walks[p].ya, walks[p].yb})
                for(int z : {mapmin - 1, mapmax + 1}) findcubeat(ox + 4 * x, oy + 4 * y, oz + 4 * z, 512);
        if(p) leasecubearrays(leases[p], splitbound(xa, xb, walks[p].ya, walks[p].yb));
    }
    int before = processed;
    processed = columnindex(xb + 1, y1 - 1);
    runonthreads(parts, [&](int t) {
        cubelookupreuse reuse;
        buildfromlease(&leases[t]);
        walkrows(walks[t], xa, xb);
        buildfromlease(nullptr);
        // the first part is done first as often as not: the screen is drawn while the others end
        if(!t && processed / 1024 != before / 1024) reportprogress(xb, y2 + 1);
    });
    countcubelease(leases[0]);
    for(int p = 1; p < parts; p++)
    {
        countcubelease(leases[p]);
        walks[0].deferredarrays += walks[p].deferredarrays;
        walks[p].deferredarrays = 0;
    }
    walks[0].yb = y2 + 1;
}

// The progress after column (x, y); whether Escape or a quit ends the import.
bool legacyimport::reportprogress(int x, int y)
{
    float done = float((x - x1 + 1) * (y2 - y1 + 2) + y - y1 + 1) / float((x2 - x1 + 2) * (y2 - y1 + 2));
    fixedstring percent;
    formatfixed(percent, "%d%%", int(done * 100));
    showprogress(done, "creating cubes...", done, percent);
    // a large grid takes a long while: Escape or a quit ends it, as other long operations
    aborted = pollabort();
    return aborted;
}

void legacyimport::makecubes()
{
    if(x2 < 0) return; // nothing open: the world stays solid
    remiparrays = cubearrays;
    boxesonly = true;
    for(int i = 0; i < grid.length; i++)
        if(grid[i].type == squarecorner || grid[i].type == squarefloorslope || grid[i].type == squareceilslope) boxesonly = false;
    zpairs = ((mapmax + 1) >> 1) - ((mapmin - 1) >> 1) + 1;
    groups.assign(size_t((((y2 + 1) >> 1) - ((y1 - 1) >> 1) + 1) * zpairs), columngroup());
    // parts begin at columns of 512-unit cubes' edges in y, the middle first
    int cpus = usablecpus(), eighth = worldspan / 8 / 4, edges[maxparts];
    parts = 1;
    edges[0] = y1 - 1;
    for(int k : {4, 3, 5})
    {
        int y = k * eighth - worldspan / 4 / 4;
        if(parts >= lesserof(cpus, int(maxparts)) || y <= y1 - 1 || y > y2 + 1) continue;
        edges[parts++] = y;
    }
    for(int i = 2; i < parts; i++) // into order: three at most
        for(int j = i; j > 1 && edges[j - 1] > edges[j]; j--) std::swap(edges[j - 1], edges[j]);
    for(int p = 0; p < parts; p++) walks[p].ya = edges[p];
    for(int p = 0; p < parts; p++) walks[p].yb = p + 1 < parts ? walks[p + 1].ya - 1 : y2 + 1;
    // the first walk makes the whole rows where the parts are not made beside each other
    walks[0].yb = y2 + 1;
    bool beside = parts > 1;
    // this thread counts apart too while the others build: the count lies near what they read
    leases[0].frompool = true;
    for(int p = 1; p < parts; p++) leases[p].slot = p - 1;
    // a column's cubes lie along one path from the root
    cubelookupreuse reuse;
    for(int x = x1 - 1; x <= x2 + 1;)
    {
        if(int n = beside ? rowsbeside(x) : 0)
        {
            makerowsbeside(x, x + n - 1);
            x += n;
            if(aborted) break;
            continue;
        }
        columnwalk &w = walks[0];
        startgroups(w, x);
        for(int y = y1 - 1; y <= y2 + 1; y++)
        {
            makecolumn(w, x, y);
            finishgroups(w, x, y);
            // remipping as we go keeps a large grid's cubes within memory; the
            // faces are merged once at the end, as the next remip drops merges
            if(importkvadremip && (cubearrays + w.deferredarrays - remiparrays) * 8 > importkvadremip * 1024)
            {
                // the remip finds the groups begun as the plain split leaves them
                for(columngroup &g : groups) putgroupinworld(g, w);
                remipcolumns(remipfirst, processed);
                remipfirst = processed + 1;
                remiparrays = cubearrays;
                // every group folded at once is folded in the world now
                w.deferredarrays = 0;
            }
            // every report polls the window system: a thousand columns take
            // under a millisecond, and the screen redraws at its own pace
            if(++processed % 1024 == 0 && reportprogress(x, y)) break;
        }
        if(aborted) break;
        x++;
    }
    for(cubearraylease &l : leases) endcubelease(l);
}

void legacyimport::placeentities()
{
    for(int i = 0; i < ents.length; i++)
    {
        const kvadentity &k = ents[i];
        mapentity *e = createmapentity();
        mapentities().append(e);
        e->entkind = uint8_t(convertkvadkind(k.kind));
        e->entspawned = 0;
        e->entlinked = 0;
        e->entpos = vec3(worldspan / 4 + 4 * k.x, worldspan / 4 + 4 * k.y, worldspan / 2 + 4 * (k.z + k.attr3));
        e->enttint = vec3(1, 1, 1);
        e->entaim = vec3(0, 0, 1);
        e->entattrs[0] = int16_t(k.attr1);
        e->entattrs[1] = k.attr2;
        bool model = e->entkind == entmapmodel;
        e->entattrs[2] = model ? 0 : k.attr3;
        e->entattrs[3] = model ? 0 : k.attr4;
        e->entattrs[4] = 0;
    }
}

// Reads the whole stream, header first; the world is not touched.
int legacyimport::readstream(mapreader &r)
{
    uint8_t hdr[kvadheaderbytes];
    r.read(hdr, sizeof(hdr));
    bool kvad = !memcmp(hdr, "KVAD", 4), acmp = !memcmp(hdr, "ACMP", 4);
    version = le32(hdr + 4);
    sizebits = le32(hdr + 12);
    int count = le32(hdr + 16);
    // the grid must fit the world and the entity count be one a stream could hold
    if(r.overrun || (!kvad && !acmp) || sizebits < 0 || sizebits > maxkvadsizebits || count < 0 ||
       count > maxmapentities)
        return kvadstreambadheader;
    side = 1 << sizebits;
    newerlayout = acmp || version >= 6;
    entcount = count;
    return readfile(r);
}

bool legacyimport::load(const char *name)
{
    double start = nowseconds();
    formatfixed(mapname, "kvad/%s", name);
    formatfixed(path, "packages/%s.kgz", mapname);
    normalisepath(path);
    // a name never leads out of the data directories
    gzFile f = issafename(name) ? gzopenlocated(path, "rb9") : nullptr;
    if(!f)
    {
        consoleprint(lineerror, "could not read kvad map %s", path);
        return false;
    }
    mapreader r;
    r.usefile(f);
    int read = readstream(r);
    gzclose(f);
    r.usefile(nullptr);
    if(read == kvadstreambadheader)
    {
        consoleprint(lineerror, "map %s has malformatted header", path);
        return false;
    }
    if(read == kvadstreamcorrupt)
    {
        consoleprint(lineerror, "kvad map %s is corrupt", path);
        return false;
    }
    if(read == kvadstreambadcode) fatalerror("while reading map: type out of range: %d @ %d", badcode, badsquare);

    createemptymap(kvadworldbits, true, mapname);
    replaceoctree(alloccubes(cubesolidword));
    fixedstring caption;
    formatfixed(caption, "importing %s", path);
    showbackground(caption, nullptr, nullptr);
    placeentities();

    exec("packages/kvad/package.cfg");
    fixedstring cfg;
    formatfixed(cfg, "packages/kvad/%s.cfg", name);
    exec(normalisepath(cfg));

    smoothcorners();
    findbounds();
    makecubes();
    if(aborted)
    {
        // half a grid is no map: the world is left empty
        consoleinfo("importkvad aborted");
        createemptymap(0, true, "");
        return false;
    }
    // the last remip, then the faces merged
    if(processed) remipcolumns(remipfirst, processed - 1);
    else remiplocal();
    mergeallfaces();
    setunlitlighting();
    rebuildworldgeometry(false);
    dynarray<mapentity *> &list = mapentities();
    for(int i = 0; i < list.length; i++)
        if(list[i]->entkind != entlight) dropmapentity(*list[i]);
    linkallents();
    consoleinfo("read kvad map %s (%.1f seconds)", path, nowseconds() - start);
    notifymapstarted(mapname);
    return true;
}

int checkkvadstream(mapreader &r)
{
    legacyimport *imp = new legacyimport;
    int read = imp->readstream(r);
    if(read == kvadstreamok)
    {
        // the grid work that needs no world
        imp->smoothcorners();
        imp->findbounds();
    }
    delete imp;
    return read;
}

bool importkvad(const char *name)
{
    legacyimport *imp = new legacyimport;
    bool ok = imp->load(name);
    delete imp;
    return ok;
}

static void importkvadcmd(const char *name)
{
    if(inmultiplayer(true)) return;
    importkvad(name);
}
SCRIPTCOMMANDN("importkvad", importkvadcmd, "s");
