// Blocks of deep-copied cubes: what undo records and the clipboard hold.  A
// copy keeps the shape, the face slots, the subtree and a material, never the
// geometry, lightmaps or entity links built from them.  A paste asks which of
// its cells already hold the block's cubes, as a repeated paste finds them.
#include <new>
#include <algorithm>
#include <string.h>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"

editclip *localclip = nullptr;

cube clonecube(const cube &c)
{
    cube n = c;
    n.subcubes = nullptr;
    n.extinfo = nullptr;
    if(c.subcubes)
    {
        n.subcubes = alloccubes(cubeemptyword);
        for(int i = 0; i < 8; i++) n.subcubes[i] = clonecube(c.subcubes[i]);
    }
    else if(c.extinfo && c.extinfo->matid) getcubeextension(n)->matid = c.extinfo->matid;
    return n;
}

// the leaf source over target, whose extension, emptied, it keeps
static void replacekeepingextension(const cube &source, cube &target)
{
    cubeextension *e = target.extinfo;
    target = source;
    target.extinfo = e;
    e->matid = source.extinfo ? source.extinfo->matid : 0;
}

void replacecube(const cube &source, cube &target)
{
    // a leaf keeps the extension of the cube it replaces, emptied: the box is
    // marked next, which gives each of its leaves one, and a large paste
    // would otherwise free and make one for every cell
    if(!source.subcubes && target.extinfo)
    {
        freecubekeepingextension(target);
        replacekeepingextension(source, target);
        return;
    }
    freecube(target);
    target = clonecube(source);
}

// replacecube on a leaf that subdividing a larger one has just made: its
// extension holds no more than bright surfaces and a material, with nothing
// to release
static void replacenewleaf(const cube &source, cube &target)
{
    // a bare child holds nothing to free
    if(!target.extinfo && !target.subcubes)
    {
        target = clonecube(source);
        return;
    }
    if(source.subcubes || target.subcubes)
    {
        replacecube(source, target);
        return;
    }
    clearextension(*target.extinfo);
    replacekeepingextension(source, target);
}

// ---------------------------------------------------------------------------
// Cells a paste leaves as they are

bool extensionasmarked(const cubeextension &e)
{
    return e.vaslot < 0 && (!e.entlists || (e.entlists->mapmodelents.empty() && e.entlists->otherents.empty()));
}

// target is what replacecube(source, target) and the marking after it would
// leave, but for what the commit builds again (the geometry, and the face
// masks a node keeps in its face slots): the same cubes, its leaves bright
// and without normals, its nodes holding nothing of their own
static bool replacekeeps(const cube &source, const cube &target);

static inline bool replacekeepsleaf(const cube &source, const cube &target)
{
    if(source.subcubes || target.subcubes) return source.subcubes && target.subcubes && replacekeeps(source, target);
    if(memcmp(source.edgebytes, target.edgebytes, sizeof(source.edgebytes)) ||
       memcmp(source.facetex, target.facetex, sizeof(source.facetex)))
        return false;
    const cubeextension *e = target.extinfo;
    return e && e->matid == (source.extinfo ? source.extinfo->matid : 0) && e->lightsurfs == brightsurfaces &&
           !e->facenormals && extensionasmarked(*e);
}

static bool replacekeeps(const cube &source, const cube &target)
{
    if(!source.subcubes || !target.subcubes) return replacekeepsleaf(source, target);
    if(memcmp(source.edgebytes, target.edgebytes, sizeof(source.edgebytes))) return false;
    const cubeextension *e = target.extinfo;
    if(e && (e->matid || e->lightsurfs || e->facenormals || e->mergedfaces || !extensionasmarked(*e))) return false;
    for(int i = 0; i < 8; i++)
        if(!replacekeepsleaf(source.subcubes[i], target.subcubes[i])) return false;
    return true;
}

// the destination's cubes over the box walked with the block's cells, which
// lie on the grid, so no cell is looked up from the root
struct pastewalk
{
    const cube *cells;
    ivec3 lo, hi;             // the clipped box, world units
    int shift;                // of the paste's grid
    int stride[3], first;     // a cell's index in the block: first + its coordinates' strides
    int childstep[8];         // of child i of a cube of twice the grid, from its first cell
    ivec3 changedlo, changedhi;
    // a larger leaf is subdivided, also outside the box: the whole box is marked
    bool split = false, whole = false;

    pastewalk(const cubeblock &block, const boxheader &b) : cells(block.cubes()), lo(b.boxorigin)
    {
        shift = __builtin_ctz(unsigned(b.boxgrid));
        hi = lo + b.boxextent * b.boxgrid;
        // the block's cells from the box's origin at the paste's grid, layer
        // z counted inward from the selected face
        int d = block.boxfacing >> 1, r = rowaxis[d], c = colaxis[d];
        stride[r] = 1;
        stride[c] = block.boxextent[r];
        stride[d] = block.boxextent[r] * block.boxextent[c];
        first = 0;
        if(block.boxfacing & 1)
        {
            first = (block.boxextent[d] - 1) * stride[d];
            stride[d] = -stride[d];
        }
        for(int i = 0; i < 8; i++) childstep[i] = (i & 1) * stride[0] + (i >> 1 & 1) * stride[1] + (i >> 2) * stride[2];
        changedlo = hi;
        changedhi = lo;
    }

    const cube &source(const ivec3 &o) const
    {
        int i = first;
        for(int k = 0; k < 3; k++) i += ((o[k] - lo[k]) >> shift) * stride[k];
        return cells[i];
    }

    // of the eight cells of the paste's grid in a cube whose first cell is s, child i's
    const cube &childcell(const cube *s, int i) const { return s[childstep[i]]; }

    // an empty leaf is not pasted
    static bool pasted(const cube &s) { return s.subcubes || !s.isempty(); }

    // whether a cell of the box from..to in the leaf at o is pasted
    bool pastesinto(const ivec3 &o, int size, const ivec3 &low, const ivec3 &high) const
    {
        ivec3 from, to;
        for(int k = 0; k < 3; k++)
        {
            from[k] = std::max(o[k], low[k]);
            to[k] = std::min(o[k] + size, high[k]);
        }
        for(int z = from.z; z < to.z; z += 1 << shift)
            for(int y = from.y; y < to.y; y += 1 << shift)
                for(int x = from.x; x < to.x; x += 1 << shift)
                    if(pasted(source(ivec3(x, y, z)))) return true;
        return false;
    }

    // whether the leaf at o, of twice the paste's grid, lies in the part from..to with each of its cells pasted
    bool pastesall(const ivec3 &o, int size, const ivec3 &from, const ivec3 &to) const
    {
        for(int k = 0; k < 3; k++)
            if(o[k] < from[k] || o[k] + size > to[k]) return false;
        const cube *s = &source(o);
        for(int i = 0; i < 8; i++)
            if(!pasted(childcell(s, i))) return false;
        return true;
    }

    void change(const ivec3 &o, int size)
    {
        for(int k = 0; k < 3; k++)
        {
            changedlo[k] = std::min(changedlo[k], std::max(o[k], lo[k]));
            changedhi[k] = std::max(changedhi[k], std::min(o[k] + size, hi[k]));
        }
        // nothing left to find
        whole = changedlo == lo && changedhi == hi;
    }

    // the children of c (at origin, each of the given size); inside: all in the box
    void walk(const cube *c, const ivec3 &origin, int size, bool inside)
    {
        if(inside && size == 1 << shift)
        {
            // eight cells of the box: their block indices step by the strides
            const cube *s = &source(origin);
            for(int i = 0; i < 8; i++)
            {
                const cube &cell = childcell(s, i);
                if(pasted(cell) && !replacekeepsleaf(cell, c[i])) change(childorigin(origin, i, size), size);
            }
            return;
        }
        for(int i = 0; i < 8 && !split && !whole; i++)
        {
            ivec3 o = childorigin(origin, i, size);
            bool within = inside;
            if(!inside)
            {
                bool overlaps = true;
                within = true;
                for(int k = 0; k < 3; k++)
                {
                    overlaps = overlaps && o[k] < hi[k] && o[k] + size > lo[k];
                    within = within && o[k] >= lo[k] && o[k] + size <= hi[k];
                }
                if(!overlaps) continue;
            }
            const cube &t = c[i];
            if(size > 1 << shift)
            {
                if(t.subcubes) walk(t.subcubes, o, size / 2, within);
                else if(pastesinto(o, size, lo, hi)) split = true;
                continue;
            }
            const cube &s = source(o);
            if(pasted(s) && !replacekeeps(s, t)) change(o, size);
        }
    }

    // a cell of the paste over the target cube; made: as in replace
    static void put(const cube &s, cube &t, bool made)
    {
        if(!pasted(s)) return;
        if(made) replacenewleaf(s, t);
        else replacecube(s, t);
    }

    // the pasted cells of the part from..to replaced, a larger leaf that holds
    // one subdivided as looking the cell up would subdivide it; made: c was
    // made by such a subdivision
    void replace(cube *c, const ivec3 &origin, int size, const ivec3 &from, const ivec3 &to, bool made = false)
    {
        bool inside = size == 1 << shift;
        for(int k = 0; k < 3 && inside; k++) inside = origin[k] >= from[k] && origin[k] + 2 * size <= to[k];
        if(inside)
        {
            // eight cells of the part, as the walk steps through them
            const cube *s = &source(origin);
            for(int i = 0; i < 8; i++) put(childcell(s, i), c[i], made);
            return;
        }
        for(int i = 0; i < 8; i++)
        {
            ivec3 o = childorigin(origin, i, size);
            bool overlaps = true;
            for(int k = 0; k < 3; k++) overlaps = overlaps && o[k] < to[k] && o[k] + size > from[k];
            if(!overlaps) continue;
            cube &t = c[i];
            if(size > 1 << shift)
            {
                bool split = !t.subcubes;
                if(split)
                {
                    // eight cells of the part, all pasted over: nothing of their split outlives
                    // the paste, and the marking gives each leaf its bright extension
                    if(size == 2 << shift && pastesall(o, size, from, to))
                    {
                        cube *ch = t.subcubes = alloccubes(cubesolidword);
                        const cube *s = &source(o);
                        for(int j = 0; j < 8; j++)
                        {
                            const cube &cell = childcell(s, j);
                            // a leaf without an extension is its own copy
                            ch[j] = cell.subcubes || cell.extinfo ? clonecube(cell) : cell;
                        }
                        continue;
                    }
                    if(!pastesinto(o, size, from, to)) continue;
                    subdividecube(t, true, true);
                }
                replace(t.subcubes, o, size / 2, from, to, split);
                continue;
            }
            put(source(o), t, made);
        }
    }
};

bool pastechangedpart(const cubeblock &block, const boxheader &b, boxheader &part)
{
    int g = b.boxgrid;
    if(g <= 0 || g > worldspan / 2 || (g & (g - 1)) || b.boxextent.iszero()) return false;
    for(int k = 0; k < 3; k++)
        if(b.boxorigin[k] % g) return false;
    pastewalk w(block, b);
    w.walk(octroot, ivec3(0, 0, 0), worldspan / 2, false);
    part = b;
    if(w.split || w.whole) return true;
    if(w.changedlo.x >= w.changedhi.x) part.boxextent = ivec3(0, 0, 0);
    else
    {
        part.boxorigin = w.changedlo;
        for(int k = 0; k < 3; k++) part.boxextent[k] = (w.changedhi[k] - w.changedlo[k]) >> w.shift;
    }
    return true;
}

void pasteblockpart(const cubeblock &block, const boxheader &b, const boxheader &part)
{
    pastewalk w(block, b);
    w.replace(octroot, ivec3(0, 0, 0), worldspan / 2, part.boxorigin, part.boxorigin + part.boxextent * part.boxgrid);
}

cubeblock *copyblockcubes(const boxheader &b, int size)
{
    int cells = b.boxextent.x * b.boxextent.y * b.boxextent.z;
    uint8_t *mem = new uint8_t[sizeof(cubeblock) + size_t(cells) * sizeof(cube)];
    cubeblock *block = new (mem) cubeblock;
    *(boxheader *)block = b;
    cube *out = block->cubes();
    forblockcells(b, size, [&](cube &c, int, int, int) { *out++ = clonecube(c); });
    return block;
}

// A larger leaf the copy's cells lie in, subdivided on a copy of it as far as
// the cells need, as subdividing the world would subdivide the leaf itself.
struct splitleaf
{
    cube copy;
    ivec3 origin;
    int size;
};
struct leafkey
{
    const cube *leaf;
};
static inline unsigned int hashkey(const leafkey &k) { return unsigned(uintptr_t(k.leaf) >> 4); }
static inline bool keysequal(const leafkey &a, const leafkey &b) { return a.leaf == b.leaf; }

static const cube &splitcell(splitleaf &s, const ivec3 &cell, int size)
{
    cube *at = &s.copy;
    ivec3 o = s.origin;
    for(int h = s.size; h > size;)
    {
        if(!at->subcubes) subdividecube(*at, true, false);
        h >>= 1;
        int i = 0;
        for(int k = 0; k < 3; k++)
            if(cell[k] >= o[k] + h)
            {
                i |= 1 << k;
                o[k] += h;
            }
        at = &at->subcubes[i];
    }
    return *at;
}

cubeblock *copyblockcells(const boxheader &b)
{
    int cells = b.boxextent.x * b.boxextent.y * b.boxextent.z;
    uint8_t *mem = new uint8_t[sizeof(cubeblock) + size_t(cells) * sizeof(cube)];
    cubeblock *block = new (mem) cubeblock;
    *(boxheader *)block = b;
    cube *out = block->cubes();
    hashmap<leafkey, int> found(256);
    dynarray<splitleaf> leaves;
    cubelookupreuse reuse;
    forblockcoords(b, [&](int x, int y, int z) {
        const cube &c = blockcell(x, y, z, b, -b.boxgrid);
        // a solid or empty leaf divides into cubes like itself
        if(lastfoundsize <= b.boxgrid || c.issolid() || c.isempty())
        {
            *out++ = clonecube(c);
            return;
        }
        int *index = found.lookup({&c}, true);
        if(found.entrycount > leaves.length)
        {
            *index = leaves.length;
            splitleaf &s = leaves.appendnew();
            s.copy = c;
            s.copy.subcubes = nullptr;
            s.copy.extinfo = nullptr;
            if(int mat = cubematerial(c)) getcubeextension(s.copy)->matid = uint8_t(mat);
            s.origin = lastfoundpos;
            s.size = lastfoundsize;
        }
        *out++ = clonecube(splitcell(leaves[*index], blockcellorigin(x, y, z, b), b.boxgrid));
    });
    for(splitleaf &s : leaves) freecube(s.copy);
    return block;
}

void freecubeblock(cubeblock *b, bool freeblock)
{
    if(!b) return;
    cube *c = b->cubes();
    for(int i = 0, n = b->cells(); i < n; i++) freecube(c[i]);
    if(freeblock)
    {
        b->~cubeblock();
        delete[] (uint8_t *)b;
    }
}

void freeeditclip(editclip *&clip)
{
    if(!clip) return;
    freecubeblock(clip->clipblock, true);
    delete clip;
    clip = nullptr;
}
