// Fog of the medium and the liquid tint, without GL.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/world/map.h"

namespace
{
    // The fixture resets the global fog settings that the tests overwrite, so no test depends on
    // which one ran before it.
    struct fogtest : ::testing::Test
    {
        void SetUp() override
        {
            fog = 4000;
            fogcolour = 0x8099B3;
            waterfog = 150;
            lavafog = 50;
            memset(curmapheader.watercolour, 0, 3);
            memset(curmapheader.lavacolour, 0, 3);
        }
        // Puts back the same fixed values, not whatever the globals held before the test.
        void TearDown() override { SetUp(); }
    };

    // The tolerance is far below one colour step (1 / 255, about 0.0039), so a channel that is off
    // by one fails.
    void expectcolour(const vec3 &c, float r, float g, float b)
    {
        EXPECT_NEAR(c.x, r, 1e-4);
        EXPECT_NEAR(c.y, g, 1e-4);
        EXPECT_NEAR(c.z, b, 1e-4);
    }
}

TEST_F(fogtest, airwiththedefaults)
{
    fogsettings f = computefog(materialair, 1, materialair);
    EXPECT_FLOAT_EQ(f.start, 508);
    EXPECT_FLOAT_EQ(f.end, 4000);
    expectcolour(f.colour, 128 / 255.0f, 153 / 255.0f, 179 / 255.0f);
}

TEST_F(fogtest, liquidfogendsbetween32andthefogdistance)
{
    struct row
    {
        int mat, liquidfog;
        float end;
    } rows[] = {
        { materialwater, 5, 32 },      // 4 x 5 raised to 32
        { materialwater, 150, 600 },
        { materialwater, 2000, 4000 }, // 8000 capped by fog
        { materiallava, 50, 200 },
    };
    for(const row &r : rows)
    {
        // Both settings get the row's value, so the same loop serves water and lava.
        waterfog = lavafog = r.liquidfog;
        fogsettings f = computefog(r.mat, 1, materialair);
        EXPECT_FLOAT_EQ(f.end, r.end) << r.mat << " " << r.liquidfog;
        EXPECT_FLOAT_EQ(f.start, 0); // fog starts at the eye
    }
    // The map header colours are all zero here, so these are the fallback colours. The loop leaves
    // both fog settings at 50, which does not matter because only colour is checked.
    fogsettings w = computefog(materialwater, 1, materialair);
    expectcolour(w.colour, 20 / 255.0f, 70 / 255.0f, 80 / 255.0f);
    fogsettings l = computefog(materiallava, 1, materialair);
    expectcolour(l.colour, 1, 64 / 255.0f, 0);
}

TEST_F(fogtest, halfwayatawatersurface)
{
    fogsettings f = computefog(materialwater, 0.5f, materialair);
    // Distances blend by a logarithmic weight, colours by the plain half. With l about 0.876, the
    // end is 525.4 + 497.2, about 1022.6, and the start about 63.
    float l = logf(128.5f) / logf(256);
    EXPECT_NEAR(l, 0.876f, 1e-3);
    EXPECT_NEAR(f.end, l * 600 + (1 - l) * 4000, 1e-2);
    EXPECT_NEAR(f.start, (1 - l) * 508, 1e-3);
    expectcolour(f.colour, 0.5f * (20 + 128) / 255, 0.5f * (70 + 153) / 255, 0.5f * (80 + 179) / 255);
}

TEST_F(fogtest, liquidtint)
{
    uint8_t tint[3] = { 0, 64, 128 };
    memcpy(curmapheader.watercolour, tint, 3);
    vec3 c;
    addliquidtint(materialwater, c, 1);
    expectcolour(c, 0.4f, 64 / 144.0f, 128 / 144.0f); // m 128, d 144; no channel below 0.4

    // half under water, half above in air: half the tint, half white
    vec3 half;
    // Each call adds its weighted share to the vector, so the weights of one view should sum to 1.
    // Green becomes 0.222 + 0.5 = 0.722.
    addliquidtint(materialwater, half, 0.5f);
    addliquidtint(materialair, half, 0.5f);
    expectcolour(half, 0.5f * 0.4f + 0.5f, 0.5f * 64 / 144 + 0.5f, 0.5f * 128 / 144 + 0.5f);

    // a bright tint divides by at most 255
    vec3 lava;
    // The lava colour is still zero, so the fallback 255, 64, 0 applies: 64 / 255 is about 0.25
    // and is raised to 0.4.
    addliquidtint(materiallava, lava, 1);
    expectcolour(lava, 1, 0.4f, 0.4f);
}
