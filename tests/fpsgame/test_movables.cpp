// The movables of the shooter client with recording stand-ins for the engine
// and for physics: what a single-player start makes of the map's boxes,
// barrels, platforms and elevators, the frame's travel of platforms in
// 20 ms slices, falls, the barrel chain and the "platform" command.
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "fpsgame/guntable.h"
#include "engine/world/world.h"

using namespace fps;

namespace
{
// The text form, as in "(500 500 520)", is what the tests compare and count, so recorded calls can
// be matched by exact position.
std::string text(const vec3 &p) { return vectext(p); }

// the engine: bodies moved, blasts, decals; the rest of a blast is silent
struct movablesengine : engineservices, recordedcalls
{
    // Records the body, its substeps and the interpolated flag but leaves the position alone, so a
    // box stays at (100 100 520) through every row of the fall test.
    void moveentityframe(dynent *d, int substeps, bool interpolated) override
    {
        calls.push_back("move " + text(d->pos) + " " + std::to_string(substeps) + (interpolated ? " local" : ""));
    }
    void emitfireball(const vec3 &p, float maxsize, int kind, int fade) override { calls.push_back("blast " + text(p)); }
    void spawndecal(int type, const vec3 &centre, const vec3 &surface, float radius, const uint8_t colour[3],
                    int info) override
    {
        // The radius is cut to a whole number and the three colour parts are joined without
        // spaces, so white reads 255255255 in the expected strings.
        calls.push_back("decal " + std::to_string(type) + " " + text(centre) + " " + text(surface) + " " +
                        std::to_string((int)radius) + " " + std::to_string(colour[0]) + std::to_string(colour[1]) +
                        std::to_string(colour[2]));
    }
    void emitsplash(int kind, int count, int fade, const vec3 &p) override {}
    void startsound(int n, const vec3 *position) override {}
    void spawndynlight(const vec3 &, float, const vec3 &, int, int, int, float, const vec3 &) override {}
    // Fills both outputs with fixed values, white light and a direction straight up, so a caller
    // doesn't go on with an unset colour or direction.
    void lightatpoint(const vec3 &p, vec3 &colour, vec3 &dir, float floor) override
    {
        colour = vec3(1, 1, 1);
        dir = vec3(0, 0, 1);
    }
};

// physics: a platform travels freely inside the box lo..hi and is blocked
// where a slice would take its position out of it
struct recordingphysics : movablephysics
{
    // One entry for each place() call in call order, map model first, as in "2 (40 50 60)".
    std::vector<std::string> placed;
    std::vector<vec3> shifts; // every slice asked for, blocked ones too
    int forgets = 0, blocked = 0;
    // With a million units each way the box is no obstacle at the positions used here; the
    // platform test pulls in hi.x to put up a wall.
    vec3 lo = vec3(-1e6f, -1e6f, -1e6f), hi = vec3(1e6f, 1e6f, 1e6f);

    // Makes physpos equal to pos from the start; shiftplatform then writes both together, so the
    // two don't drift apart here.
    void place(dynent *d, int mapmodel) override
    {
        placed.push_back(std::to_string(mapmodel) + " " + text(d->pos));
        d->physpos = d->pos;
    }
    void forgetbodies() override { forgets++; }
    // Tests all three axes before it writes anything, so a blocked slice leaves the platform where
    // it was. A position exactly on a bound still passes. With hi.x at 500.5 a platform at 500
    // gets to 500.32, and the next 0.32 would give 500.64 and is refused.
    bool shiftplatform(dynent *p, const vec3 &offset) override
    {
        shifts.push_back(offset);
        vec3 to = p->pos + offset;
        for(int k = 0; k < 3; k++)
            if(to[k] < lo[k] || to[k] > hi[k])
            {
                blocked++;
                return false;
            }
        p->pos = p->physpos = to;
        return true;
    }
};

// Borrows the shared client for one test: SetUp swaps its engine, physics, mode, clock and entity
// list for the fixture's own, and TearDown hands them back. Tests add entities with entity(), turn
// them into movables with resetmovables() and then read the records in fake and phys.
struct movabletest : scripttest
{
    fpsclient &cl = client();
    movableset &ms = cl.movables;
    fpsplayer &me = *client().localplayer;
    movablesengine fake;
    recordingphysics phys;
    dynarray<mapentity *> saved;
    int savedmode = 0, savedtime = 0;

    void SetUp() override
    {
        scripttest::SetUp();
        savedmode = cl.playmode;
        savedtime = cl.clienttime;
        cl.engine = &fake;
        ms.physics = &phys;
        // A mode in which a reset makes movables; with 0 or -3 here, only() would find an empty
        // list.
        cl.playmode = -2;
        // Nothing in the fixture advances this clock, so a test that waits for a delayed blast has
        // to set it forward itself.
        cl.clienttime = 100000;
        // Replaces the whole local player with a default one, which is why the client number is
        // set after it and not before.
        me = fpsplayer();
        me.clientnumber = 0;
        saved = cl.ents.ents;
        // With the client's list emptied, a reset sees only the entities that the test itself
        // adds.
        cl.ents.ents = dynarray<mapentity *>();
    }
    void TearDown() override
    {
        // Mode 0 makes no movables, so this only clears the list. It has to run while phys is
        // still attached, because clearing existing objects calls forgetbodies().
        ms.resetmovables(0);
        // These came from new in entity(). They must be deleted before the saved list goes back,
        // or the loop would delete the client's own entities instead.
        for(mapentity *e : cl.ents.ents) delete e;
        cl.ents.ents = saved;
        cl.weapons.resetweapons();
        cl.weapons.hitrecords.shrink(0);
        // phys and fake end with the fixture, so the client must not keep pointers to them after
        // the test.
        ms.physics = &thephysics();
        cl.engine = &theengine();
        cl.playmode = savedmode;
        cl.clienttime = savedtime;
        scripttest::TearDown();
    }
    // The attributes are, in order, yaw, map model, weight or tag, and health or speed: a box or
    // barrel takes its weight from a2, a platform or elevator its tag. They are narrowed to 16
    // bits, and the client's list owns the new entity.
    void entity(int kind, const vec3 &pos, int a0, int a1, int a2, int a3)
    {
        mapentity *e = new mapentity;
        e->entkind = uint8_t(kind);
        e->entpos = pos;
        int a[4] = { a0, a1, a2, a3 };
        for(int k = 0; k < 4; k++) e->entattrs[k] = int16_t(a[k]);
        cl.ents.ents.append(e);
    }
    // the one movable of a map of one entity
    movable &only(int kind, int a0, int a1, int a2, int a3, const vec3 &pos = vec3(500, 500, 520))
    {
        // A second call in the same test needs the earlier entity popped and deleted first, or two
        // movables are made and the check below fails. The reference is good only until the next
        // reset. ASSERT_EQ can't be used here because it returns from the function without a
        // value.
        entity(kind, pos, a0, a1, a2, a3);
        ms.resetmovables(cl.playmode);
        EXPECT_EQ(ms.objects.length, 1);
        return *ms.objects.last();
    }
    // the speed along the body's travel of each slice asked for, in units per second x 1000 / ms
    std::vector<float> slicelengths() const
    {
        // A length has no sign, so a slice backwards looks like one forwards; the travel test
        // checks the sign of the last shift for that. At 16 units a second a 20 ms slice is 16 *
        // 0.02 = 0.32 units.
        std::vector<float> out;
        for(const vec3 &s : phys.shifts) out.push_back(s.length());
        return out;
    }
};

// One row pairs an entity's kind and attributes with the fields its movable must get. The map
// model has no column because the test passes 4 for each row.
struct placementcase
{
    int kind, a0, a2, a3;
    // Yaw goes to the nearest multiple of 15, so 50 gives 45 and 53 gives 60. In the rows a box's
    // weight of 50 and a barrel's of 26 give 25, just as 0 does, while 26 on a box and 27 on a
    // barrel are kept.
    int yaw, weight, health, tag, direction;
    // The speed without its sign, which goes into direction: -12 gives 12 and -1. An elevator with
    // speed 0 gets 8.
    float topspeed;
    // A tagged platform starts at rest whatever its speed, as the row with tag 3 shows.
    vec3 velocity;
};

// yaw 90 travels along +x, yaw 0 along -y (the engine's heading)
const placementcase placements[] = {
    { entbox, 50, 0, 0, 45, 25, 0, 0, 0, 100, vec3(0, 0, 0) },
    { entbox, 53, 0, 0, 60, 25, 0, 0, 0, 100, vec3(0, 0, 0) },
    { entbox, 0, 50, 0, 0, 25, 0, 0, 0, 100, vec3(0, 0, 0) },
    { entbox, 0, 26, 7, 0, 26, 0, 0, 0, 100, vec3(0, 0, 0) },
    { entbarrel, 0, 0, 0, 0, 25, 50, 0, 0, 100, vec3(0, 0, 0) },
    { entbarrel, 0, 27, 30, 0, 27, 30, 0, 0, 100, vec3(0, 0, 0) },
    { entbarrel, 0, 26, 0, 0, 25, 50, 0, 0, 100, vec3(0, 0, 0) },
    { entplatform, 90, 0, 16, 90, 1000, 0, 0, 1, 16, vec3(16, 0, 0) },
    { entplatform, 0, 0, -16, 0, 1000, 0, 0, -1, 16, vec3(0, 16, 0) },
    { entplatform, 90, 3, 16, 90, 1000, 0, 3, 1, 16, vec3(0, 0, 0) },
    { entelevator, 0, 0, 0, 0, 1000, 0, 0, 1, 8, vec3(0, 0, 8) },
    { entelevator, 0, 0, -12, 0, 1000, 0, 0, -1, 12, vec3(0, 0, -12) },
};
}

TEST_F(movabletest, asingleplayerstartmakesthemapsmovables)
{
    for(const placementcase &c : placements)
    {
        movable &m = only(c.kind, c.a0, 4, c.a2, c.a3);
        SCOPED_TRACE(std::to_string(c.kind) + " yaw " + std::to_string(c.a0) + " attributes " + std::to_string(c.a2) +
                     " " + std::to_string(c.a3));
        EXPECT_EQ(m.enttype, c.kind);
        EXPECT_EQ(m.kind, dyninanimate);
        EXPECT_EQ(m.lifestate, lifealive);
        EXPECT_EQ(m.mapmodel, 4);
        EXPECT_EQ(m.owner, &ms);
        EXPECT_FLOAT_EQ(m.yaw, c.yaw);
        EXPECT_EQ(m.weight, c.weight);
        EXPECT_EQ(m.health, c.health);
        EXPECT_EQ(m.tag, c.tag);
        EXPECT_EQ(m.direction, c.direction);
        EXPECT_FLOAT_EQ(m.topspeed, c.topspeed);
        // Compared with a tolerance because a heading worked out from an angle need not leave an
        // exact 0 on the other axes.
        EXPECT_NEAR(m.velocity.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(m.velocity.y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(m.velocity.z, c.velocity.z, 1e-4f);
        delete cl.ents.ents.pop();
    }
}

TEST_F(movabletest, onlythesingleplayermodesmakethemandaresetclearsthem)
{
    entity(entbox, vec3(10, 20, 30), 0, 1, 0, 0);
    entity(1, vec3(0, 0, 0), 0, 0, 0, 0); // a light
    entity(entelevator, vec3(40, 50, 60), 0, 2, 0, 0);
    entity(entbarrel, vec3(70, 80, 90), 0, 3, 0, 0);
    const struct { int mode, made; } modes[] = { { -5, 3 }, { -4, 3 }, { -3, 0 }, { -2, 3 }, { -1, 3 }, { 0, 0 }, { 12, 0 } };
    int forgets = 0;
    for(const auto &c : modes)
    {
        // forgetbodies() is expected only when there were objects to clear. Starting from an empty
        // list, the expected totals over the seven modes are 0, 1, 2, 2, 3, 4, 4.
        bool had = !ms.objects.empty();
        phys.placed.clear();
        ms.resetmovables(c.mode);
        forgets += had;
        EXPECT_EQ(phys.forgets, forgets) << c.mode;
        ASSERT_EQ(ms.objects.length, c.made) << c.mode;
        if(!c.made) continue;
        // in entity order, each placed by physics at its entity
        EXPECT_EQ(phys.placed, (std::vector<std::string>{ "1 (10 20 30)", "2 (40 50 60)", "3 (70 80 90)" }));
        EXPECT_EQ(ms.objects[0]->enttype, entbox);
        EXPECT_EQ(ms.objects[1]->enttype, entelevator);
        EXPECT_EQ(ms.objects[2]->enttype, entbarrel);
        // listed with the client's bodies, so blasts and collisions see them
        int listed = 0;
        // Counts matching pairs over both lists, so a movable that is missing or listed twice
        // changes the sum.
        for(int i = 0; i < cl.dynentcount(); i++)
            for(movable *m : ms.objects) listed += cl.dynentat(i) == m;
        EXPECT_EQ(listed, c.made);
    }
}

// entering edit mode in classic single player puts the map's movables back
TEST_F(movabletest, editmodeinclassicsingleplayermakesthemanew)
{
    entity(entbarrel, vec3(10, 20, 30), 0, 1, 0, 0);
    const struct { int mode; bool anew; } modes[] = { { -2, true }, { -5, true }, { -1, false }, { -4, false } };
    for(const auto &c : modes)
    {
        cl.playmode = c.mode;
        ms.resetmovables(c.mode);
        ASSERT_EQ(ms.objects.length, 1);
        movable *before = ms.objects[0];
        // Being dead marks the old barrel: a fresh one is alive again, which tells them apart even
        // if it were allocated at the same address.
        before->lifestate = lifedead;
        cl.prepareedit();
        ASSERT_EQ(ms.objects.length, 1) << c.mode;
        EXPECT_EQ(ms.objects[0]->lifestate, c.anew ? lifealive : lifedead) << c.mode;
        // before is read only where the barrel was kept; after a remake the pointer may no longer
        // be valid.
        EXPECT_EQ(ms.objects[0]->health, c.anew ? 50 : before->health) << c.mode;
    }
}

TEST_F(movabletest, hitspushboxesbytheirweight)
{
    // The expected speed is 80 * damage / weight with the fraction dropped: 9600 / 25 = 384, 9600
    // / 26 = 369 and 2000 / 27 = 74. Platforms and elevators take no push at all.
    const struct { int kind, a2, damage, gun; float speed; } pushes[] = {
        { entbox, 0, 120, gunrocket, 384 },      { entbox, 50, 120, gunrocket, 384 },
        { entbox, 26, 120, gunrocket, 369 },     { entbarrel, 27, 25, gunpistol, 74 },
        { entplatform, 0, 120, gunrocket, 0 },   { entelevator, 0, 120, gunrocket, 0 },
    };
    for(const auto &c : pushes)
    {
        movable &m = only(c.kind, 0, 0, c.a2, c.kind == entplatform || c.kind == entelevator ? 3 : 0);
        // A platform with speed 3 is already travelling along y, the axis of the push, so only the
        // change in velocity is compared.
        vec3 before = m.velocity;
        m.inmotion = false;
        cl.weapons.applyhit(c.damage, &m, &me, vec3(0, 1, 0), c.gun, 0);
        EXPECT_FLOAT_EQ(m.velocity.y - before.y, c.speed) << c.kind << " " << c.a2;
        EXPECT_EQ(m.inmotion, c.speed > 0) << c.kind;
        delete cl.ents.ents.pop();
    }
}

// 50 health: a rifle shot at once, two pistol shots; a blast of a barrel waits 200 ms
TEST_F(movabletest, barrelsgooffonceandsetoffthenextonelater)
{
    movable &rifled = only(entbarrel, 0, 0, 0, 0);
    cl.weapons.applyhit(100, &rifled, &me, vec3(1, 0, 0), gunrifle, 0);
    EXPECT_EQ(rifled.lifestate, lifedead);
    EXPECT_EQ(fake.count("blast (500 500 520)"), 1);
    delete cl.ents.ents.pop();
    movable &pistolled = only(entbarrel, 0, 0, 0, 0);
    cl.weapons.applyhit(25, &pistolled, &me, vec3(1, 0, 0), gunpistol, 0);
    EXPECT_EQ(pistolled.health, 25);
    EXPECT_EQ(pistolled.lifestate, lifealive);
    cl.weapons.applyhit(25, &pistolled, &me, vec3(1, 0, 0), gunpistol, 0);
    EXPECT_EQ(pistolled.lifestate, lifedead);
    // The record still holds the first barrel's blast, so two means one more for this barrel, set
    // off by the second shot.
    EXPECT_EQ(fake.count("blast"), 2);
    EXPECT_EQ(fake.count("decal"), 0); // set off by a shot: no scorch of its own
    delete cl.ents.ents.pop();

    // a row: the first goes off at once, the other two 200 ms later, each once
    entity(entbarrel, vec3(100, 0, 520), 0, 0, 0, 0);
    // This one is 20 units from the first barrel and the next about 22.4, both near enough for its
    // blast to set them off.
    entity(entbarrel, vec3(120, 0, 520), 0, 0, 0, 0);
    entity(entbarrel, vec3(110, 20, 520), 0, 0, 0, 0);
    ms.resetmovables(cl.playmode);
    fake.calls.clear();
    movable &a = *ms.objects[0], &b = *ms.objects[1], &c = *ms.objects[2];
    cl.weapons.applyhit(100, &a, &me, vec3(1, 0, 0), gunrifle, 0);
    EXPECT_EQ(fake.count("blast"), 1);
    EXPECT_EQ(b.exploding, cl.clienttime + 200);
    EXPECT_EQ(c.exploding, cl.clienttime + 200);
    int start = cl.clienttime;
    // Nothing happens at 199 ms; at 200 both waiting barrels go off, giving 1 + 2 = 3 blasts and a
    // decal for each of the two. The later frames show that their blasts don't start one another
    // again.
    const struct { int at, blasts, decals; } frames[] = { { 199, 1, 0 }, { 200, 3, 2 }, { 400, 3, 2 }, { 1000, 3, 2 } };
    for(const auto &f : frames)
    {
        cl.clienttime = start + f.at;
        // The 20 is only the length of the frame's travel; the delayed blasts go by clienttime,
        // set just above.
        ms.updatemovables(20);
        EXPECT_EQ(fake.count("blast"), f.blasts) << f.at;
        EXPECT_EQ(fake.count("decal"), f.decals) << f.at;
    }
    EXPECT_EQ(fake.count("blast (120 0 520)"), 1);
    EXPECT_EQ(fake.count("decal 0 (120 0 520) (0 0 1) 20 255255255"), 1);
    EXPECT_EQ(fake.count("decal 0 (110 20 520) (0 0 1) 20 255255255"), 1);
    for(movable *m : ms.objects) EXPECT_EQ(m->lifestate, lifedead);
    // more blasts over the dead row set nothing off
    cl.weapons.explode(true, &me, vec3(110, 5, 520), nullptr, 120, gunrocket);
    ms.updatemovables(20);
    // The fourth blast is the explode() call's own; the dead barrels add neither a blast nor a
    // decal.
    EXPECT_EQ(fake.count("blast"), 4);
    EXPECT_EQ(fake.count("decal"), 2);
}

TEST_F(movabletest, platformstravelinslicesturnbackorstop)
{
    // yaw 90: along +x at 16 units a second, a wall 1 unit ahead
    const struct { int tag, time; float wall; std::vector<float> slices; float endvelocity; int blocked; } cases[] = {
        { 0, 50, 1e6f, { 0.32f, 0.32f, 0.16f }, 16, 0 },
        { 0, 0, 1e6f, {}, 16, 0 },
        { 0, -20, 1e6f, {}, 16, 0 },
        { 0, 60, 500.5f, { 0.32f, 0.32f, 0.32f }, -16, 1 },  // turns around and goes on
        { 7, 60, 500.5f, { 0.32f, 0.32f }, 0, 1 },           // stops for good
    };
    for(const auto &c : cases)
    {
        movable &m = only(entplatform, 90, 0, c.tag, 16);
        // A tagged platform stands after the reset, so the command has to start it before its
        // travel can be measured.
        if(c.tag) scripttest::run(("platform " + std::to_string(c.tag) + " 1").c_str());
        ASSERT_FLOAT_EQ(m.velocity.x, 16) << c.tag;
        phys.shifts.clear();
        phys.blocked = 0;
        // The wall goes up only after the platform is made at x 500. The blocked slice is still
        // recorded: an untagged platform uses the third 20 ms to go back, while a tagged one stops
        // after two.
        phys.hi.x = c.wall;
        ms.updatemovables(c.time);
        std::vector<float> got = slicelengths();
        // Must end the test on a mismatch, because the loop below indexes the expected slices by
        // the recorded count.
        ASSERT_EQ(got.size(), c.slices.size()) << c.time;
        for(size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.slices[i], 1e-5f) << c.time << " slice " << i;
        EXPECT_NEAR(m.velocity.x, c.endvelocity, 1e-4f);
        EXPECT_EQ(phys.blocked, c.blocked);
        if(c.blocked && !c.tag)
        {
            EXPECT_LT(phys.shifts.back().x, 0); // the slice after the turn goes back
        }
        // a stopped platform stands in the next frame
        phys.shifts.clear();
        if(c.tag)
        {
            ms.updatemovables(100);
            EXPECT_TRUE(phys.shifts.empty());
        }
        delete cl.ents.ents.pop();
        phys.hi.x = 1e6f;
    }
    // a tagged one stands until its tag is called
    movable &waiting = only(entelevator, 0, 0, 5, 16);
    ms.updatemovables(100);
    EXPECT_TRUE(phys.shifts.empty());
    EXPECT_TRUE(waiting.velocity.iszero());
}

TEST_F(movabletest, theplatformcommand)
{
    entity(entplatform, vec3(100, 100, 520), 90, 0, 0, 16);   // untagged, +x
    entity(entelevator, vec3(200, 100, 520), 0, 0, 0, -8);    // untagged, down
    entity(entplatform, vec3(300, 100, 520), 90, 0, 2, -16);  // tag 2, backward
    entity(entelevator, vec3(400, 100, 520), 0, 0, 2, 8);     // tag 2
    entity(entplatform, vec3(500, 100, 520), 90, 0, 3, 16);   // tag 3
    entity(entbox, vec3(600, 100, 520), 0, 0, 0, 0);
    ms.resetmovables(cl.playmode);
    ASSERT_EQ(ms.objects.length, 6);
    // Gives the box a velocity of its own, so that a command that wrongly reached it would show.
    ms.objects[5]->velocity = vec3(0, 0, -5);
    // velocity of each after each command, x then z
    const struct { const char *script; float v[5][2]; } steps[] = {
        { "platform 0 0", { { -16, 0 }, { 0, 8 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } },
        { "platform 2 1", { { -16, 0 }, { 0, 8 }, { -16, 0 }, { 0, 8 }, { 0, 0 } } },
        { "platform 2 -5", { { -16, 0 }, { 0, 8 }, { 16, 0 }, { 0, -8 }, { 0, 0 } } },
        { "platform 3 9", { { -16, 0 }, { 0, 8 }, { 16, 0 }, { 0, -8 }, { 16, 0 } } },
        { "platform 2 0", { { -16, 0 }, { 0, 8 }, { 0, 0 }, { 0, 0 }, { 16, 0 } } },
        { "platform 0 1", { { 16, 0 }, { 0, -8 }, { 0, 0 }, { 0, 0 }, { 16, 0 } } },
        { "platform 0 0", { { -16, 0 }, { 0, 8 }, { 0, 0 }, { 0, 0 }, { 16, 0 } } },
    };
    // The rows build on one another. A positive second number sends a body its entity's own way
    // and a negative one the opposite way, with its size ignored: 9 acts like 1. Zero stops a
    // tagged body but turns an untagged one around.
    for(const auto &s : steps)
    {
        scripttest::run(s.script);
        for(int i = 0; i < 5; i++)
        {
            EXPECT_NEAR(ms.objects[i]->velocity.x, s.v[i][0], 1e-4f) << s.script << " " << i;
            EXPECT_NEAR(ms.objects[i]->velocity.y, 0, 1e-4f) << s.script << " " << i;
            EXPECT_NEAR(ms.objects[i]->velocity.z, s.v[i][1], 1e-4f) << s.script << " " << i;
        }
        EXPECT_FLOAT_EQ(ms.objects[5]->velocity.z, -5) << s.script; // a box is no platform
    }
    // a dead one takes no orders
    ms.objects[0]->lifestate = lifedead;
    scripttest::run("platform 0 0");
    EXPECT_NEAR(ms.objects[0]->velocity.x, -16, 1e-4f);
    // The elevator was going up at 8 after the last row, so zero reverses the present travel and
    // isn't a fixed "backward".
    EXPECT_NEAR(ms.objects[1]->velocity.z, -8, 1e-4f);
}

// a box or barrel moves while in motion or while what it stands on moved or is gone
TEST_F(movabletest, boxesfallwhileinmotionorcarried)
{
    entity(entbox, vec3(100, 100, 520), 0, 0, 0, 0);
    // Its tag is not called in this test, so the platform itself stands still and only the times
    // set in each row make it count as moved.
    entity(entplatform, vec3(100, 100, 500), 0, 0, 4, 0);
    ms.resetmovables(cl.playmode);
    movable &box = *ms.objects[0], &under = *ms.objects[1];
    dynent stranger;
    // A box at rest is carried if its support's lastmovetime is not earlier than the box's
    // laststeptime: 900 against 1000 leaves it, an equal 1000 moves it. A dead box stays put even
    // when marked in motion.
    const struct { bool inmotion, alive; dynent *on; int undermoved, laststep; bool underdead, moves; } cases[] = {
        { true, true, nullptr, 0, 0, false, true },
        { false, true, nullptr, 0, 0, false, false },
        { false, true, &under, 900, 1000, false, false },
        { false, true, &under, 1000, 1000, false, true },
        { false, true, &under, 1100, 1000, false, true },
        { false, true, &under, 0, 1000, true, true },
        { false, true, &stranger, 0, 1000, false, true }, // no longer one of the client's bodies
        { true, false, nullptr, 0, 0, false, false },
    };
    for(const auto &c : cases)
    {
        fake.calls.clear();
        box.inmotion = c.inmotion;
        box.lifestate = c.alive ? lifealive : lifedead;
        box.standingon = c.on;
        box.laststeptime = c.laststep;
        under.lastmovetime = c.undermoved;
        under.lifestate = c.underdead ? lifedead : lifealive;
        ms.updatemovables(20);
        EXPECT_EQ(fake.count("move (100 100 520) 1 local"), c.moves ? 1 : 0)
            << c.inmotion << c.alive << " " << c.undermoved << " " << c.underdead;
        // Counts moves at any position, so a second move of the box or one made for the platform
        // would fail here.
        EXPECT_EQ(fake.count("move"), c.moves ? 1 : 0); // the platform is no body that falls
    }
}
