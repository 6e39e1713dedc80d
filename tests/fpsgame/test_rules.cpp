// The shooter's rules that both halves share: game modes with their names and
// tests, pickups, and the loadout of each mode.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <vector>
#include "fpsgame/gamemodes.h"
#include "fpsgame/playerstate.h"
#include "util/files.h"

using namespace fps;

// -5 to 18 is the range of modes that have a name. The rows try both ends, a few modes between
// them, the first value past each end (-6 and 19) and values far outside. What lies outside has to
// come back as the text "unknown", not as a null pointer or a neighbouring entry.
TEST(gamemodes, namesinsideandoutsidethetable)
{
    struct { int mode; const char *name; } cases[] = {
        { -6, "unknown" }, { 19, "unknown" }, { 1000, "unknown" }, { -1000, "unknown" },
        { -5, "slowmo SP" }, { -3, "demo" }, { 0, "ffa/default" }, { 2, "ffa/duel" }, { 12, "capture" }, { 18, "insta ctf" },
    };
    for(const auto &c : cases) EXPECT_STREQ(modename(c.mode), c.name) << c.mode;
}

// Each test is compared with the full set of its modes in both directions, so a mode wrongly
// accepted fails just as one wrongly refused. The modes tried reach both ends of int; the lowest
// is written -2147483647 - 1 because 2147483648 does not fit an int.
TEST(gamemodes, eachtestholdsforexactlyitsmodes)
{
    // The sets must agree with each other: isclassicsp and isdmsp split issingleplayermode between
    // them, and isslowmotion takes one mode from each half. Mode -3 is neither single player nor
    // multiplayer, yet counts as isnoitems.
    struct { const char *name; bool (*test)(int); std::set<int> modes; } tests[] = {
        { "ismultiplayermode", ismultiplayermode, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 } },
        { "issingleplayermode", issingleplayermode, { -5, -4, -2, -1 } },
        { "isclassicsp", isclassicsp, { -2, -5 } },
        { "isdmsp", isdmsp, { -1, -4 } },
        { "isslowmotion", isslowmotion, { -5, -4 } },
        { "isdemoplayback", isdemoplayback, { -3 } },
        { "iscoopedit", iscoopedit, { 1 } },
        { "isteammode", isteammode, { 3, 5, 7, 9, 11, 12, 13, 14, 17, 18 } },
        { "isinstagib", isinstagib, { 4, 5, 8, 9, 13, 16, 18 } },
        { "isefficiency", isefficiency, { 6, 7 } },
        { "isarena", isarena, { 8, 9, 10, 11 } },
        { "istactics", istactics, { 10, 11 } },
        { "iscapture", iscapture, { 12, 13, 14 } },
        { "isregencapture", isregencapture, { 14 } },
        { "isassassin", isassassin, { 15, 16 } },
        { "isctf", isctf, { 17, 18 } },
        { "isnoitems", isnoitems, { 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, -3 } },
    };
    // Adding a row for a new mode test means raising this number too; a row lost by accident fails
    // here.
    EXPECT_EQ(sizeof(tests) / sizeof(tests[0]), 17u);
    // far outside, just outside and every mode; the unsigned test must not let negatives through
    for(const auto &t : tests)
        for(int m : { -2147483647 - 1, -1000, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                      14, 15, 16, 17, 18, 19, 20, 1000, 2147483647 })
            EXPECT_EQ(t.test(m), t.modes.count(m) == 1) << t.name << " " << m;
}

// a state as a spawn leaves it: reset first, then the mode's loadout
static playerstate spawned(int mode)
{
    playerstate s;
    s.freshlife();
    applyspawnstate(s, mode);
    return s;
}

// Copies the seven counters into a vector so that one comparison covers them all and a failure
// prints the whole loadout.
static std::vector<int> ammoof(const playerstate &s) { return std::vector<int>(s.ammo, s.ammo + 7); }

TEST(playerstate, pickupsstopattheirlimits)
{
    // Each row holds a start state and the five values expected after one pickup; a lambda called
    // on the spot changes the default state where needed. A boost adds 10 to health and limit
    // alike, so 100/100 becomes 110/110, while 995 stops at 1000. Green armour may even lower the
    // count: 150 of kind 2 turns into 100 of kind 1.
    struct
    {
        const char *what;
        int type;
        playerstate before;
        int health, healthlimit, armour, armourkind, quad;
    } cases[] = {
        { "health at 95", itemhealth, [] { playerstate s; s.health = 95; return s; }(), 100, 100, 0, 0, 0 },
        { "boost at 100/100", itemhealthboost, playerstate(), 110, 110, 0, 0, 0 },
        { "boost at 995", itemhealthboost, [] { playerstate s; s.health = s.healthlimit = 995; return s; }(), 1000, 1000, 0, 0, 0 },
        { "green over 150 yellow", itemgreenarmour, [] { playerstate s; s.armour = 150; s.armourkind = 2; return s; }(), 100, 100, 100, 1, 0 },
        { "yellow on nothing", itemyellowarmour, playerstate(), 100, 100, 200, 2, 0 },
        { "quad at half", itemquaddamage, [] { playerstate s; s.quadtimeleft = 15000; return s; }(), 100, 100, 0, 0, 30000 },
    };
    for(auto &c : cases)
    {
        playerstate s = c.before;
        applyitempickup(s, c.type);
        // All five fields are compared for every row, so a pickup that disturbs a field it should
        // leave alone is caught as well.
        EXPECT_EQ(s.health, c.health) << c.what;
        EXPECT_EQ(s.healthlimit, c.healthlimit) << c.what;
        EXPECT_EQ(s.armour, c.armour) << c.what;
        EXPECT_EQ(s.armourkind, c.armourkind) << c.what;
        EXPECT_EQ(s.quadtimeleft, c.quad) << c.what;
    }
}

TEST(playerstate, ammunitionpickupsandtypesoutsidethetable)
{
    playerstate s;
    applyitempickup(s, itemshells);
    applyitempickup(s, itemcartridges);
    for(int i = 0; i < 10; i++) applyitempickup(s, itemrockets);
    // Ten rocket pickups end at 15, where the count stops at its limit.
    EXPECT_EQ(ammoof(s), (std::vector<int>{ 1, 10, 0, 15, 0, 0, 30 }));
    // 7 and 19 lie just outside the items: nothing changes
    playerstate before = s;
    for(int type : { 7, 19, -1, 1000 })
    {
        applyitempickup(s, type);
        EXPECT_EQ(memcmp(&s, &before, sizeof(s)), 0) << type;
    }
    // The state is 19 ints with no padding, which is what makes the memcmp above a fair comparison
    // of every field. A new field changes the size and this number with it.
    EXPECT_EQ(sizeof(playerstate), 19 * sizeof(int));
}

TEST(playerstate, loadoutsofthefixedmodes)
{
    // Mode 19 is outside the table and gets the same loadout as mode 0. Modes 10, 11 and 12 draw
    // their guns at random and are tested separately below.
    struct
    {
        int mode;
        int health, armour, armourkind, gun;
        std::vector<int> ammo; // guns 0..6
    } cases[] = {
        { 0, 100, 0, 0, gunpistol, { 1, 0, 0, 0, 0, 1, 40 } },
        { 15, 100, 0, 0, gunpistol, { 1, 0, 0, 0, 0, 1, 40 } },
        { 19, 100, 0, 0, gunpistol, { 1, 0, 0, 0, 0, 1, 40 } },
        { -1, 100, 0, 0, gunpistol, { 1, 0, 0, 0, 0, 1, 80 } },
        { -5, 100, 0, 0, gunpistol, { 1, 0, 0, 0, 0, 1, 80 } },
        { -3, 100, 0, 0, gunfist, { 1, 0, 0, 0, 0, 0, 0 } },
        { 4, 1, 0, 0, gunrifle, { 1, 0, 0, 0, 100, 0, 0 } },
        { 18, 1, 0, 0, gunrifle, { 1, 0, 0, 0, 100, 0, 0 } },
        { 6, 100, 100, 1, gunchaingun, { 1, 20, 20, 10, 10, 20, 0 } },
        { 14, 100, 0, 1, gunpistol, { 1, 0, 0, 0, 0, 1, 40 } },
        { 17, 100, 50, 0, gunpistol, { 1, 0, 0, 0, 0, 1, 40 } },
    };
    for(const auto &c : cases)
    {
        playerstate s = spawned(c.mode);
        EXPECT_EQ(s.health, c.health) << c.mode;
        EXPECT_EQ(s.armour, c.armour) << c.mode;
        EXPECT_EQ(s.armourkind, c.armourkind) << c.mode;
        EXPECT_EQ(s.selectedgun, c.gun) << c.mode;
        EXPECT_EQ(ammoof(s), c.ammo) << c.mode;
    }
}

// two different guns of shotgun..grenade launcher, the first in hand, k pickups of each
TEST(playerstate, tacticsdrawstwodifferentguns)
{
    for(int mode : { 10, 11, 12 })
    {
        // Mode 12 hands out one pickup of each drawn gun, the two arena modes 10 and 11 hand out
        // two.
        int k = mode == 12 ? 1 : 2;
        std::set<int> seen;
        for(int draw = 0; draw < 300; draw++)
        {
            playerstate s = spawned(mode);
            EXPECT_EQ(s.armour, 100);
            EXPECT_EQ(s.armourkind, 1);
            EXPECT_EQ(s.ammo[gunpistol], 80);
            ASSERT_GE(s.selectedgun, gunshotgun);
            ASSERT_LE(s.selectedgun, gungrenade);
            seen.insert(s.selectedgun);
            std::vector<int> armed;
            for(int g = gunshotgun; g <= gungrenade; g++)
            {
                int extra = g == gungrenade && k == 2 ? 1 : 0; // the grenade the arena modes add
                // Only a count above the extra marks a gun as drawn. In mode 10 an undrawn grenade
                // launcher still holds 1, which must not be taken for a third gun.
                if(s.ammo[g] > extra) armed.push_back(g);
                else EXPECT_EQ(s.ammo[g], extra) << mode;
            }
            // This has to stop the test on failure, since the next line reads armed[0] and
            // armed[1].
            ASSERT_EQ(armed.size(), 2u) << mode;
            EXPECT_TRUE(s.selectedgun == armed[0] || s.selectedgun == armed[1]);
            for(int g : armed)
            {
                int extra = g == gungrenade && k == 2 ? 1 : 0;
                // Guns count from 1 here and the item table from 0, hence g - 1. For the shotgun
                // in mode 10 that is two pickups of 10 shells, 20 in all.
                EXPECT_EQ(s.ammo[g], itemtable[g - 1].amount * k + extra) << mode << " gun " << g;
            }
        }
        EXPECT_EQ(seen.size(), 5u) << mode; // every gun comes first some time
    }
    // the gun in hand is the first one drawn from the engine's generator
    for(unsigned int seed = 1; seed <= 20; seed++)
    {
        randomseed(seed);
        int first = randomint(5) + 1;
        // Seeding again rewinds the generator, so the spawn sees the same first number as the draw
        // above. Any extra random draw made before the gun is chosen would break the match.
        randomseed(seed);
        EXPECT_EQ(spawned(10).selectedgun, first) << seed;
    }
}
