// Map changes, votes, teams, privileges, master modes, kicks and bans, and
// the server's update that tells everyone of a new master. The local client
// watches what goes to everybody.
#include <set>
#include <string.h>
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "fpsgame/gamemodes.h"

using namespace fps;
using servertest::fpsservertest;
using servertest::recordingmode;
using servertest::str;
using testpeer::hex;

namespace
{
std::string text(const std::string &t) { return "1F " + str(t); }
}

TEST_F(fpsservertest, avotealonepassesandstartsthematch)
{
    int a = connect("127.0.0.1");
    copyfixed(record(a).playername, "A");
    receive(a, "15 " + str("m1") + " 00");
    EXPECT_STREQ(server.servermapname, "m1");
    EXPECT_EQ(server.currentmode, 0);
    EXPECT_EQ(server.minutesremaining, 10);
    EXPECT_EQ(record(a).lifenumber, 1);
    EXPECT_STREQ(record(a).mapvote, ""); // the new match cleared it

    // with a watcher the texts, the map, the time and the loadout go out in order
    restart();
    attachlocalclient();
    a = connect("127.0.0.1");
    int b = connect("127.0.0.2");
    copyfixed(record(a).playername, "A");
    copyfixed(record(b).playername, "B");
    takepackets();
    receive(a, "15 " + str("m1") + " 13"); // mode 19 is not a game mode: 0
    EXPECT_EQ(takepackets(), std::vector<std::string>{ text("A suggests ffa/default on map m1 (select map to vote)") });
    EXPECT_STREQ(server.servermapname, "");
    receive(b, "15 " + str("m1") + " 00");
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ text("B suggests ffa/default on map m1 (select map to vote)"),
                                                          text("vote passed by majority"), "14 " + str("m1") + " 00 01",
                                                          "1C 0A", "0E 01 64 64 00 00 06 00 00 00 00 01 28" }));
    EXPECT_STREQ(server.servermapname, "m1");
}

TEST_F(fpsservertest, mapnamesthatleavethemapdirectoryareignored)
{
    attachlocalclient();
    int a = connect("127.0.0.1");
    copyfixed(record(a).playername, "A");
    takepackets();
    for(const char *name : { "../x", "/etc/x", "a/../b", "x..y", "c:x", "a\\b", "a b", "m*", "m\"" })
    {
        receive(a, "15 " + str(name) + " 00");
        EXPECT_STREQ(record(a).mapvote, "") << name;
        EXPECT_EQ(takepackets(), std::vector<std::string>{}) << name;
    }
    // colour codes are cleaned away first; subdirectories are fine
    receive(a, "15 " + str("base/m-1_2.\f3x") + " 0C");
    EXPECT_STREQ(record(a).mapvote, "base/m-1_2.x");
    EXPECT_EQ(record(a).modevote, 12);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ text("A suggests capture on map base/m-1_2.x (select map to vote)") });
    // an empty name takes the vote back, quietly
    receive(a, "15 00 00");
    EXPECT_STREQ(record(a).mapvote, "");
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
}

TEST_F(fpsservertest, forcedmapchoices)
{
    attachlocalclient();
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    takepackets();
    // a master in veto mode forces; in open mode it votes like anyone
    record(a).privilegelevel = privmaster;
    receive(a, "15 " + str("m2") + " 00");
    EXPECT_STREQ(server.servermapname, "");
    server.currentmastermode = mmveto;
    takepackets();
    receive(a, "15 " + str("m2") + " 03");
    EXPECT_EQ(takepackets()[0], text("master forced teamplay on map m2"));
    EXPECT_STREQ(server.servermapname, "m2");
    EXPECT_EQ(server.currentmode, 3);
    // the local client forces without a word, any mode it likes
    receive(0, "15 " + str("sp1") + " FE");
    EXPECT_EQ(server.currentmode, -2);
    EXPECT_EQ(takepackets()[0], "14 " + str("sp1") + " FE 01");
    // an answer to the question for the next map forces; without the question it is ignored
    receive(b, "14 " + str("m3") + " 00");
    EXPECT_STREQ(server.servermapname, "sp1");
    server.awaitingmap = true;
    receive(b, "14 " + str("m3") + " 00");
    EXPECT_STREQ(server.servermapname, "m3");
    EXPECT_FALSE(server.awaitingmap);
    EXPECT_EQ(takepackets()[0], "14 " + str("m3") + " 00 01");
    // a spectator without privilege has no vote
    record(b).lifestate = clientspectator;
    receive(b, "15 " + str("m4") + " 00");
    EXPECT_STREQ(record(b).mapvote, "");
}

TEST_F(fpsservertest, tallieswithtiesandforcedtallies)
{
    attachlocalclient();
    int a = connect("127.0.0.1"), b = connect("127.0.0.2"), c = connect("127.0.0.3");
    auto vote = [&](int n, const char *map, int mode) {
        copyfixed(record(n).mapvote, map);
        record(n).modevote = mode;
    };
    // two against two (the local client votes too), forced: either wins
    std::set<std::string> winners;
    for(int i = 0; i < 64; i++)
    {
        vote(0, "m1", 0);
        vote(a, "m1", 0);
        vote(b, "m2", 0);
        vote(c, "m2", 0);
        takepackets();
        server.tallyvotes(true);
        std::vector<std::string> sent = takepackets();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0], text("vote passed by default"));
        winners.insert(server.servermapname);
    }
    EXPECT_EQ(winners, (std::set<std::string>{ "m1", "m2" }));

    // the same map in another mode is another entry; not forced, two of four is no majority
    vote(a, "m1", 0);
    vote(b, "m1", 3);
    vote(c, "m1", 0);
    copyfixed(server.servermapname, "old");
    server.tallyvotes(false);
    EXPECT_STREQ(server.servermapname, "old");
    vote(0, "m1", 0);
    takepackets();
    server.tallyvotes(false);
    EXPECT_EQ(takepackets()[0], text("vote passed by majority"));
    EXPECT_STREQ(server.servermapname, "m1");

    // forced with one vote only: the clients are asked for the next map
    vote(a, "m5", 0);
    server.tallyvotes(true);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1D" });
    EXPECT_TRUE(server.awaitingmap);
    // spectators without privilege neither vote nor count
    record(b).lifestate = record(c).lifestate = clientspectator;
    vote(b, "m6", 0);
    vote(c, "m6", 0);
    server.awaitingmap = false;
    server.tallyvotes(false);
    EXPECT_STREQ(server.servermapname, "m1");
}

TEST_F(fpsservertest, beginmapresetsthematchandchoosestherules)
{
    struct { int mode; int minutes; servmode *rules; } cases[] = {
        { 0, 10, nullptr }, { 1, 10, nullptr }, { 2, 10, nullptr }, { 3, 15, nullptr }, { 4, 10, nullptr },
        { 7, 15, nullptr }, { 8, 10, &server.arenamode }, { 9, 15, &server.arenamode }, { 11, 15, &server.arenamode },
        { 12, 15, &server.capturemode }, { 14, 15, &server.capturemode }, { 15, 10, &server.assassinmode },
        { 16, 10, &server.assassinmode }, { 17, 10, &server.ctfmode }, { 18, 10, &server.ctfmode }, { -1, 10, nullptr },
        { -3, 10, nullptr },
    };
    for(const auto &c : cases)
    {
        server.beginmap("m", c.mode);
        EXPECT_EQ(server.minutesremaining, c.minutes) << c.mode;
        EXPECT_EQ(server.timelimit, c.minutes * 60000) << c.mode;
        EXPECT_EQ(server.activemode, c.rules) << c.mode;
    }

    attachlocalclient();
    int a = connect("127.0.0.1"), s = connect("127.0.0.2");
    servclient &ci = record(a);
    record(s).lifestate = clientspectator;
    server.lastgameclock = 9000;
    ci.playtimemark = 1000;
    ci.lifestate = clientalive;
    ci.fragcount = ci.deathcount = ci.lifenumber = 5;
    ci.fragmerit = 2;
    ci.state.health = 20;
    ci.state.healthlimit = 150;
    ci.eventqueue.appendnew();
    ci.rocketids.count = 2;
    ci.timesynced = true;
    copyfixed(ci.mapvote, "x");
    server.savedscores.appendnew();
    server.matchtime = 77;
    server.intermissionend = 5;
    server.awaitingmap = true;
    server.itemsunknown = false;
    server.serveritems.appendnew();
    takepackets();
    server.beginmap("m7", 0);
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "1C 0A", "0E 01 64 64 00 00 06 00 00 00 00 01 28" }));
    EXPECT_EQ(server.matchtime, 0);
    EXPECT_EQ(server.intermissionend, 0);
    EXPECT_FALSE(server.awaitingmap);
    EXPECT_TRUE(server.itemsunknown);
    EXPECT_EQ(server.serveritems.length, 0);
    EXPECT_EQ(server.savedscores.length, 0);
    EXPECT_EQ(ci.lifestate, clientdead);
    EXPECT_EQ(ci.lifenumber, 1); // its first life of the match
    EXPECT_EQ(ci.spawnedat, 0);
    EXPECT_EQ(ci.fragcount + ci.deathcount, 0);
    EXPECT_EQ(ci.fragmerit, 0);
    EXPECT_EQ(ci.playtime, 0);
    EXPECT_EQ(ci.playtimemark, 9000);
    EXPECT_EQ(ci.state.healthlimit, 100);
    EXPECT_EQ(ci.eventqueue.length, 0);
    EXPECT_EQ(ci.rocketids.count, 0);
    EXPECT_FALSE(ci.timesynced);
    EXPECT_STREQ(ci.mapvote, "");
    // the spectator stays one, without a life
    EXPECT_EQ(record(s).lifestate, clientspectator);
    EXPECT_EQ(record(s).lifenumber, 0);
    // coop editing has no clock; single player no lives from here
    server.beginmap("m8", 1);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "0E 01 64 64 00 00 06 00 00 00 00 01 28" });
    server.beginmap("m9", -1);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    EXPECT_EQ(ci.lifenumber, 0);
}

TEST_F(fpsservertest, balanceteamsbyrankandbyheadcount)
{
    struct player { float merit; bool spectator; const char *team; };
    struct
    {
        int mode;
        std::vector<player> players;
    } cases[] = {
        // ranks 4, 3, 2, 1: good takes 4, evil 3 and 2, good 1
        { 5, { { 4000, false, "good" }, { 3000, false, "evil" }, { 2000, false, "evil" }, { 1000, false, "good" } } },
        // nobody has merit: one a turn
        { 5, { { 0, false, "good" }, { 0, false, "evil" }, { 0, false, "good" }, { 0, false, "evil" } } },
        // a side ahead passes its turn; the spectator ranks last
        { 3, { { 0, true, "evil" }, { 5000, false, "good" }, { 0, false, "evil" }, { 0, false, "evil" } } },
        // head count, the best first: 1 to good, 2 to evil, 2 to good
        { 17, { { 0, false, "good" }, { 0, false, "evil" }, { 0, false, "evil" }, { 0, false, "good" }, { 0, false, "good" } } },
        { 12, { { 1000, false, "evil" }, { 9000, false, "good" }, { 0, false, "evil" }, { 0, false, "good" } } },
    };
    for(const auto &c : cases)
    {
        restart();
        server.currentmode = c.mode;
        std::vector<int> ns;
        for(const player &p : c.players)
        {
            int n = connect("127.0.0.1");
            record(n).fragmerit = p.merit;
            record(n).playtime = 1000;
            if(p.spectator) record(n).lifestate = clientspectator;
            ns.push_back(n);
        }
        server.balanceteams();
        for(size_t i = 0; i < ns.size(); i++)
            EXPECT_STREQ(record(ns[i]).teamname, c.players[i].team) << "mode " << c.mode << " player " << i;
    }

    // only changed names are announced, the good side first
    restart();
    server.currentmode = 5;
    attachlocalclient();
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    copyfixed(record(0).teamname, "good");
    copyfixed(record(a).teamname, "good");
    record(b).fragmerit = 1000;
    record(b).playtime = 1000;
    takepackets();
    server.balanceteams();
    // b ranks first and goes good; then the two without merit go evil one a turn, good being ahead
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "37 02 " + str("good"), "37 00 " + str("evil"), "37 01 " + str("evil") }));
}

TEST_F(fpsservertest, changeprivilegeineverystep)
{
    enum { none, master, admin };
    struct
    {
        const char *what;
        int level;          // the claimant's privilege before
        bool spectator, wants, claim, approved;
        const char *password, *adminpassword;
        int other;          // another client's privilege before
        bool approvalfree;  // mask bit 12
        int levelafter, otherafter;
        const char *said;
        bool wantsafter;
    } cases[] = {
        { "give up master", master, false, false, false, false, "", "", none, true, none, none, "A relinquished master", false },
        { "give up admin", admin, false, false, false, false, "", "", none, true, none, none, "A relinquished admin", false },
        { "give up nothing", none, false, false, false, false, "", "", none, true, none, none, "", false },
        { "claim", none, false, false, true, false, "", "", none, true, master, none, "A claimed master", false },
        { "claim waits", none, false, false, true, false, "", "", none, false, none, none,
          "A wants master. Type \"/approve 1\" to approve.", true },
        { "approved", none, false, true, false, true, "", "", none, false, master, none, "A approved for master", false },
        { "approved unasked", none, false, false, false, true, "", "", none, false, none, none, "", false },
        { "password", none, false, false, true, false, "pw", "pw", none, false, admin, none, "A claimed admin", false },
        { "wrong password", none, false, false, true, false, "px", "pw", none, true, master, none, "A claimed master", false },
        { "wrong password waits", none, false, false, true, false, "px", "pw", none, false, none, none,
          "A wants master. Type \"/approve 1\" to approve.", true },
        { "no admin login", none, false, false, true, false, "pw", "", none, true, master, none, "A claimed master", false },
        { "taken", none, false, false, true, false, "", "pw", master, true, none, master, "", false },
        { "taken, wrong password", none, false, false, true, false, "px", "pw", admin, true, none, admin, "", false },
        { "password takes it", none, false, false, true, false, "pw", "pw", admin, true, admin, none, "A claimed admin", false },
        { "spectator", none, true, false, true, false, "", "pw", none, true, none, none, "", false },
        { "spectator, password", none, true, false, true, false, "pw", "pw", none, true, admin, none, "A claimed admin", false },
        { "master rises", master, false, false, true, false, "pw", "pw", none, true, admin, none, "A claimed admin", false },
        { "master, wrong", master, false, false, true, false, "px", "pw", none, true, master, none, "A claimed master", false },
        { "master again", master, false, false, true, false, "", "pw", none, true, master, none, "", false },
        { "master, no login", master, false, false, true, false, "pw", "", none, true, master, none, "", false },
        { "admin steps down", admin, false, false, true, false, "", "pw", none, true, master, none, "A claimed master", false },
        { "admin again", admin, false, false, true, false, "pw", "pw", none, true, admin, none, "", false },
        { "admin steps down, master there", admin, false, false, true, false, "", "pw", master, true, admin, master, "", false },
    };
    for(const auto &c : cases)
    {
        restart();
        attachlocalclient();
        int a = connect("127.0.0.1"), o = connect("127.0.0.2");
        servclient &ci = record(a);
        copyfixed(ci.playername, "A");
        copyfixed(record(o).playername, "O");
        ci.privilegelevel = c.level;
        if(c.spectator) ci.lifestate = clientspectator;
        ci.wantsmaster = c.wants;
        record(o).privilegelevel = c.other;
        record(o).wantsmaster = true;
        copyfixed(server.adminpassword, c.adminpassword);
        server.allowedmastermodes = c.approvalfree ? 0x100F : 3;
        server.currentmastermode = mmlocked;
        server.allowedaddresses.append(1);
        takepackets();
        server.changeprivilege(ci, c.claim, c.password, c.approved);
        EXPECT_EQ(ci.privilegelevel, c.levelafter) << c.what;
        EXPECT_EQ(record(o).privilegelevel, c.otherafter) << c.what;
        EXPECT_EQ(ci.wantsmaster, c.wantsafter) << c.what;
        std::vector<std::string> sent = takepackets();
        EXPECT_EQ(sent, c.said[0] ? std::vector<std::string>{ text(c.said) } : std::vector<std::string>{}) << c.what;
        // an announcement opens the server, names the claimant and asks for news at the next tick
        bool announced = c.said[0] && !c.wantsafter;
        EXPECT_EQ(server.currentmastermode, announced ? mmopen : mmlocked) << c.what;
        EXPECT_EQ(server.allowedaddresses.length, announced ? 0 : 1) << c.what;
        EXPECT_EQ(server.masterchanged, announced) << c.what;
        if(announced)
        {
            EXPECT_EQ(server.masterclient, c.claim || c.approved ? a : -1) << c.what;
            EXPECT_FALSE(record(o).wantsmaster) << c.what;
        }
    }
}

TEST_F(fpsservertest, approvalsfromsomebodyelse)
{
    server.allowedmastermodes = 3;
    int a = connect("127.0.0.1"), b = connect("127.0.0.2"), twin = connect("127.0.0.1");
    record(a).wantsmaster = true;
    struct { int from, n; bool spectator; int mask; bool grants; } cases[] = {
        { b, a, false, 0x100F, false }, // nobody needs approval
        { b, a, true, 3, false },       // a spectator approves nothing
        { twin, a, false, 3, false },   // the same address
        { a, a, false, 3, false },      // oneself
        { b, 40, false, 3, false },     // nobody there
        { b, b, false, 3, false },
        { b, a, false, 3, true },
    };
    for(const auto &c : cases)
    {
        server.allowedmastermodes = c.mask;
        record(c.from).lifestate = c.spectator ? clientspectator : clientdead;
        receive(c.from, "38 " + hex(std::string(1, (char)c.n)));
        EXPECT_EQ(record(a).privilegelevel, c.grants ? privmaster : privnone) << c.from << " " << c.n;
    }
}

TEST_F(fpsservertest, passwordclaimsfromaguessingaddresswait)
{
    copyfixed(server.adminpassword, "secret");
    server.allowedmastermodes = 3;
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    server.lastrealclock = 1000;
    for(int i = 0; i < 5; i++)
    {
        server.lastrealclock += 2100; // within the budget of claims
        receive(a, "36 01 " + str("guess"));
    }
    server.lastrealclock += 1000;
    receive(a, "36 01 " + str("secret"));
    EXPECT_EQ(record(a).privilegelevel, privnone);
    // another address is not held up
    receive(b, "36 01 " + str("secret"));
    EXPECT_EQ(record(b).privilegelevel, privadmin);
    receive(b, "36 00 00");
    // a minute after the fifth guess the right one works
    server.lastrealclock += 59000;
    receive(a, "36 01 " + str("secret"));
    EXPECT_EQ(record(a).privilegelevel, privadmin);

    // guesses spread over more than a minute never add up to five
    receive(a, "36 00 00");
    for(int i = 0; i < 8; i++)
    {
        server.lastrealclock += 16000;
        receive(a, "36 01 " + str("guess"));
    }
    receive(a, "36 01 " + str("secret"));
    EXPECT_EQ(record(a).privilegelevel, privadmin);
}

TEST_F(fpsservertest, otheraddressesnevereraseorescapealockout)
{
    copyfixed(server.adminpassword, "secret");
    server.allowedmastermodes = 3;
    server.lastrealclock = 1000;
    auto guess = [&](int n, const char *word) { receive(n, "36 01 " + str(word)); };
    auto from = [&](int i) { return connect(("10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200)).c_str()); };
    int a = connect("127.0.0.1");
    for(int i = 0; i < 5; i++) guess(a, "guess");
    // 64 other addresses guess once: the oldest of them makes room, the lock-out stays
    std::vector<int> others;
    for(int i = 0; i < 64; i++)
    {
        others.push_back(from(i));
        guess(others.back(), "guess");
    }
    ASSERT_EQ(server.wrongpasswords.length, (int)maxpasswordhosts);
    EXPECT_EQ(server.wrongpasswords[0].host, servertest::address("127.0.0.1"));
    EXPECT_EQ(server.wrongpasswords[1].host, servertest::address("10.0.0.1"));
    guess(a, "secret");
    EXPECT_EQ(record(a).privilegelevel, privnone);

    // a list of nothing but lock-outs hears no new address until one ends
    for(int n : others) for(int i = 0; i < 5; i++) guess(n, "guess");
    int late = from(100);
    guess(late, "secret");
    EXPECT_EQ(record(late).privilegelevel, privnone);
    server.lastrealclock += 60001;
    guess(late, "secret");
    EXPECT_EQ(record(late).privilegelevel, privadmin);
}

TEST_F(fpsservertest, mastermodesbyprivilege)
{
    attachlocalclient();
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    takepackets();
    receive(a, "31 02");
    EXPECT_EQ(server.currentmastermode, mmopen);
    // a master on a server with -o1 gets only open and veto
    server.allowedmastermodes = 3;
    record(0).privilegelevel = privmaster;
    receive(0, "31 02");
    EXPECT_EQ(server.currentmastermode, mmopen);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ text("mastermode 2 is disabled on this server") });
    receive(0, "31 01");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ text("mastermode is now veto (1)") });
    receive(0, "31 04 31 FF");
    EXPECT_EQ(server.currentmastermode, mmveto);
    // an admin may set any; private admits exactly the addresses there now
    record(a).privilegelevel = privadmin;
    receive(a, "31 03");
    EXPECT_EQ(server.currentmastermode, mmprivate);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ text("mastermode is now private (3)") });
    ASSERT_EQ(server.allowedaddresses.length, 3);
    EXPECT_NE(server.allowedaddresses.find(servertest::address("127.0.0.2")), -1);
    int reason = 0;
    connect("127.0.0.3", &reason);
    EXPECT_EQ(reason, 6);
    disconnect(b);
    int again = connect("127.0.0.2", &reason);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(record(again).lifestate, clientspectator);
}

TEST_F(fpsservertest, kicksbansandclearingthem)
{
    attachlocalclient();
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    receive(b, "32 01"); // no privilege
    EXPECT_TRUE(connected(a));
    record(a).privilegelevel = privmaster;
    record(b).privilegelevel = privadmin;
    receive(a, "32 02 32 01 32 09"); // not an admin, not oneself, not nobody
    EXPECT_TRUE(connected(a) && connected(b));
    record(b).privilegelevel = privmaster;
    server.allowedaddresses.append(servertest::address("127.0.0.2"));
    server.lastrealclock = 4242;
    takepackets();
    receive(a, "32 02");
    EXPECT_FALSE(connected(b));
    ASSERT_EQ(server.bans.length, 1);
    EXPECT_EQ(server.bans[0].time, 4242);
    EXPECT_EQ(server.bans[0].host, servertest::address("127.0.0.2"));
    EXPECT_EQ(server.allowedaddresses.length, 0);
    std::vector<std::string> sent = takepackets();
    // its master goes with it, and everybody hears why
    EXPECT_EQ(sent.back(), text("client (127.0.0.2) disconnected because: kicked/banned\n"));
    int reason = 0;
    connect("127.0.0.2", &reason);
    EXPECT_EQ(reason, 5);
    disconnect(clientslotcount() - 1);
    record(a).privilegelevel = privnone;
    receive(a, "33");
    EXPECT_EQ(server.bans.length, 1);
    record(a).privilegelevel = privmaster;
    takepackets();
    receive(a, "33");
    EXPECT_EQ(server.bans.length, 0);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ text("cleared all bans") });
    connect("127.0.0.2", &reason);
    EXPECT_EQ(reason, 0);
}

TEST_F(fpsservertest, spectatorsbythemselvesandbyprivilege)
{
    attachlocalclient();
    recordingmode mode(server);
    server.activemode = &mode;
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    server.lastgameclock = 5000;
    record(a).playtimemark = 1000;
    takepackets();
    receive(a, "35 02 01"); // another client, without privilege
    EXPECT_EQ(record(b).lifestate, clientdead);
    receive(a, "35 01 01");
    EXPECT_EQ(record(a).lifestate, clientspectator);
    EXPECT_EQ(record(a).playtime, 4000);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "35 01 01" });
    receive(a, "35 01 00"); // not back by itself
    EXPECT_EQ(record(a).lifestate, clientspectator);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    // a master lets it play: a fresh life comes at once
    record(b).privilegelevel = privmaster;
    server.lastgameclock = 8000;
    receive(b, "35 01 00");
    EXPECT_EQ(record(a).lifestate, clientdead);
    EXPECT_EQ(record(a).lifenumber, 1);
    EXPECT_EQ(record(a).playtimemark, 8000);
    // the rules saw it leave play while still dead, and were asked for its new life
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "left 1", "mayspawn" }));
    // not against an admin
    record(a).privilegelevel = privadmin;
    receive(b, "35 01 01");
    EXPECT_EQ(record(a).lifestate, clientdead);
    receive(b, "35 09 01");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "35 01 00" });
}

TEST_F(fpsservertest, teamordersfromprivilegedplayers)
{
    server.currentmode = 5;
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    copyfixed(record(b).teamname, "good");
    receive(a, "37 01 " + str("evil"));
    EXPECT_STREQ(record(b).teamname, "good");
    EXPECT_EQ(relayed(a), "");
    record(a).privilegelevel = privmaster;
    receive(a, "37 01 " + str(" ev il x"));
    EXPECT_STREQ(record(b).teamname, "evil");
    EXPECT_EQ(relayed(a), "37 01 " + str("evil"));
    receive(a, "37 09 " + str("good"));
    EXPECT_EQ(relayed(a), "37 01 " + str("evil"));
}

TEST_F(fpsservertest, theupdatetellsofthemasterandexpiresbans)
{
    attachlocalclient();
    int a = connect("127.0.0.1");
    record(a).privilegelevel = privadmin;
    server.masterclient = a;
    server.masterchanged = true;
    server.bans.append({ 0, 1 });
    server.bans.append({ 1, 2 });
    takepackets();
    server.tick(100, 14400001);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "34 01 02" });
    ASSERT_EQ(server.bans.length, 1); // 4 hours and 1 ms old goes, exactly 4 hours stays
    EXPECT_EQ(server.bans[0].host, 2u);
    server.tick(200, 14400001);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    // a master that left is reported without privilege
    server.masterchanged = true;
    server.masterclient = 7;
    server.tick(300, 14400001);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "34 07 00" });
}

TEST_F(fpsservertest, theflushsendseachclienttheothers)
{
    int a = connect("127.0.0.1");
    attachlocalclient();
    int b = connect("127.0.0.2");
    record(a).lifestate = record(b).lifestate = clientalive;
    receive(a, "02 00 00 00 00 00 00 00 00 00 00 00 00 03 " + str("hi"), 1, false);
    receive(b, "02 02 10 00 00 00 00 00 00 00 00 00 00 12 03");
    takepackets();
    server.buildbroadcast();
    // positions back to back on channel 0, each client's messages behind its number and length;
    // the local client sends nothing of its own, so it gets the whole of each
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "02 00 00 00 00 00 00 00 00 00 00 00 00 02 02 10 00 00 00 00 00 00 00 00 00 00",
                                                          "55 00 04 03 68 69 00 55 02 02 12 03" }));
    EXPECT_EQ(record(a).relaybytes.length + record(a).positionbytes.length, 0);
    EXPECT_FALSE(server.reliablepending);
    // nothing new: nothing sent
    EXPECT_FALSE(server.buildbroadcast());
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
}
