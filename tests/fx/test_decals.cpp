// Decals cut from small fixture worlds: the square around the centre whatever
// the floor is made of, the distance rule, refused types and empty boxes, the
// debug line, the rings at their smallest and when full, expiry and fading
// with and without an update, the blood quarters, the scorch rotation, the
// tangent of every normal, and the clipping pass.
#include <math.h>
#include "tests/fx/fxfixture.h"
#include "engine/fx/decalsinternal.h"
#include "engine/core/script.h"

namespace
{
    const uint8_t white[3] = {255, 255, 255};
    const vec3 up(0, 0, 1);

    struct decaltest : fxtestbase
    {
        int savedmax = maxdecaltris, saveddbg = dbgdec, saveddecals = decals, saveddistance = maxdecaldistance;
        int savedpath = renderpath;

        void SetUp() override
        {
            fxtestbase::SetUp();
            setmax(1024);
        }
        void TearDown() override
        {
            maxdecaltris = savedmax;
            dbgdec = saveddbg;
            decals = saveddecals;
            maxdecaldistance = saveddistance;
            renderpath = savedpath;
            allocdecalrings();
            fxtestbase::TearDown();
        }
        static void setmax(int n)
        {
            maxdecaltris = n;
            allocdecalrings();
        }
        static decalgroup &group(int type) { return decalgroups[type]; }
        static void spawn(int type, const vec3 &at, float radius, int info = 0, const vec3 &normal = up)
        {
            spawndecal(type, at, normal, radius, white, info);
        }
        static int live(const decalgroup &g) { return g.ringspan(g.firstvertex, g.endvertex); }
        // the area of the group's live triangles
        static float area(const decalgroup &g)
        {
            float a = 0;
            for(int v = g.firstvertex; v != g.endvertex; v = (v + 3) % g.vertexcap)
            {
                const vec3 &p = g.vertices[v].pos, &q = g.vertices[v + 1].pos, &r = g.vertices[v + 2].pos;
                a += (q - p).cross(r - p).length() / 2;
            }
            return a;
        }
        struct uvbox
        {
            float umin = 1e9f, umax = -1e9f, vmin = 1e9f, vmax = -1e9f;
        };
        static uvbox uvrange(const decalgroup &g, const decalentry &e)
        {
            uvbox b;
            for(int v = e.firstvertex; v != e.endvertex; v = (v + 1) % g.vertexcap)
            {
                const decalvertex &d = g.vertices[v];
                b.umin = fminf(b.umin, d.u);
                b.umax = fmaxf(b.umax, d.u);
                b.vmin = fminf(b.vmin, d.v);
                b.vmax = fmaxf(b.vmax, d.v);
            }
            return b;
        }
        static const decalentry &newest(const decalgroup &g)
        {
            return g.entries[(g.endentry + g.entrycap - 1) % g.entrycap];
        }
        // the entries' spans add up to the live vertices, and the free count to the rest
        static void expectconsistent(const decalgroup &g, const char *what)
        {
            int sum = 0;
            for(int i = g.firstentry; i != g.endentry; i = g.nextentry(i))
                sum += g.ringspan(g.entries[i].firstvertex, g.entries[i].endvertex);
            EXPECT_EQ(sum, live(g)) << what;
            EXPECT_EQ(g.freevertices, g.vertexcap - 3 - live(g)) << what;
            if(g.hasdecals())
            {
                EXPECT_EQ(g.entries[g.firstentry].firstvertex, g.firstvertex) << what;
            }
        }
    };
}

// A floor decal is the 2r square about the centre, one quad per face it meets,
// whether the floor is a root cube, four of them, or covered faces found
// through the parents' masks below a floor that is not whole.
TEST_F(decaltest, afloordecalcoverstheboxsquare)
{
    struct
    {
        const char *what;
        bool smallcubes;
        vec3 centre;
        int vertices; // -1: not fixed
    } cases[] = {
        {"inside one root cube", false, vec3(300, 300, 512), 6},
        {"where four root cubes meet", false, vec3(512, 512, 512), 24},
        {"on a floor of 16-unit cubes with a hole elsewhere", true, vec3(300, 300, 512), -1},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        rootfloor();
        if(t.smallcubes)
        {
            solidbox(ivec3(256, 256, 496), ivec3(384, 384, 512), 16);
            place(0, 0, 496, 16, cubeemptyword);
        }
        build();
        removealldecals();
        spawn(decalscorch, t.centre, 20);
        const decalgroup &g = group(decalscorch);
        ASSERT_EQ(g.decalcount(), 1) << t.what;
        if(t.vertices >= 0)
        {
            EXPECT_EQ(live(g), t.vertices) << t.what;
        }
        EXPECT_NEAR(area(g), 40 * 40, 0.5f) << t.what;
        for(int v = g.firstvertex; v != g.endvertex; v++)
        {
            const vec3 &p = g.vertices[v].pos;
            EXPECT_FLOAT_EQ(p.z, 512) << t.what;
            EXPECT_LE(fabsf(p.x - t.centre.x), 20 * 1.4143f) << t.what;
            EXPECT_EQ(g.vertices[v].colour[3], 255) << t.what;
        }
        uvbox b = uvrange(g, newest(g));
        EXPECT_NEAR(b.umin, 0, 1e-3f) << t.what;
        EXPECT_NEAR(b.umax, 1, 1e-3f) << t.what;
        EXPECT_NEAR(b.vmin, 0, 1e-3f) << t.what;
        EXPECT_NEAR(b.vmax, 1, 1e-3f) << t.what;
        EXPECT_EQ(newest(g).birth, gameclock) << t.what;
        freesubtreearrays(octroot);
    }
}

TEST_F(decaltest, nodecalbeyondthecameradistance)
{
    rootfloor();
    build();
    maxdecaldistance = 512;
    struct
    {
        float camerax;
        int made;
    } cases[] = {
        {100 + 532, 1},         // exactly maxdecaldistance + radius away
        {100 + 532.001f, 0},    // a little farther
        {100, 1},
    };
    for(auto &t : cases)
    {
        removealldecals();
        camera.pos = vec3(t.camerax, 100, 512);
        spawn(decalbullet, vec3(100, 100, 512), 20);
        EXPECT_EQ(group(decalbullet).decalcount(), t.made) << t.camerax;
    }
}

TEST_F(decaltest, refusedtypesandemptyboxesleavenothing)
{
    rootfloor();
    build();
    dbgdec = 1;
    for(int type : {-1, 3})
    {
        spawn(type, vec3(300, 300, 512), 20);
        EXPECT_TRUE(fxtest::printed().empty()) << type;
    }
    for(const decalgroup &g : decalgroups) EXPECT_EQ(g.endvertex, 0);

    // in the air: the box meets no face, but the line is printed
    spawn(decalblood, vec3(300, 300, 800), 20);
    EXPECT_EQ(group(decalblood).decalcount(), 0);
    ASSERT_EQ(fxtest::printed().size(), 1u);
    EXPECT_EQ(fxtest::printed()[0], "tris = 0, verts = 0, total tris = 0");

    spawn(decalblood, vec3(300, 300, 512), 20);
    spawn(decalblood, vec3(600, 300, 512), 20);
    ASSERT_EQ(fxtest::printed().size(), 3u);
    EXPECT_EQ(fxtest::printed()[1], "tris = 2, verts = 6, total tris = 2");
    EXPECT_EQ(fxtest::printed()[2], "tris = 2, verts = 6, total tris = 4");

    // and nothing at all while decals are off
    decals = 0;
    spawn(decalblood, vec3(300, 300, 512), 20);
    EXPECT_EQ(fxtest::printed().size(), 3u);
    EXPECT_EQ(group(decalblood).decalcount(), 2);
}

// A 16-unit wedge whose top is two triangles of three vertices each: with a
// ring of one triangle the first fits, the second finds nothing to drop, and
// the decal gets no entry; the next expiry pass takes the vertex back.
TEST_F(decaltest, aringofonetriangleneverdrawsandreclaims)
{
    cube &c = place(96, 96, 496, 16, cubesolidword);
    c.edgebytes[8] = 0x00; // the z edge at x 96, y 96 collapsed to the bottom
    build();
    camera.pos = vec3(104, 104, 600);
    setmax(1);
    const decalgroup &g = group(decalbullet);
    EXPECT_EQ(g.vertexcap, 6);
    EXPECT_EQ(g.freevertices, 3);
    spawn(decalbullet, vec3(104, 104, 512), 24);
    EXPECT_EQ(g.endvertex, 3);
    EXPECT_FALSE(g.hasdecals());
    EXPECT_EQ(g.freevertices, 0);
    drawdecals(1);
    EXPECT_EQ(g.firstvertex, 0);
    EXPECT_EQ(g.endvertex, 0);
    EXPECT_EQ(g.freevertices, 3);

    // the same wedge with room: both triangles
    setmax(1024);
    spawn(decalbullet, vec3(104, 104, 512), 24);
    EXPECT_EQ(live(g), 6);
}

// Old decals go whole, oldest first, until the new one fits; when that empties
// the ring the new decal starts at 0 with it.
TEST_F(decaltest, afullvertexringdropswholeolddecals)
{
    rootfloor();
    build();
    setmax(4); // 15 vertices, 12 usable
    decalgroup &g = group(decalbullet);
    spawn(decalbullet, vec3(512, 300, 512), 20); // across two root cubes: 12 vertices
    EXPECT_EQ(live(g), 12);
    expectconsistent(g, "the first decal fills the ring");

    spawn(decalbullet, vec3(300, 300, 512), 20); // 6: the first must go
    EXPECT_EQ(g.decalcount(), 1);
    EXPECT_EQ(live(g), 6);
    EXPECT_EQ(g.firstvertex, 0);
    expectconsistent(g, "the second decal took the emptied ring");

    spawn(decalbullet, vec3(700, 300, 512), 20); // 6 more fit
    EXPECT_EQ(g.decalcount(), 2);
    expectconsistent(g, "two decals");
    spawn(decalbullet, vec3(300, 700, 512), 20); // drops the second
    EXPECT_EQ(g.decalcount(), 2);
    EXPECT_GT(g.vertices[g.firstvertex].pos.x, 600); // the third is the oldest now
    expectconsistent(g, "the oldest dropped");
    drawdecals(0);
    expectconsistent(g, "an update-free pass changes nothing");

    // a ring of two entries and nine vertices holds one quad decal at a time
    setmax(2);
    spawn(decalbullet, vec3(300, 300, 512), 20);
    spawn(decalbullet, vec3(700, 300, 512), 20);
    EXPECT_EQ(g.decalcount(), 1);
    EXPECT_GT(g.vertices[g.firstvertex].pos.x, 600);
    expectconsistent(g, "one decal at a time");
    // a face whose triangles exceed even an empty ring is skipped
    spawn(decalbullet, vec3(512, 300, 512), 20);
    EXPECT_EQ(g.decalcount(), 1);
    EXPECT_EQ(live(g), 6);
    expectconsistent(g, "the split decal did not fit");
}

// Update 0 (reflections, a paused game) neither expires nor fades; an update
// fades in over fadein, holds, fades out over fadeout and then expires.
TEST_F(decaltest, expiryandfadingfollowtheclockonlywithanupdate)
{
    rootfloor();
    build();
    decalfade = 10000;
    spawn(decalscorch, vec3(300, 300, 512), 20);
    spawn(decalblood, vec3(300, 300, 512), 20);
    spawn(decalbullet, vec3(300, 300, 512), 20);
    decals = 0; // no drawing without GL; expiry and fading still run
    const decalgroup &scorch = group(decalscorch), &blood = group(decalblood), &bullet = group(decalbullet);
    int birth = gameclock;

    gameclock = birth + 250;
    drawdecals(0);
    EXPECT_EQ(scorch.vertices[scorch.firstvertex].colour[3], 255) << "no fade without an update";
    gameclock = birth + 60000;
    drawdecals(0);
    EXPECT_EQ(scorch.decalcount(), 1) << "no expiry without an update";

    struct
    {
        int age;
        int scorchalpha, bloodalpha, bloodred;
    } cases[] = {
        {0, 0, 255, 255},
        {250, 128, 255, 255},
        {499, 255, 255, 255},
        {5000, 255, 255, 255},      // colours kept from the last write
        {10500, 128, 128, 127},     // half of the fade-out left
        {10999, 0, 0, 0},
    };
    for(auto &t : cases)
    {
        gameclock = birth + t.age;
        drawdecals(1);
        ASSERT_EQ(scorch.decalcount(), 1) << t.age;
        EXPECT_EQ(scorch.vertices[scorch.firstvertex].colour[3], t.scorchalpha) << t.age;
        const decalvertex &b = blood.vertices[blood.firstvertex];
        EXPECT_EQ(b.colour[3], t.bloodalpha) << t.age;
        EXPECT_EQ(b.colour[0], t.bloodred) << t.age << " (inverse decals scale their colour)";
        // without a shader or a combiner the overbright grey is the strength itself
        EXPECT_EQ(bullet.vertices[bullet.firstvertex].colour[0], t.bloodalpha) << t.age;
    }
    gameclock = birth + 11000;
    drawdecals(1);
    for(const decalgroup &g : decalgroups)
    {
        EXPECT_FALSE(g.hasdecals());
        EXPECT_EQ(g.freevertices, g.vertexcap - 3);
    }

    // with shaders the overbright decal fades toward neutral grey instead
    renderpath = pathglsl;
    decals = 1;
    gameclock = birth;
    spawn(decalbullet, vec3(300, 300, 512), 20);
    decals = 0;
    gameclock = birth + 10500;
    drawdecals(1);
    const decalvertex &v = bullet.vertices[bullet.firstvertex];
    EXPECT_EQ(v.colour[0], 128);
    EXPECT_EQ(v.colour[3], 128);
}

TEST_F(decaltest, bloodshowsthequarteroftheinfo)
{
    rootfloor();
    build();
    struct
    {
        int info;
        float u0, v0;
    } cases[] = {{0, 0, 0}, {1, 0.5f, 0}, {2, 0, 0.5f}, {3, 0.5f, 0.5f}};
    for(auto &t : cases)
    {
        spawn(decalblood, vec3(300, 300, 512), 20, t.info);
        uvbox b = uvrange(group(decalblood), newest(group(decalblood)));
        EXPECT_NEAR(b.umin, t.u0, 1e-3f) << t.info;
        EXPECT_NEAR(b.umax, t.u0 + 0.5f, 1e-3f) << t.info;
        EXPECT_NEAR(b.vmin, t.v0, 1e-3f) << t.info;
        EXPECT_NEAR(b.vmax, t.v0 + 0.5f, 1e-3f) << t.info;
    }
}

TEST_F(decaltest, scorchturnsatrandomaboutthenormal)
{
    rootfloor();
    build();
    const decalgroup &g = group(decalscorch);
    int distinct = 0;
    vec3 first;
    for(int i = 0; i < 12; i++)
    {
        spawn(decalscorch, vec3(300, 300, 512), 20);
        EXPECT_NEAR(g.tangent.length(), 1, 1e-5f);
        EXPECT_NEAR(g.tangent.dot(up), 0, 1e-5f);
        EXPECT_NEAR(g.bitangent.length(), 1, 1e-5f);
        if(!i) first = g.tangent;
        else distinct += g.tangent.distanceto(first) > 1e-3f;
    }
    EXPECT_GT(distinct, 0);
    // the bullet keeps its unturned tangent
    spawn(decalbullet, vec3(300, 300, 512), 20);
    vec3 t = decaltangent(up);
    EXPECT_LT(group(decalbullet).tangent.distanceto(t.makeunit()), 1e-6f);
}

// Every unit normal gets a unit tangent across it, also those along
// (1, 1, -1), which the plain construction maps to zero.
TEST(decaltangents, everynormalhasone)
{
    const float k = 1 / sqrtf(3);
    const vec3 normals[] = {vec3(0, 0, 1), vec3(0, 0, -1), vec3(1, 0, 0), vec3(0, -1, 0),
                            vec3(k, k, -k), vec3(-k, -k, k), vec3(0.6f, 0, 0.8f)};
    for(const vec3 &n : normals)
    {
        vec3 t = decaltangent(n);
        ASSERT_GT(t.length(), 0.1f) << n.x << " " << n.y << " " << n.z;
        t.makeunit();
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
        EXPECT_NEAR(t.dot(n), 0, 1e-5f);
    }
}

TEST(decalclipping, onepassagainstaplane)
{
    const vec3 square[4] = {vec3(0, 0, 0), vec3(10, 0, 0), vec3(10, 10, 0), vec3(0, 10, 0)};
    struct
    {
        const char *what;
        vec3 n;
        float d;
        int count;
    } cases[] = {
        {"all inside", vec3(1, 0, 0), 5, 4},
        {"all outside", vec3(1, 0, 0), -20, 0},
        {"half", vec3(1, 0, 0), -5, 4},
        {"a corner cut off", vec3(-1, -1, 0) * (1 / sqrtf(2)), 15 / sqrtf(2), 5},
        {"only a corner kept", vec3(1, 1, 0) * (1 / sqrtf(2)), -15 / sqrtf(2), 3},
        {"an edge on the plane", vec3(1, 0, 0), 0, 4},
    };
    for(auto &t : cases)
    {
        vec3 out[16];
        int m = clippolygon(square, 4, t.n, t.d, out);
        EXPECT_EQ(m, t.count) << t.what;
        for(int i = 0; i < m; i++) EXPECT_GE(t.n.dot(out[i]) + t.d, -1e-4f) << t.what;
    }
}

TEST_F(decaltest, changingmaxdecaltrisrebuildstherings)
{
    rootfloor();
    build();
    spawn(decalscorch, vec3(300, 300, 512), 20);
    EXPECT_EQ(group(decalscorch).decalcount(), 1);
    runscript("maxdecaltris 8");
    for(const decalgroup &g : decalgroups)
    {
        EXPECT_EQ(g.entrycap, 8);
        EXPECT_EQ(g.vertexcap, 27);
        EXPECT_EQ(g.freevertices, 24);
        EXPECT_FALSE(g.hasdecals());
    }
    spawn(decalscorch, vec3(300, 300, 512), 20);
    removealldecals();
    EXPECT_FALSE(group(decalscorch).hasdecals());
    EXPECT_EQ(group(decalscorch).endvertex, 0);
}
