// The arena and assassin rules of the shooter server: when a round ends and
// the next lives come, who may start alive, how targets are handed out,
// scored and taken back. The local client (0) is a player too and sees what
// goes to everybody and to itself; remote players' packets go nowhere, so
// their lists are read from their records.
#include <string>
#include <vector>
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "fpsgame/gamemodes.h"

using namespace fps;
using servertest::fpsservertest;
using testpeer::hex;

namespace
{
struct ruletest : fpsservertest
{
    // players 0 (local) and n - 1 remote ones, in a match of the mode with its rules active
    void match(int mode, int players)
    {
        attachlocalclient();
        for(int i = 1; i < players; i++) connect(("127.0.0." + std::to_string(i)).c_str());
        server.beginmap("m1", mode);
        server.minutesremaining = 10;
        server.matchtime = 10000;
        for(servclient *ci : server.clients)
        {
            ci->lifestate = clientalive;
            ci->spawnedat = -1;
        }
        takepackets();
    }
    std::string packets()
    {
        std::string all;
        for(const std::string &p : takepackets()) all += (all.empty() ? "" : " | ") + p;
        return all;
    }
    // hunter, target pairs in the records' lists
    void hunt(std::initializer_list<std::pair<int, int>> pairs)
    {
        for(const auto &h : pairs) record(h.first).targets.append(&record(h.second));
    }
    static std::vector<int> numbers(const dynarray<servclient *> &list)
    {
        std::vector<int> out;
        for(const servclient *ci : list) out.push_back(ci->clientnumber);
        return out;
    }
};

// a player of an arena case: its life state, pending loadout and team
struct arenaplayer
{
    int lifestate, spawnedat;
    const char *team;
};
}

TEST_F(ruletest, arenaroundsendwhenonesideisleftstanding)
{
    const int alive = clientalive, dead = clientdead, spec = clientspectator;
    struct
    {
        const char *what;
        int mode;
        std::vector<arenaplayer> players;
        const char *roundover; // what everybody hears, empty for nothing
    } cases[] = {
        { "single player dead: everyone died", 8, { { dead, -1, "" } }, "11 FF" },
        { "single player alive: nobody out", 8, { { alive, -1, "" } }, "" },
        { "two standing of no team", 8, { { alive, -1, "" }, { alive, -1, "" }, { dead, -1, "" } }, "" },
        { "last man standing", 10, { { dead, -1, "" }, { alive, -1, "" }, { dead, -1, "" } }, "11 01" },
        { "a loadout on its way stands", 8, { { dead, 9000, "" }, { dead, -1, "" } }, "11 00" },
        { "team mode: two alive of one team", 9,
          { { dead, -1, "evil" }, { alive, -1, "good" }, { alive, -1, "good" } }, "11 01" },
        { "team mode: both teams stand", 11,
          { { alive, -1, "good" }, { dead, -1, "good" }, { alive, -1, "evil" } }, "" },
        { "team mode: one team, nobody out", 9, { { alive, -1, "good" }, { alive, -1, "good" } }, "" },
        { "spectators neither stand nor are out", 8, { { spec, -1, "" }, { alive, -1, "" }, { dead, -1, "" } }, "11 01" },
        { "only spectators", 8, { { spec, -1, "" }, { spec, -1, "" } }, "" },
    };
    for(const auto &c : cases)
    {
        restart();
        match(c.mode, (int)c.players.size());
        for(size_t i = 0; i < c.players.size(); i++)
        {
            servclient &ci = record((int)i);
            ci.lifestate = c.players[i].lifestate;
            ci.spawnedat = c.players[i].spawnedat;
            copyfixed(ci.teamname, c.players[i].team);
        }
        server.arenamode.tick();
        EXPECT_EQ(packets(), c.roundover) << c.what;
        EXPECT_EQ(server.arenamode.nextroundtime, c.roundover[0] ? 15000 : 0) << c.what;
    }
}

TEST_F(ruletest, arenanextroundlivesfivesecondslater)
{
    match(8, 1);
    servclient &me = record(0);
    me.lifestate = clientdead;
    me.deathtime = 9000;
    me.lifenumber = 3;
    // what one arena tick at the match time tells the local player
    auto tickat = [&](int time) {
        server.matchtime = time;
        server.arenamode.tick();
        return packets();
    };
    EXPECT_EQ(tickat(10000), "11 FF");
    // nothing more of the round before its time
    EXPECT_EQ(tickat(14999), "");
    EXPECT_EQ(tickat(15000), "0E 04 01 64 00 00 04 00 00 00 64 00 00");
    EXPECT_EQ(me.spawnedat, 15000);
    EXPECT_EQ(me.deathtime, 0);
    EXPECT_EQ(server.arenamode.nextroundtime, 0);
    // the life is still on its way: the round goes on
    EXPECT_EQ(tickat(15001), "");

    // an intermission holds everything, and a new map forgets the pending round
    me.spawnedat = -1;
    server.intermissionend = 20000;
    EXPECT_EQ(tickat(15002), "");
    server.intermissionend = 0;
    EXPECT_EQ(tickat(15003), "11 FF");
    server.arenamode.restart(false);
    EXPECT_EQ(server.arenamode.nextroundtime, 0);
}

TEST_F(ruletest, arenathirdjoinerwaitsdeadforthenextround)
{
    match(8, 2);
    // no respawn by request in any case
    EXPECT_FALSE(server.arenamode.mayspawn(record(0), false));
    EXPECT_TRUE(server.arenamode.mayspawn(record(1), true));
    int c = connect("127.0.0.3");
    EXPECT_FALSE(server.arenamode.mayspawn(record(c), true));
    // the welcome marks it dead for itself and for the others
    std::string w = hex(welcome(c));
    EXPECT_NE(w.find("10 02"), std::string::npos) << w;
    EXPECT_EQ(w.find("0E"), std::string::npos) << w;
    EXPECT_EQ(record(c).lifestate, clientdead);
    EXPECT_EQ(packets(), "10 02");
    // a spectator does not count among the players
    record(1).lifestate = clientspectator;
    EXPECT_TRUE(server.arenamode.mayspawn(record(c), true));
}

TEST_F(ruletest, assassinwithtwoplayershuntseachother)
{
    match(15, 2);
    servclient &me = record(0), &b = record(1);
    server.activemode->playerspawned(me);
    EXPECT_EQ(numbers(me.targets), std::vector<int>{ 1 });
    EXPECT_EQ(numbers(b.targets), std::vector<int>{ 0 });
    EXPECT_EQ(packets(), "42 01 | 44 01");
    // a second spawn hands out nothing more
    server.activemode->playerspawned(b);
    EXPECT_EQ(packets(), "");

    struct { const char *what; int victim, killer, score; } scores[] = {
        { "suicide", 0, 0, -1 }, { "the target", 1, 0, 1 }, { "one's hunter", 0, 1, 1 },
    };
    for(const auto &s : scores)
        EXPECT_EQ(server.activemode->fragscore(record(s.victim), record(s.killer)), s.score) << s.what;

    // the killed target is drawn again: with two players there is nobody else
    server.activemode->playerdied(b, &me);
    EXPECT_EQ(numbers(me.targets), std::vector<int>{ 1 });
    EXPECT_EQ(packets(), "42 01");
    server.activemode->playerdied(me, nullptr);
    EXPECT_EQ(packets(), "");
}

TEST_F(ruletest, assassinselfdefenceandrevenge)
{
    match(15, 4);
    servclient &me = record(0), &b = record(1), &d = record(3);
    // the local player hunts C, B hunts the local player, C and D hunt B
    hunt({ { 0, 2 }, { 1, 0 }, { 2, 1 }, { 3, 1 } });
    // killing one's hunter is self-defence: nothing scored, nothing added
    EXPECT_EQ(server.activemode->fragscore(b, me), 0);
    server.activemode->playerdied(b, &me);
    EXPECT_EQ(numbers(b.targets), std::vector<int>{ 0 });
    EXPECT_EQ(numbers(me.targets), std::vector<int>{ 2 });
    EXPECT_EQ(packets(), "");
    // a friend's kill costs a frag and makes the killer the victim's target, once
    EXPECT_EQ(server.activemode->fragscore(me, d), -1);
    server.activemode->playerdied(me, &d);
    server.activemode->playerdied(me, &d);
    EXPECT_EQ(numbers(me.targets), (std::vector<int>{ 2, 3 }));
    EXPECT_EQ(packets(), "42 03");
    // a killed last target gives a new one that is not the victim
    me.targets.shrink(0);
    me.targets.append(&b);
    server.activemode->playerdied(b, &me);
    ASSERT_EQ(me.targets.length, 1);
    int drawn = me.targets[0]->clientnumber;
    EXPECT_TRUE(drawn == 2 || drawn == 3) << drawn;
    EXPECT_EQ(packets(), "42 0" + std::to_string(drawn));
}

TEST_F(ruletest, assassinleaverstargetsandhuntersletgo)
{
    // a leaving player's hunters get new targets at once while two candidates remain
    match(15, 4);
    servclient &me = record(0), &c = record(2), &d = record(3);
    hunt({ { 0, 1 }, { 2, 1 }, { 1, 0 }, { 1, 3 }, { 3, 2 } });
    disconnect(1);
    EXPECT_EQ(me.targets.length, 1);
    EXPECT_EQ(c.targets.length, 1);
    for(const servclient *hunter : { &me, &c })
    {
        const servclient *t = hunter->targets[0];
        EXPECT_TRUE(t != hunter && (t == &me || t == &c || t == &d)) << hunter->clientnumber;
    }
    EXPECT_EQ(numbers(d.targets), std::vector<int>{ 2 });
    std::string got = packets();
    // the local player: its hunter and its target dropped, a new target; then everyone hears B left
    EXPECT_EQ(got.substr(0, 17), "45 01 | 43 01 | 4") << got;
    EXPECT_NE(got.find("05 01"), std::string::npos) << got;

    // spectating: the lists are cleared for the player itself in one packet
    server.activemode->playerleft(me, false);
    EXPECT_TRUE(me.targets.empty());
    std::string cleared = packets();
    EXPECT_NE(cleared.find("40 41"), std::string::npos) << cleared;
    for(const servclient *o : server.clients) EXPECT_LT(o->targets.find(&me), 0);
}

TEST_F(ruletest, assassinlastleaverleavesnobodytohunt)
{
    match(16, 2);
    servclient &me = record(0);
    server.activemode->playerspawned(me);
    takepackets();
    disconnect(1);
    EXPECT_TRUE(me.targets.empty());
    EXPECT_EQ(packets(), "45 01 | 43 01 | 05 01");
}
