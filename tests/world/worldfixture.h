// A small hand-built world for the octree tests: the global tree is replaced
// by a fresh one before each test and released after it.
#pragma once
#include <string.h>
#include <vector>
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

// A tree written out cube by cube, depth first: what two worlds built two
// ways must agree on.
struct treerecord
{
    bool split;
    uint32_t shape[3];
    uint16_t facetex[6];
    int matid, mergedfaces, mergeroots;
    bool bright;
    std::vector<mergerec> recs;
    bool operator==(const treerecord &o) const
    {
        if(split != o.split || matid != o.matid || mergedfaces != o.mergedfaces || mergeroots != o.mergeroots ||
           bright != o.bright || recs.size() != o.recs.size())
            return false;
        for(int d = 0; d < 3; d++) if(shape[d] != o.shape[d]) return false;
        for(int f = 0; f < 6; f++) if(facetex[f] != o.facetex[f]) return false;
        for(size_t i = 0; i < recs.size(); i++)
            if(memcmp(&recs[i], &o.recs[i], sizeof(mergerec))) return false;
        return true;
    }
};

inline void recordtree(const cube *c, std::vector<treerecord> &out)
{
    for(int i = 0; i < 8; i++)
    {
        const cube &n = c[i];
        treerecord r;
        r.split = n.subcubes != nullptr;
        for(int d = 0; d < 3; d++) r.shape[d] = n.edgeword(d);
        for(int f = 0; f < 6; f++) r.facetex[f] = n.facetex[f];
        const cubeextension *e = n.extinfo;
        r.matid = e ? e->matid : 0;
        r.mergedfaces = e ? e->mergedfaces : 0;
        r.mergeroots = e ? e->mergeroots : 0;
        r.bright = e && e->lightsurfs;
        for(int k = 0; e && e->mergerecs && k < __builtin_popcount(e->mergeroots & facebits); k++) r.recs.push_back(e->mergerecs[k]);
        out.push_back(r);
        if(n.subcubes) recordtree(n.subcubes, out);
    }
}
