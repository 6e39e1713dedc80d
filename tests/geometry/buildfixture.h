// Hand-built worlds for the geometry build tests: the builder settings are
// restored and every vertex array is freed after each test.
#pragma once
#include "tests/world/worldfixture.h"
#include "engine/geometry/geometryinternal.h"

struct buildtest : worldtest
{
    int saved[4] = {vacubemax, vacubesize, vacubemin, filltjoints};

    void TearDown() override
    {
        freesubtreearrays(octroot);
        rootvertexarrays.shrink(0);
        tjoints.shrink(0);
        vacubemax = saved[0];
        vacubesize = saved[1];
        vacubemin = saved[2];
        filltjoints = saved[3];
        worldtest::TearDown();
    }

    static vertexarray *arrayat(int x, int y, int z, int size)
    {
        for(vertexarray *va : vertexarrays)
            if(va->cellorigin == ivec3(x, y, z) && va->cellsize == size) return va;
        return nullptr;
    }

    // A solid world with a hollow 32-cell at the origin: its lower four 16-cubes
    // stay solid (their tops at z = 16 are the floor), the upper four are empty.
    static void hollowcell()
    {
        for(int i = 4; i < 8; i++) place(16 * (i & 1), 16 * ((i >> 1) & 1), 16, 16, cubeemptyword);
    }
};
