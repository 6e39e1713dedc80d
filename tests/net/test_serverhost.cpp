// The server host: options, slots, the local client, a dedicated host served
// to plain ENet clients on loopback, formatted packets, refusals and drops.
#include "tests/net/nettest.h"
#include <unistd.h>
#include <map>

using namespace nettest;

namespace
{
struct serverhosttest : nethosttest
{
    // connects the clients one after the other, so client numbers follow their order
    bool connectall(std::vector<enetclient> &clients)
    {
        for(enetclient &c : clients)
        {
            c.open(serveraddress);
            if(!pumpall(clients, [&] { return c.connected && !c.received.empty(); })) return false;
        }
        return true;
    }
    int emptyslots()
    {
        int n = 0;
        for(clientslot *c : clientslots) if(c->slotkind == slotempty) n++;
        return n;
    }
};
}

TEST_F(serverhosttest, clientoptionclampsandotheroptionsaretaken)
{
    const struct { const char *option; int maxclients; } cases[] = {
        { "-c0", 6 }, { "-c-4", 6 }, { "-c999", 256 }, { "-c256", 256 }, { "-c12", 12 }, { "-cx", 6 },
    };
    for(const auto &c : cases)
    {
        EXPECT_TRUE(parseserveroption(c.option)) << c.option;
        EXPECT_EQ(maxclients, c.maxclients) << c.option;
    }
    for(const char *taken : { "-gfps", "-i127.0.0.1", "-mhost/path/", "-u5000" }) EXPECT_TRUE(parseserveroption(taken)) << taken;
    EXPECT_EQ(uprate, 5000);
    EXPECT_TRUE(parseserveroption("-u-20"));
    EXPECT_EQ(uprate, 0);
    for(const char *refused : { "-x1", "-C4", "-", "c4", "-d" }) EXPECT_FALSE(parseserveroption(refused)) << refused;
}

TEST_F(serverhosttest, disconnectreasontextsandoutofrangereadsnormal)
{
    const char *texts[] = { "normal", "end of packet", "client num", "kicked/banned", "tag type", "ip is banned",
                            "server is in private mode", "server FULL (maxclients)", "idle for too long" };
    for(int i = 0; i < 9; i++) EXPECT_STREQ(disconnectreason(i), texts[i]);
    EXPECT_STREQ(disconnectreason(9), "normal");
    EXPECT_STREQ(disconnectreason(-1), "normal");
}

TEST_F(serverhosttest, localclientgetswelcomeandattachesonce)
{
    attachlocalclient();
    attachlocalclient(); // leaving a server twice must not make a second local client
    ASSERT_EQ(clientslotcount(), 1);
    EXPECT_EQ(clientslots[0]->slotkind, slotlocal);
    EXPECT_STREQ(clientslots[0]->addresstext, "local");
    EXPECT_EQ(server.localjoined, std::vector<int>{ 0 });
    ASSERT_EQ(clientcom.packets.size(), 1u);
    EXPECT_EQ(clientcom.packets[0].channel, 1);
    EXPECT_EQ(clientcom.packets[0].bytes, packed({ 77, 0 }));
    EXPECT_EQ(clientaddress(0), 0u);
    EXPECT_NE(getclientdata(0), nullptr);
    EXPECT_EQ(getclientdata(1), nullptr);
    EXPECT_EQ(getclientdata(-1), nullptr);

    detachlocalclient();
    EXPECT_EQ(server.localleft, std::vector<int>{ 0 });
    EXPECT_EQ(getclientdata(0), nullptr);
    EXPECT_EQ(server.livedata, 0);
}

TEST_F(serverhosttest, localpacketreadpastitsendkeepsthelocalclient)
{
    attachlocalclient();
    server.readints = 4;
    ENetPacket *p = enet_packet_create("\x05", 1, ENET_PACKET_FLAG_RELIABLE);
    acceptlocalpacket(1, p);
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_EQ(server.packets[0].sender, 0);
    EXPECT_TRUE(server.packets[0].reliable);
    EXPECT_EQ(clientslots[0]->slotkind, slotlocal);
    EXPECT_TRUE(server.left.empty());
}

TEST_F(serverhosttest, formattedletterswriteinorderandzerocounttakesnothing)
{
    attachlocalclient();
    clientcom.packets.clear();
    const char bytes[] = { 9, 8 };
    const int values[] = { 300, -5 };
    sendformatted(0, 2, "i0isimv", 7, "ab", 4, 2, bytes, 2, values);
    ASSERT_EQ(clientcom.packets.size(), 1u);
    std::string expect = packed({ 7, 'a', 'b', 0, 4 }) + std::string(bytes, 2) + packed({ 300, -5 });
    EXPECT_EQ(clientcom.packets[0].bytes, expect);
    EXPECT_EQ(clientcom.packets[0].channel, 2);
    EXPECT_EQ(server.demopackets, 0); // only broadcasts are offered to the recorder
}

TEST_F(serverhosttest, broadcastexcludesoneclientandoffersthedemoonce)
{
    openhost();
    std::vector<enetclient> clients(4);
    ASSERT_TRUE(connectall(clients));
    for(enetclient &c : clients) c.received.clear(); // the welcome packets
    server.demopackets = 0;

    sendformatted(-1, 1, "ri2sx", 5, 6, "ab", 3);
    enet_host_flush(serverhost);
    ASSERT_TRUE(pumpall(clients, [&] { return !clients[0].received.empty() && !clients[1].received.empty() && !clients[2].received.empty(); }));
    // the excluded one gets its chance too: a ping round trip's worth of slices
    pumpall(clients, [&] { return false; }, 200);
    EXPECT_EQ(server.demopackets, 1);
    for(int n = 0; n < 4; n++)
    {
        const enetclient &c = clients[n];
        if(n == 3)
        {
            EXPECT_TRUE(c.received.empty());
            continue;
        }
        ASSERT_EQ(c.received.size(), 1u) << n;
        EXPECT_EQ(c.received[0].bytes, packed({ 5, 6, 'a', 'b', 0 }));
        EXPECT_EQ(c.received[0].channel, 1);
        EXPECT_TRUE(c.received[0].reliable);
    }
}

TEST_F(serverhosttest, thirdclientpastmaxclientsisrefusedfull)
{
    openhost(2);
    std::vector<enetclient> clients(2);
    ASSERT_TRUE(connectall(clients));
    // both admitted ones got the welcome with their client number, reliably
    for(int n = 0; n < 2; n++)
    {
        EXPECT_EQ(clients[n].received[0].bytes, packed({ 77, n }));
        EXPECT_EQ(clients[n].received[0].channel, 1);
        EXPECT_TRUE(clients[n].received[0].reliable);
    }

    ::testing::internal::CaptureStdout();
    std::vector<enetclient> third(1);
    third[0].open(serveraddress);
    bool refused = pumpall(third, [&] { return third[0].disconnected; });
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(refused) << out;
    EXPECT_EQ(third[0].disconnectdata, 7u);
    // the client's address as the server sees it
    std::string from = clientslots[2]->addresstext;
    EXPECT_EQ(from.find("127."), 0u);
    EXPECT_EQ(out, std::string("client connected (") + from + ")\nclient (" + from +
                       ") disconnected because: server FULL (maxclients)\n");
    ASSERT_EQ(server.broadcasttexts.size(), 1u);
    EXPECT_EQ(server.broadcasttexts[0], std::string("client (") + from + ") disconnected because: server FULL (maxclients)\n");
    EXPECT_EQ(server.left, std::vector<int>{ 2 }); // told about the refused one too
}

TEST_F(serverhosttest, modulerefusalusesitsreason)
{
    openhost();
    server.admitreason = 6;
    std::vector<enetclient> clients(1);
    clients[0].open(serveraddress);
    ASSERT_TRUE(pumpall(clients, [&] { return clients[0].disconnected; }));
    EXPECT_EQ(clients[0].disconnectdata, 6u);
    EXPECT_TRUE(clients[0].received.empty());
}

TEST_F(serverhosttest, packetreadpastitsenddropsthesender)
{
    openhost();
    std::vector<enetclient> clients(2);
    ASSERT_TRUE(connectall(clients));
    server.readints = 3;
    ::testing::internal::CaptureStdout();
    clients[0].send(1, "\x01");
    bool dropped = pumpall(clients, [&] { return clients[0].disconnected; });
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dropped) << out;
    EXPECT_EQ(clients[0].disconnectdata, 1u);
    EXPECT_NE(out.find(") disconnected because: end of packet\n"), std::string::npos) << out;
    // the other client is still served
    server.readints = 0;
    server.packets.clear();
    clients[1].send(0, packed({ 42 }));
    ASSERT_TRUE(pumpall(clients, [&] { return !server.packets.empty(); }));
    EXPECT_EQ(server.packets[0].bytes, packed({ 42 }));
    EXPECT_FALSE(clients[1].disconnected);
}

TEST_F(serverhosttest, leavingclientsslotisreusedbythenext)
{
    openhost();
    std::vector<enetclient> clients(3);
    ASSERT_TRUE(connectall(clients));
    ASSERT_EQ(clientslotcount(), 3);
    ::testing::internal::CaptureStdout();
    clients[1].leave();
    bool left = pumpall(clients, [&] { return emptyslots() == 1; });
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(left);
    EXPECT_EQ(clientslots[1]->slotkind, slotempty);
    EXPECT_EQ(out.find("disconnected client (127."), 0u) << out;
    EXPECT_EQ(server.left, std::vector<int>{ 1 });

    std::vector<enetclient> next(1);
    next[0].open(serveraddress);
    ASSERT_TRUE(pumpall(next, [&] { return !next[0].received.empty(); }));
    EXPECT_EQ(clientslotcount(), 3);
    EXPECT_EQ(next[0].received[0].bytes, packed({ 77, 1 })); // the freed number
    EXPECT_EQ(server.livedata, 3);
}

TEST_F(serverhosttest, statuslineonlyafteraminutewithtraffic)
{
    openhost();
    std::vector<enetclient> clients(1);
    ASSERT_TRUE(connectall(clients));
    // a client that has spoken stays, however long it then says nothing
    clients[0].send(0, packed({ 1 }));
    ASSERT_TRUE(pumpall(clients, [&] { return !server.packets.empty(); }));
    // the clock jumps past a minute: one line, and not again within that minute
    ::testing::internal::CaptureStdout();
    enet_time_set(60 * 1000 + 5);
    servertick(0);
    enet_time_set(60 * 1000 + 3000);
    servertick(0);
    std::string first = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.find("status: 1 remote clients, "), 0u) << first;
    EXPECT_NE(first.find(" send, "), std::string::npos);
    EXPECT_NE(first.find(" rec (K/sec)\n"), std::string::npos);
    EXPECT_EQ(first.find("status:", 1), std::string::npos) << first;
    EXPECT_EQ(emptyslots(), 0) << first;

    // the client goes and nothing flows: the next minute passes in silence
    clients[0].leave();
    ASSERT_TRUE(pumpall(clients, [&] { return emptyslots() == 1; }));
    clients[0].close();
    servertick(0);
    bytessent = bytesreceived = 0;
    ::testing::internal::CaptureStdout();
    enet_time_set(2 * 60 * 1000 + 10);
    servertick(0);
    std::string second = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(second.find("status:"), std::string::npos) << second;
}

TEST_F(serverhosttest, dedicatedsliceticksthemoduleontheenetclock)
{
    openhost();
    enet_time_set(1234);
    server.ticks = 0;
    servertick(0);
    EXPECT_EQ(server.ticks, 1);
    EXPECT_GE(realclock, 1234);
    EXPECT_EQ(realclock, gameclock);
    EXPECT_GE(server.flushes, 1);
}

TEST_F(serverhosttest, filegoestotheclientsserverpeer)
{
    openhost();
    // a client connection made by hand: the file must go to our server, whatever
    // peer slot of the client host it holds
    clienthost = enet_host_create(nullptr, 2, 3, 0, 0);
    ENetAddress elsewhere = serveraddress;
    elsewhere.port = 9; // nobody: the client host's first peer stays busy trying
    enet_host_connect(clienthost, &elsewhere, 1, 0);
    serverpeer = enet_host_connect(clienthost, &serveraddress, 3, 0);
    ASSERT_NE(serverpeer, &clienthost->peers[0]);
    Uint32 start = SDL_GetTicks();
    ENetEvent event;
    while(serverpeer->state != ENET_PEER_STATE_CONNECTED && SDL_GetTicks() - start < 5000)
    {
        servertick(1);
        enet_host_service(clienthost, &event, 0);
    }
    ASSERT_EQ(serverpeer->state, ENET_PEER_STATE_CONNECTED);

    char path[] = "/tmp/tmnetfileXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "mapdata", 7), 7);
    FILE *f = fdopen(fd, "rb");
    server.packets.clear();
    sendfiledata(-1, 2, f, "ril", 9);
    enet_host_flush(clienthost);
    fclose(f);
    unlink(path);
    start = SDL_GetTicks();
    while(server.packets.empty() && SDL_GetTicks() - start < 5000)
    {
        servertick(1);
        enet_host_service(clienthost, nullptr, 0);
    }
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_EQ(server.packets[0].channel, 2);
    EXPECT_TRUE(server.packets[0].reliable);
    EXPECT_EQ(server.packets[0].bytes, packed({ 9, 7 }) + "mapdata");
}

namespace
{
// ENet hosts on another loopback address that send their connect and then
// never answer again: every one leaves a peer of the server in its handshake
struct halfopenclients
{
    std::vector<ENetHost *> hosts;
    halfopenclients(const char *ip, int count, const ENetAddress &server)
    {
        for(int i = 0; i < count; i++)
        {
            ENetAddress from;
            enet_address_set_host_ip(&from, ip);
            from.port = 0;
            ENetHost *h = enet_host_create(&from, 1, 3, 0, 0);
            if(!h) continue;
            enet_host_connect(h, &server, 3, 0);
            enet_host_flush(h);
            hosts.push_back(h);
        }
    }
    ~halfopenclients()
    {
        for(ENetHost *h : hosts) enet_host_destroy(h);
    }
};
}

TEST_F(serverhosttest, halfopenconnectsleaveroomforafullone)
{
    openhost();
    std::string attacker = neighbour(ip, 100);
    halfopenclients flood(attacker.c_str(), 20, serveraddress);
    ASSERT_EQ(flood.hosts.size(), 20u);
    pumpuntil([] { return false; }, {}, 300); // the connects arrive and take what they can
    std::vector<enetclient> clients(1);
    clients[0].open(serveraddress);
    EXPECT_TRUE(pumpall(clients, [&] { return clients[0].connected && !clients[0].received.empty(); }, 3000));
    EXPECT_EQ(clients[0].received.size(), 1u);
    // one address never has more than its share of the peers
    int fromattacker = 0;
    ENetAddress a;
    enet_address_set_host_ip(&a, attacker.c_str());
    for(size_t i = 0; i < serverhost->peerCount; i++)
        if(serverhost->peers[i].state != ENET_PEER_STATE_DISCONNECTED && serverhost->peers[i].address.host == a.host) fromattacker++;
    EXPECT_EQ(fromattacker, peersperaddress);
}

// Connects from many sources that never answer, sent again every second
// while a real client joins: from more /24s than the host keeps handshakes,
// from more of the client's own /24 than a range keeps, and from one other
// /24, the last at once. The client gets in each time, the handshakes stay in
// their bounds, and the host keeps room for its clients.
TEST_F(serverhosttest, forgedconnectsfrommanysourcesleaveroomforaclient)
{
    const struct
    {
        const char *name;
        std::vector<std::string> sources;
        int waitms; // before the client comes: the handshakes' grace, or none
    } floods[] = {
        { "a /24 each", testpeer::loopbackranges(250 * 256, handshakepeers + 44), handshakegrace + 100 },
        { "the client's /24", testpeer::loopbackhosts("127.0.0", 10, rangehandshakes + 36), handshakegrace + 100 },
        { "one other /24", testpeer::loopbackhosts("127.251.0", 10, rangehandshakes + 36), 0 },
    };
    for(const auto &f : floods)
    {
        openhost();
        testpeer::connectforger forger;
        ASSERT_TRUE(forger.open(f.sources)) << f.name;
        forger.sendall(ip);
        pumpuntil([] { return false; }, {}, f.waitms + 1);
        std::vector<enetclient> clients(1);
        clients[0].open(serveraddress);
        Uint32 lastflood = SDL_GetTicks();
        bool in = pumpall(clients, [&] {
            if(SDL_GetTicks() - lastflood >= 1000)
            {
                forger.sendall(ip);
                lastflood = SDL_GetTicks();
            }
            return clients[0].connected && !clients[0].received.empty();
        }, 3000);
        EXPECT_TRUE(in) << f.name;
        int total = 0, free = 0;
        std::map<unsigned int, int> inrange;
        for(size_t i = 0; i < serverhost->peerCount; i++)
        {
            const ENetPeer &p = serverhost->peers[i];
            free += p.state == ENET_PEER_STATE_DISCONNECTED;
            if(p.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
            total++;
            inrange[ENET_NET_TO_HOST_32(p.address.host) >> 8]++;
        }
        EXPECT_LE(total, (int)handshakepeers) << f.name;
        for(const auto &r : inrange) EXPECT_LE(r.second, (int)rangehandshakes) << f.name;
        EXPECT_GE(free, maxclients) << f.name;
        for(int i = 0; i < clientslots.length; i++) dropclient(i, 0);
        destroyserverhost();
    }
}

TEST_F(serverhosttest, silentclientsaredroppedandtheirslotsfreed)
{
    silentclientlimit = 1000;
    openhost(16);
    // sixteen clients from four addresses connect and never say a thing; one more speaks
    std::vector<enetclient> silent(16), refused(1), talker(1);
    for(int i = 0; i < 16; i++)
    {
        silent[i].open(serveraddress, 3, neighbour(ip, 10 + i / 4).c_str());
        ASSERT_NE(silent[i].host, nullptr);
    }
    ASSERT_TRUE(pumpall(silent, [&] {
        for(const enetclient &c : silent) if(c.received.empty()) return false;
        return true;
    }, 3000));
    // the server is full now
    refused[0].open(serveraddress);
    ASSERT_TRUE(pumpall(refused, [&] { return refused[0].disconnected; }, 3000));
    EXPECT_EQ(refused[0].disconnectdata, 7u);
    // past the limit the silent ones go, and a client that speaks gets in and stays
    ::testing::internal::CaptureStdout();
    Uint32 start = SDL_GetTicks();
    bool in = false;
    while(SDL_GetTicks() - start < 4000 && !in)
    {
        if(SDL_GetTicks() - start > 1100 && !talker[0].host) talker[0].open(serveraddress);
        servertick(1);
        for(enetclient &c : silent) c.service();
        talker[0].service();
        if(talker[0].connected && !talker[0].received.empty()) in = true;
    }
    if(in)
    {
        talker[0].send(1, packed({ 5 }));
        pumpall(talker, [] { return false; }, 1500);
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(in) << out;
    EXPECT_FALSE(talker[0].disconnected) << out;
    int dropped = 0;
    for(const enetclient &c : silent) dropped += c.disconnected;
    EXPECT_EQ(dropped, 16) << out;
    EXPECT_NE(out.find(") disconnected because: normal\n"), std::string::npos) << out;
    silentclientlimit = 15000;
}

TEST_F(serverhosttest, afileisonitswayuntiltheclientacknowledgesit)
{
    openhost();
    std::vector<enetclient> clients(2);
    ASSERT_TRUE(connectall(clients));
    EXPECT_FALSE(filetransferpending(0));
    char path[] = "/tmp/tmnetfileXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string bytes(20000, 'm'); // several fragments
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    FILE *f = fdopen(fd, "rb");
    sendfiledata(0, 2, f, "ri", 9);
    fclose(f);
    unlink(path);
    EXPECT_TRUE(filetransferpending(0));
    EXPECT_FALSE(filetransferpending(1));
    EXPECT_FALSE(filetransferpending(5));
    ASSERT_TRUE(pumpall(clients, [&] { return clients[0].received.size() >= 2 && !filetransferpending(0); }));
    EXPECT_EQ(clients[0].received.back().bytes, packed({ 9 }) + bytes);

    // a client that leaves with a file on its way frees its slot all the same
    f = tmpfile();
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    sendfiledata(1, 2, f, "ri", 9);
    fclose(f);
    EXPECT_TRUE(filetransferpending(1));
    clients[1].leave();
    ASSERT_TRUE(pumpall(clients, [&] { return emptyslots() == 1; }));
    EXPECT_FALSE(filetransferpending(1));
}
