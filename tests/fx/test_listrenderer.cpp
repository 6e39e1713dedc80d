// The list renderers: the blend over a particle's fade and its end, one-frame
// particles across views, motion by gravity, landing on the floor, dropping
// tracked owners, the text copies of text particles, the shape of meters and
// the record of a lens flare.
#include <math.h>
#include <string.h>
#include <string>
#include "tests/fx/particlefixture.h"

using fxtest::recordingrenderer;

TEST_F(particletest, blendfallsoverthefadeandtheparticleendswithoutadraw)
{
    struct row
    {
        int age;
        bool drawn;
        int blend;
    } const rows[] = {
        { 0, true, 255 }, { 500, true, 127 }, { 996, true, 1 }, { 997, false, 0 }, { 5000, false, 0 },
    };
    for(const row &r : rows)
    {
        recordingrenderer rr(typefireball, 0, 0);
        rr.spawnpart(vec3(500, 500, 600), vec3(0, 0, 1), 1000, 0xFFFFFF, 1);
        gameclock = 1000 + r.age;
        rr.draw();
        ASSERT_EQ(rr.draws.size(), r.drawn ? 1u : 0u) << "age " << r.age;
        if(r.drawn) { EXPECT_EQ(rr.draws[0].blend, r.blend) << "age " << r.age; }
        EXPECT_EQ(rr.partcount(), r.drawn ? 1 : 0) << "age " << r.age;
        EXPECT_EQ(rr.freed, r.drawn ? 0 : 1) << "age " << r.age;
        gameclock = 1000;
    }
}

TEST_F(particletest, aoneframeparticleisdrawnineveryviewandremovedafterthemainone)
{
    recordingrenderer rr(typefireball, 0, 0);
    rr.spawnpart(vec3(500, 500, 600), vec3(0, 0, 1), 3, 0xFFFFFF, 1);
    gameclock += 500; // one-frame particles do not age
    inreflectpass = true;
    rr.draw();
    inreflectpass = false;
    refractmode = 1;
    rr.draw();
    refractmode = -1; // also the glare scene's
    rr.draw();
    refractmode = 0;
    EXPECT_EQ(rr.partcount(), 1);
    rr.draw();
    EXPECT_EQ(rr.partcount(), 0);
    ASSERT_EQ(rr.draws.size(), 4u);
    for(const fxtest::drawn &d : rr.draws)
    {
        EXPECT_EQ(d.blend, 255);
        EXPECT_EQ(d.t, 1);
    }
}

TEST_F(particletest, onlygravitymovesalistparticle)
{
    const vec3 origin(500, 500, 600), motion(100, -50, 20);
    struct row
    {
        int gravity, age;
        vec3 expected;
    } const rows[] = {
        { 0, 500, origin },
        // a tenth of the motion, and 500^2 / (20 * 10000) = 1.25 down
        { 20, 500, vec3(510, 495, 600 + 2 - 1.25f) },
        // a negative gravity rises
        { -20, 500, vec3(510, 495, 600 + 2 + 1.25f) },
    };
    for(const row &r : rows)
    {
        recordingrenderer rr(typefireball, r.gravity, 0);
        rr.spawnpart(origin, motion, 1000, 0xFFFFFF, 1);
        gameclock = 1000 + r.age;
        rr.draw();
        ASSERT_EQ(rr.draws.size(), 1u);
        EXPECT_NEAR(rr.draws[0].o.x, r.expected.x, 1e-3) << r.gravity;
        EXPECT_NEAR(rr.draws[0].o.y, r.expected.y, 1e-3) << r.gravity;
        EXPECT_NEAR(rr.draws[0].o.z, r.expected.z, 1e-3) << r.gravity;
        EXPECT_EQ(rr.draws[0].t, r.age);
        gameclock = 1000;
    }
}

TEST_F(particletest, afallingparticlelandsonthefloorandgoes)
{
    // falls 18 units in 600 ms; its collision height starts 8 below its origin, as a splash gives it
    recordingrenderer rr(typepart | partrandom, 2, 1);
    particlerec *p = rr.spawnpart(vec3(512, 512, 530), vec3(0, 0, 0), 5000, 0x60FFFF, 3);
    p->extra.number = 523;
    gameclock = 1400; // 8 down: below its collision height, well above the floor
    rr.draw();
    ASSERT_EQ(rr.draws.size(), 1u);
    // the height comes down to a unit above the floor seen from there
    vec3 normal;
    EXPECT_FLOAT_EQ(p->extra.number, 523 - floordistance(vec3(512, 512, 523), normal, rayglass, 8) + 1);
    EXPECT_NEAR(p->extra.number, 513, 0.2);

    // the test of the next draw, and then the draw itself
    vec3 o(512, 512, 512);
    floorcontact c = touchfloor(rr, *p, o);
    EXPECT_TRUE(c.landed);
    EXPECT_NEAR(c.at.z, 512, 0.2);
    EXPECT_EQ(c.at.x, 512);
    EXPECT_FLOAT_EQ(c.radius, 6);
    EXPECT_NEAR(c.dir.z, 1, 1e-5); // back toward where it came from
    EXPECT_EQ(c.variant, int(seededrandom(recordseed(p)) & 3));
    gameclock = 1600;
    rr.draw();
    EXPECT_EQ(rr.draws.size(), 1u);
    EXPECT_EQ(rr.partcount(), 0);

    // in a reflection the floor is not looked at: the particle sinks through
    recordingrenderer sinking(typepart, 2, 1);
    sinking.spawnpart(vec3(512, 512, 530), vec3(0, 0, 0), 5000, 0x60FFFF, 3)->extra.number = 523;
    inreflectpass = true;
    sinking.draw();
    EXPECT_EQ(sinking.partcount(), 1);
}

TEST_F(particletest, droppinganownerleavesuntrackedrenderersalone)
{
    dynent a, b;
    emitflare(vec3(500, 500, 600), vec3(510, 500, 600), 1000, 28, &a); // lightning: tracked
    emitflare(vec3(500, 500, 600), vec3(510, 500, 600), 1000, 28, &b);
    emitflare(vec3(500, 500, 600), vec3(510, 500, 600), 1000, 10, &a); // a tape: not tracked
    ASSERT_EQ(slot(slotlightning).partcount(), 2);
    dropownerparticles(&a);
    EXPECT_EQ(slot(slotlightning).partcount(), 1);
    EXPECT_EQ(((listrenderer &)slot(slotlightning)).head->extra.owner, &b);
    dropownerparticles(nullptr);
    EXPECT_EQ(slot(slotlightning).partcount(), 0);
    EXPECT_EQ(slot(slottape).partcount(), 1);

    // a tracked particle's ends follow its owner while it is drawn
    recordingrenderer tracked(typelightning | parttracked, 0, 0);
    tracked.spawnpart(vec3(500, 500, 600), vec3(510, 500, 600), 1000, 0xFFFFFF, 1)->extra.owner = &a;
    client.to = vec3(1, 2, 3);
    tracked.draw();
    ASSERT_EQ(tracked.draws.size(), 1u);
    EXPECT_EQ(client.tracked, 1);
    EXPECT_EQ(tracked.draws[0].o, vec3(1, 2, 3));
}

TEST_F(particletest, atextstartingwithanatkeepsitsowncopyuntilitdies)
{
    listrenderer &labels = (listrenderer &)slot(10);
    char buffer[32] = "@light 3";
    emittext(vec3(520, 512, 600), buffer, 11, 1000);
    const char *plain = "plain";
    emittext(vec3(520, 512, 600), plain, 11, 1000);
    ASSERT_EQ(labels.partcount(), 2);
    particlerec *own = labels.head->next, *borrowed = labels.head;
    strcpy(buffer, "overwritten");
    EXPECT_NE(own->extra.text, buffer);
    EXPECT_STREQ(shownparticletext(own), "light 3");
    EXPECT_EQ(borrowed->extra.text, plain);
    EXPECT_STREQ(shownparticletext(borrowed), "plain");
    // a long copy lives on the heap and is the particle's to free
    std::string longtext = "@" + std::string(200, 'x');
    emittext(vec3(520, 512, 600), longtext.c_str(), 11, 1000);
    particlerec *heap = labels.head;
    EXPECT_NE(heap->extra.text, longtext.c_str());
    EXPECT_EQ(strlen(shownparticletext(heap)), 200u);
    EXPECT_TRUE(heap->flags & partownstext);
    EXPECT_FALSE(own->flags & partownstext);
    labels.clearparts();
    // back in the pool with nothing left to free
    for(particlerec *p : { own, heap })
    {
        EXPECT_EQ(p->extra.text, nullptr);
        EXPECT_EQ(p->flags, 0);
    }

    // a node that held a copy and comes back as another kind of particle shows no text
    particlerec *p = slot(10).spawnpart(vec3(0, 0, 0), vec3(0, 0, 1), 1, 0, 1);
    EXPECT_EQ(shownparticletext(p), nullptr);
}

TEST_F(particletest, textneedsitssettingacameranearbyandatextrenderer)
{
    emittext(vec3(520, 512, 600), "far", 11, 1000);
    EXPECT_EQ(slot(10).partcount(), 1);
    emittext(vec3(512 + 129, 512, 600), "too far", 11, 1000);
    particletext = 0;
    emittext(vec3(520, 512, 600), "off", 11, 1000);
    particletext = 1;
    emittext(vec3(520, 512, 600), "not a text kind", 0, 1000);
    EXPECT_EQ(slot(10).partcount(), 1);
    EXPECT_EQ(slot(1).partcount(), 0);
}

TEST_F(particletest, ameterofnothingisadiscandafullonehasnoemptypart)
{
    const float h = 10;
    float points[2 * metercapsteps][2];
    // empty: the two caps of the filled part meet in a disc of diameter h at the left end
    int n = meterstrip(meterfilled, h, 0, points);
    ASSERT_EQ(n, 2 * metercapsteps);
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for(int i = 0; i < n; i += 2)
    {
        EXPECT_NEAR(points[i][0], -points[i + 1][0], 1e-4); // right cap mirrors the left
        EXPECT_NEAR(points[i][1], points[i + 1][1], 1e-4);
        for(int k = i; k < i + 2; k++)
        {
            minx = fminf(minx, points[k][0]);
            maxx = fmaxf(maxx, points[k][0]);
            miny = fminf(miny, points[k][1]);
            maxy = fmaxf(maxy, points[k][1]);
        }
    }
    const float widest = sinf(80 * float(M_PI) / 180); // the caps' points run in steps of 20 degrees
    EXPECT_NEAR(maxx - minx, h * widest, 1e-3);
    EXPECT_NEAR(miny, 0, 1e-4);
    EXPECT_NEAR(maxy, h, 1e-4);
    EXPECT_NEAR(points[0][1], h, 1e-4); // from the top at 0 degrees

    // full: the empty strip has no width, the filled one spans the bar
    n = meterstrip(meterempty, h, 1, points);
    for(int i = 0; i < n; i += 2)
    {
        EXPECT_NEAR(points[i][0], points[i + 1][0], 1e-4);
        EXPECT_NEAR(points[i][1], points[i + 1][1], 1e-4);
    }
    meterstrip(meterfilled, h, 1, points);
    EXPECT_NEAR(points[2 * 4][0], 8 * h + widest * h / 2, 1e-3); // the right cap at 80 degrees
    // the border goes round the whole bar: left cap, then the right cap at the end
    n = meterstrip(meterborder, h, 0.3f, points);
    EXPECT_EQ(n, 2 * metercapsteps);
    EXPECT_NEAR(points[metercapsteps][0], 8 * h, 1e-4);
    EXPECT_EQ(meterstrip(meterfillend, h, 0.5f, points), metercapsteps);
    EXPECT_NEAR(points[0][0], 4 * h, 1e-4);
}

TEST_F(particletest, aflareontheviewaxiscentresonitslight)
{
    const vec3 cam(100, 100, 100), forward(1, 0, 0);
    flarecandidate c;
    c.colour[0] = 200;
    c.colour[1] = 100;
    c.colour[2] = 50;
    c.sun = c.sparkle = false;
    struct row
    {
        vec3 pos;
        bool kept;
        float fade;
    } const rows[] = {
        { vec3(300, 100, 100), true, 1 },      // on the axis
        { vec3(300, 110, 100), true, 0.9f },   // 10 off it: (1000 - 100) / 1000
        { vec3(300, 100, 100 + 32), false, 0 }, // 32^2 beyond the cutoff
    };
    for(const row &r : rows)
    {
        c.pos = r.pos;
        flarerec f;
        ASSERT_EQ(makeflare(c, cam, forward, 1000, 0, true, f), r.kept);
        if(!r.kept) continue;
        EXPECT_EQ(f.centre, vec3(r.pos.x, 100, 100));
        EXPECT_EQ(f.colour[0], uint8_t(200 * r.fade));
        EXPECT_EQ(f.colour[2], uint8_t(50 * r.fade));
        EXPECT_FLOAT_EQ(f.size, flaresize / 5.0f);
    }
    // a sun keeps its colour and grows with its distance; no cutoff means no other flare
    c.sun = true;
    c.pos = vec3(300, 150, 100);
    flarerec f;
    ASSERT_TRUE(makeflare(c, cam, forward, 0, 0, true, f));
    EXPECT_EQ(f.colour[0], 200);
    EXPECT_NEAR(f.size, c.pos.distanceto(cam) * flaresize / 100, 1e-3);
    c.sun = false;
    EXPECT_FALSE(makeflare(c, cam, forward, 0, 0, true, f));
}
