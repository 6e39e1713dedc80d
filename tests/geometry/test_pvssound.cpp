// The PVS never hides what can be seen: in worlds of scattered solid cubes,
// every segment from a point of a view cell to a point of an open cube that
// no solid cube cuts must end in a box the PVS reports visible.  The
// segments are traced exactly through the grid of cubes.
#include <math.h>
#include "tests/geometry/pvsfixture.h"

namespace
{
    struct lcg
    {
        uint32_t state;
        uint32_t next() { return state = state * 1664525u + 1013904223u; }
        float unit() { return (next() >> 8) / 16777216.0f; }
        int below(int n) { return int((next() >> 8) % uint32_t(n)); }
    };

    // a world of side 2^bits on a grid of cubes of side g, some of them solid
    struct gridworld
    {
        int bits, g, n;
        std::vector<uint8_t> solid;
        bool at(int x, int y, int z) const { return solid[(z * n + y) * n + x] != 0; }
    };

    // walks the grid cells the segment crosses (an exact grid traversal)
    bool clearsight(const gridworld &w, const vec3 &p, const vec3 &q)
    {
        float g = float(w.g);
        int c[3], step[3];
        float tmax[3], tdelta[3];
        vec3 d = q - p;
        for(int a = 0; a < 3; a++)
        {
            c[a] = int(floorf(p[a] / g));
            step[a] = d[a] > 0 ? 1 : -1;
            if(d[a] == 0)
            {
                tmax[a] = tdelta[a] = 1e30f;
                continue;
            }
            float next = (c[a] + (d[a] > 0 ? 1 : 0)) * g;
            tmax[a] = (next - p[a]) / d[a];
            tdelta[a] = g / fabsf(d[a]);
        }
        int end[3] = {int(floorf(q.x / g)), int(floorf(q.y / g)), int(floorf(q.z / g))};
        for(int guard = 0; guard < 4 * w.n; guard++)
        {
            for(int a = 0; a < 3; a++)
                if(c[a] < 0 || c[a] >= w.n) return true; // rounding past the end: nothing more to cross
            if(w.at(c[0], c[1], c[2])) return false;
            if(c[0] == end[0] && c[1] == end[1] && c[2] == end[2]) return true;
            int a = tmax[0] < tmax[1] ? (tmax[0] < tmax[2] ? 0 : 2) : (tmax[1] < tmax[2] ? 1 : 2);
            c[a] += step[a];
            tmax[a] += tdelta[a];
        }
        return true;
    }

    vec3 pointin(lcg &r, int x, int y, int z, int g)
    {
        return vec3((x + 0.05f + 0.9f * r.unit()) * g, (y + 0.05f + 0.9f * r.unit()) * g, (z + 0.05f + 0.9f * r.unit()) * g);
    }
}

struct pvssound : pvstest
{
    gridworld world;

    void makegrid(int bits, int g, uint32_t seed, int percent)
    {
        makeworld(bits, cubeemptyword);
        world.bits = bits;
        world.g = g;
        world.n = (1 << bits) / g;
        world.solid.assign(size_t(world.n) * world.n * world.n, 0);
        lcg r{seed};
        for(int z = 0; z < world.n; z++)
            for(int y = 0; y < world.n; y++)
                for(int x = 0; x < world.n; x++)
                {
                    // walls along x at a few rows make long occluders, the rest is scattered
                    bool wall = (x % 5 == 2 && r.below(100) < 85) || r.below(100) < percent;
                    if(!wall) continue;
                    world.solid[(z * world.n + y) * world.n + x] = 1;
                    place(x * g, y * g, z * g, g, cubesolidword);
                }
        buildvertexarrays();
    }

    // every open point against every open point of a sample; returns how many
    // visible segments ended in a box the PVS hid (0 is right), and counts
    // the hidden boxes met so the test shows the PVS did cull
    int faults(uint32_t seed, int samples, int &hiddenseen)
    {
        lcg r{seed};
        int bad = 0, n = world.n, g = world.g;
        hiddenseen = 0;
        for(int i = 0; i < samples; i++)
        {
            int x = r.below(n), y = r.below(n), z = r.below(n);
            if(world.at(x, y, z)) continue;
            vec3 p = pointin(r, x, y, z, g);
            lookfrom(p);
            for(int j = 0; j < 64; j++)
            {
                int qx = r.below(n), qy = r.below(n), qz = r.below(n);
                if(world.at(qx, qy, qz)) continue;
                ivec3 box(qx * g, qy * g, qz * g);
                bool hidden = pvsboxhidden(box, ivec3(g, g, g));
                if(!hidden) continue;
                hiddenseen++;
                for(int k = 0; k < 4; k++)
                    if(clearsight(world, p, pointin(r, qx, qy, qz, g)))
                    {
                        bad++;
                        break;
                    }
            }
        }
        return bad;
    }
};

TEST_F(pvssound, nothingvisibleishidden)
{
    struct
    {
        int bits, grid, percent, cellsize, leafsize;
        uint32_t seed;
    } cases[] = {
        {7, 8, 30, 32, 8, 1},
        {7, 8, 45, 0, 16, 2},
        {7, 16, 20, 16, 4, 3},
    };
    for(auto &c : cases)
    {
        makegrid(c.bits, c.grid, c.seed, c.percent);
        pvsleafsize = c.leafsize;
        pvsthreads = 4;
        fixedstring cmd;
        formatfixed(cmd, "genpvs %d", c.cellsize);
        std::string out = run(cmd);
        ASSERT_NE(out.find("generated "), std::string::npos) << out;
        ASSERT_GT(viewcellcount(), 0);
        int hiddenseen = 0;
        EXPECT_EQ(faults(c.seed * 7, 400, hiddenseen), 0) << "seed " << c.seed;
        EXPECT_GT(hiddenseen, 50) << "seed " << c.seed << ": the PVS hid almost nothing";
        freesubtreearrays(octroot);
        rootvertexarrays.shrink(0);
        clearpvs();
    }
}
