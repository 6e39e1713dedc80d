// Dynamic lights over a floor seen from above: expiry order and ties, what
// is never made, lights of one frame, the radius and colour curves, which
// lights a frame can use and in what order, the arrays' 6-bit masks, the
// shader parameters and the light models take.
#include <math.h>
#include "tests/fx/fxfixture.h"
#include "engine/geometry/dynlightsinternal.h"

namespace
{
    const vec3 black(0, 0, 0), white(1, 1, 1);

    struct dynlighttest : fxtestbase
    {
        int savedpath = renderpath, savedmax = maxdynlights, saveddist = dynlightdist;

        void SetUp() override
        {
            fxtestbase::SetUp();
            rootfloor();
            build();
            renderpath = pathglsl;
            activedynlights.shrink(0);
            framedynlights.shrink(0);
            lookdownat(vec3(350, 350, 700));
        }
        void TearDown() override
        {
            renderpath = savedpath;
            maxdynlights = savedmax;
            dynlightdist = saveddist;
            activedynlights.shrink(0);
            framedynlights.shrink(0);
            fxtestbase::TearDown();
        }
        // the camera straight above the floor, its view 90 degrees wide
        void lookdownat(const vec3 &pos)
        {
            camera.pos = pos;
            camera.yaw = 0;
            camera.pitch = -90;
            computevisibility(90, 90);
        }
        // a light that lives until the test drops it, at its peak from the start
        static void steady(const vec3 &o, float radius, const vec3 &colour = white, int peak = 100000)
        {
            spawndynlight(o, radius, colour, 0, peak, 0, radius, colour);
        }
        static vertexarray *arrayholding(const vec3 &p)
        {
            for(vertexarray *va : vertexarrays)
                if(va->geometrymin.x <= p.x && p.x <= va->geometrymax.x && va->geometrymin.y <= p.y &&
                   p.y <= va->geometrymax.y)
                    return va;
            return nullptr;
        }
        static float radiusat(int i) { return activedynlights[i].radius; }
    };
}

TEST_F(dynlighttest, lightsexpireinorderandtieskeepcreationorder)
{
    const int peaks[] = {500, 100, 500, 300};
    for(int i = 0; i < 4; i++) spawndynlight(vec3(350, 350, 520), float(i + 1), white, 0, peaks[i], 0, 0, black);
    ASSERT_EQ(activedynlights.length, 4);
    const float order[] = {2, 4, 1, 3};
    for(int i = 0; i < 4; i++) EXPECT_EQ(radiusat(i), order[i]) << i;

    gameclock += 300;
    tickdynlights();
    ASSERT_EQ(activedynlights.length, 2);
    EXPECT_EQ(radiusat(0), 1);
    EXPECT_EQ(radiusat(1), 3);
    gameclock += 199;
    tickdynlights();
    EXPECT_EQ(activedynlights.length, 2);
    gameclock += 1;
    tickdynlights();
    EXPECT_EQ(activedynlights.length, 0) << "equal expiry, the same tick";
}

TEST_F(dynlighttest, nolightwithoutshadersorbeyondthedistance)
{
    struct
    {
        const char *what;
        int path;
        float distance; // from the camera, straight below it
        int made;
    } cases[] = {
        {"fixed-function path", pathfixed, 100, 0},
        {"assembly", pathassembly, 100, 1},
        {"exactly at dynlightdist", pathglsl, 1024, 1},
        {"beyond it", pathglsl, 1024.5f, 0},
    };
    for(auto &t : cases)
    {
        activedynlights.shrink(0);
        renderpath = t.path;
        steady(camera.pos - vec3(0, 0, t.distance), 10);
        EXPECT_EQ(activedynlights.length, t.made) << t.what;
    }
}

// Fade and peak 0: from the hook a light is used in its frame; spawned
// anywhere else the next tick drops it before any drawing.
TEST_F(dynlighttest, lightsofoneframe)
{
    spawndynlight(vec3(350, 350, 520), 20, white, 0, 0, 0, 0, black);
    tickdynlights();
    EXPECT_EQ(activedynlights.length, 0);

    client.lights = [] { spawndynlight(vec3(350, 350, 520), 20, white, 0, 0, 0, 0, black); };
    for(int frame = 0; frame < 3; frame++)
    {
        tickdynlights();
        ASSERT_EQ(activedynlights.length, 1) << frame;
        EXPECT_EQ(activedynlights[0].liveradius, 20);
        EXPECT_EQ(gathervisibledynlights(), 1) << frame;
        gameclock += 16;
    }
}

// Colours are compared before the nudge that moves a channel off an 8-bit
// step by at most 0.001; the nudge itself is the last case.
TEST_F(dynlighttest, radiusandcolourfollowthecurves)
{
    const vec3 peak(1, 0.5f, 0.3f), fivenineths = peak * (5.0f / 9);
    struct
    {
        const char *what;
        int flags, fade, peaktime;
        int age;
        float radius;
        vec3 colour;
    } cases[] = {
        {"growing from 0: at birth", dynlightgrow, 900, 100, 0, 0, vec3(0, 0, 0)},
        {"growing from 0: half", dynlightgrow, 900, 100, 500, 32, fivenineths},
        {"growing from 0: near the end", dynlightgrow, 900, 100, 999, 63.936f, peak * (1.0f / 900)},
        {"explosion: half the peak", 0, 900, 100, 50, 32, peak * 0.5f},
        {"explosion: the peak", 0, 900, 100, 100, 64, peak},
        {"explosion: half faded", 0, 900, 100, 550, 64, peak * 0.5f},
        {"shrinking: half faded", dynlightshrink, 900, 100, 550, 32, peak * 0.5f},
        {"steady: half faded", dynlightsteady, 900, 100, 550, 64, peak},
    };
    for(auto &t : cases)
    {
        activedynlights.shrink(0);
        int birth = gameclock;
        spawndynlight(vec3(350, 350, 520), 64, peak, t.fade, t.peaktime, t.flags, 0, black);
        gameclock = birth + t.age;
        tickdynlights();
        ASSERT_EQ(activedynlights.length, 1) << t.what;
        const dynlightrec &l = activedynlights[0];
        EXPECT_NEAR(l.liveradius, t.radius, 1e-3f) << t.what;
        for(int k = 0; k < 3; k++)
        {
            EXPECT_GE(l.livecolour[k], t.colour[k] - 1e-5f) << t.what << " channel " << k;
            EXPECT_LE(l.livecolour[k], t.colour[k] + 0.0011f) << t.what << " channel " << k;
        }
        gameclock = birth;
    }

    activedynlights.shrink(0);
    steady(vec3(350, 350, 520), 64, vec3(0.5f, 0.3f, 1));
    tickdynlights();
    EXPECT_NEAR(activedynlights[0].livecolour.x, 0.501f, 1e-6f);
    EXPECT_NEAR(activedynlights[0].livecolour.y, 0.3f, 1e-6f);
    EXPECT_NEAR(activedynlights[0].livecolour.z, 1.001f, 1e-6f);
}

TEST_F(dynlighttest, aframeusesnearlightsinviewthattouchgeometry)
{
    struct
    {
        const char *what;
        vec3 origin;
        float radius;
        int distlimit;
        bool used;
    } cases[] = {
        {"on the floor", vec3(350, 350, 520), 20, 1024, true},
        {"high above it, touching nothing", vec3(350, 350, 600), 20, 1024, false},
        {"outside the view", vec3(900, 900, 520), 20, 1024, false},
        {"its sphere beyond dynlightdist", vec3(350, 350, 520), 20, 150, false},
    };
    for(auto &t : cases)
    {
        activedynlights.shrink(0);
        dynlightdist = 1024;
        steady(t.origin, t.radius);
        tickdynlights();
        dynlightdist = t.distlimit;
        EXPECT_EQ(gathervisibledynlights(), t.used ? 1 : 0) << t.what;
        int assigned = 0;
        for(vertexarray *va : vertexarrays) assigned += pickvadynlights(va) != 0;
        EXPECT_EQ(assigned > 0, t.used) << t.what;
    }
}

// 64 usable lights: the list stops at 63 in expiry order, so the last light
// is left out although it is the nearest; the rest come nearest first.
TEST_F(dynlighttest, sixtythreelightsataframe)
{
    for(int i = 0; i < 64; i++)
    {
        float dx = i == 63 ? 0 : 10 + i * 2;
        steady(vec3(350 + dx, 350, 516), 8, white, 1000 + i);
    }
    tickdynlights();
    ASSERT_EQ(gathervisibledynlights(), 63);
    for(int i = 0; i < framedynlights.length; i++)
    {
        EXPECT_NE(framedynlights[i], 63);
        if(i > 0)
        {
            EXPECT_LE(activedynlights[framedynlights[i - 1]].viewdistance, activedynlights[framedynlights[i]].viewdistance);
        }
    }
}

TEST_F(dynlighttest, arraystakethenearestlightsassixbitfields)
{
    for(int i = 0; i < 5; i++) steady(vec3(350 + 10 * i, 350, 516), 16);
    steady(vec3(350, 350, 690), 4); // in the air: never in the list
    tickdynlights();
    ASSERT_EQ(gathervisibledynlights(), 5);
    vertexarray *va = arrayholding(vec3(350, 350, 512));
    ASSERT_NE(va, nullptr);
    struct
    {
        int max;
        int mask;
    } cases[] = {
        {3, 1 | 2 << 6 | 3 << 12},
        {5, 1 | 2 << 6 | 3 << 12 | 4 << 18 | 5 << 24},
        {1, 1},
    };
    for(auto &t : cases)
    {
        maxdynlights = t.max;
        EXPECT_EQ(pickvadynlights(va), t.mask) << t.max;
        EXPECT_EQ(int(va->dynlightmask), t.mask) << t.max;
    }

    // an array whose geometry lies farther than the radius takes none
    vertexarray *far = arrayholding(vec3(700, 700, 512));
    ASSERT_NE(far, nullptr);
    ASSERT_NE(far, va);
    EXPECT_EQ(pickvadynlights(far), 0);

    // switched off: nothing reaches the world, models are still lit
    maxdynlights = 0;
    EXPECT_EQ(gathervisibledynlights(), 0);
    EXPECT_EQ(pickvadynlights(va), 0);
    vec3 colour(0, 0, 0);
    dynlightcolourat(vec3(350, 350, 524), colour);
    EXPECT_GT(colour.x, 0.4f);
}

// Each light's position relative to the render offset and scaled by its
// radius, the second also relative to the first for the pixel programs, and
// the colours.  A GLSL uniform takes one value: the second light's position
// goes there in the form its stage reads.
TEST_F(dynlighttest, boundlightsbecomeshaderparameters)
{
    steady(vec3(350, 350, 516), 32, vec3(1, 0, 0.3f)); // the nearer sphere: light 0
    steady(vec3(360, 350, 516), 16, vec3(0, 0.3f, 0));
    tickdynlights();
    ASSERT_EQ(gathervisibledynlights(), 2);
    vertexarray *va = arrayholding(vec3(350, 350, 512));
    ASSERT_NE(va, nullptr);
    va->dynlightmask = 0;
    EXPECT_EQ(binddynlightparams(va, ivec3(0, 0, 0)), 0);
    pickvadynlights(va);

    const float inv0 = 1.0f / 32, inv1 = 1.0f / 16, s = inv1 / inv0;
    const float want0[4] = {(256 - 350) * inv0, (256 - 350) * inv0, (256 - 516) * inv0, inv0 * 0.125f};
    const float want1[4] = {(256 - 360) * inv1, (256 - 350) * inv1, (256 - 516) * inv1, inv1 * 0.125f};
    const float relative[4] = {want1[0] - want0[0] * s, want1[1] - want0[1] * s, want1[2] - want0[2] * s, s};
    const float unset[4] = {-7, -7, -7, -7};
    struct
    {
        const char *what;
        int path, minimize;
        const float *vertex1, *pixel0; // light 1's two forms, unset where not sent
    } cases[] = {
        {"assembly", pathassembly, 0, want1, relative},
        {"GLSL, every light interpolated", pathglsl, 0, want1, unset},
        {"GLSL, one light interpolated", pathglsl, 1, unset, relative},
    };
    int savedminimize = minimizedynlighttcusage;
    for(auto &t : cases)
    {
        renderpath = t.path;
        minimizedynlighttcusage = t.minimize;
        queueenvparamv("unset", paramvertex, 11, unset);
        queueenvparamv("unset", parampixel, 0, unset);
        ASSERT_EQ(binddynlightparams(va, ivec3(256, 256, 256)), 2) << t.what;
        const globalparam &p0 = vertexparams[10], &p1 = vertexparams[11], &rel = pixelparams[0];
        EXPECT_STREQ(p0.name, "dynlight0pos") << t.what;
        EXPECT_STREQ(p1.name, t.vertex1 == unset ? "unset" : "dynlight1pos") << t.what;
        EXPECT_STREQ(rel.name, t.pixel0 == unset ? "unset" : "dynlight1pos") << t.what;
        for(int k = 0; k < 4; k++)
        {
            EXPECT_FLOAT_EQ(p0.value[k], want0[k]) << t.what << " " << k;
            EXPECT_FLOAT_EQ(p1.value[k], t.vertex1[k]) << t.what << " " << k;
            EXPECT_FLOAT_EQ(rel.value[k], t.pixel0[k]) << t.what << " " << k;
        }
        const globalparam &c0 = pixelparams[10], &c1 = pixelparams[11];
        EXPECT_STREQ(c0.name, "dynlight0color");
        EXPECT_STREQ(c1.name, "dynlight1color");
        EXPECT_NEAR(c0.value[0], 1.001f, 1e-5f);
        EXPECT_NEAR(c0.value[2], 0.3f, 1e-5f);
        EXPECT_NEAR(c1.value[1], 0.3f, 1e-5f);
        EXPECT_EQ(c1.value[3], 0);
    }
    minimizedynlighttcusage = savedminimize;
}

TEST_F(dynlighttest, modelstakethelightofeverylivelight)
{
    steady(vec3(350, 350, 800), 20, vec3(0.3f, 0, 0)); // touches no geometry: models still see it
    steady(vec3(350, 350, 516), 0);                      // radius 0: nothing
    tickdynlights();
    struct
    {
        vec3 at;
        float red;
    } cases[] = {
        {vec3(350, 350, 800), 0.3f},
        {vec3(360, 350, 800), 0.15f},
        {vec3(370, 350, 800), 0},
        {vec3(350, 350, 516), 0},
    };
    for(auto &t : cases)
    {
        vec3 colour(0.1f, 0.1f, 0.1f);
        dynlightcolourat(t.at, colour);
        EXPECT_NEAR(colour.x, 0.1f + t.red, 1e-5f) << t.at.x;
        EXPECT_NEAR(colour.y, 0.1f, 0.0011f) << t.at.x;
    }
}
