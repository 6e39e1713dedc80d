// The small routines on cube edges from which the edit operations are built:
// pushing one end of an edge, mirroring and swapping the edges of a word,
// turning four cubes round and mirroring one corner.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"

void pushedge(uint8_t &edge, int delta, int which)
{
    int start = edge & 0xF, end = edge >> 4;
    if(which == 0)
    {
        start = edgeclamp(start + delta);
        if(delta > 0 && end < start) end = start;
    }
    else if(which == 1)
    {
        end = edgeclamp(end + delta);
        if(delta < 0 && start > end) start = end;
    }
    else end = edgeclamp(end + delta);
    edge = uint8_t(start | end << 4);
}

uint32_t flipedgeword(uint32_t word)
{
    // an empty cube stays empty
    if(!word) return 0;
    uint32_t out = 0;
    for(int i = 0; i < 4; i++)
    {
        uint32_t b = (word >> (8 * i)) & 0xFF, start = b & 0xF, end = b >> 4;
        out |= ((8 - end) | (8 - start) << 4) << (8 * i);
    }
    return out;
}

uint32_t swapedgepairs(uint32_t word) { return (word & 0xFF00FF00u) >> 8 | (word & 0x00FF00FFu) << 8; }

uint32_t swapedgehalves(uint32_t word) { return word >> 16 | word << 16; }

uint32_t swapmiddleedges(uint32_t word)
{
    return (word & 0xFF0000FFu) | (word & 0x0000FF00u) << 8 | (word & 0x00FF0000u) >> 8;
}

void cyclefourcubes(cube &a, cube &b, cube &c, cube &d)
{
    cube first = a;
    a = b;
    b = c;
    c = d;
    d = first;
}

void mirrorcorner(cube &c, int d, int corner)
{
    ivec3 p;
    getcubecorner(c, d, corner & 1, (corner >> 1) & 1, (corner >> 2) & 1, p);
    int r = rowaxis[d];
    p[r] = 8 - p[r];
    setcubecorner(c, d, corner & 1, (corner >> 1) & 1, (corner >> 2) & 1, p);
}
