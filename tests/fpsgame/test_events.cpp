// The server's judgement of shots, explosions, suicides and pickups, the
// damage rule with armour, frags and merit, the item countdowns and the
// match clock. The local client (0) watches what goes to everybody; A (1)
// and B (2) are remote players in a running match.
#include <limits.h>
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"

using namespace fps;
using servertest::fpsservertest;
using servertest::recordingmode;

namespace
{
// Fixture whose helpers put gameevents straight into a client's eventqueue, so the tests skip the
// wire format on the way in and judge the result by the hex packets the local client receives.
// Nothing is judged until run() is called; clients and their queues persist between calls inside
// one test.
struct eventtest : servertest::watchedtest
{
    void SetUp() override
    {
        watchedtest::SetUp();
        match(0);
    }
    // a match of the mode with ten minutes left and every player alive in its first life
    void match(int mode)
    {
        // Also called in the middle of tests to start a fresh case. Zeroing lastshottime and
        // lasteventtime lets the next case use event time 10000 again, which equals matchtime and
        // is therefore due at once. Event queues and projectile sets are left alone, so a case
        // must use up what it put there.
        server.currentmode = mode;
        server.minutesremaining = 10;
        server.timelimit = 600000;
        server.matchtime = 10000;
        for(servclient *ci : server.clients)
        {
            ci->lifestate = clientalive;
            ci->lifenumber = 1;
            ci->state = playerstate();
            applyspawnstate(ci->state, mode);
            ci->fragcount = ci->deathcount = ci->teamkillcount = ci->damagepossible = ci->damagedealt = 0;
            ci->fragmerit = 0;
            ci->lastshottime = ci->lasteventtime = 0;
        }
        // Throws away packets already waiting, so the next run() returns only what the case itself
        // causes.
        takepackets();
    }
    // Returns the queued element itself, which shot() and hit() then complete in place. Fields
    // that a caller leaves out keep the defaults of a fresh gameevent.
    gameevent &queue(int n, int kind, int time = 0, int id = 0, int gun = 0)
    {
        gameevent &e = record(n).eventqueue.appendnew();
        e = gameevent();
        e.kind = kind;
        e.time = time;
        e.id = id;
        e.gun = gun;
        return e;
    }
    // The end points show up in the shot packet in sixteenths of a unit: 1 becomes 16, hex 10, and
    // 6 becomes 96, hex 60.
    void shot(int n, int time, int gun, int id = 0)
    {
        gameevent &e = queue(n, eventshot, time, id, gun);
        e.from = vec3(1, 2, 3);
        e.to = vec3(4, 5, 6);
    }
    void blast(int n, int time, int gun, int id) { queue(n, eventexplosion, time, id, gun); }
    // A hit carries no time of its own and belongs to the shot or blast queued before it, so call
    // this directly after shot() or blast(). Bullets are judged by rays, explosions by distance.
    void hit(int n, int target, int life, int rays, float distance = 0, vec3 dir = vec3(0, 0, 0))
    {
        gameevent &e = queue(n, eventhit);
        e.target = target;
        e.lifenumber = life;
        e.rays = rays;
        e.distance = distance;
        e.dir = dir;
    }
    void plain(int n, int kind, int id = 0) { queue(n, kind, 0, id); }
    // the messages everyone got (the local client's copies) since the last call
    std::vector<std::string> run()
    {
        server.runevents();
        return takepackets();
    }
};
}

TEST_F(eventtest, shotsthatcountandshotsthatdonot)
{
    // a pistol hit on the local player: the others see the shot, everyone the hurt, the target the push
    shot(a, 10000, gunpistol, 77);
    // The pistol does 25, hex 19, and leaves 75 health, hex 4B. The 0A packet reads target,
    // shooter, damage, armour left, health left. The push packet 0B carries gun, damage and the
    // direction times 100, so a y of 1 arrives as hex 64.
    hit(a, 0, 1, 1, 0, vec3(0, 1, 0));
    EXPECT_EQ(run(), (std::vector<std::string>{ "0C 01 06 10 20 30 40 50 60", "0A 00 01 19 00 4B", "0B 06 19 00 64 00" }));
    EXPECT_EQ(record(a).state.ammo[gunpistol], 39);
    EXPECT_EQ(record(a).lastshottime, 10000);
    EXPECT_EQ(record(a).state.gunwaittime, 500);
    EXPECT_EQ(record(a).damagepossible, 25);
    EXPECT_EQ(record(a).damagedealt, 25);
    EXPECT_TRUE(record(a).eventqueue.empty());

    // The rows build on each other, as there is no match() between them. The first shot at 10000
    // set a wait of 500, so 10400 is refused and 10500 is just late enough. That second shot's
    // wait ends at 11000, so the pistol at 11200 fails only for being older than the rifle event
    // at 11500: a refused shot still moves the time of the last event.
    struct
    {
        const char *what;
        int time, gun;
        const char *hurt; // "" when the shot counts for nothing
    } cases[] = {
        { "within the attack delay", 10400, gunpistol, "" },
        { "after it", 10500, gunpistol, "0A 02 01 19 00 4B" },
        { "a monster's gun", 11000, gunfireball, "" },
        { "a gun without ammunition", 11500, gunrifle, "" },
        { "an older event than the last", 11200, gunpistol, "" },
    };
    for(const auto &c : cases)
    {
        server.matchtime = c.time;
        shot(a, c.time, c.gun);
        hit(a, b, 1, 1);
        std::vector<std::string> got = run();
        std::string hurt;
        // Keeps only the packet that starts with 0A; the shot packet is ignored, and hurt stays
        // empty when no damage was dealt.
        for(const std::string &p : got) if(p.rfind("0A", 0) == 0) hurt = p;
        EXPECT_EQ(hurt, c.hurt) << c.what;
        EXPECT_TRUE(record(a).eventqueue.empty()) << c.what;
    }

    // an event of the future waits for its time
    shot(a, 13000, gunpistol);
    // The hit has time 0 but must stay behind its shot, so both are still queued at 12999. At
    // 13000 the pair gives two packets, the shot and the hurt.
    hit(a, b, 1, 1);
    server.matchtime = 12999;
    EXPECT_EQ(run(), std::vector<std::string>{});
    EXPECT_EQ(record(a).eventqueue.length, 2);
    server.matchtime = 13000;
    EXPECT_EQ(run().size(), 2u);

    // dead shooters: 300 ms of grace
    for(int late : { 300, 301 })
    {
        servclient &ci = record(a);
        ci.lifestate = clientdead;
        // With the gun's wait cleared, only the time since death can refuse the shot. No hit is
        // queued, so an accepted shot gives exactly one packet.
        ci.lastshottime = ci.state.gunwaittime = 0;
        ci.deathtime = server.matchtime;
        server.matchtime += late;
        shot(a, server.matchtime, gunpistol);
        EXPECT_EQ(run().size(), late <= 300 ? 1u : 0u) << late;
        ci.lifestate = clientalive;
        server.matchtime += 1000;
    }
}

TEST_F(eventtest, hitsneedalivetargetofitslifeandtheraysum)
{
    // Expected hurts follow from damage per ray: 15 pellets of 10 make 150, which is sent as 80 96
    // 00 because it does not fit a signed byte, and health falls to -50, hex CE. Quad damage turns
    // 25 into 100. The sum of rays also counts refused hits: after 15 and 10 even a single further
    // pellet is dropped. In 32 bits 15 + INT_MAX + INT_MAX would wrap to 13, below the cap of 20,
    // and must still be refused.
    struct
    {
        const char *what;
        int gun, quad;
        std::vector<int> targets, lives, rays;
        std::vector<std::string> hurts;
    } cases[] = {
        { "the wrong life", gunpistol, 0, { 2 }, { 2 }, { 1 }, {} },
        { "no rays", gunpistol, 0, { 2 }, { 1 }, { 0 }, {} },
        { "a number outside the slots", gunpistol, 0, { 200 }, { 1 }, { 1 }, {} },
        { "a second hit of one bullet", gunchaingun, 0, { 2, 0 }, { 1, 1 }, { 1, 1 }, { "0A 02 01 1E 00 46" } },
        { "pellets up to 20", gunshotgun, 0, { 2, 0 }, { 1, 1 }, { 15, 5 },
          { "0A 02 01 80 96 00 00 CE", "0A 00 01 32 00 32" } },
        { "beyond 20 the rest goes", gunshotgun, 0, { 2, 0, 0 }, { 1, 1, 1 }, { 15, 10, 1 },
          { "0A 02 01 80 96 00 00 CE" } },
        { "quad damage", gunpistol, 5000, { 2 }, { 1 }, { 1 }, { "0A 02 01 64 00 00" } },
        // counts that would wrap the sum back below the cap
        { "a bullet of huge counts", gunpistol, 0, { 2, 2, 2 }, { 1, 1, 1 }, { INT_MAX, 1, INT_MAX }, {} },
        { "pellets then huge counts", gunshotgun, 0, { 2, 2, 2 }, { 1, 1, 1 }, { 15, INT_MAX, INT_MAX },
          { "0A 02 01 80 96 00 00 CE" } },
    };
    for(const auto &c : cases)
    {
        // Restores health and event times, so each row's damage is measured from 100 health and
        // its shot at 10000 is accepted.
        match(0);
        record(a).state.ammo[c.gun] = 10;
        record(a).state.quadtimeleft = c.quad;
        shot(a, 10000, c.gun);
        for(size_t i = 0; i < c.targets.size(); i++) hit(a, c.targets[i], c.lives[i], c.rays[i]);
        std::vector<std::string> hurts;
        for(const std::string &p : run()) if(p.rfind("0A", 0) == 0) hurts.push_back(p);
        EXPECT_EQ(hurts, c.hurts) << c.what;
    }
    // a rocket's hits wait for its explosion; a dead target takes none
    match(0);
    record(a).state.ammo[gunrocket] = 5;
    shot(a, 10000, gunrocket, 500);
    hit(a, b, 1, 1);
    EXPECT_EQ(run(), std::vector<std::string>{ "0C 01 03 10 20 30 40 50 60" });
    // Firing stores the id for the later explosion and counts the full 120 as possible damage at
    // once, though the hit queued with the shot hurt nobody.
    EXPECT_EQ(record(a).rocketids.count, 1);
    EXPECT_EQ(record(a).damagepossible, 120);
}

TEST_F(eventtest, explosionsbydistanceonceatargetandonlyforfiredprojectiles)
{
    // Damage falls in a straight line to a third at the edge of 40: 120 * (1 - 20/60) is 80, and
    // 120 * (1 - 40/60) is 40. A rocket's own shooter takes half of that, so 20 at the edge. The
    // row at 40.0625 lies a sixteenth past the edge.
    struct
    {
        const char *what;
        int gun, target;
        float distance;
        int damage; // -1 none
    } cases[] = {
        { "at the centre", gunrocket, 2, 0, 120 },
        { "at 20", gunrocket, 2, 20, 80 },
        { "at 40: a third", gunrocket, 2, 40, 40 },
        { "beyond 40", gunrocket, 2, 40.0625f, -1 },
        { "its own shooter at the centre: half", gunrocket, 1, 0, 60 },
        { "its own shooter at 40", gunrocket, 1, 40, 20 },
        { "a grenade on its own thrower: whole", gungrenade, 1, 0, 75 },
    };
    for(const auto &c : cases)
    {
        match(0);
        record(c.target).state.armour = 0;
        (c.gun == gunrocket ? record(a).rocketids : record(a).grenadeids).add(9);
        // The id was added by hand, so the blast is accepted without a shot before it. The hit has
        // no rays, which would void a bullet but does not matter here.
        blast(a, 10000, c.gun, 9);
        hit(a, c.target, 1, 0, c.distance);
        std::vector<std::string> got = run();
        if(c.damage < 0) EXPECT_TRUE(got.empty()) << c.what;
        else
        {
            ASSERT_FALSE(got.empty()) << c.what;
            // An explosion sends the local client no packet of its own, so the first one must be
            // the hurt. Only its first four numbers are read; armour and health left are not
            // compared.
            std::string bytes = testpeer::fromhex(got[0]);
            bytebuffer r((void *)bytes.data(), (int)bytes.size());
            EXPECT_EQ(unpackint(r), msghurt) << c.what;
            EXPECT_EQ(unpackint(r), c.target) << c.what;
            EXPECT_EQ(unpackint(r), a) << c.what;
            EXPECT_EQ(unpackint(r), c.damage) << c.what;
        }
        // The id is used up even when the hit was out of range.
        EXPECT_EQ((c.gun == gunrocket ? record(a).rocketids : record(a).grenadeids).count, 0) << c.what;
    }

    // two records on one target apply the first; an id that exploded already does nothing
    match(0);
    // Moves the clock on so that the blasts from 10000 to 10003 are all due. Their times rise so
    // that none is refused as older than the last event.
    server.matchtime = 10100;
    record(a).rocketids.add(4);
    blast(a, 10000, gunrocket, 4);
    hit(a, b, 1, 0, 20);
    hit(a, b, 1, 0, 0);
    // The first record at 20 gives 80, hex 50, and leaves 20 health, hex 14. Had the second record
    // at the centre counted, it would have added 120.
    EXPECT_EQ(run(), std::vector<std::string>{ "0A 02 01 50 00 14" });
    blast(a, 10001, gunrocket, 4);
    hit(a, b, 1, 0, 0);
    EXPECT_EQ(run(), std::vector<std::string>{});
    // the wrong set, and a gun that does not explode
    record(a).grenadeids.add(5);
    // Id 5 is known only as a grenade, so a rocket blast with it finds nothing, and the pistol
    // blast must not use it up either. The events themselves still leave the queue.
    blast(a, 10002, gunrocket, 5);
    hit(a, b, 1, 0, 0);
    blast(a, 10003, gunpistol, 5);
    hit(a, b, 1, 0, 0);
    EXPECT_EQ(run(), std::vector<std::string>{});
    EXPECT_EQ(record(a).grenadeids.count, 1);
    EXPECT_TRUE(record(a).eventqueue.empty());
}

TEST_F(eventtest, projectilesetsholdeight)
{
    projectileset s;
    for(int id = 1; id <= 8; id++) s.add(id);
    EXPECT_EQ(s.count, 8);
    // the ninth forgets the eight
    s.add(9);
    // Adding to a full set empties it first, so the ids of the earlier eight can no longer be
    // removed, and blasts for them would no longer count.
    EXPECT_EQ(s.count, 1);
    EXPECT_FALSE(s.remove(1));
    EXPECT_TRUE(s.remove(9));
    EXPECT_EQ(s.count, 0);
    // the last id takes the place of a removed one
    for(int id : { 1, 2, 3 }) s.add(id);
    EXPECT_TRUE(s.remove(1));
    EXPECT_EQ(s.ids[0], 3);
    EXPECT_EQ(s.count, 2);
}

TEST_F(eventtest, damagethrougharmourtodeathfragsandmerit)
{
    // the efficiency loadout: green armour takes half, up to what is left of it
    match(6);
    servclient &victim = record(b), &killer = record(a);
    // Half of 150 is 75, which takes the armour from 100 to 25 and the health from 100 to 25, both
    // hex 19. The packet still carries the full 150.
    server.applydamage(victim, killer, 150, gunshotgun, vec3(0, 0, 0));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "0A 02 01 80 96 00 19 19" });
    // 15 goes to the armour and 15 to the health, so both drop from 25 to 10.
    server.applydamage(victim, killer, 30, gunchaingun, vec3(0, 0, 0));
    EXPECT_EQ(victim.state.armour, 10);
    EXPECT_EQ(victim.state.health, 10);
    // yellow armour takes three quarters
    victim.state.armourkind = 2;
    victim.state.armour = 200;
    victim.state.health = 100;
    // Three quarters of 40 is 30 for the armour; the other 10 goes to the health.
    server.applydamage(victim, killer, 40, gunchaingun, vec3(0, 0, 0));
    EXPECT_EQ(victim.state.armour, 170);
    EXPECT_EQ(victim.state.health, 90);

    // a kill in a free-for-all of three: one frag, merit 1 / 2
    victim.state.armour = 0;
    takepackets();
    server.matchtime = 12345;
    // Makes the buffer non-empty, so that finding it empty later proves that death clears it.
    victim.positionbytes.append(2);
    server.applydamage(victim, killer, 100, gunrifle, vec3(0, 0, 0));
    // Health 90 less 100 is -10, hex F6. The hurt comes before the death packet, which reads
    // victim, killer and the killer's new frag count.
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "0A 02 01 64 00 F6", "09 02 01 01" }));
    EXPECT_EQ(victim.lifestate, clientdead);
    EXPECT_EQ(victim.deathtime, 12345);
    EXPECT_EQ(victim.deathcount, 1);
    EXPECT_TRUE(victim.positionbytes.empty());
    EXPECT_EQ(killer.fragcount, 1);
    EXPECT_FLOAT_EQ(killer.fragmerit, 0.5f);
    // 150 + 30 + 40 + 100: damage counts in full, including what armour took and what went beyond
    // the last health.
    EXPECT_EQ(killer.damagedealt, 320);

    // team modes: a team mate costs a frag; a foe gives merit by the sizes of the sides
    match(3);
    copyfixed(record(0).teamname, "good");
    copyfixed(record(a).teamname, "good");
    copyfixed(record(b).teamname, "evil");
    server.applydamage(record(0), record(a), 200, gunrifle, vec3(0, 0, 0));
    EXPECT_EQ(record(a).fragcount, -1);
    EXPECT_EQ(record(a).teamkillcount, 1);
    EXPECT_FLOAT_EQ(record(a).fragmerit, 0);
    server.applydamage(record(b), record(a), 200, gunrifle, vec3(0, 0, 0));
    EXPECT_EQ(record(a).fragcount, 0);
    // One frag times two players on the killer's side over one on the other. The local player,
    // killed just before, still counts for his side. Killing him gave no merit and one frag less,
    // so the count is back at 0.
    EXPECT_FLOAT_EQ(record(a).fragmerit, 2.0f);
    // killing oneself costs a frag and pushes nobody
    takepackets();
    server.applydamage(record(a), record(a), 200, gunrocket, vec3(0, 1, 0));
    // 200 is sent as 80 C8 00, health -100 as 9C, and the frag count of -1 as FF.
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "0A 01 01 80 C8 00 00 9C", "09 01 01 FF" }));

    // a rules object decides the frag and hears of the death
    match(0);
    recordingmode mode(server);
    server.activemode = &mode;
    mode.fragvalue = 3;
    server.applydamage(record(b), record(a), 200, gunrifle, vec3(0, 0, 0));
    EXPECT_EQ(record(a).fragcount, 3);
    // The value from the rules object replaces the usual one frag in the merit too: 3 / 2.
    EXPECT_FLOAT_EQ(record(a).fragmerit, 1.5f);
    // The rules are asked for the score before they are told of the death.
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "fragscore 2 1", "died 2 1" }));
    // The mode lives on this test's stack, so the server must let go of it before the test ends.
    server.activemode = nullptr;
}

TEST_F(eventtest, suicidesofthelivingonly)
{
    record(a).positionbytes.append(2);
    // A leftover value that the suicide must overwrite with 0.
    record(a).deathtime = 500;
    plain(a, eventsuicide);
    EXPECT_EQ(run(), std::vector<std::string>{ "09 01 01 FF" });
    EXPECT_EQ(record(a).lifestate, clientdead);
    EXPECT_EQ(record(a).deathcount, 1);
    EXPECT_EQ(record(a).deathtime, 0);
    // A suicide kills without dealing damage, so health stays as it was and no hurt packet is
    // sent.
    EXPECT_EQ(record(a).state.health, 100);
    EXPECT_TRUE(record(a).positionbytes.empty());
    // already dead: nothing
    plain(a, eventsuicide);
    EXPECT_EQ(run(), std::vector<std::string>{});
    EXPECT_EQ(record(a).fragcount, -1);
    // the rules object scores it
    recordingmode mode(server);
    server.activemode = &mode;
    mode.fragvalue = -2;
    plain(b, eventsuicide);
    EXPECT_EQ(run(), std::vector<std::string>{ "09 02 02 FE" });
    // Unlike a player who kills himself with his own rocket, a suicide is reported to the rules
    // without a killer.
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "fragscore 2 2", "died 2 none" }));
    server.activemode = nullptr;
}

TEST_F(eventtest, pickupsandwhatmaybeclaimed)
{
    // Pairs of slot and type, closed by FF: slot 5 holds shells, 6 health, 7 the quad. The list
    // grows to eight entries, with slots 0 to 4 as fillers.
    receive(a, "20 05 08 06 0E 07 12 FF");
    ASSERT_EQ(server.serveritems.length, 8);
    // the quad comes later: it is not there at first
    EXPECT_FALSE(server.serveritems[7].spawned);
    takepackets();
    plain(a, eventpickup, 5);
    EXPECT_EQ(run(), std::vector<std::string>{ "1E 05 01" });
    EXPECT_EQ(record(a).state.ammo[gunshotgun], 10);
    EXPECT_FALSE(server.serveritems[5].spawned);
    EXPECT_EQ(server.serveritems[5].countdown, 12000); // three players
    // taken, full health, no entity, a dead player long dead
    plain(a, eventpickup, 5);
    plain(a, eventpickup, 6);
    plain(a, eventpickup, 40);
    plain(a, eventpickup, -1);
    EXPECT_EQ(run(), std::vector<std::string>{});
    // Health of 50 would allow the claim, and the death at 0 is long past at match time 10000, so
    // being dead is the only ground for refusal.
    record(b).lifestate = clientdead;
    record(b).deathtime = 0;
    record(b).state.health = 50;
    plain(b, eventpickup, 6);
    EXPECT_EQ(run(), std::vector<std::string>{});
    // the local client takes what is spawned
    plain(0, eventpickup, 6);
    // The local client has full health, for which A was refused this same item: his claims are not
    // checked against his state.
    EXPECT_EQ(run(), std::vector<std::string>{ "1E 06 00" });

    // the classic single-player modes never bring an item back
    match(-2);
    // Slot 5 is still counting down from A's pickup, so it is put back by hand.
    server.serveritems[5].spawned = true;
    plain(0, eventpickup, 5);
    run();
    EXPECT_EQ(server.serveritems[5].countdown, INT_MAX);

    // Every row starts from a default playerstate and is adjusted by index below, so the order of
    // the rows matters.
    struct
    {
        int type;
        playerstate s;
        bool claims;
    } claims[] = {
        { itemshells, playerstate(), true },
        { itemhealth, playerstate(), false },
        { itemhealthboost, playerstate(), true },
        { itemgreenarmour, playerstate(), true },
        { itemyellowarmour, playerstate(), true },
        { itemquaddamage, playerstate(), true },
        { 20, playerstate(), false },
    };
    // Full values refuse a claim: 30 shells, a health limit of 1000, 30000 ms of quad. One point
    // short is enough to claim, as with 99 health or 199 yellow armour. Green is refused over
    // yellow armour of 100 or more.
    claims[0].s.ammo[gunshotgun] = 30;
    claims[0].claims = false;
    claims[1].s.health = 99;
    claims[1].claims = true;
    claims[2].s.healthlimit = 1000;
    claims[2].claims = false;
    claims[3].s.armourkind = 2;
    claims[3].s.armour = 100;
    claims[3].claims = false;
    claims[4].s.armourkind = 2;
    claims[4].s.armour = 199;
    claims[5].s.quadtimeleft = 30000;
    claims[5].claims = false;
    for(const auto &c : claims) EXPECT_EQ(mayclaimitem(c.s, c.type), c.claims) << c.type;
    // green armour over a weaker yellow one, and a full green one
    playerstate s;
    s.armourkind = 2;
    s.armour = 99;
    EXPECT_TRUE(mayclaimitem(s, itemgreenarmour));
    s.armourkind = 1;
    s.armour = 100;
    EXPECT_FALSE(mayclaimitem(s, itemgreenarmour));
}

TEST_F(eventtest, respawndelaysbythenumberofplayers)
{
    // a spectator does not count
    record(connect("127.0.2.1")).lifestate = clientspectator;
    // The delay is a base time times a factor that shrinks as players join: 4, 3 and 2 for these
    // rows. Shells use 4 seconds and health 5, so four players wait 12 and 15 seconds.
    struct
    {
        int players, shells, health;
    } cases[] = { { 2, 16000, 20000 }, { 4, 12000, 15000 }, { 5, 8000, 10000 } };
    for(const auto &c : cases)
    {
        // For two players B sits out, leaving the local client and A. The loop below connects up
        // to one client more than c.players, because the spectator also fills a place in the list.
        record(b).lifestate = c.players == 2 ? clientspectator : clientalive;
        while(server.clients.length < c.players + 1) connect(("127.0.1." + std::to_string(server.clients.length)).c_str());
        EXPECT_EQ(server.itemrespawndelay(itemshells), c.shells) << c.players;
        EXPECT_EQ(server.itemrespawndelay(itemcartridges), c.shells) << c.players;
        EXPECT_EQ(server.itemrespawndelay(itemhealth), c.health) << c.players;
        EXPECT_EQ(server.itemrespawndelay(itemyellowarmour), 20000) << c.players;
        EXPECT_EQ(server.itemrespawndelay(20), 0) << c.players;
        // The quad's delay is random in whole seconds from 40 to 79, so only its range and step
        // can be checked.
        int quad = server.itemrespawndelay(itemquaddamage);
        EXPECT_TRUE(quad >= 40000 && quad < 80000 && quad % 1000 == 0) << quad;
    }
}

TEST_F(eventtest, itemcountdownswarnonceandbringtheitemback)
{
    serveritem quad;
    quad.type = itemquaddamage;
    quad.countdown = 10500;
    serveritem shells;
    shells.type = itemshells;
    shells.countdown = 600;
    server.serveritems.append(quad);
    server.serveritems.append(shells);
    int clock = 1000;
    // Sets the starting point, so the first tick counts as 300 ms like the rest.
    server.lastgameclock = clock;
    std::vector<std::string> heard;
    for(int i = 0; i < 40; i++)
    {
        clock += 300;
        server.tick(clock, clock);
        for(const std::string &p : takepackets()) heard.push_back(p);
    }
    // The second tick takes the quad from 10200 to 9900, past the ten-second mark, which sends the
    // one warning; the same tick brings the shells back. The quad returns on tick 35, and the five
    // ticks after it must add nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{ "3F 12", "16 01", "16 00" }));
    EXPECT_TRUE(server.serveritems[0].spawned);
    EXPECT_EQ(server.serveritems[0].countdown, 0);
    // no match, no countdown
    server.serveritems[1].countdown = 100;
    server.serveritems[1].spawned = false;
    // With no minutes left the 300 ms tick must not touch the countdown, which it would otherwise
    // have finished.
    server.minutesremaining = 0;
    server.tick(clock + 300, clock + 300);
    EXPECT_EQ(server.serveritems[1].countdown, 100);
}

TEST_F(eventtest, thetickinitsorder)
{
    recordingmode mode(server);
    server.activemode = &mode;
    server.currentmode = 2;
    server.matchtime = 0;
    server.timelimit = 120000;
    server.minutesremaining = 2;
    record(a).state.quadtimeleft = 500;
    int clock = 0;
    // A first tick at 0 sets the clock from which the following steps are measured.
    server.tick(clock, clock);
    takepackets();
    // quad time runs down with the ticks
    clock += 400;
    server.tick(clock, clock);
    EXPECT_EQ(record(a).state.quadtimeleft, 100);
    clock += 400;
    server.tick(clock, clock);
    // 100 left less 400 stops at 0 instead of going negative.
    EXPECT_EQ(record(a).state.quadtimeleft, 0);
    // the first minute: one left
    clock = 60000;
    server.tick(clock, clock);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1C 01" });
    // the last: the intermission begins, events stop, the rules stop ticking
    mode.calls.clear();
    clock = 120000;
    server.tick(clock, clock);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1C 00" });
    EXPECT_EQ(server.minutesremaining, 0);
    EXPECT_EQ(server.intermissionend, 130000);
    // The rules tick once more before the clock ends the match. The tick during the intermission
    // adds no further call to events or minutes.
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "tick", "intermission" }));
    plain(a, eventsuicide);
    clock += 5000;
    server.tick(clock, clock);
    // The suicide stays queued, because events are not run during the intermission.
    EXPECT_EQ(record(a).eventqueue.length, 1);
    // its end asks for the next map
    clock = 130001;
    server.tick(clock, clock);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1D" });
    EXPECT_EQ(server.intermissionend, 0);
    EXPECT_TRUE(server.awaitingmap);
    server.activemode = nullptr;

    // cooperative editing counts no minutes
    record(a).eventqueue.shrink(0);
    server.currentmode = 1;
    server.matchtime = 0;
    // A mode that counts minutes would announce the change here, since 60000 of the 120000 ms
    // limit leaves one minute, not ten.
    server.minutesremaining = 10;
    server.tick(clock + 60000, clock + 60000);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
}
