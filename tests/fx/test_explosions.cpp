// Explosion balls without GL: the two meshes, the falloff pictures, the
// shader of each pass, the size over life, the passes, the depth-effect
// parameters, the screen rectangle of a ball and the gathering of the balls
// that cut into the world, with the box and scissor it leaves; and where the
// depth target's list of formats is entered.
#include <math.h>
#include <string.h>
#include <vector>
#include "tests/fx/particlefixture.h"
#include "tests/fx/fxfixture.h"
#include "engine/fx/explosioninternal.h"

namespace
{
    // a ball of start radius 4 growing to the final radius
    particlerec ball(const vec3 &o, float final, int fade = 0)
    {
        particlerec p = {};
        p.origin = o;
        p.fade = fade;
        p.size = 4;
        // extra.number holds the growth, not the final radius: ball(o, 15) stores 11, and a
        // finished ball measures 4 + 11 = 15.
        p.extra.number = final - 4;
        return p;
    }

    // everything the gathering asks, answered from a table per ball
    struct tableprobe : gatherprobe
    {
        struct answer
        {
            bool touches, onscreen;
            float depth;
        };
        std::vector<std::pair<vec3, answer>> answers;
        int marks = 0;
        // Balls are told apart by exact origin and the first match wins, so the balls of one test
        // need distinct origins. An origin that is not in the table gets an answer that touches
        // nothing and is off screen.
        const answer &of(const vec3 &o)
        {
            for(auto &a : answers)
                if(a.first == o) return a.second;
            // Static because the function returns a reference, which has to outlive the call.
            static answer none = { false, false, 0 };
            return none;
        }
        int visibility(float r, const vec3 &o) override { return 0; }
        bool touches(float r, const vec3 &o) override { return of(o).touches; }
        bool onscreen(float r, const vec3 &o, float &x1, float &y1, float &x2, float &y2) override
        {
            x1 = y1 = -0.5f, x2 = y2 = 0.5f;
            return of(o).onscreen;
        }
        float nearestdepth(float r, const vec3 &o) override { return of(o).depth; }
        void mark(float, float, float, float) override { marks++; }
    };

    depthgather gatherinto(particlerec **parts, float *depths, int maxcount, bool perball)
    {
        // The count starts at 0 and the box with its minimum at 1e16 and its maximum at 0, so a
        // maximum still at 0 later shows that no ball grew it. The closing true is limitsize,
        // which a test clears to stand for a higher precision target.
        return depthgather{ parts, depths, maxcount, 0, vec3(1e16f, 1e16f, 1e16f), vec3(0, 0, 0), perball, true };
    }
}

TEST(explosionmesh, thedomeisaunithalfsphere)
{
    vec3 v[domevertexcount];
    uint16_t idx[domeindexcount];
    // An index the builder fails to write stays 65535 and is caught by the range check below.
    memset(idx, 0xFF, sizeof(idx));
    buildexplosiondome(v, idx);
    for(int i = 0; i < domevertexcount; i++)
    {
        EXPECT_NEAR(v[i].length(), 1.0f, 1e-5f) << i;
        EXPECT_GE(v[i].z, -1e-6f) << i;
    }
    // ASSERT rather than EXPECT, because the loop after this one uses the indices to read v and
    // must not run with one out of range.
    for(uint16_t i : idx) ASSERT_LT(i, domevertexcount);
    // the triangles face away from the centre, all one way round
    for(int t = 0; t < domeindexcount / 3; t++)
    {
        const vec3 &a = v[idx[3 * t]], &b = v[idx[3 * t + 1]], &c = v[idx[3 * t + 2]];
        // a + b + c points from the centre towards the middle of the triangle, so a positive
        // product means an outward normal. For corners (1,0,0), (0,1,0), (0,0,1) the cross product
        // is (1,1,1) and the result 3. A triangle without area gives 0 and fails too.
        EXPECT_GT((b - a).cross(c - a).dot(a + b + c), 0) << t;
    }
}

TEST(explosionmesh, thespherewrapsonceanditsseamrepeatsthefirstcolumn)
{
    // Five floats a vertex: the position, then two texture coordinates.
    float v[spherevertexcount * 5];
    uint16_t idx[sphereindexcount];
    buildexplosionsphere(v, idx);
    for(int i = 0; i <= 6; i++)
    {
        // A ring has 13 vertices for 12 columns of quads. The last stands where the first does but
        // has texture coordinate 1 instead of 0, so the picture closes without running backwards
        // across the last quad.
        const float *first = v + 5 * 13 * i, *seam = v + 5 * (13 * i + 12);
        // Compared exactly, since even a rounding difference would leave a crack along the seam.
        for(int k = 0; k < 3; k++) EXPECT_EQ(first[k], seam[k]) << "ring " << i;
        EXPECT_EQ(first[3], 0.0f);
        EXPECT_EQ(seam[3], 1.0f);
        EXPECT_FLOAT_EQ(seam[4], 1 - i / 6.0f);
    }
    EXPECT_FLOAT_EQ(v[2], 1);                  // ring 0 the +z pole
    EXPECT_FLOAT_EQ(v[5 * 13 * 6 + 2], -1);    // ring 6 the -z pole
    // even rings run forward, odd rings backward
    struct row
    {
        int ring, first;
    } const rows[] = { { 0, 0 }, { 1, 13 + 11 }, { 2, 26 }, { 5, 65 + 11 } };
    // A backward ring starts at its last quad, column 11. Ring 1 therefore begins at vertex 13 +
    // 11 = 24, with 37 below it, 25 beside it and 38 diagonally across.
    for(const row &r : rows)
    {
        // 12 quads of 6 indices make 72 a ring.
        const uint16_t *q = idx + r.ring * 72;
        EXPECT_EQ(q[0], r.first) << r.ring;
        EXPECT_EQ(q[1], r.first + 13) << r.ring;
        EXPECT_EQ(q[2], r.first + 1) << r.ring;
        EXPECT_EQ(q[5], r.first + 14) << r.ring;
    }
    for(uint16_t i : idx) EXPECT_LT(i, spherevertexcount);
}

TEST(explosionmesh, thefixeddomewobblesbetweenoneandaquarterandscrolls)
{
    vec3 v[domevertexcount];
    uint16_t idx[domeindexcount];
    buildexplosiondome(v, idx);
    // Seven floats a vertex: the position first, the scrolling coordinates from 3 and, from 5,
    // coordinates fixed by the unit dome.
    float a[domevertexcount * 7], b[domevertexcount * 7];
    animateexplosiondome(v, 0, a);
    animateexplosiondome(v, 250, b);
    bool moved = false;
    for(int i = 0; i < domevertexcount; i++)
    {
        float e = vec3(a[7 * i], a[7 * i + 1], a[7 * i + 2]).length();
        EXPECT_GE(e, 1.0f - 1e-5f);
        EXPECT_LE(e, 1.25f + 1e-5f);
        // Both calls start from the same v, so the difference is the scroll alone: 250 ms x 0.0004
        // = 0.1.
        EXPECT_FLOAT_EQ(b[7 * i + 3] - a[7 * i + 3], 0.1f); // 0.0004 a ms
        EXPECT_FLOAT_EQ(a[7 * i + 5], 0.5f * v[i].x + 0.5f);
        // One changed vertex is enough, as a single one may happen to have the same wobble at both
        // times.
        moved |= a[7 * i] != b[7 * i];
    }
    EXPECT_TRUE(moved);
}

TEST(explosionmesh, thefalloffsaresharpandsoft)
{
    uint8_t sharp[64 * 64], soft[64 * 64];
    makefalloffpixels(sharp, 64, 0);
    makefalloffpixels(soft, 64, 0.25f);
    for(int i = 0; i < 64; i++)
    {
        EXPECT_EQ(sharp[i], 0);
        EXPECT_EQ(sharp[63 * 64 + i], 0);
        EXPECT_EQ(sharp[i * 64], 0);
        EXPECT_EQ(sharp[i * 64 + 63], 0);
    }
    // With 64 texels a side the centre falls between 31 and 32. These four are equally near it and
    // none lies on it, hence 254 and not 255.
    for(int j : { 31, 32 })
        for(int i : { 31, 32 }) EXPECT_EQ(sharp[j * 64 + i], 254);
    int low = 255;
    for(uint8_t s : soft) low = s < low ? s : low;
    // The soft picture never falls below its bias: 0.25 x 255 = 63.75, cut to 63. The corner,
    // farthest from the centre, must show that floor.
    EXPECT_EQ(low, 63);
    EXPECT_EQ(soft[0], 63);
}

TEST(explosionmesh, falloffsneedashaderpathorasecondunit)
{
    // Path 0 needs two texture units for the falloff; paths 1 and 2 have it with a single one.
    struct row
    {
        int path, tmus;
        bool falloff;
    } const rows[] = { { 0, 1, false }, { 0, 2, true }, { 1, 1, true }, { 2, 1, true } };
    for(const row &r : rows) EXPECT_EQ(explosionusesfalloff(r.path, r.tmus), r.falloff) << r.path << " " << r.tmus;
}

TEST(explosionmesh, theshaderofeachpass)
{
    struct row
    {
        bool dome, glare, soft, high, rect;
        const char *name;
    } const rows[] = {
        { false, false, false, false, false, "explosion3d" },
        { true, false, false, false, false, "explosion2d" },
        { true, true, false, false, false, "explosion2dglare" },
        { false, true, true, true, true, "explosion3dglare" }, // glare wins
        { false, false, true, false, false, "explosion3dsoft8" },
        { true, false, true, true, false, "explosion2dsoft" },
        { false, false, true, true, true, "explosion3dsoftrect" },
        { true, false, true, false, true, "explosion2dsoft8rect" },
    };
    // The name is put together from the flags: a soft pass without high gets the 8, and rect is
    // added at the end. The glare row sets soft, high and rect as well and still gets no suffix.
    // STREQ compares the characters, not the pointers.
    for(const row &r : rows) EXPECT_STREQ(explosionshadername(r.dome, r.glare, r.soft, r.high, r.rect), r.name);
}

TEST(fireball, sizeoverlifeandpasses)
{
    particlerec p = ball(vec3(0, 0, 0), 15, 1000);
    fireballsize half = measurefireball(p, 500);
    // Half of the fade has passed, so half of the growth is added: 4 + 0.5 x 11 = 9.5.
    EXPECT_FLOAT_EQ(half.radius, 9.5f);
    // The bound leaves room for the wobble, which pushes the dome out to 1.25 times its radius.
    EXPECT_FLOAT_EQ(half.bound, 1.25f * 9.5f);
    EXPECT_FLOAT_EQ(half.final, 15);
    // a ball without a fade stands at its final radius
    particlerec still = ball(vec3(0, 0, 0), 15, 0);
    EXPECT_FLOAT_EQ(measurefireball(still, 1).radius, 15);
    EXPECT_FLOAT_EQ(measurefireball(still, 1).t, 1);

    struct row
    {
        bool inside, reflecting;
        int refract, passes;
    } const rows[] = { { true, false, 0, 2 }, { false, false, 0, 1 }, { true, true, 0, 1 },
                       { true, false, -1, 1 }, { true, false, 1, 1 }, { false, true, 0, 1 } };
    // The second pass is drawn only from inside the ball in the main view. A reflection or either
    // direction of refraction brings it back to one.
    for(const row &r : rows)
        EXPECT_EQ(fireballpasses(r.inside, r.reflecting, r.refract), r.passes) << r.inside << r.reflecting << r.refract;
}

TEST(fireball, depthfxparametersbyformat)
{
    const float depths[4] = { 40, 60, 80, 100 };
    // 8-bit and filtered: the gathered balls read their own channel
    depthfxballparams d = depthfxparamsfor(GL_RGBA, 15, 1, depths);
    EXPECT_TRUE(d.select);
    EXPECT_FLOAT_EQ(d.selectv[1], 64 / 16.0f);
    EXPECT_EQ(d.selectv[0], 0);
    EXPECT_FLOAT_EQ(d.params[0], 1 / 16.0f);
    // The offset counts from the ball's own depth in blend widths: (60 - 1) / 16 = 3.6875.
    EXPECT_FLOAT_EQ(d.params[1], -(60 - 1) / 16.0f);
    d = depthfxparamsfor(GL_RGBA, 15, -1, depths);
    // Index -1 stands for a ball that was not gathered: no channel is selected and the offset is a
    // plain -1.
    EXPECT_EQ(d.params[1], -1);
    EXPECT_EQ(d.selectv[0] + d.selectv[1] + d.selectv[2] + d.selectv[3], 0);
    // higher precision: no select, the scale in z; a ball too small for the blend is left hard
    d = depthfxparamsfor(GL_RGB16F_ARB, 15, -1, depths);
    EXPECT_FALSE(d.select);
    EXPECT_FLOAT_EQ(d.params[2], 4096 / 16.0f);
    d = depthfxparamsfor(GL_RGB16, 6, 0, depths);
    EXPECT_EQ(d.params[0], 0);
    EXPECT_EQ(d.params[1], -1);
    // 8-bit split over the channels
    depthfxfilter = 0;
    d = depthfxparamsfor(GL_RGBA, 15, -1, depths);
    // Put back before the checks, since the setting is global and other tests read it.
    depthfxfilter = 1;
    EXPECT_TRUE(d.select);
    // Each channel weighs 1/256 of the one before. The first carries the full 4096 / 16 = 256, the
    // next 1, the third 1/256.
    EXPECT_FLOAT_EQ(d.selectv[0], 256);
    EXPECT_FLOAT_EQ(d.selectv[1], 1);
    EXPECT_FLOAT_EQ(d.selectv[2], 1 / 256.0f);
    EXPECT_EQ(d.params[1], 0);
}

TEST(fireball, thescreenrectangleofaball)
{
    float x1, y1, x2, y2;
    // straight ahead: symmetric about the axis, tangent at r / sqrt(d^2 - r^2)
    spherescissor(vec3(0, 0, -100), 10, 1, 1, x1, y1, x2, y2);
    // About 0.1005, a little more than 10 / 100, because the outline is where the sight line
    // touches the ball and not the cut through its centre.
    float edge = 10 / sqrtf(100 * 100 - 10 * 10);
    EXPECT_NEAR(x1, -edge, 1e-4f);
    EXPECT_NEAR(x2, edge, 1e-4f);
    EXPECT_NEAR(y1, -edge, 1e-4f);
    EXPECT_NEAR(y2, edge, 1e-4f);
    // off to the right and narrowed by the aspect
    spherescissor(vec3(50, 0, -100), 10, 1, 2, x1, y1, x2, y2);
    EXPECT_GT(x1, 0.15f);
    EXPECT_LT(x2, 0.35f);
    EXPECT_LT(x1, 0.25f);
    EXPECT_GT(x2, 0.25f);
    // around the eye: the whole screen
    spherescissor(vec3(0, 0, -5), 10, 1, 1, x1, y1, x2, y2);
    EXPECT_EQ(x1, -1);
    EXPECT_EQ(x2, 1);
}

TEST(fireball, gatheringkeepsthenearestfourindepthorder)
{
    particlerec balls[5];
    const float depths[5] = { 50, 10, 30, 10, 70 };
    tableprobe probe;
    for(int i = 0; i < 5; i++)
    {
        // Spaced 100 apart so that each has its own origin for the table to find.
        balls[i] = ball(vec3(100 * i, 0, 0), 15);
        probe.answers.push_back({ balls[i].origin, { true, true, depths[i] } });
    }
    particlerec *parts[4];
    float got[4];
    depthgather g = gatherinto(parts, got, 4, false);
    for(particlerec &b : balls) gatherball(g, probe, &b, 1);
    ASSERT_EQ(g.count, 4);
    // Depths 50, 10, 30, 10 arrive in turn and are inserted in order. Of the two at 10 the earlier
    // one stays in front, so ball 1 comes before ball 3.
    particlerec *const order[4] = { &balls[1], &balls[3], &balls[2], &balls[0] };
    const float want[4] = { 10, 10, 30, 50 };
    for(int i = 0; i < 4; i++)
    {
        EXPECT_EQ(parts[i], order[i]) << i;
        EXPECT_EQ(got[i], want[i]) << i;
    }
    // the one at 70 is not stored but the box reaches round it
    float R = 1.25f * 15;
    EXPECT_FLOAT_EQ(g.bbmax.x, 400 + R);
    EXPECT_FLOAT_EQ(g.bbmin.x, -R);
}

TEST(fireball, gatheringleavesoutopenairoffscreenandsmallballs)
{
    particlerec air = ball(vec3(0, 0, 0), 15), away = ball(vec3(100, 0, 0), 15), small = ball(vec3(200, 0, 0), 6),
                huge = ball(vec3(300, 0, 0), 60);
    tableprobe probe;
    // Each ball fails for one reason. The first touches nothing, the second is off screen, and the
    // other two get good answers and are refused by radius alone, 6 and 60.
    probe.answers = { { air.origin, { false, true, 5 } }, { away.origin, { true, false, 5 } },
                      { small.origin, { true, true, 5 } }, { huge.origin, { true, true, 5 } } };
    particlerec *parts[4];
    float got[4];
    depthgather g = gatherinto(parts, got, 4, true);
    for(particlerec *p : { &air, &away, &small, &huge }) gatherball(g, probe, p, 1);
    EXPECT_EQ(g.count, 0);
    // A refused ball must not mark tiles either, or the blur would cover places with no depth
    // drawn.
    EXPECT_EQ(probe.marks, 0);
    EXPECT_EQ(g.bbmax, vec3(0, 0, 0)); // nothing grew the box
    // with the per-ball scissor off the off-screen one is taken; a large ball
    // passes the 8-bit size limit only on a higher precision target
    g = gatherinto(parts, got, 4, false);
    gatherball(g, probe, &away, 1);
    gatherball(g, probe, &huge, 1);
    // Only the off-screen ball went in; the large one was still refused by limitsize.
    EXPECT_EQ(g.count, 1);
    g.limitsize = false;
    gatherball(g, probe, &huge, 1);
    EXPECT_EQ(g.count, 2);
}

TEST_F(fxtestbase, aballtoucheswhereitcutsintothefloor)
{
    rootfloor();
    build();
    // the floor's top lies at 512
    EXPECT_FALSE(balltouchesworld(18.75f, vec3(500, 500, 600)));
    EXPECT_TRUE(balltouchesworld(18.75f, vec3(500, 500, 520)));
}

TEST(depthfx, theboxprojectsintothescissorunlesseachballmarkeditsown)
{
    // With the identity the box corners are already screen coordinates, where -1 to 1 is the
    // visible range.
    const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    struct row
    {
        int scissor;
        vec3 lo, hi;
        bool empty;
    } const rows[] = {
        { 0, vec3(-0.2f, -0.2f, 0), vec3(0.2f, 0.2f, 0), false },
        { 1, vec3(-0.2f, -0.2f, 0), vec3(0.2f, 0.2f, 0), false },
        { 2, vec3(-0.2f, -0.2f, 0), vec3(0.2f, 0.2f, 0), true },
        { 0, vec3(-50, -0.2f, 0), vec3(-20, 0.2f, 0), true }, // left of the screen
    };
    int margin = depthfxmargin;
    // The usual margin would swell a box of 0.2 far past the screen, so it is off while the rows
    // run.
    depthfxmargin = 0;
    for(const row &r : rows)
    {
        depthfxtexture t;
        t.vieww = t.viewh = 128;
        depthfxscissor = r.scissor;
        // Copies, because finishdepthbox changes the corners it is given.
        vec3 lo = r.lo, hi = r.hi;
        finishdepthbox(t, identity, 1, lo, hi);
        EXPECT_EQ(t.scissorempty(), r.empty) << r.scissor << " " << r.lo.x;
        // All tile words ORed together are 0 only if no tile is marked, which must agree with the
        // scissor being empty.
        uint32_t any = 0;
        for(uint32_t w : t.blurtiles) any |= w;
        EXPECT_EQ(any == 0, r.empty) << r.scissor << " " << r.lo.x;
    }
    depthfxscissor = 2;
    depthfxmargin = margin;
    // the margin grows the box on every axis
    depthfxtexture t;
    vec3 lo(0, 0, 0), hi(1, 1, 1);
    finishdepthbox(t, identity, 0, lo, hi);
    EXPECT_EQ(lo, vec3(-16, -16, -16));
    EXPECT_EQ(hi, vec3(17, 17, 17));
}

TEST(depthfx, tilesofarectanglereachthelastcolumn)
{
    uint32_t tiles[blurtilewords] = {};
    // The lower edge comes to (1 + 0.1 + 1) x 16 = 33 and must be held to row 31, or the spare row
    // would be marked.
    marktilesfor(tiles, -1, 0.9f, 1, 1, 0.1f, 0.1f);
    // rows from (0.9 - 0.1 + 1) x 16 = 28 to the last, every column
    for(int r = 0; r < 28; r++) EXPECT_EQ(tiles[r], 0u) << r;
    for(int r = 28; r < 32; r++) EXPECT_EQ(tiles[r], ~0u) << r;
    EXPECT_EQ(tiles[32], 0u); // the spare row
}

TEST(depthfx, thelargesttargetsize)
{
    // The variable clamps 20 to its maximum of 12, and 1 << 12 = 4096. The 640 x 480 view does not
    // reduce that, but a hardware limit of 2048 does.
    runscript("depthfxsize 20");
    EXPECT_EQ(depthfxsize, 12);
    rtsizing s = fitrendertarget(1 << depthfxsize, 1 << depthfxsize, 640, 480, 8192, false, false, true);
    EXPECT_EQ(s.texw, 4096);
    EXPECT_EQ(s.texh, 4096);
    s = fitrendertarget(1 << depthfxsize, 1 << depthfxsize, 640, 480, 2048, false, false, true);
    EXPECT_EQ(s.texw, 2048);
    runscript("depthfxsize 7");
}

TEST(rendertargetdepthfx, formatentry)
{
    struct row
    {
        bool floattex, fbo, fp, floatbuffer, rect, filter, precision;
        GLenum want;
    };
    // Without float textures or framebuffer objects the list starts at GL_RGBA, even with
    // precision asked for. GL_FLOAT_R_NV needs the float buffer, rectangle textures and no
    // filtering. Without fp, precision decides between GL_RGB16 and GL_RGBA.
    const row rows[] = {
        { false, true, true, true, false, true, true, GL_RGBA },
        { true, false, true, true, false, true, true, GL_RGBA },
        { true, true, true, false, true, false, false, GL_RGB16F_ARB },
        { true, true, true, true, false, false, false, GL_RGB16F_ARB },
        { true, true, true, true, true, true, false, GL_RGB16F_ARB },
        { true, true, true, true, true, false, false, GL_FLOAT_R_NV },
        { true, true, false, true, true, false, true, GL_RGB16 },
        { true, true, false, true, true, false, false, GL_RGBA },
    };
    for(const row &r : rows)
    {
        const GLenum *e = depthfxformatentry(r.floattex, r.fbo, r.fp, r.floatbuffer, r.rect, r.filter, r.precision);
        EXPECT_EQ(*e, r.want) << int(&r - rows);
        while(*e) e++;
        // The list ends with a 0, where the loop stops, so the entry before it is the last format
        // left to try.
        EXPECT_EQ(e[-1], GLenum(GL_RGB8)); // the list runs on to its end
    }
}
