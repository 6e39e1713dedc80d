// Blocks of deep-copied cubes: what undo records and the clipboard hold.  A
// copy keeps the shape, the face slots, the subtree and a material, never the
// geometry, lightmaps or entity links built from them.
#include <new>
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

void replacecube(const cube &source, cube &target)
{
    // a leaf keeps the extension of the cube it replaces, emptied: the box is
    // marked next, which gives each of its leaves one, and a large paste
    // would otherwise free and make one for every cell
    if(!source.subcubes && target.extinfo)
    {
        freecubekeepingextension(target);
        cubeextension *e = target.extinfo;
        target = source;
        target.extinfo = e;
        e->matid = source.extinfo ? source.extinfo->matid : 0;
        return;
    }
    freecube(target);
    target = clonecube(source);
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
