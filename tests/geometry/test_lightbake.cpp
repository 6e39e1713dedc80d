// Baking of lightmaps without a window: lightmap sizes and densities, the
// light of one sample (falloff, cosine, spot cones), the supersampling and
// its adaptive skip, dark and uniform faces, bump directions, the blurs, and
// the cubes patchlight leaves alone.  The world is empty air, so no ray is
// blocked and every sky ray escapes.
#include <gtest/gtest.h>
#include <math.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "tests/geometry/entityfixture.h"

namespace
{
    struct bake : ::testing::Test
    {
        cube *saved = nullptr;
        int savedprecision = 0, savedlod = 0;
        void SetUp() override
        {
            clearentities();
            freelightmaps();
            curmapheader.ambient = 25;
            memset(curmapheader.skylight, 0, 3);
            worldspan = 1024;
            worldbits = 10;
            saved = octroot;
            octroot = alloccubes(cubeemptyword);
            savedprecision = lightprecision;
            savedlod = lightlod;
            setlightquality(1);
            lightbump = false;
            lightface = 5;
            lightrotation = 0;
            facelights.shrink(0);
            facelights2.shrink(0);
            bakeaborted = bakecheck = false;
        }
        void TearDown() override
        {
            freecubearray(octroot);
            octroot = saved;
            clearentities();
            freelightmaps();
            lightprecision = savedprecision;
            lightlod = savedlod;
            adaptivesample = 1;
            blurlms = blurskylight = 0;
            lightbump = false;
        }
        static void clearentities() { entityfixture::clearentities(); }
        static mapentity &addent(int kind, vec3 pos, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0)
        {
            return entityfixture::addent(kind, pos, a0, a1, a2, a3);
        }
        static vec3 sampleat(const vec3 &p, const vec3 &n = vec3(0, 0, 1))
        {
            vec3 out;
            lightatsample(0.25f, facelights, p, n, out, 0, 0);
            return out;
        }
        // an upward face on z = 0 of w x h lumels one unit apart, from the origin
        static bool samplesquare(int w, int h)
        {
            lmcurwidth = w;
            lmcurheight = h;
            vec3 corners[4] = {vec3(0, 0, 0), vec3(float(w - 1), 0, 0), vec3(float(w - 1), float(h - 1), 0), vec3(0, float(h - 1), 0)};
            vec3 normals[4] = {vec3(0, 0, 1), vec3(0, 0, 1), vec3(0, 0, 1), vec3(0, 0, 1)};
            lumelvertex poly[4];
            int count = 4;
            projectpolygon(vec3(0, 0, 0), corners, normals, vec3(1, 0, 0), vec3(0, 1, 0), poly, count);
            return samplelumels(1, 0, h, vec3(0, 0, 0), poly, count, vec3(1, 0, 0), vec3(0, 1, 0));
        }
        static const uint8_t *lumel(int c, int r) { return &lumelbuffer[(r * lmcurwidth + c) * 3]; }
    };
}

TEST_F(bake, lightmapsizesfromtheextentsandsettings)
{
    struct
    {
        int precision, lod;
        float width, height1, height2;
        bool two;
        int w, h, rows1;
    } cases[] = {
        {32, 0, 10, 20, 0, false, 6, 11, 11},
        {1, 0, 1000, 10, 0, false, 128, 128, 128}, // capped
        {32, 0, 0, 0, 0, false, 2, 2, 2},          // at least two a side
        {32, 4, 8, 8, 0, false, 9, 9, 9},          // small faces get double density
        {1, 4, 2, 2, 0, false, 48, 48, 48},        // the halved precision of 1 stays 1
        // two planes: rows shared by the parts in proportion, each part two rows at least
        {32, 0, 10, 20, 20, true, 6, 22, 11},
        {32, 0, 10, 0, 400, true, 11, 128, 2},   // a flat part doubles the density
        {32, 0, 10, 400, 0, true, 11, 128, 126},
    };
    for(auto &c : cases)
    {
        lightprecision = c.precision;
        lightlod = c.lod;
        int smallest = int(fminf(c.width, c.height1));
        if(c.two) smallest = std::min(smallest, int(c.height2));
        int w, h, r;
        lightmapsize(c.width, c.height1, c.height2, c.two, lumeldensity(smallest), w, h, r);
        EXPECT_EQ(w, c.w) << c.width << " x " << c.height1;
        EXPECT_EQ(h, c.h) << c.width << " x " << c.height1;
        EXPECT_EQ(r, c.rows1) << c.width << " x " << c.height1;
    }
    lightprecision = 32;
    lightlod = 4;
    EXPECT_EQ(lumeldensity(8), 1.0f);
    EXPECT_EQ(lumeldensity(16), 0.5f);
}

TEST_F(bake, lightofonesample)
{
    lightshadows = 1;
    mapentity &unlimited = addent(entlight, vec3(0, 0, 10), 0, 200, 100, 50);
    facelights.append(&unlimited);
    vec3 c = sampleat(vec3(0, 0, 0));
    EXPECT_NEAR(c.x, 200, 0.01f) << "radius 0 has no falloff";
    EXPECT_NEAR(c.y, 100, 0.01f);
    EXPECT_NEAR(c.z, 50, 0.01f);
    // 10 away at radius 20, 37 degrees off the normal: half the colour times 0.8
    facelights.shrink(0);
    mapentity &limited = addent(entlight, vec3(6, 0, 8), 20, 200, 200, 200);
    facelights.append(&limited);
    EXPECT_NEAR(sampleat(vec3(0, 0, 0)).x, 80, 0.01f);
    EXPECT_NEAR(sampleat(vec3(0, 0, 0)).y, 80, 0.01f);
    // behind the surface, and beyond the radius: the ambient level
    EXPECT_EQ(sampleat(vec3(0, 0, 0), vec3(0, 0, -1)).x, 25);
    EXPECT_EQ(sampleat(vec3(0, 0, -20)).x, 25);
}

TEST_F(bake, spotconesfromtheirangle)
{
    mapentity &l = addent(entlight, vec3(0, 0, 10), 0, 200, 200, 200);
    mapentity &spot = addent(entspotlight, vec3(0, 0, 0));
    l.entattached = &spot;
    facelights.append(&l);
    struct
    {
        int angle;
        float offset; // of the sample from the cone's axis, on the floor 10 below
        float expected;
    } cases[] = {
        // 0 acts as 1 degree: 0.5 degrees off gets about three quarters, 2 degrees nothing
        {0, 10 * tanf(0.5f * float(M_PI) / 180), 200 * 0.75f},
        {0, 10 * tanf(2 * float(M_PI) / 180), 25},
        // 200 acts as 90 degrees: the factor is the cosine to the axis, times the surface cosine
        {200, 10, 200 * 0.5f},
        {90, 10, 200 * 0.5f},
    };
    for(auto &c : cases)
    {
        spot.entattrs[0] = int16_t(c.angle);
        EXPECT_NEAR(sampleat(vec3(c.offset, 0, 0)).x, c.expected, 1.5f) << c.angle << " at " << c.offset;
    }
}

TEST_F(bake, levelzerotakesonesampleperlumel)
{
    setlightquality(-2);
    EXPECT_EQ(samplesperpoint(), 1);
    mapentity &l = addent(entlight, vec3(2, 2, 3), 8, 250, 250, 250);
    facelights.append(&l);
    ASSERT_TRUE(samplesquare(6, 6));
    ASSERT_EQ(lmcurwidth, 6);
    for(int r = 0; r < 6; r++)
        for(int c = 0; c < 6; c++)
            EXPECT_EQ(lumel(c, r)[0], int(sampleat(vec3(float(c), float(r), 0)).x)) << c << ", " << r << ": no filter";
    setlightquality(1);
    EXPECT_EQ(samplesperpoint(), 4);
    setlightquality(-1);
    EXPECT_EQ(samplesperpoint(), 2);
}

TEST_F(bake, adaptiveskipleavesdarkinteriorsunsupersampled)
{
    // a narrow cone aimed between grid points: only the offset samples see it
    auto aimat = [&](float x, float y) {
        clearentities();
        facelights.shrink(0);
        mapentity &l = addent(entlight, vec3(x, y, 10), 0, 250, 250, 250);
        mapentity &spot = addent(entspotlight, vec3(x, y, 0), 1);
        l.entattached = &spot;
        facelights.append(&l);
    };
    struct
    {
        int adaptive, c, r;
        bool lit;
    } cases[] = {
        {1, 3, 3, false}, // interior: the dark neighbourhood skips it
        {0, 3, 3, true},
        {1, 0, 3, true},  // first column: always supersampled
        {1, 3, 0, true},  // first row
    };
    for(auto &k : cases)
    {
        adaptivesample = k.adaptive;
        aimat(k.c - 0.5f, k.r - 0.5f);
        samplesquare(7, 7);
        EXPECT_EQ(lumelsample(k.c, k.r, 0).x, 25) << "the grid point stays dark";
        EXPECT_EQ(lumelsample(k.c, k.r, 1).x > 100, k.lit) << k.adaptive << " at " << k.c << ", " << k.r;
    }
}

TEST_F(bake, darkanduniformfaces)
{
    // no light and a black sky: ambient everywhere, no lightmap
    EXPECT_FALSE(samplesquare(5, 5));
    EXPECT_EQ(lumel(2, 2)[0], 25);
    // a sky no brighter than the ambient level casts no sky ray either
    curmapheader.skylight[0] = curmapheader.skylight[1] = curmapheader.skylight[2] = 20;
    EXPECT_FALSE(samplesquare(5, 5));
    // the open sky of an empty world lights the face uniformly: one lumel, not blurred
    curmapheader.skylight[0] = 180;
    curmapheader.skylight[1] = 120;
    curmapheader.skylight[2] = 60;
    blurlms = 2;
    ASSERT_TRUE(samplesquare(5, 5));
    EXPECT_EQ(lmcurwidth, 1);
    EXPECT_EQ(lmcurheight, 1);
    EXPECT_EQ(lumel(0, 0)[0], 180);
    EXPECT_EQ(lumel(0, 0)[1], 120);
    EXPECT_EQ(lumel(0, 0)[2], 60);
    // a far light above the ambient level gives a uniform bright face too
    memset(curmapheader.skylight, 0, 3);
    mapentity &far = addent(entlight, vec3(2, 2, 1000), 0, 100, 100, 100);
    facelights.append(&far);
    ASSERT_TRUE(samplesquare(5, 5));
    EXPECT_EQ(lmcurwidth, 1);
    EXPECT_NEAR(lumel(0, 0)[0], 100, 1);
}

TEST_F(bake, bumpdirections)
{
    lightbump = true;
    curmapheader.skylight[0] = curmapheader.skylight[1] = curmapheader.skylight[2] = 200;
    // the sky alone: uniform colour, no light direction
    ASSERT_TRUE(samplesquare(4, 4));
    EXPECT_EQ(lmcurwidth, 1);
    EXPECT_EQ(lightdirbuffer[0], 128);
    EXPECT_EQ(lightdirbuffer[1], 128);
    EXPECT_EQ(lightdirbuffer[2], 255);
    // a light low beside the face: the same colour everywhere (under the sky) but
    // directions that turn across it keep the full size
    memset(curmapheader.skylight, 0, 3);
    mapentity &l = addent(entlight, vec3(3.5f, 3.5f, 2), 0, 255, 255, 255);
    facelights.append(&l);
    ASSERT_TRUE(samplesquare(8, 8));
    EXPECT_EQ(lmcurwidth, 8);
    EXPECT_EQ(lmcurheight, 8);
}

TEST_F(bake, blurkernels)
{
    struct
    {
        int radius, size, centre, expectcentre, expectcorner;
    } cases[] = {
        {1, 3, 160, 160 * 4 / 16, 160 / 16},
        {2, 5, 208, 208 * 8 / 52, 208 / 52},
    };
    for(auto &k : cases)
    {
        lmcurwidth = lmcurheight = k.size;
        memset(lumelbuffer, 0, sizeof(lumelbuffer));
        int mid = k.size / 2;
        for(int j = 0; j < 3; j++) lumelbuffer[(mid * k.size + mid) * 3 + j] = uint8_t(k.centre);
        blurlumels(k.radius);
        EXPECT_EQ(lumel(mid, mid)[0], k.expectcentre) << k.radius;
        EXPECT_EQ(lumel(0, 0)[0], k.expectcorner) << k.radius;
    }
    // outside the map a neighbour takes the centre's own value: a flat map stays flat
    lmcurwidth = lmcurheight = 4;
    memset(lumelbuffer, 90, 4 * 4 * 3);
    blurlumels(2);
    EXPECT_EQ(lumel(0, 0)[0], 90);
    EXPECT_EQ(lumel(3, 3)[2], 90);
}

TEST_F(bake, patchlightkeepscubeswithabakedface)
{
    cube &c = octroot[0];
    c.setshape(cubesolidword);
    newcubesurfaces(c);
    lightsurface *surfs = c.extinfo->lightsurfs;
    surfs[3].lmid = lmidreserved + 1;
    surfs[3].lmwidth = 7;
    bakecube(c, 0, 0, 0, worldspan / 2);
    ASSERT_EQ(c.extinfo->lightsurfs, surfs);
    EXPECT_EQ(surfs[3].lmwidth, 7);
    // with reserved ids only the cube is baked again (here: nothing reaches it)
    surfs[3].lmid = lmidbright;
    bakecube(c, 0, 0, 0, worldspan / 2);
    EXPECT_EQ(c.extinfo->lightsurfs, nullptr);
}

TEST_F(bake, percentagesofmanypagesstaypositive)
{
    EXPECT_EQ(pagepercent(0, 0), 0);
    EXPECT_EQ(pagepercent(262144LL * 100, 100), 100);
    EXPECT_EQ(pagepercent(262144LL * 45, 90), 50);
}

// the bake's sky shortcuts (column tops, solid runs above) give every point
// the light the full walks give, on a floor with pillars and a thin ledge
// under a roof with an opening; and they are taken where they should be
TEST_F(bake, skyshortcutsgivethewalksanswers)
{
    for(int y = 0; y < 1024; y += 64)
        for(int x = 0; x < 1024; x += 64) findcubeat(x, y, 448, 64).setshape(cubesolidword);
    for(int y = 256; y < 768; y += 32)
        for(int x = 256; x < 768; x += 32)
            if(x < 448 || x >= 576 || y < 448 || y >= 576) findcubeat(x, y, 640, 32).setshape(cubesolidword);
    for(int i = 0; i < 6; i++) findcubeat(300 + 80 * i, 420 + 16 * (i % 3), 512, 16).setshape(cubesolidword);
    for(int x = 592; x < 640; x += 8) findcubeat(x, 600, 600, 8).setshape(cubesolidword);
    validatecubes(octroot, worldspan / 2);
    memset(curmapheader.skylight, 200, 3);
    struct probe
    {
        float z;
        vec3 n;
    };
    static const probe probes[] = {{512.25f, vec3(0, 0, 1)}, {560, vec3(0.6f, 0, 0.8f)}, {608.5f, vec3(0, 0, 1)},
                                   {620, vec3(0, -0.6f, 0.8f)}, {650, vec3(-0.6f, 0, 0.8f)}, {672.25f, vec3(0, 0, 1)}};
    int differ = 0;
    dynarray<uint8_t> walked;
    for(int pass = 0, at = 0; pass < 2; pass++)
    {
        if(pass) buildskyceiling();
        for(const probe &pr : probes)
            for(float y = 180; y < 850; y += 6.7f)
                for(float x = 180; x < 850; x += 6.7f)
                {
                    uint8_t out[3];
                    skylightat(vec3(x, y, pr.z), pr.n, 0.5f, out, 0, nullptr);
                    if(!pass) walked.appendn(out, 3);
                    else differ += memcmp(&walked[at], out, 3) != 0;
                    at += pass * 3;
                }
        freeskyceiling();
    }
    EXPECT_EQ(differ, 0) << "of " << walked.length / 3;
    buildskyceiling();
    float height = 0;
    const vec3 up[2] = {vec3(0, 0, 1), vec3(0.6f, 0, 0.8f)};
    const skyfan fan = {up, 2, 0.75f, 0.8f, 0.6f};
    EXPECT_EQ(skyceilingat(vec3(300, 300, 672.25f), 0.5f, fan, height), 1) << "above the roof";
    EXPECT_EQ(skyceilingat(vec3(512, 512, 512.25f), 0.5f, fan, height), 0) << "under the opening";
    EXPECT_GT(height, 672);
    EXPECT_EQ(skyraysblocked(vec3(300, 300, 512.25f), 0.5f, fan), 3u) << "under the roof";
    EXPECT_EQ(skyraysblocked(vec3(420, 500, 512.25f), 0.5f, fan), 1u) << "the slanted one out through the opening";
    EXPECT_EQ(skyraysblocked(vec3(300, 300, 672.25f), 0.5f, fan), 0u) << "no run above";
    // points on the world's far faces (lumels at the rim of an edge cube's
    // face) read the last column's runs, not a row beyond the map
    freeskyceiling();
    dynarray<uint8_t> rim;
    int rimdiffer = 0;
    for(int pass = 0, at = 0; pass < 2; pass++)
    {
        if(pass) buildskyceiling();
        for(float along = 0; along <= 1024; along += 32)
            for(const vec3 &p : {vec3(along, 1024, 512.25f), vec3(1024, along, 512.25f)})
            {
                uint8_t out[3];
                skylightat(p, vec3(0, 0, 1), 0.5f, out, 0, nullptr);
                if(!pass) rim.appendn(out, 3);
                else rimdiffer += memcmp(&rim[at], out, 3) != 0;
                at += pass * 3;
                EXPECT_EQ(skyraysblocked(p, 0.5f, fan), 0u) << p.x << " " << p.y;
            }
    }
    EXPECT_EQ(rimdiffer, 0);
    freeskyceiling();
    EXPECT_EQ(skyceilingat(vec3(300, 300, 672.25f), 0.5f, fan, height), -1) << "no map outside a bake";
    EXPECT_EQ(skyraysblocked(vec3(300, 300, 512.25f), 0.5f, fan), 0u);
}
