// What the water views decide before drawing: clip heights and planes, the
// refraction mode, fog by depth, the fade pass and the sky; and the fog of a
// cube face.
#include <gtest/gtest.h>
#include "engine/fx/captureinternal.h"

namespace
{
    // the GLSL path with framebuffer objects and the default settings
    waterviewsettings shaderpath() { return waterviewsettings{ 2, true, 150, 1, 1, 1, 6, 1 }; }

    struct clipcase
    {
        const char *what;
        float z, camz;
        bool refract;
        bool clip;
        float plane[4];
    };

    // With z at 512 the plane lies 1.5 units off the surface, or on it when the camera is close. {
    // 0, 0, -1, 513.5 } is zero at height 513.5. A reflection takes the height 510.5 below the
    // water and mirrors it about the surface: 2 * 512 - 510.5 = 513.5. Refraction from below turns
    // the normal up, so there the height appears negated.
    const clipcase clipcases[] = {
        { "reflection from well above", 512, 600, false, true, { 0, 0, -1, 513.5f } },
        { "reflection just above the surface", 512, 513, false, true, { 0, 0, -1, 512 } },
        { "reflection from the foot of the band", 512, 510.5f, false, true, { 0, 0, -1, 512 } },
        { "reflection from far below", 512, 400, false, true, { 0, 0, -1, 513.5f } },
        { "refraction from above", 512, 600, true, true, { 0, 0, -1, 513.5f } },
        { "refraction from just above", 512, 513, true, true, { 0, 0, -1, 512 } },
        { "refraction from below", 512, 400, true, true, { 0, 0, 1, -510.5f } },
        { "refraction from just below", 512, 511, true, true, { 0, 0, 1, -512 } },
        { "waterfall refraction", -1, 600, true, false, { 0, 0, 0, 0 } },
    };
}

TEST(waterview, clipplanes)
{
    for(const clipcase &c : clipcases)
    {
        waterviewplan p = planwaterview(c.z, c.refract, c.camz, shaderpath());
        EXPECT_EQ(p.clip, c.clip) << c.what;
        // Without a clip the plane is not compared, so the zeros in the waterfall row are mere
        // filler.
        if(!c.clip) continue;
        for(int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p.clipplane[i], c.plane[i]) << c.what << " [" << i << "]";
    }
}

// The last argument picks the side. With 0 the height is 1.5 below the water, and a camera from
// 510.5 to 516, both ends included, moves it onto the surface. With -1 it is 1.5 above, and a
// camera at 513.5 or lower does the same.
TEST(waterview, clipheight)
{
    // before the mirroring of a reflection
    EXPECT_FLOAT_EQ(waterclipheight(512, 600, 6, 0), 510.5f);
    EXPECT_FLOAT_EQ(waterclipheight(512, 516, 6, 0), 512);   // the upper end of the band counts
    EXPECT_FLOAT_EQ(waterclipheight(512, 510.5f, 6, 0), 512); // and its lower end
    EXPECT_FLOAT_EQ(waterclipheight(512, 516.5f, 6, 0), 510.5f);
    EXPECT_FLOAT_EQ(waterclipheight(512, 513.5f, 6, -1), 512); // not above z + t
    EXPECT_FLOAT_EQ(waterclipheight(512, 514, 6, -1), 513.5f);
}

TEST(waterview, noclipwithoutmargin)
{
    waterviewsettings s = shaderpath();
    // The table above has this same view clipped at 513.5, so the zero margin alone must turn the
    // plane off.
    s.reflectclip = 0;
    EXPECT_FALSE(planwaterview(512, false, 600, s).clip);
}

TEST(waterview, modesfogandsky)
{
    // The mode is 0 for a reflection, -1 for refraction seen from above and 1 from below. The
    // waterfall passes z -1, so the camera counts as above it and the mode is -1 too, yet it gets
    // the sky, no fog pass and no caustics, and its reflectz is moved far out of the way.
    struct row
    {
        const char *what;
        float z, camz;
        bool refract;
        int mode;
        bool fog, sky, caustics, reflect;
        float reflectz;
    };
    const row rows[] = {
        { "reflection", 100, 200, false, 0, false, true, false, true, 100 },
        { "refraction from above", 100, 200, true, -1, true, false, true, false, 100 },
        { "refraction from below", 100, 50, true, 1, false, true, false, false, 100 },
        { "waterfall", -1, 200, true, -1, false, true, false, false, 1e16f },
    };
    for(const row &r : rows)
    {
        waterviewplan p = planwaterview(r.z, r.refract, r.camz, shaderpath());
        EXPECT_EQ(p.refractmode, r.mode) << r.what;
        EXPECT_EQ(p.fogpass, r.fog) << r.what;
        EXPECT_EQ(p.sky, r.sky) << r.what;
        EXPECT_EQ(p.caustics, r.caustics) << r.what;
        EXPECT_EQ(p.reflect, r.reflect) << r.what;
        EXPECT_FLOAT_EQ(p.reflectz, r.reflectz) << r.what;
        EXPECT_FALSE(p.clearonly) << r.what;
        EXPECT_FALSE(p.glfogoff) << r.what;
    }
}

TEST(waterview, fixedpathfogturnsglfogoff)
{
    waterviewsettings s = shaderpath();
    s.renderpath = 0;
    waterviewplan p = planwaterview(100, true, 200, s);
    EXPECT_TRUE(p.fogpass);
    EXPECT_TRUE(p.glfogoff);
    EXPECT_FALSE(p.fadepass); // the fade needs a shader path
    // The GL fog gives way to the fog pass on this path, so once the pass is gone it has to stay
    // on.
    s.refractfog = 0;
    p = planwaterview(100, true, 200, s);
    EXPECT_FALSE(p.fogpass);
    EXPECT_FALSE(p.glfogoff);
}

TEST(waterview, fadepass)
{
    waterviewsettings s = shaderpath();
    EXPECT_TRUE(planwaterview(100, false, 200, s).fadepass); // reflections too
    EXPECT_FALSE(planwaterview(-1, true, 200, s).fadepass);
    s.fbo = false;
    EXPECT_FALSE(planwaterview(100, true, 200, s).fadepass);
    // Start from the defaults again: with fbo still false the next expectation would hold whatever
    // waterfade does.
    s = shaderpath();
    s.waterfade = 0;
    EXPECT_FALSE(planwaterview(100, true, 200, s).fadepass);
}

TEST(waterview, nowaterfogmakesaplainclear)
{
    waterviewsettings s = shaderpath();
    s.waterfog = 0;
    EXPECT_TRUE(planwaterview(100, true, 200, s).clearonly);
    EXPECT_TRUE(planwaterview(-1, true, 200, s).clearonly);
    EXPECT_FALSE(planwaterview(100, false, 200, s).clearonly); // reflections still draw
}

// Flag bits are dropped before the material is judged: 34 leaves 2, lava, while 19 leaves 3,
// glass, which then gives 0.
TEST(cubeface, fogofthematerial)
{
    EXPECT_EQ(cubefacefog(0), 0);
    EXPECT_EQ(cubefacefog(1), 1);       // water
    EXPECT_EQ(cubefacefog(2 + 32), 2);  // lava with its death bit: lava fog
    EXPECT_EQ(cubefacefog(3 + 16), 0);  // glass counts as air
    EXPECT_EQ(cubefacefog(16), 0);      // clip alone
}
