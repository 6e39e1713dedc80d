// The shooter server's records: options, admission, the disconnect, saved
// scores, teams, names, the welcome packet and the drop of silent clients.
#include <string.h>
#include <algorithm>
#include "serverfixture.h"
#include "fpsgame/protocol.h"

using namespace fps;
using servertest::fpsservertest;
using testpeer::hex;

TEST_F(fpsservertest, optionsaretakenevenwhenempty)
{
    // An option counts as taken by its letter alone, even when no value follows. An unknown letter
    // or a missing dash is refused.
    struct { const char *option; bool taken; } cases[] = {
        { "-o", true }, { "-o0", true }, { "-ndesc", true }, { "-psecret", true }, { "-x1", false }, { "o1", false },
    };
    for(const auto &c : cases)
    {
        // handleoption gets a writable copy, because it may change the text it is given, as the
        // password check below shows.
        char option[32];
        strcpy(option, c.option);
        EXPECT_EQ(server.handleoption(option), c.taken) << c.option;
    }
    EXPECT_EQ(server.allowedmastermodes, 0x100F); // -o and -o0 leave the mask
    EXPECT_STREQ(server.description, "desc");
    EXPECT_STREQ(server.adminpassword, "secret");

    // Arrays and not pointers to literals, since the password is overwritten in place. "-phidden"
    // takes 9 bytes with its terminator; afterwards only "-p" is left and the other 7 are zero.
    char limit[] = "-o1", password[] = "-phidden", nopassword[] = "-p", nodescription[] = "-n";
    server.handleoption(limit);
    // A limit of 1 allows the modes 0 and 1, the two lowest bits, which make 3.
    EXPECT_EQ(server.allowedmastermodes, 3);
    server.handleoption(password);
    EXPECT_STREQ(server.adminpassword, "hidden");
    // the argument text itself no longer holds it
    EXPECT_EQ(std::string(password, sizeof(password)), std::string("-p\0\0\0\0\0\0\0", 9));
    server.handleoption(nopassword);
    EXPECT_STREQ(server.adminpassword, "");
    server.handleoption(nodescription);
    EXPECT_STREQ(server.description, "");
}

TEST_F(fpsservertest, admissionbymastermodeandbans)
{
    int reason = -1;
    int a = connect("127.0.0.1", &reason);
    EXPECT_EQ(reason, 0);
    // An admitted client starts out dead, waiting to spawn, while the locked and private modes
    // below bring it in as a spectator.
    EXPECT_EQ(record(a).lifestate, clientdead);
    EXPECT_EQ(record(a).clientnumber, a);

    server.currentmastermode = mmlocked;
    int b = connect("127.0.0.2", &reason);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(record(b).lifestate, clientspectator);

    server.currentmastermode = mmprivate;
    server.allowedaddresses.append(servertest::address("127.0.0.3"));
    int c = connect("127.0.0.3", &reason);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(record(c).lifestate, clientspectator);
    connect("127.0.0.4", &reason);
    EXPECT_EQ(reason, 6);

    server.currentmastermode = mmopen;
    server.bans.append({ 0, servertest::address("127.0.0.5") });
    int banned = connect("127.0.0.5", &reason);
    EXPECT_EQ(reason, 5);
    // in the list until the host's disconnect, which tells everyone
    EXPECT_EQ(server.clients.length, 5);
    // The local client joins only now, so that it is there to receive the message about the
    // leaving client. Five connections came before, numbered 0 to 4, so the banned one is number
    // 4.
    attachlocalclient();
    com.packets.clear();
    disconnect(banned);
    EXPECT_EQ(com.packets, std::vector<std::string>{ "05 04" });

    EXPECT_FALSE(server.masterchanged);
    server.masterclient = a;
    connect("127.0.0.6");
    // The flag was still clear after all the earlier connections; a connection made while there is
    // a master sets it.
    EXPECT_TRUE(server.masterchanged);
}

TEST_F(fpsservertest, disconnectkeepsthescoreandemptiesbanslast)
{
    attachlocalclient(); // client 0, sees every broadcast
    int a = connect("127.0.0.1");
    // This address belongs to no client in the test. The entry is only there to show when the list
    // of bans is emptied.
    server.bans.append({ 0, servertest::address("10.0.0.1") });
    servclient &ci = record(a);
    copyfixed(ci.playername, "alice");
    // The values differ from each other, so two fields swapped while saving or restoring would
    // show up.
    ci.fragcount = 7;
    ci.deathcount = 3;
    ci.teamkillcount = 1;
    ci.damagepossible = 400;
    ci.damagedealt = 100;
    ci.fragmerit = 2.5f;
    ci.state.healthlimit = 120;
    // The client joined at game clock 0, so its record must come out with 5000 of play time.
    server.lastgameclock = 5000;
    com.packets.clear();
    disconnect(a);
    EXPECT_EQ(com.packets, std::vector<std::string>{ "05 01" });
    ASSERT_EQ(server.savedscores.length, 1);
    const savedscore &s = server.savedscores[0];
    EXPECT_STREQ(s.playername, "alice");
    EXPECT_EQ(s.host, servertest::address("127.0.0.1"));
    EXPECT_EQ(s.fragcount, 7);
    EXPECT_EQ(s.playtime, 5000);
    EXPECT_EQ(s.healthlimit, 120);
    EXPECT_EQ(server.bans.length, 1); // the local client is still there

    // back from the same address under the same name: the score returns
    int again = connect("127.0.0.1");
    servclient &back = record(again);
    // The name has to be set before restorescore, as a saved score is found by address and name
    // together.
    copyfixed(back.playername, "alice");
    com.packets.clear();
    server.restorescore(back);
    EXPECT_EQ(back.fragcount, 7);
    EXPECT_EQ(back.deathcount, 3);
    EXPECT_EQ(back.teamkillcount, 1);
    EXPECT_EQ(back.damagedealt, 100);
    EXPECT_EQ(back.damagepossible, 400);
    EXPECT_EQ(back.playtime, 5000);
    EXPECT_FLOAT_EQ(back.fragmerit, 2.5f);
    EXPECT_EQ(back.state.healthlimit, 120);
    EXPECT_EQ(back.state.health, 120); // it was at its limit
    EXPECT_EQ(com.packets, std::vector<std::string>{ "21 01 01 07 00 00 78 78 00 00 06 00 00 00 00 00 00 FF" });

    // another name or another address finds nothing
    struct { const char *from, *name; } strangers[] = { { "127.0.0.1", "bob" }, { "127.0.0.9", "alice" } };
    // The first stranger shares only the address with alice, the second only the name; neither is
    // enough.
    for(const auto &st : strangers)
    {
        int n = connect(st.from);
        copyfixed(record(n).playername, st.name);
        EXPECT_EQ(server.lookupscore(record(n), false), nullptr) << st.from << " " << st.name;
    }
    // the local client has no address and so no score
    EXPECT_EQ(server.lookupscore(record(0), true), nullptr);

    // These are the returned client and the two strangers, whose numbers follow on from it.
    for(int n : { again, again + 1, again + 2 }) disconnect(n);
    detachlocalclient();
    // Detaching the local client does not empty the bans. That takes the disconnect of a remote
    // client that leaves nobody behind, as two lines further down.
    EXPECT_EQ(server.bans.length, 1);
    int last = connect("127.0.0.7");
    disconnect(last);
    EXPECT_EQ(server.bans.length, 0);
}

TEST_F(fpsservertest, secondconnectionstartswiththelivescoreofthefirst)
{
    int first = connect("127.0.0.1"), second = connect("127.0.0.1");
    copyfixed(record(first).playername, "twin");
    copyfixed(record(second).playername, "twin");
    record(first).fragcount = 9;
    record(first).playtimemark = 1000;
    server.lastgameclock = 4000;
    server.restorescore(record(second));
    EXPECT_EQ(record(second).fragcount, 9);
    // The first twin has been playing since 1000 and the clock stands at 4000, which makes 3000.
    EXPECT_EQ(record(second).playtime, 3000);
    EXPECT_EQ(record(first).playtimemark, 4000); // its play time was brought up to date
    // The score was taken from the client still playing, so nothing had to be saved.
    EXPECT_EQ(server.savedscores.length, 0);
}

TEST_F(fpsservertest, refusedbeforeadmissionleavesnothing)
{
    attachlocalclient();
    // the host found the server full and never asked the module
    clientslot *slot = new clientslot;
    // The number has to equal the slot's place in the list, so it is read before the slot is
    // appended.
    slot->clientnum = clientslots.length;
    slot->slotkind = slotremote;
    slot->peer = new ENetPeer();
    slots.peers.push_back(slot->peer);
    slot->peer->address.host = servertest::address("127.0.0.8");
    slot->gamedata = server.newclientdata();
    clientslots.append(slot);
    com.packets.clear();
    // The slot was put together by hand and never passed through the server's admission. Its
    // leaving must therefore send no message and save no score, and only the local client stays in
    // the list.
    server.clientleft(slot->clientnum);
    EXPECT_TRUE(com.packets.empty());
    EXPECT_EQ(server.savedscores.length, 0);
    EXPECT_EQ(server.clients.length, 1);
}

TEST_F(fpsservertest, savedscoresholdthelatest256)
{
    char name[32];
    for(int i = 0; i < 300; i++)
    {
        int n = connect("127.0.0.1");
        // A different name each time, because the address is always the same and an equal name
        // would mean the same saved score.
        snprintf(name, sizeof(name), "p%d", i);
        copyfixed(record(n).playername, name);
        record(n).fragcount = i;
        disconnect(n);
    }
    ASSERT_EQ(server.savedscores.length, maxsavedscores);
    // 300 scores for 256 places push out the 44 oldest, p0 to p43.
    EXPECT_STREQ(server.savedscores[0].playername, "p44");
    EXPECT_EQ(server.savedscores.last().fragcount, 299);
}

TEST_F(fpsservertest, pickteambysizeorrank)
{
    EXPECT_STREQ(server.pickteam(record(connect("127.0.0.1"))), "evil"); // nobody counts: equal sums and counts

    struct member { const char *team; float merit; int playtime; bool spectator; };
    // In mode 3 the ranks are weighed first and the number of members settles equal sums. In modes
    // 12 and 17 it is the other way round. When both are equal the pick is "evil".
    struct
    {
        int mode;
        std::vector<member> members;
        const char *pick;
    } cases[] = {
        { 3, { { "good", 10, 1000, false } }, "evil" },                       // good ranks higher
        { 3, { { "evil", 10, 1000, false } }, "good" },
        { 3, { { "good", 0, 1000, false }, { "good", 0, 1000, false } }, "evil" }, // equal sums: fewer members
        { 3, { { "evil", 0, 0, false }, { "evil", 0, 0, false } }, "good" },
        { 12, { { "good", 0, 1000, false }, { "evil", 5, 1000, false }, { "evil", 5, 1000, false } }, "good" }, // fewer members
        { 17, { { "good", 1, 1000, false }, { "evil", 5, 1000, false } }, "good" }, // equal counts: lower rank
        { 17, { { "good", 5, 1000, false }, { "evil", 5, 1000, false } }, "evil" },
        { 12, { { "good", 0, 0, true }, { "red", 0, 0, false }, { "", 0, 0, false } }, "evil" }, // none of them count
    };
    for(const auto &c : cases)
    {
        // Takes the server down and sets it up again for each row, so that no members are left
        // from the row before. The mode must be set after this, not before.
        TearDown();
        SetUp();
        server.currentmode = c.mode;
        for(const member &m : c.members)
        {
            servclient &ci = record(connect("127.0.0.2"));
            copyfixed(ci.teamname, m.team);
            ci.fragmerit = m.merit;
            ci.playtime = m.playtime;
            if(m.spectator) ci.lifestate = clientspectator;
        }
        servclient &joining = record(connect("127.0.0.3"));
        EXPECT_STREQ(server.pickteam(joining), c.pick) << c.mode << " " << c.members.size();
    }
}

TEST_F(fpsservertest, displaynamesofsharedandemptynames)
{
    // The three connect from left to right, so they are numbers 0, 1 and 2, the ones shown in
    // brackets.
    int a = connect("127.0.0.1"), b = connect("127.0.0.2"), c = connect("127.0.0.3");
    copyfixed(record(a).playername, "ann");
    copyfixed(record(b).playername, "ann");
    copyfixed(record(c).playername, "cid");
    EXPECT_STREQ(server.displayname(record(a)), "ann \fs\f5(0)\fr");
    EXPECT_STREQ(server.displayname(record(b)), "ann \fs\f5(1)\fr");
    EXPECT_STREQ(server.displayname(record(c)), "cid");
    // The second argument is tried in place of the client's own name, so the number appears
    // because others already use "ann".
    EXPECT_STREQ(server.displayname(record(c), "ann"), "ann \fs\f5(2)\fr");
    EXPECT_STREQ(server.displayname(record(c), ""), " \fs\f5(2)\fr");
}

TEST_F(fpsservertest, broadcasttextreacheseveryclient)
{
    attachlocalclient();
    com.packets.clear();
    server.broadcasttext("hi");
    EXPECT_EQ(com.packets, std::vector<std::string>{ "1F 68 69 00" });
}

TEST_F(fpsservertest, silentremoteclientsgobutspectatorsamasterholdsstay)
{
    // The limit is in seconds while the clock runs in milliseconds, so it is 60000 there.
    fps::idletimeout = 60;
    attachlocalclient();
    // Moves the clock to 1000 before anyone connects. The clients' silence counts from there,
    // which puts the limit at 61000.
    server.tick(1000, 1000);
    int talker = connect("127.0.0.1"), quiet = connect("127.0.0.2"), self = connect("127.0.0.3");
    int held = connect("127.0.0.4"), master = connect("127.0.0.5");
    record(master).privilegelevel = privmaster;
    // The client asks to be a spectator itself. In the next line the master does it for clients 4
    // and 5, the second being the master's own number. Only spectators put aside by a master are
    // spared.
    receive(self, "35 03 01");
    receive(master, "35 04 01 35 05 01");
    server.currentmastermode = mmprivate;
    server.allowedaddresses.append(servertest::address("127.0.0.6"));
    // These two become spectators through the mode in force when they connect, not by a request,
    // and are held just the same.
    int admitted = connect("127.0.0.6");
    server.currentmastermode = mmlocked;
    int locked = connect("127.0.0.7");
    server.currentmastermode = mmopen;
    // The rest of the test means nothing if one of them is not a spectator, so it stops here.
    for(int n : { self, held, admitted, locked }) ASSERT_TRUE(record(n).isspectator()) << n;
    // Runs the server at the given time, then counts the slots afresh so that connected sees who
    // was dropped.
    auto at = [&](int clock) {
        server.tick(clock, clock);
        servertest::serverslots::recount();
    };
    at(31000);
    // One message at 31000 starts the talker's minute again, which carries it past 61001, until
    // 91000.
    receive(talker, "19 01");
    // Throws away earlier packets so that only those sent around the drop are searched.
    takepackets();
    // a minute of silence is allowed, a millisecond more is not; a self-made spectator is not held
    at(61000);
    for(int n : { quiet, self }) EXPECT_TRUE(connected(n)) << n;
    at(61001);
    EXPECT_FALSE(connected(quiet));
    EXPECT_FALSE(connected(self));
    for(int n : { talker, held, master, admitted, locked, 0 }) EXPECT_TRUE(connected(n)) << n;
    std::vector<std::string> told = takepackets();
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "1F " + servertest::str("client (127.0.0.2) disconnected because: idle for too long\n")),
              told.end());
    // let back into the match, a held spectator's silence counts from then
    at(100000);
    // Client 4 plays again from 100000. Without a fresh start its silence since 1000 would drop it
    // at once; instead it has until 160000.
    receive(master, "35 04 00");
    at(160000);
    EXPECT_TRUE(connected(held));
    // Last heard at 31000, so its minute ran out long before this tick.
    EXPECT_FALSE(connected(talker));
    at(160001);
    EXPECT_FALSE(connected(held));
    for(int n : { master, admitted, locked }) EXPECT_TRUE(connected(n)) << n;
}
