// The arithmetic of the sky, apart from GL: which box faces a frame needs and
// how low the box reaches, where it is cut and what its quads are, when the
// cloud layer shows and the shape of its disc, and when the sky is limited to
// the world's sky faces; and the glare's lit box with the rectangles its blur
// and blend keep to.
#include <gtest/gtest.h>
#include <math.h>
#include "engine/fx/skyinternal.h"
#include "engine/geometry/geometry.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"

namespace
{
    enum { lf = 1, rt = 2, ft = 4, bk = 8, dn = 16, up = 32, sides = lf | rt | ft | bk };

    // the world height of a box z (+z points down, the box sits on the eye)
    float worldheight(float boxz, float eyez) { return eyez - boxz; }
}

TEST(sky, facesneededwithandwithoutspin)
{
    struct { int mask; bool turned; int faces; } rows[] = {
        { lf, false, lf },               // only what the sky faces reveal
        { lf | up, false, lf | up },
        { up, true, up },                // a turn needs no side when none shows
        { dn, true, dn },
        { rt, true, sides },             // one side showing brings all four round
        { bk | dn, true, sides | dn },
        { 0, true, 0 },
    };
    for(const auto &r : rows) EXPECT_EQ(skyboxfaces(r.mask, r.turned), r.faces) << r.mask << " " << r.turned;
}

TEST(sky, floorfromthearraysinview)
{
    // a side or bottom face at or above the eye needs the whole box below it;
    // a face seen only from below (top bit alone) just lowers the floor
    struct { int mask, floor; float eyez; int before, after; } rows[] = {
        { lf | up, 100, 50, skynofloor, 100 },
        { lf | up, 100, 50, 80, 80 },
        { lf, 100, 100, skynofloor, 0 },     // at the eye's height
        { lf, 100, 150, skynofloor, 0 },
        { dn, 300, 150, skynofloor, 300 },
        { up, 100, 150, skynofloor, 100 },   // top only: never 0
        { up, 100, 150, 60, 60 },
        { 0, skynofloor, 50, 70, 70 },       // no sky at all changes nothing
    };
    for(const auto &r : rows)
    {
        vertexarray va;
        va.skyfacemask = r.mask | 0x80; // the hiding bit is not a face
        va.skyfloor = r.floor;
        int faces = 0, floor = r.before;
        gatherarraysky(va, r.eyez, faces, floor);
        EXPECT_EQ(faces, r.mask) << r.mask;
        EXPECT_EQ(floor, r.after) << r.mask << " floor " << r.floor << " eye " << r.eyez;
    }
}

TEST(sky, clipskycutsjustbelowthelowestskyface)
{
    const int world = 1024, w = world; // the frame's far plane is twice the world
    const float eyez = 50;
    float cut = skycutheight(100, true, 1e16f, world);
    EXPECT_EQ(cut, 99);
    float t = skycutfraction(cut, eyez, world);
    skycorner quads[6][4];
    int faceof[6];
    int n = skyboxquads(w, t, skyallfaces, quads, faceof);
    ASSERT_EQ(n, 5) << "the bottom face is left out";
    for(int i = 0; i < n; i++)
    {
        EXPECT_NE(faceof[i], 4);
        float lowest = 1e9f;
        for(const skycorner &c : quads[i]) lowest = fminf(lowest, worldheight(c.z, eyez));
        if(faceof[i] == 5) EXPECT_EQ(lowest, eyez + w) << "the top stays whole";
        else EXPECT_EQ(lowest, 99) << "side " << faceof[i];
    }

    // without clipsky, or under a floor of 1 or less, nothing is cut
    struct { int floor; bool clip; float water; float cut; } rows[] = {
        { 100, false, 1e16f, 0 },
        { 1, true, 1e16f, 0 },
        { 0, true, 1e16f, 0 },
        { 100, true, 500, 500 },     // a water view's plane above the cut takes its place
        { 100, true, 40, 99 },       // below it, not
        { 100, true, 1024, 99 },     // nor at the world's top
        { 0, false, 300.5f, 300.5f },
    };
    for(const auto &r : rows) EXPECT_EQ(skycutheight(r.floor, r.clip, r.water, world), r.cut) << r.floor << " " << r.water;
    EXPECT_EQ(skycutfraction(0, eyez, world), 0);
}

TEST(sky, cloudclipcutsthecloudboxatthehorizon)
{
    const int w = 512;
    skycorner quads[6][4];
    int faceof[6];
    int n = skyboxquads(w, 0.5f, skyallfaces, quads, faceof);
    ASSERT_EQ(n, 5);
    for(int i = 0; i < n; i++)
    {
        if(faceof[i] == 5) continue;
        // each side runs from the top (z = -w, t = 0) down to the horizon (z = 0, t = 0.5)
        int top = 0, horizon = 0;
        for(const skycorner &c : quads[i])
        {
            if(c.z == -w && c.t == 0) top++;
            if(c.z == 0 && c.t == 0.5f) horizon++;
        }
        EXPECT_EQ(top, 2) << faceof[i];
        EXPECT_EQ(horizon, 2) << faceof[i];
    }
}

TEST(sky, wholeboxcornersandtexturecoordinates)
{
    const int w = 100;
    skycorner quads[6][4];
    int faceof[6];
    ASSERT_EQ(skyboxquads(w, 0, lf | dn, quads, faceof), 2);
    EXPECT_EQ(faceof[0], 0);
    EXPECT_EQ(faceof[1], 4);
    // lf: the first corner at the bottom (c = w) of its low-y edge with t = e = 1
    const skycorner want[2][4] = {
        { { 0, 1, -w, -w, w }, { 1, 1, -w, w, w }, { 1, 0, -w, w, -w }, { 0, 0, -w, -w, -w } },
        { { 1, 1, -w, -w, w }, { 1, 0, w, -w, w }, { 0, 0, w, w, w }, { 0, 1, -w, w, w } },
    };
    for(int q = 0; q < 2; q++)
        for(int k = 0; k < 4; k++)
        {
            const skycorner &a = quads[q][k], &b = want[q][k];
            EXPECT_TRUE(a.s == b.s && a.t == b.t && a.x == b.x && a.y == b.y && a.z == b.z) << q << " corner " << k;
        }
    EXPECT_EQ(skyboxquads(w, 0, 0, quads, faceof), 0);
}

TEST(sky, cloudlayerheightandfaces)
{
    struct { bool named; float height; int mask; bool shown; } rows[] = {
        { true, 0.2f, up, true },
        { true, 0.2f, lf, true },
        { true, 0.2f, dn, false },     // above the horizon: top or sides
        { true, 0, sides | up | dn, false }, // height 0 hides it
        { true, -0.2f, up, false },    // below the horizon: sides or bottom
        { true, -0.2f, dn, true },
        { true, -0.2f, bk, true },
        { false, 0.2f, skyallfaces, false },
    };
    for(const auto &r : rows)
        EXPECT_EQ(cloudlayershown(r.named, r.height, r.mask), r.shown) << r.height << " " << r.mask;
}

TEST(sky, cloudsubdivfourisasquareturnedby45degrees)
{
    const float want[4][2] = { { 1, 1 }, { 1, -1 }, { -1, -1 }, { -1, 1 } };
    for(int i = 0; i <= 4; i++)
    {
        float x, y;
        clouddirection(i, 4, x, y);
        EXPECT_NEAR(x, want[i % 4][0], 1e-6) << i;
        EXPECT_NEAR(y, want[i % 4][1], 1e-6) << i;
    }
    // more sides keep to the circle of radius sqrt 2
    for(int i = 0; i < 16; i++)
    {
        float x, y;
        clouddirection(i, 16, x, y);
        EXPECT_NEAR(x * x + y * y, 2, 1e-5) << i;
    }
}

TEST(sky, wholeskyintheeditoroutsidetheworldandinamirror)
{
    struct { bool editing; vec3 eye; bool mirror; bool whole; } rows[] = {
        { false, vec3(512, 512, 600), false, false },
        { true, vec3(512, 512, 600), false, true },
        { false, vec3(512, 512, 600), true, true },
        { false, vec3(512, 512, -3000), false, true },
        { false, vec3(-1, 512, 600), false, true },
        { false, vec3(512, 1024, 600), false, true }, // the world is [0, size)
        { false, vec3(0, 0, 0), false, false },
    };
    for(const auto &r : rows)
        EXPECT_EQ(wholesky(r.editing, r.eye, 1024, r.mirror), r.whole) << r.eye.x << " " << r.eye.y << " " << r.eye.z;
}

TEST(sky, limitedtoskyfaces)
{
    int savedspan = worldspan;
    worldspan = 1024;
    const double box = 6.0 * 1024 * 1024;
    struct { int explicitsky, skytex; bool editing; int sparkly; double area; bool limited; } rows[] = {
        { 12, 1, false, 0, 0, true },
        { 12, 0, false, 0, 0, false },       // explicit faces only limit with skytexture
        { 12, 0, true, 0, 0, true },         // or in the editor
        { 0, 1, true, 0, 0, false },
        { 0, 1, false, 1, box * 0.5, true }, // sparklyfix: the sky covers too little of the box
        { 0, 1, false, 1, box * 0.95, false },
        { 0, 0, false, 1, 0, true },
    };
    for(const auto &r : rows)
    {
        explicitskytotal = r.explicitsky;
        skytexture = r.skytex;
        ineditmode = r.editing;
        sparklyfix = r.sparkly;
        borderskytotal = r.area;
        EXPECT_EQ(skyneedslimit(), r.limited) << r.explicitsky << " " << r.skytex << " " << r.editing << " " << r.sparkly;
    }
    explicitskytotal = 0;
    borderskytotal = 0;
    skytexture = 1;
    ineditmode = false;
    sparklyfix = 0;
    worldspan = savedspan;
}

// The glare's lit box counts colour, not alpha; the blur passes grow it by
// their reach (across twice as far up and down, for down to read) and are cut
// to the target.
TEST(glare, litboxandtheblurrectangles)
{
    unsigned char px[8 * 4 * 4] = {};
    EXPECT_TRUE(litbox(px, 8, 4).empty());
    px[(2 * 8 + 5) * 4 + 3] = 255; // alpha alone
    EXPECT_TRUE(litbox(px, 8, 4).empty());
    px[(2 * 8 + 5) * 4 + 2] = 1;
    texelbox one = litbox(px, 8, 4);
    EXPECT_EQ(one.x1, 5); EXPECT_EQ(one.y1, 2); EXPECT_EQ(one.x2, 5); EXPECT_EQ(one.y2, 2);
    px[(0 * 8 + 6) * 4 + 0] = 3;
    px[(3 * 8 + 1) * 4 + 1] = 9;
    texelbox two = litbox(px, 8, 4);
    EXPECT_EQ(two.x1, 1); EXPECT_EQ(two.y1, 0); EXPECT_EQ(two.x2, 6); EXPECT_EQ(two.y2, 3);

    EXPECT_EQ(blurreach(0), 0);
    EXPECT_EQ(blurreach(4), 9);
    struct { texelbox lit; int reach; int across[4], down[4]; } rows[] = {
        { { 100, 50, 120, 60 }, 9, { 91, 32, 39, 47 }, { 91, 41, 39, 29 } },
        { { 0, 3, 3, 250 }, 9, { 0, 0, 13, 256 }, { 0, 0, 13, 256 } },
        { { 0, 0, -1, -1 }, 9, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } }, // nothing lit, nothing to blur
        { { 10, 10, 20, 20 }, 0, { 10, 10, 11, 11 }, { 10, 10, 11, 11 } },
    };
    for(const auto &r : rows)
    {
        int across[4], down[4];
        glareblurrects(r.lit, r.reach, 256, 256, across, down);
        for(int i = 0; i < 4; i++)
        {
            EXPECT_EQ(across[i], r.across[i]) << r.lit.x1 << " " << r.lit.y1 << " " << i;
            EXPECT_EQ(down[i], r.down[i]) << r.lit.x1 << " " << r.lit.y1 << " " << i;
        }
    }
}

// Every pixel of the view whose bilinear lookup (clamped at the edges) meets
// a texel of the box lies in the blend's rectangle, which stays near the box.
TEST(glare, blendrectanglecoverseverypixelthatfiltersthebox)
{
    struct { int tex, vw, vh; texelbox glow; } rows[] = {
        { 256, 1024, 768, { 64, 128, 127, 191 } }, { 256, 1000, 700, { 0, 0, 3, 255 } },
        { 256, 320, 240, { 250, 7, 255, 7 } },     { 1024, 640, 480, { 511, 300, 512, 301 } },
        { 64, 1024, 768, { 5, 60, 40, 63 } },
    };
    auto meets = [](int pixel, int view, int tex, int lo, int hi) {
        double u = (pixel + 0.5) * tex / view - 0.5;
        int t0 = int(floor(u)), t1 = t0 + 1;
        t0 = t0 < 0 ? 0 : (t0 >= tex ? tex - 1 : t0);
        t1 = t1 < 0 ? 0 : (t1 >= tex ? tex - 1 : t1);
        return t1 >= lo && t0 <= hi;
    };
    for(const auto &r : rows)
    {
        int rect[4];
        glareblendrect(r.glow, r.tex, r.tex, r.vw, r.vh, rect);
        int outside = 0;
        for(int x = 0; x < r.vw; x++) outside += meets(x, r.vw, r.tex, r.glow.x1, r.glow.x2) && (x < rect[0] || x >= rect[0] + rect[2]);
        for(int y = 0; y < r.vh; y++) outside += meets(y, r.vh, r.tex, r.glow.y1, r.glow.y2) && (y < rect[1] || y >= rect[1] + rect[3]);
        EXPECT_EQ(outside, 0) << r.vw << "x" << r.vh << " of " << r.tex;
        // no more than two texels' worth and a pixel beyond the box on a side
        double sx = double(r.vw) / r.tex, sy = double(r.vh) / r.tex;
        EXPECT_LE(rect[2], (r.glow.x2 - r.glow.x1 + 5) * sx + 3) << r.vw;
        EXPECT_LE(rect[3], (r.glow.y2 - r.glow.y1 + 5) * sy + 3) << r.vh;
    }
}
