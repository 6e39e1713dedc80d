// The map header every map file begins with: the one of the current map, the
// fields a new map starts with and its title command, and the split of a new
// world's cubes down to the largest leaf.
#include <stddef.h>
#include <string.h>
#include "engine/world/world.h"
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

void splitlargecubes(cube *c, int size)
{
    if(size <= maxleafsize) return;
    for(int i = 0; i < 8; i++)
    {
        if(!c[i].subcubes) c[i].subcubes = alloccubes(c[i].edgeword(0) != 0 ? cubesolidword : cubeemptyword);
        splitlargecubes(c[i].subcubes, size / 2);
    }
}
