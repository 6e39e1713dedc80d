// The welcome packet and the information replies of the shooter server.
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "fpsgame/gamemodes.h"
#include "util/files.h"

using namespace fps;
using servertest::fpsservertest;
using testpeer::hex;

TEST_F(fpsservertest, welcomesofthefirstandsecondplayer)
{
    int a = connect("127.0.0.1");
    EXPECT_EQ(hex(welcome(a)), "00 00 80 00 01 00 0E 01 64 64 00 00 06 00 00 00 00 01 28");
    int b = connect("127.0.0.2");
    EXPECT_EQ(hex(welcome(b)), "00 01 80 00 01 00 0E 01 64 64 00 00 06 00 00 00 00 01 28 "
                               "21 00 01 00 00 01 64 64 00 00 06 00 00 00 00 01 28 FF");
    EXPECT_EQ(record(b).lifenumber, 1);
    EXPECT_EQ(record(b).spawnedat, server.matchtime);
}

TEST_F(fpsservertest, welcomeofamapwithitemsinateammode)
{
    server.currentmode = 5;
    copyfixed(server.servermapname, "metl4");
    server.minutesremaining = 10;
    server.itemsunknown = false;
    server.serveritems.append({ itemshells, 0, true });
    server.serveritems.append({ itemhealth, 500, false });
    server.serveritems.append({ itemquaddamage, 0, true });
    int a = connect("127.0.0.1");
    // the map with its spawned items, the team offered, then the instagib loadout
    EXPECT_EQ(hex(welcome(a)), "00 00 80 00 01 01 14 6D 65 74 6C 34 00 05 00 1C 0A 20 00 08 02 12 FF "
                               "37 00 65 76 69 6C 00 0E 01 01 64 00 00 04 00 00 00 64 00 00");
}

TEST_F(fpsservertest, spectatorsgetnoloadoutandtheothersaretold)
{
    attachlocalclient();
    server.currentmastermode = mmlocked;
    int b = connect("127.0.0.2");
    com.packets.clear();
    std::string w = welcome(b);
    EXPECT_EQ(hex(w).substr(0, 26), "00 01 80 00 01 00 35 01 01");
    EXPECT_EQ(hex(w).find("0E"), std::string::npos);
    EXPECT_EQ(record(b).lifenumber, 0);
    EXPECT_EQ(com.packets, std::vector<std::string>{ "35 01 01" });
}

TEST_F(fpsservertest, endedmatchonanemptyservernamesnomap)
{
    copyfixed(server.servermapname, "metl4");
    server.minutesremaining = 0;
    int a = connect("127.0.0.1");
    EXPECT_EQ(hex(welcome(a)).substr(0, 17), "00 00 80 00 01 00"); // no map to announce
    // with another player in the match the map is announced
    int b = connect("127.0.0.2");
    record(a).lifestate = clientalive;
    EXPECT_EQ(hex(welcome(b)).substr(0, 20), "00 01 80 00 01 01 14");
}

TEST_F(fpsservertest, welcomefornobodywritesonlywhatneedsnorecord)
{
    copyfixed(server.servermapname, "metl4");
    server.minutesremaining = 3;
    server.itemsunknown = false;
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    // a demo's view of the match: no loadout, team or spectator part; both players listed
    std::string w = welcome(-1);
    EXPECT_EQ(hex(w), "00 FF 80 00 01 01 14 6D 65 74 6C 34 00 00 00 1C 03 20 FF "
                      "21 00 01 00 00 00 64 64 00 00 06 00 00 00 00 00 00 "
                      "01 01 00 00 00 64 64 00 00 06 00 00 00 00 00 00 FF");
    EXPECT_EQ(record(a).lifenumber, 0);
    EXPECT_EQ(record(b).lifenumber, 0);
}

TEST_F(fpsservertest, welcomeforacrowdgrowsandparseswhole)
{
    for(int i = 0; i < 200; i++)
    {
        servclient &ci = record(connect("127.0.0.1"));
        ci.fragcount = 100000 + i; // long numbers make long entries
        ci.state.quadtimeleft = 30000;
        for(int g = gunshotgun; g <= gunpistol; g++) ci.state.ammo[g] = 1000;
    }
    int n = connect("127.0.0.2");
    int packetsize = 0;
    std::string w = welcome(n, &packetsize);
    EXPECT_GT((int)w.size(), 5000);
    EXPECT_GE(packetsize, 10000);

    bytebuffer p((void *)w.data(), (int)w.size());
    EXPECT_EQ(unpackint(p), msghello);
    EXPECT_EQ(unpackint(p), n);
    EXPECT_EQ(unpackint(p), protocolversion);
    EXPECT_EQ(unpackint(p), 0);
    EXPECT_EQ(unpackint(p), msgloadout);
    EXPECT_EQ(unpackstateblock(p).lifenumber, 1);
    EXPECT_EQ(unpackint(p), msgplayerstates);
    int listed = 0;
    for(int cn; (cn = unpackint(p)) >= 0 && !p.overread(); listed++)
    {
        EXPECT_EQ(cn, listed);
        resumedstate r = unpackresumedstate(p);
        EXPECT_EQ(r.fragcount, 100000 + listed);
        EXPECT_EQ(r.state.ammo[5], 1000);
    }
    EXPECT_EQ(listed, 200);
    EXPECT_FALSE(p.overread());
    EXPECT_EQ(p.pos, (int)w.size());
}

TEST_F(fpsservertest, anitemlistpastthemapsentitiesisrefusedandlaterwelcomesstaysmall)
{
    // the server's own copy of a map of 4 entities: only its header counts here
    servertest::temphome home("tmitemlist");
    ASSERT_FALSE(home.dir.empty());
    std::string base = home.dir + "/packages/base";
    ASSERT_TRUE(makedirectory((home.dir + "/packages").c_str()) && makedirectory(base.c_str()));
    gzFile f = gzopen((base + "/four.ogz").c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    gzwrite(f, "OCTA", 4);
    for(int v : { 33, 40, 1024, 4, 0 }) servertest::gzputint32(f, v);
    gzclose(f);
    // an item list of the given indices, shells each
    auto itemlist = [](int count) {
        unsigned char bytes[16384];
        bytebuffer b(bytes, sizeof(bytes));
        packint(b, msgmapitems);
        for(int i = 0; i < count; i++)
        {
            packint(b, i);
            packint(b, itemshells);
        }
        packint(b, -1);
        return testpeer::hex(std::string((const char *)bytes, b.length()));
    };

    int a = connect("127.0.0.1");
    server.beginmap("four", 0);
    receive(a, itemlist(2000));
    EXPECT_TRUE(connected(a));
    EXPECT_TRUE(server.itemsunknown);
    EXPECT_EQ(server.serveritems.length, 0);
    // the next one is asked for the items again, in a welcome of a few bytes
    int b = connect("127.0.0.2");
    std::string w = welcome(b);
    EXPECT_LT(w.size(), 100u);
    EXPECT_EQ(hex(w).substr(0, 41), "00 01 80 00 01 01 14 66 6F 75 72 00 00 01");
    // a list that fits is taken and carried
    receive(b, itemlist(4));
    EXPECT_FALSE(server.itemsunknown);
    EXPECT_NE(hex(welcome(connect("127.0.0.3"))).find("20 00 08 01 08 02 08 03 08 FF"), std::string::npos);

    // without its own copy the server knows only the world's bound
    server.beginmap("elsewhere", 0);
    receive(a, itemlist(2000));
    EXPECT_EQ(server.serveritems.length, 2000);
}

// The information replies go out through the host's information socket, here
// to a socket of the test.
struct inforeplies : fpsservertest
{
    ENetSocket listener = ENET_SOCKET_NULL;

    void SetUp() override
    {
        fpsservertest::SetUp();
        ASSERT_EQ(enet_initialize(), 0);
        ENetAddress here;
        enet_address_set_host_ip(&here, "127.0.0.1");
        here.port = 0;
        listener = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ASSERT_EQ(enet_socket_bind(listener, &here), 0);
        enet_socket_get_address(listener, &lastinfoaddress);
        infosocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    }
    void TearDown() override
    {
        enet_socket_destroy(infosocket);
        enet_socket_destroy(listener);
        infosocket = ENET_SOCKET_NULL;
        fpsservertest::TearDown();
    }
    // the replies to one query, as hex
    std::vector<std::string> ask(const std::string &queryhex)
    {
        static unsigned char area[5000];
        std::string q = testpeer::fromhex(queryhex);
        memcpy(area, q.data(), q.size());
        bytebuffer request(area, (int)q.size());
        bytebuffer reply(area, sizeof(area));
        reply.pos = (int)q.size();
        server.answerinfoquery(request, reply);
        std::vector<std::string> got;
        for(;;)
        {
            enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
            if(enet_socket_wait(listener, &events, 200) < 0 || !(events & ENET_SOCKET_WAIT_RECEIVE)) break;
            char data[5000];
            ENetBuffer buf = { data, sizeof(data) };
            ENetAddress from;
            int n = enet_socket_receive(listener, &from, &buf, 1);
            if(n <= 0) break;
            got.push_back(hex(std::string(data, n)));
        }
        return got;
    }
};

TEST_F(inforeplies, teamscoresaddupfragsbyteam)
{
    server.currentmode = 3;
    server.minutesremaining = 7;
    struct { const char *team; int frags; } players[] = { { "evil", 2 }, { "good", 3 }, { "evil", 4 }, { "", 9 } };
    for(const auto &p : players)
    {
        servclient &ci = record(connect("127.0.0.1"));
        copyfixed(ci.teamname, p.team);
        ci.fragcount = p.frags;
    }
    EXPECT_EQ(ask("00 02"), std::vector<std::string>{ "00 02 FF 67 00 03 07 65 76 69 6C 00 06 FF 67 6F 6F 64 00 03 FF" });
    // the capture modes keep their own scores: the players' teams with none and no bases
    server.currentmode = 12;
    EXPECT_EQ(ask("00 02"), std::vector<std::string>{ "00 02 FF 67 00 0C 07 65 76 69 6C 00 00 00 67 6F 6F 64 00 00 00" });
    server.currentmode = 2;
    EXPECT_EQ(ask("00 02"), std::vector<std::string>{ "00 02 FF 67 01 02 07" });
}

TEST_F(inforeplies, oneplayerandtheaccuracyofitsrecord)
{
    attachlocalclient();
    servclient &ci = record(connect("10.1.2.3"));
    copyfixed(ci.playername, "ann");
    ci.damagedealt = 50;
    ci.damagepossible = 200;
    ci.privilegelevel = privmaster;
    EXPECT_EQ(ask("00 01 01"), (std::vector<std::string>{ "00 01 01 FF 67 00 F6 01",
                                                          "00 01 01 FF 67 00 F5 01 61 6E 6E 00 00 00 00 00 19 64 00 06 01 01 0A 01 02" }));
    // the local client's address is zero
    EXPECT_EQ(ask("00 01 00"), (std::vector<std::string>{ "00 01 00 FF 67 00 F6 00",
                                                          "00 01 00 FF 67 00 F5 00 00 00 00 00 00 00 64 00 06 00 01 00 00 00" }));
    // a basic query echoes whatever non-zero int it carries
    EXPECT_EQ(ask("80 34 12"), std::vector<std::string>{ "80 34 12 02 05 80 00 01 00 00 06 00 00 00" });
}

TEST_F(inforeplies, teamscoresofthecaptureandflagmodes)
{
    server.currentmode = 12;
    server.minutesremaining = 5;
    for(const char *team : { "red", "good", "evil" }) copyfixed(record(connect("127.0.0.1")).teamname, team);
    // the score list first, then the players' other teams; each with the bases it owns
    server.capturemode.findscore("evil").score = 300;
    server.capturemode.findscore("good").score = 2;
    for(const char *owner : { "evil", "", "evil", "good" }) copyfixed(server.capturemode.bases.appendnew().owner, owner);
    EXPECT_EQ(ask("00 02"), std::vector<std::string>{ "00 02 FF 67 00 0C 05 65 76 69 6C 00 80 2C 01 02 00 02 "
                                                      "67 6F 6F 64 00 02 01 03 72 65 64 00 00 00" });
    // flags add up by their team, and only "good" and "evil" count
    server.currentmode = 17;
    for(int team : { 2, 2, 0 })
    {
        flagstate &f = server.ctfmode.flags.appendnew();
        f.team = team;
        f.score = 4;
    }
    EXPECT_EQ(ask("00 02"), std::vector<std::string>{ "00 02 FF 67 00 11 05 65 76 69 6C 00 08 FF" });
}
