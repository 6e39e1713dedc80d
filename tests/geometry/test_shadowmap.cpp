// The shadow map's arithmetic without GL: the direction, caster footprints
// and their marks, receivers, the blur rectangle and the shadow colour.
#include <gtest/gtest.h>
#include <vector>
#include "engine/geometry/shadowmapinternal.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/render/glprobe.h"
#include "engine/physics/physics.h"
#include "tests/core/scriptfixture.h"

namespace
{
    void expectdir(const vec3 &d, float x, float y, float z)
    {
        EXPECT_NEAR(d.x, x, 1e-6f);
        EXPECT_NEAR(d.y, y, 1e-6f);
        EXPECT_NEAR(d.z, z, 1e-6f);
    }

    // a camera at the origin looking along its yaw, with the defaults R 96,
    // D 256, H 32 and a 512-texel map
    struct shadowfixture : scripttest
    {
        vec3 savedir;
        void SetUp() override
        {
            scripttest::SetUp();
            savedir = shadowdir;
            run("shadowmapangle 0; shadowmapradius 96; shadowmapdist 256; shadowmapheight 32");
            shadowmaptarget.resetcontentbounds();
            shadowmaptarget.vieww = shadowmaptarget.viewh = 512;
            shadowmaptarget.texturew = shadowmaptarget.textureh = 512;
            shadowmaptarget.blursize = 1;
            shadowmapcasters = 0;
            setshadowview(vec3(0, 0, 0), 0, 0, 512, 512);
        }
        void TearDown() override
        {
            shadowdir = savedir;
            shadowmap = 0;
            renderpath = 0;
            inshadowpass = false;
            scripttest::TearDown();
        }
        // the point the map is centred on: R ahead at the camera's height
        vec3 ahead() const
        {
            vec3 f;
            yawpitchdir(0, 0, 1, 0, f);
            return f * 96;
        }
        static bool tilesempty()
        {
            for(uint32_t w : shadowmaptarget.blurtiles) if(w) return false;
            return true;
        }
    };
}

TEST(shadowdirection, fromangle)
{
    expectdir(shadowdirofangle(0), 0, 0.7071068f, 1);
    expectdir(shadowdirofangle(90), -0.7071068f, 0, 1);
    expectdir(shadowdirofangle(180), 0, -0.7071068f, 1);
}

TEST(shadowdirection, frommeans)
{
    vec3 d(1, 2, 3);
    EXPECT_FALSE(shadowdirfrommeans(vec3(5, 5, 100), vec3(5, 5, 0), d)); // straight above: no horizontal part
    expectdir(d, 1, 2, 3);
    ASSERT_TRUE(shadowdirfrommeans(vec3(10, 0, 50), vec3(0, 0, 0), d));
    expectdir(d, 0.7071068f, 0, 1);
}

TEST_F(shadowfixture, anglevariablesetsthedirection)
{
    run("shadowmapangle 90");
    expectdir(shadowdir, -0.7071068f, 0, 1);
}

TEST_F(shadowfixture, nolightsornomodelskeepthedirection)
{
    // the program has no entities here: neither group has a member
    shadowdir = vec3(0.5f, 0.5f, 1);
    shadowdirfromlights();
    expectdir(shadowdir, 0.5f, 0.5f, 1);
}

TEST_F(shadowfixture, casterinfrontiscentred)
{
    float x1, y1, x2, y2;
    shadowmapbounds(ahead(), 8, 0, x1, y1, x2, y2);
    EXPECT_NEAR(x1, -8 / 96.0f, 1e-5f);
    EXPECT_NEAR(x2, 8 / 96.0f, 1e-5f);
    EXPECT_NEAR(y1, -8 / 96.0f, 1e-5f);
    EXPECT_NEAR(y2, 8 / 96.0f, 1e-5f);
    // height stretches the footprint along the projection of the direction
    shadowmapbounds(ahead(), 8, 16, x1, y1, x2, y2);
    EXPECT_NEAR(x2 - x1, 16 / 96.0f, 1e-5f);
    EXPECT_NEAR(y2 - y1, (16 + 2 * 16 * 0.7071068f) / 96.0f, 1e-5f);
}

TEST_F(shadowfixture, casterbelowthevolumeisrejected)
{
    // the volume reaches from the focus (z 32) down to 32 - 256
    EXPECT_NEAR(shadowfocus.z, 32, 1e-5f);
    vec3 low = ahead();
    low.z = -224 - 10 - 1;
    EXPECT_FALSE(markshadowcaster(low, 8, 10));
    vec3 high = ahead();
    high.z = 32 + 10;
    EXPECT_FALSE(markshadowcaster(high, 8, 10));
    EXPECT_TRUE(tilesempty());
    EXPECT_TRUE(shadowmaptarget.scissorempty());
    EXPECT_EQ(shadowmapcasters, 0);
}

TEST_F(shadowfixture, casteroutsidethesquareisrejected)
{
    vec3 side = ahead() + vec3(500, 0, 0);
    EXPECT_FALSE(markshadowcaster(side, 8, 0));
    EXPECT_TRUE(tilesempty());
}

TEST_F(shadowfixture, castermarksboxandtiles)
{
    ASSERT_TRUE(markshadowcaster(ahead(), 12, 0));
    EXPECT_EQ(shadowmapcasters, 1);
    const rendertarget &t = shadowmaptarget;
    EXPECT_NEAR(t.scissorx1, -0.125f, 1e-5f);
    EXPECT_NEAR(t.scissorx2, 0.125f, 1e-5f);
    // the margin of (2 x 1 + 2) x 2 = 8 texels is 8 / 512 of the -1..1 span
    float m = 8 / 512.0f;
    int lo = int((-0.125f - m + 1) / 2 * 32), hi = int((0.125f + m + 1) / 2 * 32);
    uint32_t cols = 0;
    for(int c = lo; c <= hi; c++) cols |= 1u << c;
    for(int y = 0; y < 32; y++) EXPECT_EQ(t.blurtiles[y], y >= lo && y <= hi ? cols : 0u) << y;
}

TEST_F(shadowfixture, receiversfollowthecasters)
{
    shadowmap = 1;
    renderpath = 2;
    vec3 c = ahead();
    EXPECT_FALSE(vareceivesshadow(c - vec3(8, 8, 8), c + vec3(8, 8, 8))); // no casters yet
    ASSERT_TRUE(markshadowcaster(c, 8, 0));
    EXPECT_TRUE(vareceivesshadow(c - vec3(8, 8, 8), c + vec3(8, 8, 8)));
    // beside the caster, outside its box and tiles
    vec3 off = c + vec3(70, 0, 0);
    EXPECT_FALSE(vareceivesshadow(off - vec3(4, 4, 4), off + vec3(4, 4, 4)));
    // below the volume
    vec3 low = c - vec3(0, 0, 400);
    EXPECT_FALSE(vareceivesshadow(low - vec3(8, 8, 8), low + vec3(8, 8, 8)));
    renderpath = 0;
    EXPECT_FALSE(vareceivesshadow(c - vec3(8, 8, 8), c + vec3(8, 8, 8)));
}

TEST_F(shadowfixture, touchesonlyinthepass)
{
    vec3 c = ahead();
    EXPECT_FALSE(touchesshadowmap(c, 8));
    inshadowpass = true;
    EXPECT_TRUE(touchesshadowmap(c, 8));
    EXPECT_FALSE(touchesshadowmap(c + vec3(300, 0, 0), 8));
    EXPECT_FALSE(touchesshadowmap(c + vec3(0, 0, -400), 8));
}

TEST_F(shadowfixture, blurrectkeepsthetwopixelborder)
{
    shadowmaptarget.growscissor(-1, -1, 1, 1); // a caster filling the map
    int x, y, w, h;
    ASSERT_TRUE(shadowmaptarget.blurrect(x, y, w, h));
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 2, 2, 508, 508 }));
    ASSERT_TRUE(shadowmaptarget.drawrect(x, y, w, h));
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 2, 2, 508, 508 }));
    // a small box grows by twice the blur size
    shadowmaptarget.resetcontentbounds();
    shadowmaptarget.growscissor(0, 0, 0.5f, 0.5f);
    ASSERT_TRUE(shadowmaptarget.blurrect(x, y, w, h));
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 254, 254, 132, 132 }));
}

TEST_F(shadowfixture, texelsnapping)
{
    // a texel is 2R / 512; the camera moved by a third of one keeps the map on the same texels
    float texel = 2 * 96 / 512.0f;
    setshadowview(vec3(texel / 3, 0, 0), 0, 0, 512, 512);
    vec3 focus = shadowfocus;
    setshadowview(vec3(0, 0, 0), 0, 0, 512, 512);
    EXPECT_NEAR(fabsf(shadowoffset[0]), 0, 1e-6f);
    EXPECT_NEAR(focus.x, 0, 1e-4f) << "the focus moves by whole texels only";
}

TEST_F(shadowfixture, receivingwithoutamapsetsnothing)
{
    // no shadow-map texture: the world pass still calls the offset and the end, which
    // must leave GL alone (without multitexture its entry points are null)
    shadowmap = 1;
    beginshadowreceive();
    shadowreceiveoffset(vec3(4096, 4096, 4096), 0.125f);
    endshadowreceive();
    SUCCEED();
}

TEST(shadowambient, table)
{
    const unsigned char black[3] = { 0, 0, 0 }, sky[3] = { 100, 10, 200 };
    struct row
    {
        int setting, ambient;
        const unsigned char *sky;
        float r, g, b;
    };
    const row rows[] = {
        { 128, 0, black, 128, 128, 128 },
        { 0x404040, 0, black, 64, 64, 64 },
        { 0x102030, 0, sky, 16, 32, 48 },
        { 0, 10, black, 25, 25, 25 },
        { 0, 40, black, 80, 80, 80 },
        { 0, 40, sky, 0.4f * 40 + 0.6f * 100, 40, 0.4f * 40 + 0.6f * 200 },
    };
    for(const row &r : rows)
    {
        float c[3];
        shadowambientcolour(r.setting, r.ambient, r.sky, c);
        EXPECT_NEAR(c[0] * 255, r.r, 1e-3f) << int(&r - rows);
        EXPECT_NEAR(c[1] * 255, r.g, 1e-3f) << int(&r - rows);
        EXPECT_NEAR(c[2] * 255, r.b, 1e-3f) << int(&r - rows);
    }
}
