// The map header every map file begins with: the one of the current map, the
// fields a new map starts with and its title command, and the split of a new
// world's cubes down to the largest leaf, on threads for a large one.
#include <stddef.h>
#include <string.h>
#include <atomic>
#include "engine/world/octreeinternal.h"
#include "util/threads.h"
#include "engine/core/core.h"

mapheader curmapheader;

static_assert(sizeof(mapheader) == mapheadersize, "the map header is 196 bytes");
static_assert(offsetof(mapheader, ambient) == 40 && offsetof(mapheader, lodsize) == 44 &&
                  offsetof(mapheader, bumperror) == 48 && offsetof(mapheader, hdrspare) == 58 &&
                  offsetof(mapheader, titletext) == 68,
              "map header field offsets");

void setnewmapheader(int span)
{
    mapheader &h = curmapheader;
    memcpy(h.mapsig, "OCTA", 4);
    h.formatver = mapversion;
    h.headerbytes = mapheadersize;
    h.worldspan = span;
    h.pvscount = 0;
    h.lightmapcount = 0;
    h.lightprecision = 32;
    h.lighterror = 8;
    h.lightlod = 0;
    memset(h.watercolour, 0, sizeof(h.watercolour));
    memset(h.skylight, 0, sizeof(h.skylight));
    memset(h.hdrspare, 0, sizeof(h.hdrspare));
    copybounded(h.titletext, "Untitled Map by Unknown", sizeof(h.titletext));
}

// the map's title: kept in the header, so the next save writes it and its load prints it
static void mapmsg(const char *title) { copybounded(curmapheader.titletext, title, sizeof(curmapheader.titletext)); }
SCRIPTCOMMAND(mapmsg, "s");

cube *newworldroot(int bits)
{
    worldbits = bits;
    worldspan = 1 << bits;
    setnewmapheader(worldspan);
    cube *root = alloccubes(cubeemptyword);
    for(int i = 0; i < 4; i++) root[i].setshape(cubesolidword);
    return root;
}

// arrays that splitting a leaf of this size down to the leaf size makes
static int leafsplitarrays(int size) { return size > maxleafsize ? 1 + 8 * leafsplitarrays(size / 2) : 0; }

static uint32_t splitshape(const cube &c) { return c.edgeword(0) != 0 ? cubesolidword : cubeemptyword; }

static void splitleaf(cube &c, int size, cubereserve &r)
{
    c.subcubes = r.take(splitshape(c));
    if(size / 2 > maxleafsize)
        for(int i = 0; i < 8; i++) splitleaf(c.subcubes[i], size / 2, r);
}

// the leaves to split, each a part of a few thousand arrays; larger ones split here
enum { splitpartarrays = 8192 };
static void findsplitleaves(cube *c, int size, std::vector<std::pair<cube *, int>> &leaves)
{
    if(size <= maxleafsize) return;
    for(int i = 0; i < 8; i++)
    {
        if(!c[i].subcubes && leafsplitarrays(size) <= splitpartarrays) leaves.push_back({&c[i], size});
        else
        {
            if(!c[i].subcubes) c[i].subcubes = alloccubes(splitshape(c[i]));
            findsplitleaves(c[i].subcubes, size / 2, leaves);
        }
    }
}

// A large new world is millions of cubes: threads fill the parts, so the
// first touch of their memory is spread over the processors.
void splitlargecubes(cube *c, int size)
{
    std::vector<std::pair<cube *, int>> leaves;
    findsplitleaves(c, size, leaves);
    std::vector<cubereserve> reserves(leaves.size());
    long long total = 0;
    for(size_t k = 0; k < leaves.size(); k++)
    {
        int n = leafsplitarrays(leaves[k].second);
        reservecubes(reserves[k], n);
        total += n;
    }
    std::atomic<size_t> next(0);
    runonthreads(total >= 16384 ? std::min(usablecpus(), 8) : 1, [&](int) {
        for(size_t k; (k = next++) < leaves.size();) splitleaf(*leaves[k].first, leaves[k].second, reserves[k]);
    });
}
