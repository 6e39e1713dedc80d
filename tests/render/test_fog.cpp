// Fog of the medium, the liquid tint, the fog plane parameters, the medium at
// the camera and the oblique near plane, without GL.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "engine/render/fog.h"
#include "engine/render/frame.h"
#include "engine/render/shader.h"
#include "engine/fx/fx.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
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
        void TearDown() override { SetUp(); }
    };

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
        waterfog = lavafog = r.liquidfog;
        fogsettings f = computefog(r.mat, 1, materialair);
        EXPECT_FLOAT_EQ(f.end, r.end) << r.mat << " " << r.liquidfog;
        EXPECT_FLOAT_EQ(f.start, 0); // fog starts at the eye
    }
    fogsettings w = computefog(materialwater, 1, materialair);
    expectcolour(w.colour, 20 / 255.0f, 70 / 255.0f, 80 / 255.0f);
    fogsettings l = computefog(materiallava, 1, materialair);
    expectcolour(l.colour, 1, 64 / 255.0f, 0);
}

TEST_F(fogtest, halfwayatawatersurface)
{
    fogsettings f = computefog(materialwater, 0.5f, materialair);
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
    addliquidtint(materialwater, half, 0.5f);
    addliquidtint(materialair, half, 0.5f);
    expectcolour(half, 0.5f * 0.4f + 0.5f, 0.5f * 64 / 144 + 0.5f, 0.5f * 128 / 144 + 0.5f);

    // a bright tint divides by at most 255
    vec3 lava;
    addliquidtint(materiallava, lava, 1);
    expectcolour(lava, 1, 0.4f, 0.4f);
}

TEST_F(fogtest, fogplaneparameters)
{
    loadfogplane(0, 0, false);
    const float *sel = vertexparams[8].value, *pl = vertexparams[9].value;
    EXPECT_STREQ(vertexparams[8].name, "fogselect");
    EXPECT_STREQ(vertexparams[9].name, "fogplane");
    EXPECT_EQ(vec4(sel[0], sel[1], sel[2], sel[3]), vec4(1, 0, 0, 0));
    EXPECT_EQ(vec4(pl[0], pl[1], pl[2], pl[3]), vec4(0, 0, 0, 0));
    loadfogplane(2, 10, false, 0.5f, 0.25f);
    EXPECT_EQ(vec4(sel[0], sel[1], sel[2], sel[3]), vec4(0, 0.5f, 0.25f, 0));
    EXPECT_EQ(vec4(pl[0], pl[1], pl[2], pl[3]), vec4(0, 0, 2, -10));
    const float plane[4] = { 1, 2, 3, 4 };
    loadfogplanev(plane, false);
    EXPECT_EQ(vec4(sel[0], sel[1], sel[2], sel[3]), vec4(0, 0, 0, 0));
    EXPECT_EQ(vec4(pl[0], pl[1], pl[2], pl[3]), vec4(1, 2, 3, 4));
}

TEST(fogmedium, bythecamerasheightunderthesurface)
{
    struct row
    {
        float camz;
        bool shaderpath;
        int fogmat;
        float blend, caustics;
    } rows[] = {
        { 99.95f, true, materialair, 1, 0 },     // above 99.9: counts as out of the water
        { 99.5f, true, materialwater, 0.4f, 0 }, // blended, above S: no caustics
        { 98, true, materialwater, 1, 0.9f },
        { 98, false, materialwater, 1, 1 },      // full caustics on the fixed-function path
        { 50, true, materialwater, 1, 1 },
    };
    for(const row &r : rows)
    {
        fogmedium f = fogmediumat(materialwater, 100, materialair, r.camz, true, r.shaderpath);
        EXPECT_EQ(f.fogmat, r.fogmat) << r.camz;
        EXPECT_NEAR(f.fogblend, r.blend, 1e-4) << r.camz;
        EXPECT_NEAR(f.caustics, r.caustics, 1e-4) << r.camz;
        EXPECT_EQ(f.abovemat, materialair);
    }
    EXPECT_EQ(fogmediumat(materialwater, 100, materialair, 50, false, true).caustics, 0);
    EXPECT_EQ(fogmediumat(materiallava, 100, materialair, 50, true, true).caustics, 0);
}

namespace
{
    struct liquidworld : ::testing::Test
    {
        void SetUp() override { createemptymap(10, true, ""); }
        void TearDown() override { createemptymap(10, true, ""); }
        static void setmaterial(int x, int y, int z, int size, int mat) { getcubeextension(findcubeat(x, y, z, size))->matid = mat; }
    };
}

TEST_F(liquidworld, surfaceofawatercolumn)
{
    for(int z = 64; z < 100; z += 4) setmaterial(64, 64, z, 4, materialwater);
    float surface;
    int above;
    findliquidsurface(vec3(65.5f, 66, 70.5f), materialwater, surface, above);
    EXPECT_FLOAT_EQ(surface, 100);
    EXPECT_EQ(above, materialair);

    // lava right on top of the water: a liquid above
    setmaterial(64, 64, 100, 4, materiallava);
    findliquidsurface(vec3(65, 66, 70), materialwater, surface, above);
    EXPECT_FLOAT_EQ(surface, 100);
    EXPECT_EQ(above, materiallava);
}

TEST_F(liquidworld, acolumnuptothetopoftheworld)
{
    setmaterial(0, 0, 512, 512, materialwater);
    float surface;
    int above;
    findliquidsurface(vec3(10, 10, 600), materialwater, surface, above);
    EXPECT_FLOAT_EQ(surface, 1024);
    EXPECT_EQ(above, materialair);
}

TEST(viewmatrices, inverseofarigidview)
{
    viewmatrixset v = {};
    // a quarter turn about z, a mirror in y and a move, column-major
    const float m[16] = { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, -7, 3, 1 };
    memcpy(v.modelview, m, sizeof(m));
    for(int i = 0; i < 16; i++) v.projection[i] = i % 5 == 0 ? 1 : 0;
    computeviewmatrices(v);
    // inverse x modelview is the identity
    for(int col = 0; col < 4; col++)
        for(int row = 0; row < 4; row++)
        {
            float sum = 0;
            for(int k = 0; k < 4; k++) sum += v.invmodelview[k * 4 + row] * v.modelview[col * 4 + k];
            EXPECT_NEAR(sum, row == col ? 1 : 0, 1e-6) << row << "," << col;
        }
    for(int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(v.mvp[i], v.modelview[i]);
}

TEST(obliqueclip, thenearplanebecomesthewaterplane)
{
    // looking along -z from (0, 0, 50) (GL's eye space), a 90 degree perspective
    viewmatrixset &v = viewmatrices;
    const float m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1 };
    memcpy(v.modelview, m, sizeof(m));
    float n = 0.54f, f = 2048;
    const float p[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0 };
    memcpy(v.projection, p, sizeof(p));
    computeviewmatrices(v);
    // the world plane z = 10, its positive side away from the camera: what lies
    // beyond it is drawn, what lies between it and the eye is cut
    float out[16];
    obliqueclipmatrix(0, 0, -1, 10, out);
    auto clip = [&](float x, float y, float z, float &cz, float &cw) {
        float eye[4] = { x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                         x * m[2] + y * m[6] + z * m[10] + m[14], 1 };
        cz = out[2] * eye[0] + out[6] * eye[1] + out[10] * eye[2] + out[14] * eye[3];
        cw = out[3] * eye[0] + out[7] * eye[1] + out[11] * eye[2] + out[15] * eye[3];
    };
    float cz, cw;
    for(float x : { -5.0f, 0.0f, 7.0f })
    {
        clip(x, 3, 10, cz, cw);
        EXPECT_NEAR(cz / cw, -1, 1e-4) << x; // on the near plane
    }
    clip(0, 0, 5, cz, cw);
    EXPECT_GT(cz / cw, -1); // beyond the plane: in front of the near plane
    clip(0, 0, 20, cz, cw);
    EXPECT_LT(cz / cw, -1); // between the eye and the plane: clipped away
}
