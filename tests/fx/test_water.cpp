// The water decisions taken before any GL: the liquid colours and their
// storage, the camera's side of a surface, the wave border, the depth
// parameter, the slots by height, the capture rotation, the texture size, the
// views a camera under the water gets, and the scissor of a full screen.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "engine/fx/fx.h"
#include "engine/fx/waterinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/core/core.h"
#include "engine/core/script.h"

namespace
{
    struct watertest : ::testing::Test
    {
        int saved[6] = {waterreflect, waterrefract, maxreflect, nowater, realclock, waterfog};
        void SetUp() override
        {
            memset(curmapheader.watercolour, 0, 3);
            memset(curmapheader.waterfallcolour, 0, 3);
            memset(curmapheader.lavacolour, 0, 3);
            // no GL here: slots take faces but make no textures
            nowater = 1;
            freereflections();
        }
        void TearDown() override
        {
            freereflections();
            waterreflect = saved[0];
            waterrefract = saved[1];
            maxreflect = saved[2];
            nowater = saved[3];
            realclock = saved[4];
            waterfog = saved[5];
        }
        static matface top(int x, int y, int z, int size, int depth = 16)
        {
            matface m(materialwater, 5, ivec3(x, y, z), size, size);
            m.depth = int16_t(depth);
            return m;
        }
    };

    struct rgb
    {
        int r, g, b;
    };
    rgb tint(void (*f)(unsigned char &, unsigned char &, unsigned char &))
    {
        unsigned char r, g, b;
        f(r, g, b);
        return {r, g, b};
    }
}

TEST_F(watertest, colourcommandskeepthelowbitsandzeroisthedefault)
{
    const struct
    {
        const char *script;
        rgb water, fall, lava;
    } cases[] = {
        {"", {20, 70, 80}, {20, 70, 80}, {255, 64, 0}},
        {"watercolour 300 0 0", {44, 0, 0}, {44, 0, 0}, {255, 64, 0}},
        {"watercolour 1 2 3; waterfallcolour 9 8 7", {1, 2, 3}, {9, 8, 7}, {255, 64, 0}},
        {"watercolour 300 0 0; watercolour 0 0 0", {20, 70, 80}, {20, 70, 80}, {255, 64, 0}},
        {"lavacolour -1 256 7", {20, 70, 80}, {20, 70, 80}, {255, 0, 7}},
    };
    for(const auto &c : cases)
    {
        SetUp();
        free(runscript(c.script));
        rgb w = tint(watertint), f = tint(waterfalltint), l = tint(lavatint);
        EXPECT_EQ(w.r * 65536 + w.g * 256 + w.b, c.water.r * 65536 + c.water.g * 256 + c.water.b) << c.script;
        EXPECT_EQ(f.r * 65536 + f.g * 256 + f.b, c.fall.r * 65536 + c.fall.g * 256 + c.fall.b) << c.script;
        EXPECT_EQ(l.r * 65536 + l.g * 256 + l.b, c.lava.r * 65536 + c.lava.g * 256 + c.lava.b) << c.script;
    }
    EXPECT_EQ(curmapheader.lavacolour[0], 255);
}

TEST_F(watertest, thecameraonthedrawnsurfaceisabove)
{
    EXPECT_FALSE(cameraunderwater(512 - 1.1f, 512));
    EXPECT_TRUE(cameraunderwater(512 - 1.2f, 512));
    EXPECT_FALSE(cameraunderwater(600, 512));
}

TEST_F(watertest, wavesquaresofdifferentstepsmeetontheiredge)
{
    // a square of 32 beside two of 16 along x = 32: every vertex either side
    // draws on the shared edge lies at the border height
    for(float t : {0.0f, 1.3f, 4.0f})
        for(int y = 0; y <= 32; y += 2)
        {
            float big = waveheight(32, y, 0, 0, 32, 100, t);
            float small = waveheight(32, y, 32, y < 16 ? 0 : 16, 16, 100, t);
            EXPECT_FLOAT_EQ(big, small) << t << " " << y;
            EXPECT_NEAR(big, 100 + 0.8f * sinf(t) - 1.1f, 1e-4f);
        }
    // inside the square the surface does move away from the border height
    EXPECT_GT(fabsf(waveheight(16, 16, 0, 0, 32, 100, 0) - waveheight(0, 16, 0, 0, 32, 100, 0)), 0.1f);
}

TEST_F(watertest, wavestepgrowswithdistanceandnevergoesnegative)
{
    vec3 cam(512, 512, 600);
    // over the square: the height alone counts
    EXPECT_EQ(wavestep(cam, 500, 500, 584, 32, 1, 2), 4u);
    EXPECT_EQ(wavestep(cam, 500, 500, 504, 32, 1, 2), 8u);
    // far away: coarse, and beyond 31 doublings everything is one cell
    EXPECT_GT(wavestep(cam, 0, 0, 512, 32, 0, 0), wavestep(cam, 480, 480, 512, 32, 0, 0));
    EXPECT_EQ(wavestep(vec3(1e9f, 1e9f, 1e9f), 0, 0, 0, 32, 0, 3), ~0u);
    // beside a large square, within 0.71 of its size from the centre: as near as can be
    EXPECT_EQ(wavestep(vec3(1030, 512, 512), 0, 0, 0, 1024, 0, 0), 1u);
}

TEST_F(watertest, depthparameterandfixedalpha)
{
    const struct
    {
        int depth, fog;
        bool above, reflects;
        float param;
    } cases[] = {
        {10, 0, true, true, 1}, {10, 0, false, false, 1},     // no fog: opaque
        {1000, 150, true, true, 0.95f}, {10, 150, true, true, 0.3f}, {10, 150, false, true, 0.6f},
    };
    for(const auto &c : cases) EXPECT_FLOAT_EQ(waterdepthparam(c.depth, c.fog, c.above, c.reflects), c.param) << c.depth;
    EXPECT_FLOAT_EQ(waterffalpha(10, 0, false, true, true, true), 1);
    EXPECT_FLOAT_EQ(waterffalpha(10, 0, true, false, false, true), 1);
    EXPECT_FLOAT_EQ(waterffalpha(20, 150, false, true, true, true), 0.1f);
    EXPECT_FLOAT_EQ(waterffalpha(20, 150, false, false, true, true), 0.3f);
}

TEST_F(watertest, facessharetheirheightsslotandaseventeenthheightwaits)
{
    realclock = 5000;
    matface faces[18];
    faces[0] = top(0, 0, 100, 16, 8);
    faces[1] = top(16, 0, 100, 16, 30);
    for(int i = 2; i < 18; i++) faces[i] = top(0, 0, 100 + 16 * i, 16);
    for(matface &m : faces) addreflectionsurface(m);
    EXPECT_EQ(reflectslots[0].height, 100);
    EXPECT_EQ(reflectslots[0].faces.length, 2);
    EXPECT_EQ(reflectslots[0].depth, 30);
    EXPECT_EQ(reflectionsused, 16);
    for(const reflectslot &s : reflectslots) EXPECT_NE(s.height, 100 + 16 * 17);

    // next frame the lost height takes the least recently used slot
    realclock = 5020;
    reflectionsused = 0;
    for(int i = 0; i < 16; i++) reflectslots[i].lastused = 5000 + (i == 7 ? -10 : 0);
    addreflectionsurface(faces[17]);
    EXPECT_EQ(reflectslots[7].height, 100 + 16 * 17);
    EXPECT_EQ(reflectslots[7].faces.length, 1);
}

TEST_F(watertest, onereflectionaframerotatesoverthreeplanes)
{
    maxreflect = 1;
    matface faces[3] = {top(0, 0, 100, 16), top(0, 0, 200, 16), top(0, 0, 300, 16)};
    int rendered[3] = {0, 0, 0};
    for(int frame = 0; frame < 9; frame++)
    {
        realclock = 1000 + 16 * frame;
        reflectionsused = 0;
        for(matface &m : faces) addreflectionsurface(m);
        lastreflectpick = realclock;
        int order[maxreflectslots];
        int n = capturerotation(realclock, false, order);
        ASSERT_EQ(n, 1);
        rendered[order[0]]++;
        // the same plane again only after the other two
        EXPECT_EQ(order[0], frame % 3) << frame;
    }
    for(int r : rendered) EXPECT_EQ(r, 3);
}

TEST_F(watertest, texturesizefitsthewindowwithoutframebuffers)
{
    EXPECT_EQ(reflecttexturesize(10, false, 800, 600, 4096), 512);
    EXPECT_EQ(reflecttexturesize(10, true, 800, 600, 4096), 1024);
    EXPECT_EQ(reflecttexturesize(10, true, 800, 600, 256), 256);
    EXPECT_EQ(reflecttexturesize(8, false, 320, 240, 0), 128);
}

TEST_F(watertest, acameraunderthewaterrendersonlytherefraction)
{
    reflectslot s;
    s.height = 512;
    s.tex = 1;
    s.refracttex = 2;
    EXPECT_EQ(slotviews(s, 600, true, true), 3);
    EXPECT_EQ(slotviews(s, 505, true, true), 2);
    EXPECT_EQ(slotviews(s, 600, false, true), 2);
    s.refracttex = 0;
    EXPECT_EQ(slotviews(s, 505, true, true), 0);
}

TEST_F(watertest, facescoveringthewholescreengetnoscissor)
{
    // looking straight down from 10 above a huge face: it fills the view
    float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    // the clip coordinates of (x, y, z): (x - 512, y - 512, 600 - z, 600 - z)
    mvp[8] = 0;
    mvp[9] = 0;
    mvp[10] = -1;
    mvp[11] = -1;
    mvp[12] = -512;
    mvp[13] = -512;
    mvp[14] = 600;
    mvp[15] = 600;
    reflectslot big;
    matface huge = top(0, 0, 590, 1024);
    big.faces.append(&huge);
    float angles[4] = {-1, 1, -1, 1};
    int scissor[4];
    EXPECT_FALSE(reflectionbounds(big, mvp, 1, 1, 256, 0, 0, angles, scissor));

    // a small face off to one side gets a box inside the texture
    reflectslot small;
    matface m = top(512, 512, 590, 2);
    small.faces.append(&m);
    ASSERT_TRUE(reflectionbounds(small, mvp, 1, 1, 256, 0, 0, angles, scissor));
    EXPECT_GE(scissor[0], 128);
    EXPECT_GE(scissor[1], 128);
    EXPECT_GT(scissor[2], 0);
    EXPECT_LT(scissor[0] + scissor[2], 256);
    EXPECT_GT(angles[0], -0.01f);
}

TEST_F(watertest, areflectionswitchfreeseveryslot)
{
    const char *switches[][2] = {{"waterreflect 0", "waterreflect 1"}, {"waterrefract 0", "waterrefract 1"},
                                 {"waterenvmap 0", "waterenvmap 1"},   {"waterfallrefract 1", "waterfallrefract 0"},
                                 {"waterfade 0", "waterfade 1"},       {"reflectsize 9", "reflectsize 8"}};
    for(const auto &sw : switches)
    {
        realclock += 20;
        matface m = top(0, 0, 300, 16);
        addreflectionsurface(m);
        ASSERT_EQ(reflectslots[0].height, 300);
        free(runscript(sw[0]));
        EXPECT_EQ(reflectslots[0].height, -1) << sw[0];
        EXPECT_TRUE(reflectslots[0].faces.empty()) << sw[0];
        free(runscript(sw[1]));
    }
}
