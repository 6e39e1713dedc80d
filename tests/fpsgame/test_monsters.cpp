// The single-player monsters with seeded random numbers and a recording
// engine in place of physics, sight and sound: the delays of their states,
// the invasion, the sleeping monsters of a map, waking, deciding to attack,
// loyalty, pain, death and gibs, and the end of a level.
#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "tests/peer/enetpeer.h"
#include "fpsgame/guntable.h"
#include "fpsgame/protocol.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"

using namespace fps;

namespace
{
// Stands in for physics, sight, rays and sound. What the tests look for becomes a line in the
// recorded calls; the other overrides do nothing or give a fixed answer, so a monster stays
// exactly where a test put it.
struct monsterengine : engineservices, recordedcalls
{
    // Answer to every line of sight query; reset() puts it back to true, so a test that wants
    // blindness sets it after reset().
    bool sight = true;
    // Counts movement frames apart from the recorded calls, so a test can tell whether a monster
    // was moved at all.
    int moves = 0;

    // The suffix tells a sound placed in the world from one without a position: a waking monster
    // gives "sound 29 at", the start of the invasion plain "sound 54".
    void startsound(int n, const vec3 *p) override { note("sound " + std::to_string(n) + (p ? " at" : "")); }
    void emitsplash(int, int, int, const vec3 &) override {}
    void emitsplashtimed(int, int, int, const vec3 &, int) override {}
    void emittext(const vec3 &, const char *text, int, int) override { note(std::string("text ") + text); }
    void emitflare(const vec3 &, const vec3 &, int, int, dynent *) override {}
    void emittrail(int, int, const vec3 &, const vec3 &) override {}
    void spawndecal(int, const vec3 &, const vec3 &, float, const uint8_t *, int) override {}
    // No ray hits anything: the answer is the full range asked for, or a million units when no
    // positive range is given.
    float raycast(const vec3 &, const vec3 &, float maxdist, int) override { return maxdist > 0 ? maxdist : 1e6f; }
    float raycasthit(const vec3 &, const vec3 &, vec3 &, float, int) override { return -1; }
    void sendtoserver(int, const unsigned char *, int, bool) override {}
    void pickspawnpoint(dynent *, int index, int tag) override
    {
        note("spawn " + std::to_string(index) + " " + std::to_string(tag));
    }
    void moveentityframe(dynent *, int, bool) override { moves++; }
    // The reached point is filled in even when the answer is false, and it is the exact target,
    // which lets the aiming test compare the attack target with the player's position.
    bool lineofsight(const vec3 &, const vec3 &to, vec3 &reached) override
    {
        reached = to;
        return sight;
    }
    // Always succeeds and leaves the entity in place, so map positions can be compared exactly
    // afterwards.
    bool findspawnspot(dynent *, bool avoidothers) override
    {
        note(std::string("spot") + (avoidothers ? " avoiding" : ""));
        return true;
    }
    void adddynenttocache(dynent *) override { note("cache"); }
    void invalidatedynentcache() override { note("invalidate"); }
    void dropownerparticles(dynent *owner) override { note(owner ? "drop one" : "drop all"); }
};

// Fixture around one client. Monsters, entities, clock, random numbers and recorded calls all
// carry over between steps, so tests that run several rows or scenes call reset() between them
// when a clean start matters.
struct monstertest : recordedclienttest<monsterengine>
{
    // The order matters at the end: resetmonsters itself records calls, so the recorded calls and
    // the console lines are emptied after it. Reseeding here means that every row which begins
    // with reset() draws the same random numbers.
    void reset() override
    {
        fpsclient &c = client();
        c.playmode = -2;
        c.clienttime = 100000;
        c.chosenrespawnpoint = -1;
        // The expected delays in this file rest on skill 3 unless a test sets another: 100 becomes
        // 106, 800 becomes 845.
        c.monsters.skill.value = 3;
        c.monsters.killsendsp.value = 1;
        // Mode 0 keeps no monsters, so this only empties the lists and the counts, although
        // playmode itself is set to -2.
        c.monsters.resetmonsters(0);
        c.weapons.resetweapons();
        // The array holds plain pointers, so the entities are deleted before it is shortened.
        for(mapentity *e : c.ents.ents) delete e;
        c.ents.ents.shrink(0);
        c.com.outqueue.shrink(0);
        c.com.isremote = c.com.isspectator = false;
        fpsplayer &me = *c.localplayer;
        resetforspawn(me);
        me.pos = vec3(0, 0, 0);
        me.lifestate = lifealive;
        me.fragcount = 0;
        ineditmode = false;
        randomseed(7);
        rec.calls.clear();
        rec.moves = 0;
        rec.sight = true;
        takelines();
    }
    // a monster standing at p, awake and hunting unless asked otherwise
    monsterentity &monster(int type, const vec3 &p, int state = mshunt, int yaw = 0)
    {
        // The start delay of 0 makes the trigger equal to the present client time. The monster
        // belongs to the client's list, so tests take a new reference after each reset().
        monsterentity &m = *client().monsters.newmonster(type, yaw, state, 0, false);
        m.pos = p;
        return m;
    }
    // The attributes depend on the kind: a monster (21) has its yaw and then its type, a teleport
    // (19) its tag first, a destination (20) its yaw and then its tag. The order of the calls
    // matters too, as the teleport list holds indices into this entity list.
    void addent(int kind, const vec3 &p, int a0, int a1)
    {
        mapentity *e = client().ents.createentity();
        e->entpos = p;
        e->entkind = (uint8_t)kind;
        e->entattrs[0] = (int16_t)a0;
        e->entattrs[1] = (int16_t)a1;
        client().ents.ents.append(e);
    }
    // Bytes waiting to be sent, as hex text; an empty string means that nothing was queued.
    static std::string queued()
    {
        const dynarray<unsigned char> &q = client().com.outqueue;
        return testpeer::hex(std::string((const char *)q.data, q.length));
    }
    // Built from the message's constant in the same two-digit upper-case form that queued() gives,
    // so the two strings compare directly.
    static std::string endlevelmessage()
    {
        char b[16];
        snprintf(b, sizeof(b), "01 80 %02X", msgendlevel);
        return b;
    }
};
}

// The rows fit whole-number steps: n times 13/10, less skill times a sixteenth of that, with the
// sixteenth cut to a whole number first. So 100 becomes 130, its sixteenth is 8, and skill 10
// leaves 130 - 80 = 50. For 10 the result is 13, whose sixteenth is 0, so skill takes nothing off.
TEST(monsterdelays, scaledby13tenthsandshortenedbytheskill)
{
    struct { int n, skill, delay; } rows[] = {
        { 100, 3, 106 }, { 100, 10, 50 }, { 1600, 3, 1690 }, { 1600, 10, 780 }, { 800, 1, 975 }, { 0, 3, 0 }, { 10, 10, 13 },
    };
    for(auto &r : rows) EXPECT_EQ(monsterdelay(r.n, r.skill), r.delay) << r.n << " at skill " << r.skill;
    // 13/16 of 1.3 n at skill 3, 6/16 at skill 10
    EXPECT_EQ(monsterdelay(1600, 3), 2080 * 13 / 16);
    // 2080 is a multiple of 16, so no cut occurs here and the plain fraction is exact, unlike in
    // the rows with 100.
    EXPECT_EQ(monsterdelay(1600, 10), 2080 * 6 / 16);
}

TEST_F(monstertest, transitionaddsatmostrtothescaleddelay)
{
    // The random part runs from 0 to r with both ends included. With 400 draws over eleven values
    // each one should turn up, and the fixed seed makes the outcome repeatable.
    fpsclient &c = client();
    monsterentity &m = monster(0, vec3(10, 0, 0));
    int seen[11] = {};
    for(int i = 0; i < 400; i++)
    {
        c.monsters.transition(m, msaiming, false, 100, 10);
        // 106 is the scaled delay of 100 at skill 3; what remains is the random part.
        int extra = m.trigger - c.clienttime - 106;
        // These two checks must stop the test, as the value is used as an index into seen just
        // below.
        ASSERT_GE(extra, 0);
        ASSERT_LE(extra, 10);
        seen[extra]++;
    }
    for(int k = 0; k <= 10; k++) EXPECT_GT(seen[k], 0) << k;
    EXPECT_EQ(m.monsterstate, msaiming);
    EXPECT_EQ(m.fwdmove, 0);
    // With a random part of 0 the trigger is exact: 100 at skill 10 is 50.
    c.monsters.skill.value = 10;
    c.monsters.transition(m, mssearch, true, 100, 0);
    EXPECT_EQ(m.trigger, c.clienttime + 50);
    EXPECT_EQ(m.fwdmove, 1);
}

// Walks the clock over both limits of the invasion, one millisecond at a time where it counts.
// Both are strict: nothing comes at exactly 10000 after the reset, the first monster at 10001, and
// each later one only when more than 1000 has passed since the last.
TEST_F(monstertest, invasionofskilltenspawnsahundredonepersecondfromtenseconds)
{
    fpsclient &c = client();
    c.playmode = -1;
    c.monsters.skill.value = 10;
    rec.sight = false; // nobody shoots the player meanwhile
    int start = c.clienttime;
    // The number of invaders is ten times the skill: 100 here, and 30 at skill 3 in the test of
    // the modes below.
    c.monsters.resetmonsters(-1);
    EXPECT_EQ(c.monsters.total, 100);
    EXPECT_EQ(c.monsters.spawnsleft, 100);
    EXPECT_TRUE(c.monsters.monsters.empty());
    c.clienttime = start + 10000;
    c.monsters.monsterframe(1);
    EXPECT_TRUE(c.monsters.monsters.empty());
    EXPECT_STREQ(takelines(), "");
    c.clienttime++;
    c.monsters.monsterframe(1);
    ASSERT_EQ(c.monsters.monsters.length, 1);
    EXPECT_STREQ(takelines(), "\f2The invasion has begun!");
    EXPECT_EQ(rec.count("sound 54"), 1);
    // Each round looks at the clock twice, at 1000 and at 1001 after the previous spawn. The wait
    // is counted from the moment of that spawn, so the invaders come 1001 apart here.
    for(int k = 1; k < 100; k++)
    {
        int last = c.clienttime;
        c.clienttime = last + 1000;
        c.monsters.monsterframe(1);
        ASSERT_EQ(c.monsters.monsters.length, k) << "none before a second has passed";
        c.clienttime++;
        c.monsters.monsterframe(1);
        ASSERT_EQ(c.monsters.monsters.length, k + 1);
    }
    // A whole minute more brings no further monster once spawnsleft has reached 0, and the opening
    // line and sound are not repeated.
    c.clienttime += 60000;
    c.monsters.monsterframe(1);
    EXPECT_EQ(c.monsters.monsters.length, 100);
    EXPECT_EQ(c.monsters.spawnsleft, 0);
    EXPECT_EQ(rec.count("sound 54"), 1);
    EXPECT_STREQ(takelines(), "");
    // Types 0 and 5 have 6 of the 14 weights, about 43 of a hundred monsters; types 2, 3 and 4
    // share 3, about 21. The comparison below leaves room for chance.
    int types[monstertypecount] = {};
    for(monsterentity *m : c.monsters.monsters)
    {
        ASSERT_TRUE(m->mtype >= 0 && m->mtype < monstertypecount);
        types[m->mtype]++;
        EXPECT_EQ(m->kind, dynai);
        EXPECT_EQ(m->lifestate, lifealive);
        EXPECT_NE(m->monsterstate, mssleeping);
    }
    // the weights 3 2 1 1 1 3 1 1 1 of fourteen: the common ones come most
    EXPECT_GT(types[0] + types[5], types[2] + types[3] + types[4]);
    // invaders are placed as the player is in local play
    EXPECT_EQ(rec.count("spawn -1 0"), 100);
    // every monster is a dynamic entity after the remote players
    EXPECT_EQ(c.dynentcount(), 1 + c.remoteplayers.length + 100 + c.movables.objects.length + c.planets.dynentcount());
    // The local player takes the first index and the remote players the next ones, so the first
    // monster comes right after them.
    EXPECT_EQ(c.dynentat(1 + c.remoteplayers.length), c.monsters.monsters[0]);
}

TEST_F(monstertest, newmonstertakesthetypesbodyandanunknowntypeisanogro)
{
    struct { int type; const char *warning, *name; float radius, below, above; int health, gun, topspeed, weight; } rows[] = {
        { 0, "", "an ogro", 4.1f, 8, 7, 100, gunfireball, 60, 90 },
        { 4, "", "bauul", 4.1f * 2.4f, 8 * 2.4f, 7 * 2.4f, 500, gunrocket, 48, 210 },
        { 5, "", "a hellpig", 4.1f * 1.5f, 8 * 1.5f, 7 * 1.5f, 50, gunbite, 96, 75 },
        { 8, "", "a spider", 4.1f, 8, 7, 50, gungrenade, 88, 40 },
        { 9, "warning: unknown monster in spawn: 9", "an ogro", 4.1f, 8, 7, 100, gunfireball, 60, 90 },
        { -1, "warning: unknown monster in spawn: -1", "an ogro", 4.1f, 8, 7, 100, gunfireball, 60, 90 },
        { -32768, "warning: unknown monster in spawn: -32768", "an ogro", 4.1f, 8, 7, 100, gunfireball, 60, 90 },
    };
    fpsclient &c = client();
    for(auto &r : rows)
    {
        monsterentity &m = *c.monsters.newmonster(r.type, 45, mssleeping, 100, false);
        EXPECT_STREQ(takelines(), r.warning) << r.type;
        EXPECT_STREQ(m.playername, r.name) << r.type;
        EXPECT_EQ(m.mtype, r.type >= 0 && r.type < 9 ? r.type : 0);
        EXPECT_FLOAT_EQ(m.hradius, r.radius) << r.type;
        EXPECT_FLOAT_EQ(m.xextent, r.radius) << r.type;
        EXPECT_FLOAT_EQ(m.heightbelow, r.below) << r.type;
        EXPECT_FLOAT_EQ(m.heightabove, r.above) << r.type;
        EXPECT_EQ(m.health, r.health);
        EXPECT_EQ(m.selectedgun, r.gun);
        EXPECT_FLOAT_EQ(m.topspeed, r.topspeed);
        EXPECT_EQ(m.knockbackweight, r.weight);
        // Every type gets this rocket ammunition, whichever gun it carries.
        EXPECT_EQ(m.ammo[gunrocket], 10000);
        // The start delay is used as given: scaled by skill 3 it would have been 106.
        EXPECT_EQ(m.trigger, c.clienttime + 100);
        EXPECT_FLOAT_EQ(m.yaw, 45);
        // Equal to the yaw, so a new monster does not begin by turning.
        EXPECT_FLOAT_EQ(m.targetyaw, 45);
        EXPECT_EQ(m.enemy, c.localplayer);
    }
    // sleeping monsters stay where the map put them
    EXPECT_EQ(rec.count("spawn"), 0);
}

TEST_F(monstertest, resetplacesthemapsmonstersasleepinspandlisttheteleports)
{
    // Two monsters, a teleport and a destination are mixed on purpose: the teleport stands at
    // index 1, which is the value expected in the teleport list, and the destination at index 3
    // must not be listed.
    fpsclient &c = client();
    addent(21, vec3(100, 0, 0), 90, 3);
    addent(19, vec3(0, 50, 0), 1, 0);
    addent(21, vec3(200, 0, 0), 180, 9);
    addent(20, vec3(0, 90, 0), 0, 1);
    c.monsters.resetmonsters(-2);
    EXPECT_STREQ(takelines(), "warning: unknown monster in spawn: 9");
    ASSERT_EQ(c.monsters.monsters.length, 2);
    EXPECT_EQ(c.monsters.total, 2);
    EXPECT_EQ(c.monsters.monsters[0]->mtype, 3);
    EXPECT_EQ(c.monsters.monsters[1]->mtype, 0);
    EXPECT_EQ(c.monsters.monsters[0]->monsterstate, mssleeping);
    EXPECT_FLOAT_EQ(c.monsters.monsters[1]->yaw, 180);
    EXPECT_TRUE(c.monsters.monsters[0]->pos == vec3(100, 0, 0));
    // The map's monsters look for a spot without avoiding others, once each, the unknown type
    // included.
    EXPECT_EQ(rec.count("spot"), 2);
    EXPECT_EQ(rec.count("spot avoiding"), 0);
    EXPECT_EQ(rec.count("cache"), 2);
    ASSERT_EQ(c.monsters.teleports.length, 1);
    EXPECT_EQ(c.monsters.teleports[0], 1);

    // other modes keep no monsters and no teleports; DMSP only its invasion
    struct { int mode, monsters, total, teleports; } rows[] = { { 0, 0, 0, 0 }, { -3, 0, 0, 0 }, { -1, 0, 30, 1 }, { -5, 2, 2, 1 } };
    // Each mode starts from what the one before left behind, so the lengths also show that the old
    // lists are emptied: after mode -1 has listed the teleport, mode -5 still has one and not two.
    for(auto &r : rows)
    {
        // Emptied for each mode, so the counts of one below belong to this call alone.
        rec.calls.clear();
        c.monsters.resetmonsters(r.mode);
        takelines();
        EXPECT_EQ(c.monsters.monsters.length, r.monsters) << r.mode;
        EXPECT_EQ(c.monsters.total, r.total) << r.mode;
        EXPECT_EQ(c.monsters.teleports.length, r.teleports) << r.mode;
        EXPECT_EQ(rec.count("drop all"), 1);
        EXPECT_EQ(rec.count("invalidate"), 1);
    }
}

// The nearer the player, the wider the angle from the monster's facing at which it wakes: from
// behind only when close, from the side at middle range, within 45 degrees farther out, and almost
// straight ahead at any distance tried. Sight is needed in every case. The rows lie on both sides
// of each limit without naming the distances themselves.
TEST_F(monstertest, sleepingmonsterwakesbyangleanddistancewhenitcansee)
{
    // the monster at the origin faces yaw 0 (toward -y); the player stands at (x, y)
    struct { float x, y; bool sight; bool wakes; } rows[] = {
        { 0, 50, true, false },   // behind at 50
        { 0, 30, true, true },    // behind at 30
        { 0, 30, false, false },  // close but unseen
        { 0, -60, true, true },   // ahead at 60
        { 0, 100, true, false },  // behind at 100
        { 60, 0, true, true },    // to the side at 60: 90 degrees is below 135
        { 100, 0, true, false },  // to the side at 100: not below 90
        { 70, -70, true, true },  // 45 off at 99
        { 150, -150, true, false }, // 45 off at 212: not below 45
        { 100, -1000, true, true }, // within 10 degrees, far away
        { 300, -1000, true, false },
    };
    fpsclient &c = client();
    for(auto &r : rows)
    {
        reset();
        // Set after reset(), which would turn it back to true.
        rec.sight = r.sight;
        monsterentity &m = monster(0, vec3(0, 0, 0), mssleeping, 0);
        // Far enough ahead that a change to hunting can only come from waking and not from the
        // state's time running out.
        m.trigger = c.clienttime + 1000;
        c.localplayer->pos = vec3(r.x, r.y, 0);
        c.monsters.monsterthink(m, 10);
        EXPECT_EQ(m.monsterstate == mshunt, r.wakes) << r.x << " " << r.y << " sight " << r.sight;
        // A waking monster makes one of two sounds, so their counts are added.
        EXPECT_EQ(rec.count("sound 29 at") + rec.count("sound 30 at"), r.wakes ? 1 : 0) << r.x << " " << r.y;
        // asleep it does not look up or down
        EXPECT_EQ(m.pitch, 0);
    }

    // a player's hit on a monster within 128 wakes the sleepers near it
    reset();
    // The sleeper stands 100 from the monster that is hit and the far one 300, on either side of
    // the limit of 128.
    monsterentity &sleeper = monster(0, vec3(0, 0, 0), mssleeping, 0);
    monsterentity &hurt = monster(0, vec3(100, 0, 0), mshunt, 0);
    monsterentity &far = monster(0, vec3(-200, 0, 0), mssleeping, 0);
    // Far behind both sleepers, so that the player's own place wakes neither and only the hit can.
    c.localplayer->pos = vec3(0, 600, 0);
    c.monsters.monsterpain(hurt, 10, c.localplayer);
    EXPECT_TRUE(c.monsters.monsterhurt);
    // The hit only leaves a flag and a position; the sleepers react when the next frame makes them
    // think. The flag is down after that frame, so one hit does not go on waking monsters.
    c.monsters.monsterframe(10);
    EXPECT_EQ(sleeper.monsterstate, mshunt);
    EXPECT_EQ(far.monsterstate, mssleeping);
    EXPECT_FALSE(c.monsters.monsterhurt);

    // in edit mode nobody wakes
    reset();
    // The player is put 10 away in plain sight, which would wake the monster outside edit mode.
    monsterentity &edited = monster(0, vec3(0, 0, 0), mssleeping, 0);
    c.localplayer->pos = vec3(0, 10, 0);
    ineditmode = true;
    c.monsters.monsterthink(edited, 10);
    EXPECT_EQ(edited.monsterstate, mssleeping);
    ineditmode = false;
}

// The chance is 1 in k, where k is the whole distance divided by 12, plus 1: 120 gives 11, 240
// gives 21 and 5 gives 1. The ogro's k stops at 6, and a melee gun has no chance from 20 on,
// marked here by k = 0.
TEST_F(monstertest, attackchancebydistancemeleeonlywithintwentyunits)
{
    // trials out of 2200 in which the monster takes aim: about 2200 / k, none for a melee gun too far away
    struct { int type; float dist; int k; } rows[] = {
        { 5, 20, 0 },    // hellpig's bite: never from 20
        { 5, 40, 0 },
        { 5, 19.5f, 2 }, // within reach: 19 / 12 + 1
        { 3, 120, 11 },  // slith's rifle: no cap
        { 3, 240, 21 },
        { 0, 120, 6 },   // ogro's fireball: at most 6
        { 0, 30, 3 },
        { 6, 5, 1 },     // knight next to the player: always
    };
    fpsclient &c = client();
    for(auto &r : rows)
    {
        // At k = 21 about 104 of the 2200 trials should take aim, and the accepted range is 79 to
        // 130.
        int aimed = 0, trials = 2200;
        monsterentity &m = monster(r.type, vec3(0, 0, 0));
        c.localplayer->pos = vec3(0, r.dist, 0);
        for(int i = 0; i < trials; i++)
        {
            // Every trial ends either in aiming or in hunting with a later trigger, so both are
            // put back before the next decision.
            m.monsterstate = mshunt;
            m.trigger = c.clienttime - 1;
            c.monsters.monsterthink(m, 0);
            if(m.monsterstate == msaiming) aimed++;
        }
        if(!r.k) EXPECT_EQ(aimed, 0) << r.type << " at " << r.dist;
        else
        {
            EXPECT_GT(aimed, trials / r.k * 3 / 4) << r.type << " at " << r.dist;
            EXPECT_LT(aimed, trials / r.k * 5 / 4 + 1) << r.type << " at " << r.dist;
        }
    }
    // unseen: hunt on, no shot
    rec.sight = false;
    // From 5 away a knight takes aim every time it can see, so only the lost sight can keep it
    // hunting here.
    monsterentity &m = monster(6, vec3(0, 0, 0));
    c.localplayer->pos = vec3(0, 5, 0);
    m.trigger = c.clienttime - 1;
    c.monsters.monsterthink(m, 0);
    EXPECT_EQ(m.monsterstate, mshunt);
    EXPECT_GE(m.trigger, c.clienttime + monsterdelay(800, 3));
}

// Follows one monster through two state changes: hunting to aiming, then, once the trigger has
// passed, a shot and the attacking state. The clock is moved by hand between them.
TEST_F(monstertest, aimingmonsterfiresatitstargetthenattacks)
{
    fpsclient &c = client();
    monsterentity &m = monster(1, vec3(0, 0, 0)); // a rhino's chaingun
    c.localplayer->pos = vec3(0, 30, 0);
    m.trigger = c.clienttime - 1;
    int tries = 0;
    // From 30 away the chance is 1 in 3 for each decision, so a hundred tries are ample; the limit
    // only keeps a broken decision from looping for ever.
    while(m.monsterstate != msaiming && tries++ < 100)
    {
        m.trigger = c.clienttime - 1;
        c.monsters.monsterthink(m, 0);
    }
    ASSERT_EQ(m.monsterstate, msaiming);
    EXPECT_EQ(m.fwdmove, 0);
    // The target is already fixed while the monster aims, before any shot is fired.
    EXPECT_TRUE(m.attacktarget == c.localplayer->pos);
    c.clienttime = m.trigger + 1;
    int ammo = m.ammo[gunchaingun];
    c.monsters.monsterthink(m, 0);
    EXPECT_EQ(m.ammo[gunchaingun], ammo - 1);
    EXPECT_EQ(m.lastshottime, c.clienttime);
    EXPECT_EQ(m.monsterstate, msattacking);
    // No random part follows the shot: 600 becomes 780, less 3 times 48, which is 636.
    EXPECT_EQ(m.trigger, c.clienttime + monsterdelay(600, 3));
}

TEST_F(monstertest, pitchtowardtheenemyandkeptatitsverypoint)
{
    fpsclient &c = client();
    monsterentity &m = monster(0, vec3(0, 0, 0));
    m.trigger = c.clienttime + 5000;
    // Ten along the ground and ten up make an angle of 45 degrees.
    c.localplayer->pos = vec3(0, 10, 10);
    c.monsters.monsterthink(m, 0);
    EXPECT_NEAR(m.pitch, 45, 1e-3);
    // A value the calculation would not give by itself. When both stand at the same point there is
    // no direction to look in, and the old pitch must survive.
    m.pitch = 12;
    c.localplayer->pos = m.pos;
    c.monsters.monsterthink(m, 0);
    EXPECT_EQ(m.pitch, 12);
}

TEST_F(monstertest, turnstowardthetargetyawbyhalfadegreeamillisecond)
{
    // The turn takes the short way round and stops at the target: 100 milliseconds give 50
    // degrees, 500 would give 250 but end at 90, and 350 to 10 goes up through 360. A yaw of 720
    // counts as 0.
    struct { float yaw, target; int time; float after; } rows[] = {
        { 0, 90, 100, 50 }, { 0, 90, 500, 90 }, { 350, 10, 10, 355 }, { 10, 350, 10, 5 }, { 720, 10, 10, 5 },
    };
    fpsclient &c = client();
    for(auto &r : rows)
    {
        // While it is stunned and its trigger lies ahead, the monster keeps the target yaw set
        // here, so the turn alone is measured.
        monsterentity &m = monster(0, vec3(0, 0, 0), mspain, 0);
        m.trigger = c.clienttime + 5000;
        m.yaw = r.yaw;
        m.targetyaw = r.target;
        c.monsters.monsterthink(m, r.time);
        // Both sides are brought into the range from 0 to 360, since the same heading may be
        // stored a full turn apart.
        EXPECT_NEAR(fmodf(m.yaw + 720, 360), fmodf(r.after + 720, 360), 1e-3) << r.yaw << " to " << r.target;
    }
}

TEST_F(monstertest, loyaltyturnsamonsterontheonethathitsit)
{
    fpsclient &c = client();
    // Anger grows by one with each hit and is halved for an attacker of the same type before it is
    // compared with the loyalty. A bauul with loyalty 6 thus turns after 6 hits by an ogro but
    // after 12 by another bauul, as 12 / 2 is 6.
    struct { int type, attackertype, hits, turnsafter; } rows[] = {
        { 0, 0, 3, 2 }, // ogro on ogro: halved, loyalty 1
        { 0, 1, 3, 1 }, // ogro hit by a rhino: at once
        { 4, 0, 7, 6 }, // bauul's loyalty 6
        { 4, 4, 13, 12 },
    };
    for(auto &r : rows)
    {
        reset();
        monsterentity &m = monster(r.type, vec3(0, 0, 0));
        monsterentity &other = monster(r.attackertype, vec3(50, 0, 0));
        // Enough health to outlast the hits, so that no death interferes.
        m.health = 100000;
        for(int hit = 1; hit <= r.hits; hit++)
        {
            c.monsters.monsterpain(m, 1, &other);
            // Checked at every hit, so turning too early shows as well as turning too late.
            EXPECT_EQ(m.enemy == &other, hit >= r.turnsafter) << r.type << " by " << r.attackertype << " hit " << hit;
            // The count itself is kept whole; the halving belongs to the comparison only.
            EXPECT_EQ(m.anger, hit);
        }
        EXPECT_FALSE(c.monsters.monsterhurt) << "only a player's hit wakes the sleepers";
        // a player's hit resets the anger and draws the monster to the player
        c.monsters.monsterpain(m, 1, c.localplayer);
        EXPECT_EQ(m.anger, 0);
        EXPECT_EQ(m.enemy, c.localplayer);
        EXPECT_TRUE(c.monsters.monsterhurt);
        EXPECT_TRUE(c.monsters.hurtposition == m.pos);
        // its own blast changes neither
        m.enemy = &other;
        // The monster is its own attacker here: the hit is not added to the anger, and it does not
        // become its own enemy.
        c.monsters.monsterpain(m, 1, &m);
        EXPECT_EQ(m.anger, 0);
        EXPECT_EQ(m.enemy, &other);
    }

    // a dead enemy gives the player back and calms the monster
    reset();
    monsterentity &m = monster(0, vec3(0, 0, 0));
    monsterentity &other = monster(0, vec3(50, 0, 0));
    m.enemy = &other;
    m.anger = 3;
    // Set directly instead of through a fatal hit, so only the monster's own look at its enemy can
    // bring the change.
    other.lifestate = lifedead;
    m.trigger = c.clienttime + 5000;
    c.monsters.monsterthink(m, 0);
    EXPECT_EQ(m.enemy, c.localplayer);
    EXPECT_EQ(m.anger, 0);
}

TEST_F(monstertest, painstunsanddeathcountsandleavesgibsbyoverkill)
{
    fpsclient &c = client();
    // Overkill is the damage beyond the type's full health. The counts fit one gib plus one for
    // every 25 points of overkill: 70 gives 3 and 26 gives 2. No overkill leaves none, and 2500 is
    // held to 41.
    struct { int type, damage, gibs; } rows[] = {
        { 5, 120, 3 },   // a rocket on a hellpig: overkill 70
        { 0, 100, 0 },   // exactly dead: nothing left over
        { 0, 126, 2 },
        { 4, 3000, 41 }, // at most 41
    };
    for(auto &r : rows)
    {
        reset();
        // Monsters made directly are not added to the total, so it is set by hand; one kill then
        // leaves 6, just above the five from which the countdown speaks.
        c.monsters.total = 7;
        monsterentity &m = monster(r.type, vec3(0, 0, 20));
        c.monsters.monsterpain(m, r.damage, c.localplayer);
        EXPECT_EQ(m.lifestate, lifedead) << r.type << " " << r.damage;
        EXPECT_EQ(m.deathtime, c.clienttime);
        EXPECT_EQ(m.overkill, r.damage - m.type().health);
        EXPECT_EQ(rec.count("sound " + std::to_string(m.type().deathsound) + " at"), 1);
        // The number shown is the whole damage dealt, even when it exceeds the health that was
        // left.
        EXPECT_EQ(rec.count("text @" + std::to_string(r.damage)), 1);
        int gibs = 0;
        // Gibs are told from other bouncers by kind and by their owner, the dead monster.
        for(bouncer *b : c.weapons.bouncers)
            if(b->bouncetype == bouncegib && b->owner == &m) gibs++;
        EXPECT_EQ(gibs, r.gibs) << r.type << " " << r.damage;
        EXPECT_EQ(c.monsters.killed, 1);
        EXPECT_EQ(c.localplayer->fragcount, 1);
        EXPECT_EQ(c.monsters.remaining, 6);
        EXPECT_STREQ(takelines(), "");
    }

    // a hit that leaves health stuns the monster for its pain delay
    reset();
    monsterentity &m = monster(0, vec3(0, 0, 0));
    // Walking first, so that the 0 checked below is the work of the stun.
    m.fwdmove = 1;
    c.monsters.monsterpain(m, 30, c.localplayer);
    EXPECT_EQ(m.health, 70);
    EXPECT_EQ(m.monsterstate, mspain);
    EXPECT_EQ(m.fwdmove, 0);
    // At skill 3 the delay of 800 is 845, and up to 200 is added at random.
    EXPECT_GE(m.trigger, c.clienttime + monsterdelay(800, 3));
    EXPECT_LE(m.trigger, c.clienttime + monsterdelay(800, 3) + 200);
    EXPECT_EQ(rec.count("sound 32 at"), 1);

    // the last five are counted down
    reset();
    c.monsters.total = 3;
    // Each hit takes exactly the spider's health. Two lines follow from three deaths, as the last
    // leaves 0 and the kill itself announces nothing for that.
    for(int i = 0; i < 3; i++) c.monsters.monsterpain(monster(8, vec3(float(i * 50), 0, 0)), 50, c.localplayer);
    EXPECT_STREQ(takelines(), "\f2only 2 monster(s) remaining|\f2only 1 monster(s) remaining");
}

// A kill only updates the counts; the end of the level is found by the next monsterframe.
TEST_F(monstertest, lastmonsterkilledclearsthemaponce)
{
    fpsclient &c = client();
    monsterentity &a = monster(0, vec3(0, 0, 0));
    monsterentity &b = monster(0, vec3(50, 0, 0));
    c.monsters.total = 2;
    c.monsters.monsterpain(a, 200, c.localplayer);
    c.monsters.monsterframe(10);
    EXPECT_STREQ(takelines(), "\f2only 1 monster(s) remaining");
    c.monsters.monsterpain(b, 200, c.localplayer);
    // Five frames run with everyone dead, yet the line and the message must come once. The total
    // goes to 0 when the level ends, so later frames have nothing left to finish.
    for(int i = 0; i < 5; i++)
    {
        c.clienttime += 10;
        c.monsters.monsterframe(10);
    }
    EXPECT_STREQ(takelines(), "\f2you have cleared the map!");
    EXPECT_EQ(queued(), endlevelmessage());
    EXPECT_EQ(c.monsters.total, 0);
    // the dead keep falling for two seconds, then lie still
    int moves = rec.moves;
    // Both died at 100000 and the clock now stands at 102050, past the two seconds in which the
    // dead are still moved.
    c.clienttime += 2000;
    c.monsters.monsterframe(10);
    EXPECT_EQ(rec.moves, moves);

    // without killsendsp the level goes on
    reset();
    c.monsters.killsendsp.value = 0;
    c.monsters.total = 1;
    c.monsters.monsterpain(monster(0, vec3(0, 0, 0)), 200, c.localplayer);
    c.monsters.monsterframe(10);
    EXPECT_STREQ(takelines(), "");
    EXPECT_EQ(queued(), "");
}

TEST_F(monstertest, endspreachestheexit)
{
    fpsclient &c = client();
    // Monsters are still left, so the level ends by the command and not by the last kill.
    c.monsters.total = 5;
    run("endsp");
    EXPECT_STREQ(takelines(), "\f2you reached the exit!");
    EXPECT_EQ(queued(), endlevelmessage());
    EXPECT_EQ(c.monsters.total, 0);
}

TEST_F(monstertest, blockedmonsterjumpsorturnsaway)
{
    fpsclient &c = client();
    int jumps = 0, turns = 0;
    for(int i = 0; i < 3000; i++)
    {
        monsterentity &m = monster(0, vec3(0, 0, 0), mssearch, 0);
        // The player stands straight ahead of yaw 0, so a target yaw turned away by 90 degrees or
        // more comes from the obstacle.
        c.localplayer->pos = vec3(0, -500, 0);
        m.trigger = c.clienttime - 1;
        m.wasblocked = true;
        m.wantjump = false;
        c.monsters.monsterthink(m, 0);
        EXPECT_FALSE(m.wasblocked);
        // The flag counts as 0 or 1; about two jumps are expected in 3000 trials, at 1 in some
        // 1333.
        jumps += m.wantjump;
        if(m.targetyaw >= 90 && m.targetyaw < 270) turns++;
        // Removes this trial's monster without reseeding. A call of reset() here would give every
        // trial the same random numbers and so the same outcome.
        c.monsters.resetmonsters(0);
    }
    // a jump with chance 1 in 20000 / 15, else a turn of 90 to 269 degrees
    EXPECT_GE(jumps, 1);
    EXPECT_LE(jumps, 8);
    // Each trial must do one or the other, never nothing.
    EXPECT_EQ(jumps + turns, 3000);
}

TEST_F(monstertest, movingmonstertakesateleportofitstag)
{
    fpsclient &c = client();
    // The global is pointed at this client's entities for the test and put back at the end,
    // because it outlives the test.
    icliententities *saved = gameentities;
    gameentities = &c.ents;
    addent(19, vec3(0, 0, 0), 1, 0);      // tag 1, at the monster's feet
    addent(20, vec3(500, 500, 30), 90, 2); // another tag's destination
    addent(19, vec3(1000, 0, 0), 2, 0);
    // The teleports are listed at this moment, so they have to be in the map before it.
    c.monsters.resetmonsters(-2);
    ASSERT_EQ(c.monsters.teleports.length, 2);
    // An ogro reaches 8 below its position, so at this height its feet are at the teleport's 0.
    monsterentity &m = monster(0, vec3(0, 0, 8), mssearch, 0);
    m.trigger = c.clienttime + 5000;
    m.fwdmove = 1;
    c.localplayer->pos = vec3(0, -300, 8);
    c.monsters.monsterthink(m, 0);
    EXPECT_STREQ(takelines(), "no teleport destination for tag 1");
    EXPECT_TRUE(m.pos == vec3(0, 0, 8));
    // A teleport that leads nowhere does not cost the monster its ordinary movement in that step.
    EXPECT_EQ(rec.moves, 1);

    // with its destination it goes there, turned its way, and is heard there
    addent(20, vec3(200, 100, 40), 45, 1);
    // Speed and pitch are given values so that the zeros below show the arrival clearing them. The
    // destination was added after the teleports were listed, so it is looked up at the moment of
    // use.
    m.velocity = vec3(10, 0, 0);
    m.pitch = 20;
    c.monsters.monsterthink(m, 0);
    EXPECT_STREQ(takelines(), "");
    EXPECT_TRUE(m.pos == vec3(200, 100, 40));
    EXPECT_FLOAT_EQ(m.yaw, 45);
    EXPECT_EQ(m.pitch, 0);
    EXPECT_TRUE(m.velocity == vec3(0, 0, 0));
    EXPECT_EQ(rec.count("sound 14 at"), 1);
    // A free spot is sought once, on arrival.
    EXPECT_EQ(rec.count("spot"), 1);

    // standing still, it takes none
    m.pos = vec3(0, 0, 8);
    // With no forward step, no motion and nothing underfoot the monster counts as still: it is
    // neither moved nor teleported, though it stands in the teleport again.
    m.fwdmove = 0;
    m.inmotion = false;
    m.standingon = nullptr;
    int moves = rec.moves;
    c.monsters.monsterthink(m, 0);
    EXPECT_TRUE(m.pos == vec3(0, 0, 8));
    EXPECT_EQ(rec.moves, moves);
    gameentities = saved;
}
