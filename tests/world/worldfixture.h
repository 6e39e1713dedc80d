// A small hand-built world for the octree tests: the global tree is replaced
// by a fresh one before each test and released after it.
#pragma once
#include <gtest/gtest.h>
#include "engine/world/world.h"
#include "engine/world/octreeinternal.h"

struct worldtest : ::testing::Test
{
    int startarrays = 0;

    // a world of the given size whose 8 root cubes all have one shape
    void makeworld(int bits, uint32_t rootshape)
    {
        freecubearray(octroot);
        worldbits = bits;
        worldspan = 1 << bits;
        octroot = alloccubes(rootshape);
    }

    void SetUp() override
    {
        startarrays = cubearrays;
        makeworld(10, cubeemptyword);
    }
    void TearDown() override
    {
        freecubearray(octroot);
        octroot = alloccubes(cubesolidword);
        worldbits = 10;
        worldspan = 1024;
    }

    // the cube of exactly this size at this origin, made by subdividing, given a shape
    static cube &place(int x, int y, int z, int size, uint32_t shape)
    {
        cube &c = findcubeat(x, y, z, size);
        c.setshape(shape);
        return c;
    }
    static cube &place(int x, int y, int z, int size) { return findcubeat(x, y, z, size); }

    static void setmaterial(cube &c, int mat) { getcubeextension(c)->matid = uint8_t(mat); }

    // the leaf holding a point, and its origin and size
    static cube &leafat(int x, int y, int z, ivec3 *origin = nullptr, int *size = nullptr)
    {
        cube &c = findcubeat(x, y, z, 0);
        if(origin) *origin = lastfoundpos;
        if(size) *size = lastfoundsize;
        return c;
    }
};

// cube records built by hand, outside the world
inline cube makecube(uint32_t x, uint32_t y, uint32_t z)
{
    cube c;
    c.subcubes = nullptr;
    c.extinfo = nullptr;
    c.setedgeword(0, x);
    c.setedgeword(1, y);
    c.setedgeword(2, z);
    for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(2 + o);
    return c;
}
