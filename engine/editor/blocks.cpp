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
