#include "tests/geometry/buildfixture.h"
#include "engine/world/map.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/envmap.h"
#include "engine/render/glprobe.h"

struct tjointtest : buildtest
{
    // the floor of the hollow cell with the 16-cube at (16, 0, 0) split into
    // 8-cubes: the tops of the 16-cube at the origin and of two 8-cubes meet
    // along x = 16, where the 8-cubes' shared corner lies inside the long edge
    cube &mixedfloor()
    {
        makeworld(10, cubesolidword);
        hollowcell();
        place(16, 0, 8, 8, cubesolidword);
        return leafat(0, 0, 0);
    }

    static int alltrianglecount()
    {
        int n = 0;
        for(vertexarray *va : vertexarrays) n += va->trianglecount;
        return n;
    }

    static bool anychain(const cube *c)
    {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].extinfo && c[i].extinfo->vaslot >= 0) return true;
            if(c[i].subcubes && anychain(c[i].subcubes)) return true;
        }
        return false;
    }
};

TEST_F(tjointtest, reduceedgesteptable)
{
    struct
    {
        int in[3], out[3];
    } cases[] = {
        {{0, 128, 0}, {0, 1, 0}},
        {{0, 0, -64}, {0, 0, -1}},
        {{16, 8, 0}, {2, 1, 0}},
        {{12, 8, 0}, {3, 2, 0}},     // no division by 8, then halved twice
        {{9, 6, 0}, {9, 6, 0}},      // odd and not multiples: left alone
        {{-24, 24, 48}, {-1, 1, 2}},
    };
    for(auto &t : cases)
    {
        int s[3] = {t.in[0], t.in[1], t.in[2]};
        reduceedgestep(s);
        EXPECT_EQ(s[0], t.out[0]);
        EXPECT_EQ(s[1], t.out[1]);
        EXPECT_EQ(s[2], t.out[2]);
    }
}

TEST_F(tjointtest, dominantaxistable)
{
    struct
    {
        int d[3], axis;
    } cases[] = {
        {{5, 0, 0}, 0}, {{0, -5, 0}, 1}, {{0, 0, 5}, 2}, {{3, 3, 0}, 1}, {{3, 0, 3}, 2}, {{4, 4, 4}, 2}, {{-6, 2, 5}, 0},
    };
    for(auto &t : cases) EXPECT_EQ(edgedominantaxis(t.d), t.axis) << t.d[0] << " " << t.d[1] << " " << t.d[2];
}

TEST_F(tjointtest, longedgebesidetwoshortonesgetsonepoint)
{
    cube &big = mixedfloor();
    findalltjoints();
    // the long edges of the two 16-cube tops that border the 8-cubes, one point each
    EXPECT_EQ(tjoints.length, 2);
    ASSERT_NE(big.extinfo, nullptr);
    int j = big.extinfo->vaslot;
    ASSERT_GE(j, 0);
    EXPECT_EQ(tjoints[j].next, -1);
    int f = tjoints[j].edge / 4, k = tjoints[j].edge % 4;
    EXPECT_EQ(f, 5);
    uint16_t a[3], b[3];
    cornerposfixed(big, 0, 0, 0, 16, a, triangulationcorner(big, f, k), false);
    cornerposfixed(big, 0, 0, 0, 16, b, triangulationcorner(big, f, (k + 1) % 4), false);
    EXPECT_EQ(a[0], 16 * 8);
    EXPECT_EQ(b[0], 16 * 8);
    // the line runs along y with step 1: the parameter is y in eighths
    EXPECT_EQ(tjoints[j].param, 8 * 8);
}

TEST_F(tjointtest, eachpointaddsonetriangle)
{
    mixedfloor();
    filltjoints = 0;
    rebuildworldgeometry(false);
    int plain = alltrianglecount();
    EXPECT_EQ(tjoints.length, 0);
    filltjoints = 1;
    rebuildworldgeometry(false);
    EXPECT_EQ(tjoints.length, 2);
    EXPECT_EQ(alltrianglecount(), plain + 2);
}

TEST_F(tjointtest, identicaledgesgivenopoints)
{
    makeworld(10, cubesolidword);
    hollowcell();
    findalltjoints();
    EXPECT_EQ(tjoints.length, 0);
    EXPECT_FALSE(anychain(octroot));
}

TEST_F(tjointtest, withoutfilltjointstherebuildleaveseverychainempty)
{
    mixedfloor();
    findalltjoints();
    ASSERT_TRUE(anychain(octroot));
    filltjoints = 0;
    rebuildworldgeometry(false);
    EXPECT_EQ(tjoints.length, 0);
    EXPECT_FALSE(anychain(octroot));
}

TEST_F(tjointtest, buildersettingsrebuildtheworld)
{
    struct
    {
        const char *name;
        int *storage;
    } settings[] = {{"vacubemax", &vacubemax}, {"vacubesize", &vacubesize}, {"vacubemin", &vacubemin},
                    {"filltjoints", &filltjoints}, {"vbosize", &vbosize}, {"floatvtx", &floatvtx}};
    for(auto &t : settings)
    {
        mixedfloor();
        freesubtreearrays(octroot);
        ASSERT_EQ(vertexarrays.length, 0);
        setintvar(t.name, *t.storage, true);
        EXPECT_GT(vertexarrays.length, 0) << t.name;
    }
}

// a probe the next collection drops: no map entity stands behind it (and
// without a GL context nothing may be captured)
TEST_F(tjointtest, onlyrecalcrefreshestheenvironmentmaps)
{
    bool savedcube = capcubemap;
    capcubemap = true;
    mixedfloor();
    envprobes.shrink(0);
    envprobes.append(envprobe{128, 0, vec3(0, 0, 0), 0});
    setintvar("vacubemax", vacubemax, true);
    EXPECT_GT(vertexarrays.length, 0);
    EXPECT_EQ(envprobes.length, 1);
    delete[] runscript("recalc");
    EXPECT_GT(vertexarrays.length, 0);
    EXPECT_EQ(envprobes.length, 0);
    capcubemap = savedcube;
}

TEST_F(tjointtest, lodsizegoesstraightintothemapheader)
{
    int saved = lodsize;
    uint8_t savedbyte = curmapheader.lodsize;
    setintvar("lodsize", 77, true);
    EXPECT_EQ(curmapheader.lodsize, 77);
    EXPECT_EQ(vertexarrays.length, 0);
    lodsize = saved;
    curmapheader.lodsize = savedbyte;
}
