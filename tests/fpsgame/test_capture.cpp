// The capture and capture-the-flag rules on the server: base lists and flag
// lists from clients, players standing in bases, the conversion of bases by
// the second, points, packs, healing, ammunition requests and the flags'
// taking, dropping, scoring and going home. The local client (0) watches
// what goes to everybody; A (1) plays for "good" and B (2) for "evil".
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/capturerules.h"

using namespace fps;
using servertest::fpsservertest;
using servertest::str;
using testpeer::hex;

namespace
{
// where an eye stands in the middle of a base at the position
vec3 eyeat(const vec3 &base) { return vec3(base.x, base.y, base.z + 14); }

struct modetest : servertest::watchedtest
{
    void SetUp() override
    {
        watchedtest::SetUp();
        copyfixed(record(a).teamname, "good");
        copyfixed(record(b).teamname, "evil");
    }
    // a fresh game of the mode, its rules waiting for the map's list
    void game(int mode)
    {
        server.currentmode = mode;
        server.minutesremaining = 10;
        server.timelimit = 600000;
        server.matchtime = 10000;
        server.tickdelta = 0;
        server.lastgameclock = 50000;
        server.activemode = iscapture(mode) ? (servmode *)&server.capturemode : (servmode *)&server.ctfmode;
        server.activemode->restart(false);
        for(servclient *ci : server.clients)
        {
            ci->lifestate = ci->islocal ? clientspectator : clientalive;
            ci->state = playerstate();
            applyspawnstate(ci->state, mode);
            ci->position = vec3(-1e10f, -1e10f, -1e10f);
        }
        takepackets();
    }
    // the base list as client n reports it: per base its attribute and position
    void baselist(int n, const std::vector<std::pair<int, vec3>> &bases)
    {
        std::string msg = testpeer::wirehex({ msgbaselist, (int)bases.size() });
        for(const auto &base : bases)
            msg += " " + testpeer::wirehex({ base.first, wirecoord(base.second.x), wirecoord(base.second.y), wirecoord(base.second.z) });
        receive(n, msg);
    }
    void moveto(int n, const vec3 &eye)
    {
        servclient &ci = record(n);
        vec3 old = ci.position;
        ci.position = eye;
        server.activemode->playermoved(ci, old, eye);
    }
    // whole seconds of match time, one server update each
    std::vector<std::string> seconds(int count)
    {
        for(int i = 0; i < count; i++)
        {
            server.tickdelta = 1000;
            server.matchtime += 1000;
            server.lastgameclock += 1000;
            server.activemode->tick();
        }
        return takepackets();
    }
    // the seconds until the base has the owner, at most the bound
    int secondsuntilowner(int base, const char *owner, int bound = 40)
    {
        for(int s = 1; s <= bound; s++)
        {
            seconds(1);
            if(!strcmp(server.capturemode.bases[base].owner, owner)) return s;
        }
        return -1;
    }
    const basestate &base(int i) { return server.capturemode.bases[i]; }
};

bool has(const std::vector<std::string> &packets, const std::string &bytes)
{
    for(const std::string &p : packets) if((" " + p + " ").find(" " + bytes + " ") != std::string::npos) return true;
    return false;
}

const vec3 here(512, 512, 512), there(1024, 512, 512);
}

TEST(capturerules, insideabaseisaroundcolumnmeasuredattheeye)
{
    const vec3 at(100, 200, 300);
    struct { vec3 eye; bool inside; } cases[] = {
        { vec3(100, 200, 314), true },  // standing on it
        { vec3(164, 200, 314), true },  // 64 away
        { vec3(164.01f, 200, 314), false },
        { vec3(145.25f, 245.25f, 314), true }, // 64 on the diagonal, squared 4096.1: out
        { vec3(145.3f, 245.3f, 314), false },
        { vec3(100, 200, 290), true },  // 10 below
        { vec3(100, 200, 289.9f), false },
        { vec3(100, 200, 338), true },  // 38 above
        { vec3(100, 200, 338.1f), false },
    };
    for(const auto &c : cases)
        EXPECT_EQ(insidebase(at, c.eye), c.inside) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
}

TEST(capturerules, teamnumbersofthetwoflagteams)
{
    struct { const char *team; int number; } cases[] = {
        { "good", 1 }, { "evil", 2 }, { "", 0 }, { "Good", 0 }, { "goodx", 0 }, { "evi", 0 }, { "red", 0 },
    };
    for(const auto &c : cases) EXPECT_EQ(ctfteamnumber(c.team), c.number) << c.team;
}

TEST_F(modetest, baselistsgiverandomtypesandgroupsshareone)
{
    game(12);
    // 0 and 9 draw a type 1..5; 3 and 6 keep theirs; three of group -2 share one
    baselist(a, { { 0, here }, { 9, here }, { 3, here }, { 6, here }, { -2, here }, { -2, there }, { -2, there }, { -1, here } });
    ASSERT_EQ(server.capturemode.bases.length, 8);
    EXPECT_FALSE(server.capturemode.waitingbases);
    for(int i : { 0, 1, 4, 7 })
    {
        EXPECT_GE(base(i).ammotype, 1) << i;
        EXPECT_LE(base(i).ammotype, 5) << i;
    }
    EXPECT_EQ(base(1).ammogroup, 0);
    EXPECT_EQ(base(2).ammotype, 3);
    EXPECT_EQ(base(3).ammotype, 6);
    EXPECT_EQ(base(5).ammotype, base(4).ammotype);
    EXPECT_EQ(base(6).ammotype, base(4).ammotype);
    EXPECT_EQ(base(6).ammogroup, -2);
    EXPECT_EQ(base(7).ammogroup, -1);
    EXPECT_EQ(base(5).position.x, 1024);
    EXPECT_EQ(base(0).capturetime, -1);
    // everybody is told the list the server keeps
    std::vector<std::string> sent = takepackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, 5), "39 08");

    // over many lists every random type 1..5 turns up, and only those
    int seen[7] = {};
    for(int round = 0; round < 200; round++)
    {
        game(12);
        baselist(a, { { 0, here } });
        seen[base(0).ammotype]++;
    }
    EXPECT_EQ(seen[0] + seen[6], 0);
    for(int t = 1; t <= 5; t++) EXPECT_GT(seen[t], 0) << t;
}

TEST_F(modetest, asecondlistaspectatorslistandoversizedlistschangenothing)
{
    game(12);
    record(a).lifestate = clientspectator;
    baselist(a, { { 1, here } });
    EXPECT_EQ(server.capturemode.bases.length, 0);
    EXPECT_TRUE(server.capturemode.waitingbases);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    record(a).lifestate = clientalive;
    baselist(a, { { 1, here } });
    baselist(b, { { 2, here }, { 3, there } });
    ASSERT_EQ(server.capturemode.bases.length, 1);
    EXPECT_EQ(base(0).ammotype, 1);
    // another mode's rules take no base list
    game(17);
    server.capturemode.restart(false);
    baselist(a, { { 1, here } });
    EXPECT_EQ(server.capturemode.bases.length, 0);

    // 120 bases keep 100; a count beyond the packet ends the list where its bytes end
    game(12);
    std::vector<std::pair<int, vec3>> many(120, { 1, here });
    baselist(a, many);
    EXPECT_EQ(server.capturemode.bases.length, 100);
    EXPECT_TRUE(connected(a));
    // a list cut short is refused whole, and the next one counts
    game(12);
    receive(b, testpeer::wirehex({ msgbaselist, 1000000, 1, 16, 16, 16 }));
    EXPECT_EQ(server.capturemode.bases.length, 0);
    EXPECT_FALSE(connected(b));
    baselist(a, { { 1, here } });
    EXPECT_EQ(server.capturemode.bases.length, 1);
}

TEST_F(modetest, standinginabasestartsitsconversion)
{
    game(12);
    baselist(a, { { 1, here } });
    takepackets();
    moveto(a, eyeat(here));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "3A 00 00 " + str("good") + " 00 00" });
    EXPECT_EQ(base(0).enemies, 1);
    // leaving again tells everybody, and an empty base falls back to nobody's
    moveto(a, eyeat(there));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "3A 00 00 " + str("good") + " 00 00" });
    EXPECT_EQ(base(0).enemies, 0);
    std::vector<std::string> sent = seconds(1);
    EXPECT_TRUE(has(sent, "3A 00 00 00 00 00")) << ::testing::PrintToString(sent);
    EXPECT_STREQ(base(0).enemy, "");
}

TEST_F(modetest, conversionandcapturetimes)
{
    struct
    {
        const char *what;
        int mode;
        int attackers, defenders; // good attacks, evil defends
        bool owned;               // the base is evil's at first
        int neutralafter, capturedafter; // seconds, -1 never within 40
    } cases[] = {
        { "neutral, one attacker", 12, 1, 0, false, -1, 7 },
        { "neutral, one attacker, instagib", 13, 1, 0, false, -1, 4 },
        { "neutral, two attackers", 12, 2, 0, false, -1, 4 },
        { "neutral, two attackers, instagib", 13, 2, 0, false, -1, 2 },
        { "owned, one attacker", 12, 1, 0, true, 14, 21 },
        { "owned, one attacker, instagib", 13, 1, 0, true, 7, 11 },
        { "owned, two attackers", 12, 2, 0, true, 7, 11 },
        { "owned, a defender inside", 12, 1, 1, true, -1, -1 },
    };
    for(const auto &c : cases)
    {
        restart();
        attachlocalclient();
        std::vector<int> good, evil;
        for(int i = 0; i < c.attackers; i++) good.push_back(connect(("127.0.1." + std::to_string(i + 1)).c_str()));
        for(int i = 0; i < c.defenders; i++) evil.push_back(connect(("127.0.2." + std::to_string(i + 1)).c_str()));
        for(int n : good) copyfixed(record(n).teamname, "good");
        for(int n : evil) copyfixed(record(n).teamname, "evil");
        game(c.mode);
        baselist(good[0], { { 1, here } });
        if(c.owned)
        {
            basestate &owned = server.capturemode.bases[0];
            copyfixed(owned.owner, "evil");
            owned.capturetime = 0;
        }
        for(int n : evil) moveto(n, eyeat(here));
        for(int n : good) moveto(n, eyeat(here));
        int neutral = -1, captured = -1;
        for(int s = 1; s <= 40 && captured < 0; s++)
        {
            seconds(1);
            if(neutral < 0 && c.owned && !base(0).owner[0]) neutral = s;
            if(!strcmp(base(0).owner, "good")) captured = s;
        }
        EXPECT_EQ(neutral, c.neutralafter) << c.what;
        EXPECT_EQ(captured, c.capturedafter) << c.what;
        if(captured < 0) continue;
        // the attackers now own it, counted in it, and their team scored once
        EXPECT_EQ(base(0).owners, c.attackers) << c.what;
        EXPECT_STREQ(base(0).enemy, "") << c.what;
        EXPECT_EQ(server.capturemode.findscore("good").score, 1) << c.what;
    }
}

TEST_F(modetest, anemptybaseunderconversionlosesitbythesecond)
{
    game(12);
    baselist(a, { { 1, here }, { 1, there } });
    moveto(a, eyeat(here));
    seconds(5); // 75 of 100
    EXPECT_EQ(base(0).converted, 75);
    moveto(a, eyeat(vec3(0, 0, 0)));
    // 15 a second back down, then the enemy is gone
    seconds(4);
    EXPECT_EQ(base(0).converted, 15);
    EXPECT_STREQ(base(0).enemy, "good");
    seconds(1);
    EXPECT_EQ(base(0).converted, 0);
    EXPECT_STREQ(base(0).enemy, "");
}

TEST_F(modetest, heldbasesscoreevery10secondsandgrowpacksevery15upto5)
{
    game(12);
    baselist(a, { { 2, here }, { 2, there } });
    copyfixed(server.capturemode.bases[0].owner, "good");
    server.capturemode.bases[0].capturetime = 0;
    std::vector<std::string> sent = seconds(10);
    EXPECT_EQ(server.capturemode.findscore("good").score, 1);
    EXPECT_TRUE(has(sent, "3B " + str("good") + " 01"));
    seconds(5);
    EXPECT_EQ(base(0).ammo, 1);
    sent = seconds(60);
    EXPECT_EQ(base(0).ammo, 5);
    EXPECT_EQ(server.capturemode.findscore("good").score, 7);
    sent = seconds(30);
    EXPECT_EQ(base(0).ammo, 5);
    EXPECT_FALSE(has(sent, "3A 00 " + str("good") + " 00 00 05")); // no news at 5
    // instagib bases hold no packs
    game(13);
    baselist(a, { { 2, here }, { 2, there } });
    copyfixed(server.capturemode.bases[0].owner, "good");
    server.capturemode.bases[0].capturetime = 0;
    seconds(30);
    EXPECT_EQ(base(0).ammo, 0);
    EXPECT_EQ(server.capturemode.findscore("good").score, 3);
}

TEST_F(modetest, everybaseofoneteamwinsat10000)
{
    game(12);
    baselist(a, { { 1, here }, { 1, there } });
    copyfixed(server.capturemode.bases[0].owner, "good");
    std::vector<std::string> sent = seconds(1);
    EXPECT_EQ(server.intermissionend, 0);
    copyfixed(server.capturemode.bases[1].owner, "good");
    sent = seconds(1);
    EXPECT_TRUE(has(sent, "3B " + str("good") + " 80 10 27")) << ::testing::PrintToString(sent);
    EXPECT_TRUE(has(sent, "1C 00")) << ::testing::PrintToString(sent);
    EXPECT_EQ(server.minutesremaining, 0);
    EXPECT_EQ(server.intermissionend, server.matchtime + 10000);
    // a map without bases never ends early
    game(12);
    receive(a, testpeer::wirehex({ msgbaselist, 0 }));
    seconds(5);
    EXPECT_EQ(server.minutesremaining, 10);
}

TEST_F(modetest, regencapturehealsandrefillsinanownedbase)
{
    game(14);
    baselist(a, { { 2, here }, { 2, there } });
    copyfixed(server.capturemode.bases[0].owner, "good");
    server.capturemode.bases[0].capturetime = 0;
    playerstate &s = record(a).state;
    s.health = 75;
    s.armour = 95;
    s.ammo[2] = 10;
    moveto(a, eyeat(here));
    takepackets();
    seconds(1);
    // 10 health and armour a second to their limits; chaingun rounds by a fifth of a pickup
    EXPECT_EQ(s.health, 85);
    EXPECT_EQ(s.armour, 100);
    EXPECT_EQ(s.ammo[2], 10 + itemtable[1].amount * 20 / 100);
    seconds(2);
    EXPECT_EQ(s.health, 100);
    // B in the same base is not healed, nor is A outside it
    record(b).state.health = 50;
    record(b).position = eyeat(here);
    moveto(a, eyeat(vec3(0, 0, 0)));
    s.health = 50;
    seconds(1);
    EXPECT_EQ(s.health, 50);
    EXPECT_EQ(record(b).state.health, 50);
}

TEST_F(modetest, ammunitionfromthefirstoftwooverlappingbases)
{
    game(12);
    baselist(a, { { 3, here }, { 1, vec3(here.x + 10, here.y, here.z) } });
    for(int i : { 0, 1 })
    {
        copyfixed(server.capturemode.bases[i].owner, "good");
        server.capturemode.bases[i].ammo = 2;
    }
    moveto(a, eyeat(here));
    playerstate &s = record(a).state;
    s.ammo[3] = 0;
    takepackets();
    receive(a, testpeer::wirehex({ msgrepammo }));
    EXPECT_EQ(base(0).ammo, 1);
    EXPECT_EQ(base(1).ammo, 2);
    EXPECT_EQ(s.ammo[3], itemtable[2].amount);
    EXPECT_TRUE(has(takepackets(), "3A 00 " + str("good") + " 00 00 01"));
    // full of rockets: the shotgun base behind it serves instead
    s.ammo[3] = itemtable[2].maximum;
    s.ammo[1] = 0;
    receive(a, testpeer::wirehex({ msgrepammo }));
    EXPECT_EQ(base(0).ammo, 1);
    EXPECT_EQ(base(1).ammo, 1);
    EXPECT_EQ(s.ammo[1], itemtable[0].amount);
    // nothing for another team or the dead
    receive(b, testpeer::wirehex({ msgrepammo }));
    record(a).lifestate = clientdead;
    s.ammo[1] = 0;
    receive(a, testpeer::wirehex({ msgrepammo }));
    EXPECT_EQ(base(1).ammo, 1);
    EXPECT_EQ(s.ammo[1], 0);
}

TEST_F(modetest, welcomecarriesscoresandthebaselist)
{
    game(12);
    baselist(a, { { 4, here } });
    copyfixed(server.capturemode.bases[0].owner, "evil");
    server.capturemode.bases[0].ammo = 3;
    server.capturemode.findscore("evil").score = 200;
    std::string w = hex(welcome(b));
    EXPECT_NE(w.find("3B " + str("evil") + " 80 C8 00 39 01 04 " + str("evil") + " 00 00 03"), std::string::npos) << w;
}

TEST_F(modetest, flaglistsholdahundredandarereportedonce)
{
    game(17);
    std::string msg = testpeer::wirehex({ msgflaglist, 120 });
    for(int i = 0; i < 120; i++) msg += " " + testpeer::wirehex({ 1 + (i & 1), 16 * i, 32, 48 });
    receive(a, msg);
    ASSERT_EQ(server.ctfmode.flags.length, 100);
    EXPECT_FALSE(server.ctfmode.waitingflags);
    EXPECT_EQ(server.ctfmode.flags[99].team, 2);
    EXPECT_EQ(server.ctfmode.flags[99].spawnloc.x, 99);
    EXPECT_EQ(server.ctfmode.flags[99].owner, -1);
    receive(b, testpeer::wirehex({ msgflaglist, 1, 1, 0, 0, 0 }));
    EXPECT_EQ(server.ctfmode.flags.length, 100);
    // an empty list ends the waiting too, a spectator's does not
    game(17);
    record(a).lifestate = clientspectator;
    receive(a, testpeer::wirehex({ msgflaglist, 1, 1, 0, 0, 0 }));
    EXPECT_TRUE(server.ctfmode.waitingflags);
    receive(b, testpeer::wirehex({ msgflaglist, 0 }));
    EXPECT_FALSE(server.ctfmode.waitingflags);
    EXPECT_EQ(server.ctfmode.flags.length, 0);
}

TEST_F(modetest, flagsaretakenreturnedscoredandgohome)
{
    game(17);
    const vec3 goodhome(256, 256, 64), evilhome(2048, 256, 64);
    receive(a, testpeer::wirehex({ msgflaglist, 2, 1, wirecoord(goodhome.x), wirecoord(goodhome.y), wirecoord(goodhome.z), 2,
                      wirecoord(evilhome.x), wirecoord(evilhome.y), wirecoord(evilhome.z) }));
    takepackets();
    // A takes evil's flag; its own at home stays where it is
    receive(a, testpeer::wirehex({ msgflagtake, 0 }));
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    receive(a, testpeer::wirehex({ msgflagtake, 1 }));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "4E 01 01" });
    // nobody takes a carried flag, nor a second one, nor one out of the list
    receive(b, testpeer::wirehex({ msgflagtake, 1 }));
    receive(a, testpeer::wirehex({ msgflagtake, 5 }));
    receive(a, testpeer::wirehex({ msgflagtake, -1 }));
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    EXPECT_EQ(server.ctfmode.flags[1].owner, a);
    // 16 from the feet is too far, just inside scores
    moveto(a, vec3(goodhome.x + 16, goodhome.y, goodhome.z + 14));
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    moveto(a, vec3(goodhome.x + 15.9f, goodhome.y, goodhome.z + 14));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "52 01 01 00 01" });
    EXPECT_EQ(server.ctfmode.flags[0].score, 1);
    EXPECT_EQ(server.ctfmode.flags[1].owner, -1);

    // B takes good's flag and dies: it lies where B fell, and goes home 10 s later
    record(b).position = vec3(1000, 500, 70.5f);
    receive(b, testpeer::wirehex({ msgflagtake, 0 }));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "4E 02 00" });
    server.activemode->playerdied(record(b), nullptr);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "51 02 00 " + testpeer::wirehex({ 16000, 8000, 1128 }) });
    EXPECT_EQ(server.ctfmode.flags[0].droploc.z, 70.5f);
    EXPECT_EQ(seconds(9), std::vector<std::string>{});
    EXPECT_EQ(seconds(1), std::vector<std::string>{ "50 00" });
    EXPECT_EQ(server.ctfmode.flags[0].droptime, 0);

    // dropped once more, A brings its own flag back by touching it
    receive(b, testpeer::wirehex({ msgflagtake, 0 }));
    server.activemode->playerleft(record(b), true);
    takepackets();
    receive(a, testpeer::wirehex({ msgflagtake, 0 }));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "4F 01 00" });
    EXPECT_EQ(seconds(12), std::vector<std::string>{});
}

TEST_F(modetest, flagscoresneedthegoalathomeandtenendthegame)
{
    game(17);
    const vec3 goodhome(256, 256, 64), evilhome(2048, 256, 64);
    receive(a, testpeer::wirehex({ msgflaglist, 2, 1, wirecoord(goodhome.x), wirecoord(goodhome.y), wirecoord(goodhome.z), 2,
                      wirecoord(evilhome.x), wirecoord(evilhome.y), wirecoord(evilhome.z) }));
    receive(a, testpeer::wirehex({ msgflagtake, 1 }));
    receive(b, testpeer::wirehex({ msgflagtake, 0 }));
    takepackets();
    // good's flag is away: A scores nothing at its home
    moveto(a, vec3(goodhome.x, goodhome.y, goodhome.z + 14));
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    record(b).position = vec3(600, 256, 64);
    server.activemode->playerdied(record(b), nullptr);
    receive(a, testpeer::wirehex({ msgflagtake, 0 }));
    takepackets();
    moveto(a, vec3(goodhome.x, goodhome.y, goodhome.z + 14.5f));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "52 01 01 00 01" });
    for(int n = 2; n <= 10; n++)
    {
        moveto(a, vec3(0, 0, 0));
        receive(a, testpeer::wirehex({ msgflagtake, 1 }));
        moveto(a, vec3(goodhome.x, goodhome.y, goodhome.z + 14));
    }
    std::vector<std::string> sent = takepackets();
    EXPECT_TRUE(has(sent, "52 01 01 00 0A")) << ::testing::PrintToString(sent);
    EXPECT_TRUE(has(sent, "1C 00")) << ::testing::PrintToString(sent);
    EXPECT_EQ(server.minutesremaining, 0);
}

TEST_F(modetest, onlygoodandevilplaytheflags)
{
    game(17);
    receive(a, testpeer::wirehex({ msgflaglist, 2, 1, 0, 0, 0, 2, 16, 0, 0 }));
    EXPECT_FALSE(server.activemode->mayswitchteam(record(a), "good", "red"));
    EXPECT_FALSE(server.activemode->mayswitchteam(record(a), "good", ""));
    EXPECT_TRUE(server.activemode->mayswitchteam(record(a), "good", "evil"));
    EXPECT_TRUE(server.activemode->mayswitchteam(record(a), "red", "good"));
    copyfixed(record(a).teamname, "red");
    takepackets();
    receive(a, testpeer::wirehex({ msgflagtake, 0 }));
    receive(a, testpeer::wirehex({ msgflagtake, 1 }));
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    EXPECT_EQ(server.ctfmode.flags[0].owner, -1);
    EXPECT_EQ(server.ctfmode.flags[1].owner, -1);
    // a team switch drops a carried flag
    copyfixed(record(b).teamname, "evil");
    record(b).position = vec3(1, 2, 3);
    receive(b, testpeer::wirehex({ msgflagtake, 0 }));
    takepackets();
    server.activemode->teamswitched(record(b), "evil", "good");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "51 02 00 10 20 30" });
}

TEST_F(modetest, flagwelcomegivescarriersanddroppedflags)
{
    game(17);
    receive(a, testpeer::wirehex({ msgflaglist, 3, 1, 0, 0, 0, 2, 16, 0, 0, 2, 32, 0, 0 }));
    receive(a, testpeer::wirehex({ msgflagtake, 1 }));
    record(a).position = vec3(2, 3, 4);
    receive(a, testpeer::wirehex({ msgflagtake, 2 }));
    server.ctfmode.flags[2].owner = -1;
    server.ctfmode.flags[2].droptime = 5;
    server.ctfmode.flags[2].droploc = vec3(2, 3, 4);
    server.ctfmode.flags[0].score = 3;
    std::string w = hex(welcome(b));
    EXPECT_NE(w.find("53 03 03 FF 00 00 01 00 FF 01 20 30 40"), std::string::npos) << w;
}

TEST_F(modetest, adropatthefirstclockstillgoeshome)
{
    game(17);
    receive(a, testpeer::wirehex({ msgflaglist, 1, 2, 0, 0, 0 }));
    server.lastgameclock = 0;
    receive(a, testpeer::wirehex({ msgflagtake, 0 }));
    // a carrier that never sent a position drops it at the edge of the wire's scale
    server.activemode->playerdied(record(a), nullptr);
    EXPECT_NE(server.ctfmode.flags[0].droptime, 0);
    EXPECT_LE(server.ctfmode.flags[0].droploc.x, -(1 << 26) + 1.0f);
    takepackets();
    EXPECT_EQ(seconds(10), std::vector<std::string>{});
    EXPECT_EQ(seconds(1), std::vector<std::string>{ "50 00" });
}
