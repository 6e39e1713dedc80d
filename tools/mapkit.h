// The map generator's building kit: cubes set and carved on a grid, rooms,
// slopes, stairs, pools and entities, and the last touches every generated
// map gets before it is written with the engine's writer.
#pragma once
#include <math.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/core/script.h"

namespace mapkit
{
    // texture slots of data/default_map_settings.cfg
    enum { texsky = 0, texfloor = 1, texwall = 2, texstone = 3, texwood = 4, texmetal = 5, texgrass = 6, texbrick = 7 };

    // the shooter's entity kinds after the engine's own
    enum
    {
        entshells = 8, entbullets, entrockets, entriflerounds, entgrenades, entcartridges, enthealth, enthealthboost,
        entgreenarmour, entyellowarmour, entquaddamage, entteleport, entteledest, entmonster, entcarrot, entjumppad,
        entbase, entrespawnpoint, entbox, entbarrel, entplatform, entelevator, entflag, entplanet
    };
    // a map model of this trigger type ends a single-player level
    enum { exittrigger = 29 };

    inline cube &cubeat(int x, int y, int z, int size)
    {
        cube &c = findcubeat(x, y, z, size);
        if(c.subcubes)
        {
            freecubearray(c.subcubes);
            c.subcubes = nullptr;
        }
        return c;
    }

    inline void setcube(int x, int y, int z, int size, bool solid, int tex)
    {
        cube &c = cubeat(x, y, z, size);
        c.setshape(solid ? cubesolidword : cubeemptyword);
        if(tex >= 0) for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(tex);
    }

    // every grid cell of the box [lo, hi) on a grid of the given size
    inline void fillbox(ivec3 lo, ivec3 hi, int grid, bool solid, int tex)
    {
        for(int z = lo.z; z < hi.z; z += grid)
            for(int y = lo.y; y < hi.y; y += grid)
                for(int x = lo.x; x < hi.x; x += grid) setcube(x, y, z, grid, solid, tex);
    }

    // a room carved into solid rock: hollow inside, the walls keep their texture
    inline void room(ivec3 lo, ivec3 hi, int grid, int walltex, int floortex)
    {
        fillbox(ivec3(lo.x - grid, lo.y - grid, lo.z - grid), ivec3(hi.x + grid, hi.y + grid, hi.z + grid), grid, true,
                walltex);
        fillbox(ivec3(lo.x - grid, lo.y - grid, lo.z - grid), ivec3(hi.x + grid, hi.y + grid, lo.z), grid, true,
                floortex);
        fillbox(lo, hi, grid, false, walltex);
    }

    // a cube whose top runs from height h0 (at low x, or low y) to h1 in eighths
    inline void slopecube(int x, int y, int z, int size, int h0, int h1, bool alongy, int tex)
    {
        cube &c = cubeat(x, y, z, size);
        c.setshape(cubesolidword);
        for(int i = 0; i < 4; i++)
        {
            int bx = i & 1, by = i >> 1;
            int h = (alongy ? by : bx) ? h1 : h0;
            c.edgebytes[8 + i] = uint8_t(h << 4);
        }
        for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(tex);
    }

    // a solid cube cut along a vertical diagonal: the corner (cx, cy) of its
    // floor plan moves along x onto its neighbour, leaving a wall at 45
    // degrees that a player slides along
    inline void wedgecube(int x, int y, int z, int size, int cx, int cy, int tex)
    {
        cube &c = cubeat(x, y, z, size);
        c.setshape(cubesolidword);
        for(int top = 0; top < 2; top++) c.edgebytes[cy | top << 1] = cx ? 0x00 : 0x88;
        for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(tex);
    }

    inline void stairs(int x, int y, int z, int steps, int stepsize, int width, int tex)
    {
        for(int s = 0; s < steps; s++)
            fillbox(ivec3(x + s * stepsize, y, z), ivec3(x + (s + 1) * stepsize, y + width, z + (s + 1) * stepsize),
                    stepsize, true, tex);
    }

    inline void pool(ivec3 lo, ivec3 hi, int grid, int material = materialwater)
    {
        fillbox(lo, hi, grid, false, texstone);
        for(int z = lo.z; z < hi.z; z += grid)
            for(int y = lo.y; y < hi.y; y += grid)
                for(int x = lo.x; x < hi.x; x += grid) getcubeextension(cubeat(x, y, z, grid))->matid = uint8_t(material);
    }

    // a fence of clip round the box [lo, hi) on the given grid: nothing walks
    // through it and nothing sees it; cells that are solid already stay so
    inline void clipfence(ivec3 lo, ivec3 hi, int grid)
    {
        for(int z = lo.z; z < hi.z; z += grid)
            for(int y = lo.y - grid; y < hi.y + grid; y += grid)
                for(int x = lo.x - grid; x < hi.x + grid; x += grid)
                {
                    if(x >= lo.x && x < hi.x && y >= lo.y && y < hi.y) continue;
                    cube &c = cubeat(x, y, z, grid);
                    if(c.isempty()) getcubeextension(c)->matid = uint8_t(materialclip);
                }
    }

    inline void addent(int kind, vec3 pos, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0)
    {
        mapentities().append(newentity(false, pos, kind, a0, a1, a2, a3));
    }

    // the generated maps carry no lighting: nothing is baked yet
    inline void striplighting(cube *c)
    {
        for(int i = 0; i < 8; i++)
        {
            freecubesurfaces(c[i]);
            if(c[i].subcubes) striplighting(c[i].subcubes);
        }
    }

    inline void settitle(const char *title) { copybounded(curmapheader.titletext, title, sizeof(curmapheader.titletext)); }

    // what the lighting and normal settings would have written into the header
    inline void settleheader()
    {
        curmapheader.ambient = 25;
        curmapheader.lerpangle = 44;
        curmapheader.lerpsubdiv = 2;
        curmapheader.lerpsubdivsize = 4;
        curmapheader.bumperror = 3;
        curmapheader.lodsize = 32;
    }

    // the world's PVS as genpvs makes it (view cells of 32), from its geometry:
    // the arrays give the bounds and the water surfaces
    inline void generatepvs()
    {
        validatecubes(octroot, worldspan / 2);
        // the arrays of the new map's first build know nothing of the edits since
        freesubtreearrays(octroot);
        buildvertexarrays();
        delete[] runscript("genpvs 0");
        freesubtreearrays(octroot);
    }

    inline bool finishmap(const char *name)
    {
        settleheader();
        validatecubes(octroot, worldspan / 2);
        striplighting(octroot);
        return writemapfile(name, false);
    }

    inline void newworld(int bits)
    {
        createemptymap(bits, true, "");
        settleheader();
    }
}
