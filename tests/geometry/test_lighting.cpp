// Static light at a point: the light cache, point and spot lights, the floor
// and sky terms, the strongest light of a surface, and the lighting resets.
// The world is empty air here, so nothing casts shadows and every light reaches.
#include <gtest/gtest.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "tests/geometry/entityfixture.h"
#include "engine/render/render.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

namespace
{
    struct lighting : ::testing::Test
    {
        cube *saved = nullptr;
        void SetUp() override
        {
            clearentities();
            freelightmaps();
            lightcachesize = 6;
            fullbright = 0;
            nolights = 0;
            ineditmode = false;
            unlitlightmaps = false;
            curmapheader.ambient = 25;
            memset(curmapheader.skylight, 0, 3);
            worldspan = 1024;
            worldbits = 10;
            saved = octroot;
            octroot = alloccubes(cubeemptyword);
            flushlightcache(-1);
        }
        void TearDown() override
        {
            freecubearray(octroot);
            octroot = saved;
            clearentities();
            freelightmaps();
            flushlightcache(-1);
            ineditmode = false;
        }
        static void clearentities() { entityfixture::clearentities(); }
        static mapentity &addent(int kind, vec3 pos, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0)
        {
            return entityfixture::addent(kind, pos, a0, a1, a2, a3);
        }
        static int index(const mapentity &e)
        {
            dynarray<mapentity *> &ents = mapentities();
            for(int i = 0; i < ents.length; i++) if(ents[i] == &e) return i;
            return -1;
        }
        // the lit state needs at least one page
        static void addpage() { lmpages.append(new lmpage); }
        static vec3 colourat(const vec3 &p, float floor = 0)
        {
            vec3 c, d;
            lightatpoint(p, c, d, nullptr, floor);
            return c;
        }
    };
}

TEST_F(lighting, cellsarecachedandcollidingcellsreplaceeachother)
{
    mapentity &a = addent(entlight, vec3(10, 10, 10), 20, 255, 255, 255);
    addent(entmapmodel, vec3(12, 12, 12));
    dynarray<int> &first = lightsincell(10, 10);
    ASSERT_EQ(first.length, 1);
    EXPECT_EQ(first[0], index(a));
    // the same cell gives the same list, even after a change it has not seen
    mapentity &b = addent(entlight, vec3(20, 20, 10), 5, 255, 0, 0);
    dynarray<int> &again = lightsincell(40, 63);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.length, 1);
    // cells (0, 0) and (1, 1) share a slot: the second replaces the first
    EXPECT_EQ(lightsincell(70, 70).length, 0);
    dynarray<int> &refilled = lightsincell(10, 10);
    ASSERT_EQ(refilled.length, 2);
    EXPECT_EQ(refilled[1], index(b));
}

TEST_F(lighting, radiusboundsthecellsalightislistedin)
{
    struct
    {
        vec3 pos;
        int radius;
        float x, y;
        bool listed;
    } cases[] = {
        {vec3(10, 10, 0), 20, 10, 10, true},
        {vec3(10, 10, 0), 20, 100, 10, false},
        {vec3(10, 10, 0), 54, 100, 10, true},  // its square reaches x 64 exactly
        {vec3(10, 10, 0), 53, 100, 10, false},
        {vec3(10, 10, 0), 0, 900, 900, true},  // unlimited
        {vec3(10, 10, 0), -5, 900, 900, true},
        // points left of the origin, and lights and points far outside the world
        {vec3(-100, -100, 0), 20, -100, -90, true},
        {vec3(-100, -100, 0), 20, 10, 10, false},
        {vec3(10, 10, 0), 0, 3e12f, -3e12f, true},
        {vec3(3e12f, 10, 0), 20, 10, 10, false},
    };
    for(auto &c : cases)
    {
        clearentities();
        flushlightcache(-1);
        addent(entlight, c.pos, c.radius, 255, 255, 255);
        EXPECT_EQ(lightsincell(c.x, c.y).length, c.listed ? 1 : 0) << c.radius << " at " << c.x;
    }
}

TEST_F(lighting, flushingonelightemptiesonlyitscells)
{
    addent(entlight, vec3(10, 10, 10), 20, 255, 255, 255);
    EXPECT_EQ(lightsincell(10, 10).length, 1);
    EXPECT_EQ(lightsincell(650, 10).length, 0);
    mapentity &near = addent(entlight, vec3(30, 30, 10), 20, 255, 255, 255);
    mapentity &far = addent(entlight, vec3(660, 20, 10), 20, 255, 255, 255);
    flushlightcache(index(near));
    EXPECT_EQ(lightsincell(10, 10).length, 2);
    EXPECT_EQ(lightsincell(650, 10).length, 0);
    // a light listed everywhere flushes everything
    far.entattrs[0] = 0;
    flushlightcache(index(far));
    EXPECT_EQ(lightsincell(650, 10).length, 1);
}

TEST_F(lighting, withoutpagesorwithfullbrightinedittheresultiswhitefromabove)
{
    addent(entlight, vec3(100, 100, 100), 0, 30, 40, 50);
    vec3 c, d;
    lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0);
    EXPECT_EQ(c, vec3(1, 1, 1));
    EXPECT_EQ(d, vec3(0, 0, 1));
    addpage();
    lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0);
    EXPECT_NEAR(c.x, 30 / 255.0f, 1e-5f);
    fullbright = 1;
    lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0);
    EXPECT_NEAR(c.x, 30 / 255.0f, 1e-5f);
    ineditmode = true;
    lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0);
    EXPECT_EQ(c, vec3(1, 1, 1));
}

TEST_F(lighting, pointlightfalloffdirectionandlimit)
{
    addpage();
    mapentity &l = addent(entlight, vec3(100, 100, 100), 20, 255, 128, 255);
    vec3 c, d;
    lightatpoint(vec3(110, 100, 100), c, d, nullptr, 0);
    EXPECT_NEAR(c.x, 0.5f, 1e-5f);
    EXPECT_NEAR(c.y, 0.5f * 128 / 255, 1e-5f);
    EXPECT_NEAR(d.x, -1, 1e-5f);
    // out of reach
    EXPECT_NEAR(colourat(vec3(121, 100, 100)).x, 0, 1e-6f);
    // radius 0: no falloff
    l.entattrs[0] = 0;
    flushlightcache(-1);
    EXPECT_NEAR(colourat(vec3(400, 100, 100)).x, 1, 1e-5f);
    // exactly at the light: straight up
    lightatpoint(vec3(100, 100, 100), c, d, nullptr, 0);
    EXPECT_EQ(d, vec3(0, 0, 1));
    // many lights never exceed 1.5
    for(int i = 0; i < 3; i++) addent(entlight, vec3(100, 100, 90), 0, 255, 255, 255);
    flushlightcache(-1);
    c = colourat(vec3(100, 100, 95));
    EXPECT_FLOAT_EQ(c.x, 1.5f);
    EXPECT_FLOAT_EQ(c.z, 1.5f);
}

TEST_F(lighting, spotlightcones)
{
    addpage();
    mapentity &l = addent(entlight, vec3(100, 100, 100), 0, 255, 255, 255);
    mapentity &spot = addent(entspotlight, vec3(100, 100, 50));
    l.entattached = &spot;
    const float deg = float(M_PI) / 180;
    struct
    {
        int angle;
        float off, expect; // off: degrees from the axis
    } cases[] = {
        {30, 0, 1},
        {0, 0, 1},
        {0, 2, 0}, // angle 0 acts as 1 degree
        {200, 60, 0.5f}, // 200 acts as 90: 1 - (1 - cos 60) / (1 - cos 90)
        {90, 100, 0},
    };
    for(auto &c : cases)
    {
        spot.entattrs[0] = int16_t(c.angle);
        vec3 p = l.entpos + vec3(sinf(c.off * deg), 0, -cosf(c.off * deg)) * 20;
        EXPECT_NEAR(colourat(p).x, c.expect, 1e-4f) << c.angle << " " << c.off;
    }
}

TEST_F(lighting, floorsandsky)
{
    addpage();
    mapentity &game = addent(enginekinds, vec3(500, 500, 500));
    mapentity &model = addent(entmapmodel, vec3(500, 500, 500), 0, 3);
    mapentity &light = addent(entlight, vec3(600, 600, 600), 10, 255, 255, 255);
    resetlighting();
    EXPECT_FALSE(unlitlightmaps);
    EXPECT_NEAR(game.enttint.x, 0.4f, 1e-5f);
    EXPECT_NEAR(model.enttint.y, 25 / 255.0f, 1e-5f);
    EXPECT_EQ(light.enttint, vec3(1, 1, 1)); // lights are not relit
    // an open sky lifts an entity to the sky colour
    curmapheader.skylight[0] = 204;
    curmapheader.skylight[2] = 10;
    relightentity(model, 8);
    EXPECT_NEAR(model.enttint.x, 0.8f, 1e-5f);
    EXPECT_NEAR(model.enttint.z, 25 / 255.0f, 1e-5f);
    // without an entity the sky only counts three quarters
    vec3 c = colourat(vec3(10, 10, 10), 0);
    EXPECT_NEAR(c.x, 0.75f * 0.8f, 1e-5f);
}

// The share of the light that comes from its direction: all of it where a light
// outshines the floor, none where only the floor (or the sky) lights, the light's
// part where both do; the unlit white from above is all direction.
TEST_F(lighting, theshareofthelightfromitsdirection)
{
    vec3 c, d;
    EXPECT_EQ(lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0.5f), 1) << "no pages";
    addpage();
    EXPECT_EQ(lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0.5f), 0) << "no light reaches";
    addent(entlight, vec3(100, 100, 52), 100, 255, 255, 255);
    flushlightcache(-1);
    EXPECT_EQ(lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0.5f), 1) << "the light outshines the floor";
    mapentity &weak = *mapentities().last();
    weak.entattrs[1] = weak.entattrs[2] = weak.entattrs[3] = 51;
    EXPECT_NEAR(lightatpoint(vec3(100, 100, 50), c, d, nullptr, 0.5f), 0.2f * 0.98f / 0.5f, 1e-5f) << "a light below the floor";
    mapentity &model = addent(entmapmodel, vec3(500, 500, 500), 0, 3);
    relightentity(model, 8);
    EXPECT_EQ(model.entaimshare, 0) << "a map model in the dark";
    setunlitlighting();
    EXPECT_EQ(model.entaimshare, 1);
}

TEST_F(lighting, skylightcountsopendirections)
{
    uint8_t out[3];
    skylightat(vec3(10, 10, 10), vec3(0, 0, 0), 0.5f, out, 0, nullptr);
    EXPECT_EQ(out[0], 25);
    curmapheader.skylight[0] = 100;
    curmapheader.skylight[1] = 10;
    curmapheader.skylight[2] = 200;
    skylightat(vec3(10, 10, 10), vec3(0, 0, 1), 0.5f, out, 2, nullptr);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 25);
    EXPECT_EQ(out[2], 200);
    // facing down no sky direction is tested
    skylightat(vec3(10, 10, 10), vec3(0, 0, -1), 0.5f, out, 1, nullptr);
    EXPECT_EQ(out[2], 25);
}

TEST_F(lighting, strongestlightatasurface)
{
    vec3 p(100, 100, 100), up(0, 0, 1);
    EXPECT_EQ(strongestlight(p, up), nullptr);
    addent(entlight, vec3(100, 100, 90), 50, 255, 255, 255);           // behind
    mapentity &weak = addent(entlight, vec3(100, 100, 130), 50, 255, 255, 255);
    mapentity &strong = addent(entlight, vec3(100, 100, 110), 50, 1, 1, 1);
    addent(entlight, vec3(100, 110, 100), 50, 255, 255, 255);          // in the plane, as strong
    addent(entlight, vec3(100, 100, 200), 50, 255, 255, 255);          // out of reach
    flushlightcache(-1);
    EXPECT_EQ(strongestlight(p, up), &strong);
    strong.entkind = entnone;
    EXPECT_EQ(strongestlight(p, up), mapentities()[3]);
    mapentities()[3]->entkind = entnone;
    EXPECT_EQ(strongestlight(p, up), &weak);
}

TEST_F(lighting, resetsandunlitlighting)
{
    mapentity &m = addent(entmapmodel, vec3(10, 10, 10));
    m.enttint = vec3(0.2f, 0.2f, 0.2f);
    m.entaim = vec3(1, 0, 0);
    setunlitlighting();
    EXPECT_TRUE(unlitlightmaps);
    EXPECT_EQ(m.enttint, vec3(1, 1, 1));
    EXPECT_EQ(m.entaim, vec3(0, 0, 1));
    EXPECT_EQ(lightmapgltextures.length, lmidreserved);
    // with a page the lighting is lit, unless fullbright is on in edit mode
    addpage();
    resetlighting();
    EXPECT_FALSE(unlitlightmaps);
    EXPECT_EQ(lmpages[0]->lmtex, lmidreserved);
    fullbright = 1;
    resetlighting();
    EXPECT_FALSE(unlitlightmaps);
    ineditmode = true;
    m.enttint = vec3(0.2f, 0.2f, 0.2f);
    resetlighting();
    EXPECT_TRUE(unlitlightmaps);
    EXPECT_EQ(m.enttint, vec3(1, 1, 1));
    // without lightmaps drawn at all nothing is uploaded or flagged
    freelightmaps();
    unlitlightmaps = false;
    nolights = 1;
    resetlighting();
    EXPECT_FALSE(unlitlightmaps);
    EXPECT_EQ(lightmapgltextures.length, 0);
    nolights = 0;
}
