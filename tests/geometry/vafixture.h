// Vertex arrays made straight from the builder, without GL buffers (client
// copies stand in): the settings are restored and every array is freed after
// each test.
#pragma once
#include <gtest/gtest.h>
#include "tests/world/worldfixture.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/render/glprobe.h"
#include "engine/render/combiner.h"
#include "engine/geometry/shadowmapinternal.h"

typedef uint16_t facecorners4[4][3];

struct vatest : worldtest
{
    int saved[5] = {renderpath, nolights, floatvtx, printvbo, vbosize};
    vec3 savedshadowdir = shadowdir;

    void SetUp() override
    {
        worldtest::SetUp();
        renderpath = pathfixed;
        nolights = 0;
        floatvtx = 0;
        printvbo = 0;
        resetreceiverbox();
    }
    void TearDown() override
    {
        resetbuilder();
        flushpendingvbos(-1);
        while(!vertexarrays.empty()) freevertexarray(vertexarrays.last(), false);
        rootvertexarrays.shrink(0);
        tjoints.shrink(0);
        borderskyarea = 0;
        renderpath = saved[0];
        nolights = saved[1];
        floatvtx = saved[2];
        printvbo = saved[3];
        vbosize = saved[4];
        shadowdir = savedshadowdir;
        worldtest::TearDown();
    }

    static void resetreceiverbox()
    {
        for(int k = 0; k < 3; k++)
        {
            receivermin[k] = 0xFFFF;
            receivermax[k] = 0;
        }
    }

    // one array of what the builder holds, the way the subdivision makes it
    // child becomes the last child of parent
    static void adopt(vertexarray *parent, vertexarray *child)
    {
        parent->children.append(child);
        child->parent = parent;
    }

    static vertexarray *makearray(int x, int y, int z, int size)
    {
        vertexarray *va = newvertexarray(x, y, z, size);
        resetbuilder();
        borderskyarea = 0;
        return va;
    }

    // an axis-aligned square of side s (eighths) at p on the plane of the orientation's axis
    static void square(int orient, int px, int py, int pz, int s, facecorners4 &c)
    {
        int d = orient >> 1, u = (d + 1) % 3, v = (d + 2) % 3;
        const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for(int k = 0; k < 4; k++)
        {
            int p[3] = {px, py, pz};
            p[u] += steps[k][0] * s;
            p[v] += steps[k][1] * s;
            for(int a = 0; a < 3; a++) c[k][a] = uint16_t(p[a]);
        }
    }
    static void emitsquare(int orient, int px, int py, int pz, int s, int slot, const lightsurface *surface = nullptr)
    {
        facecorners4 c;
        square(orient, px, py, pz, s, c);
        emitface(orient, c, slot, surface, nullptr, -1, 0);
    }
};
