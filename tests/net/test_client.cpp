// The client connection against a dedicated host in the same process, over
// loopback: connecting, leaving, the server's reasons, rates, the local path.
#include "tests/net/nettest.h"

using namespace nettest;

namespace
{
// Each test starts with a dedicated host already open and the client on the local path, so a test
// of the local path alone has to destroy the host first.
struct clienttest : nethosttest
{
    void SetUp() override
    {
        nethosttest::SetUp();
        openhost();
    }
    // Waits for the client's side of the connection only. Packets from the host may still be under
    // way when this returns, so tests that need them pump again.
    bool connectandwait()
    {
        connect(ip);
        return pumpuntil([] { return serverpeer != nullptr; }, {});
    }
    // Gives the first remote slot in the host's list, or null if there is none. Callers that
    // dereference the result must have waited for a connection first.
    clientslot *remoteslot()
    {
        for(clientslot *c : clientslots) if(c->slotkind == slotremote) return c;
        return nullptr;
    }
    // Fails for any name and clears the host, so a test gets a resolver failure without asking a
    // name service.
    static bool failname(const char *name, unsigned int &host)
    {
        host = 0;
        return false;
    }
};
}

TEST_F(clienttest, connectsgetswelcomeanddisconnects)
{
    ASSERT_TRUE(connectandwait());
    EXPECT_TRUE(hasline((std::string("attempting to connect to ") + ip).c_str()));
    EXPECT_TRUE(hasline("connected to server"));
    EXPECT_EQ(clientcom.connectedcalls, std::vector<bool>{ true });
    EXPECT_EQ(clientcom.disconnects, 1); // leaving the local server on the way
    ASSERT_TRUE(pumpuntil([&] { return !clientcom.packets.empty(); }, {}));
    // The first packet carries 77 and then the client number the host gave this slot, so both
    // sides are shown to agree on the number.
    EXPECT_EQ(clientcom.packets[0].bytes, packed({ 77, remoteslot()->clientnum }));
    EXPECT_TRUE(inmultiplayer(false));
    ASSERT_EQ(serverlist.length, 1);
    EXPECT_STREQ(serverlist[0]->host, ip);

    consolelines().clear();
    disconnect();
    // Leaving takes a round trip: disconnect() prints its attempt, and "disconnected" follows once
    // the pumping has let the host answer.
    ASSERT_TRUE(pumpuntil([] { return serverpeer == nullptr; }, {}));
    EXPECT_EQ(consolelines(), (std::vector<std::string>{ "attempting to disconnect...", "disconnected" }));
    EXPECT_EQ(clientcom.connectedcalls, (std::vector<bool>{ true, false }));
    EXPECT_EQ(clienthost, nullptr);
    // The host drops its slot on its own ticks, which can be later than the moment the client
    // clears serverpeer, so this is waited for separately.
    EXPECT_TRUE(pumpuntil([&] { return remoteslot() == nullptr; }, {}));
    // back on the local server
    int local = 0;
    for(clientslot *c : clientslots) if(c->slotkind == slotlocal) local++;
    EXPECT_EQ(local, 1);
    EXPECT_FALSE(inmultiplayer(false));
}

TEST_F(clienttest, serverreasonsarereportedandoutofrangereadsnormal)
{
    // 3 selects its own text. 9 and 0xFFFFFFFF fall back to the normal one; the latter would be -1
    // as a signed int, so an index check on the upper bound alone would miss it.
    const struct { unsigned int reason; const char *text; } cases[] = {
        { 9, "\f3server network error, disconnecting (normal) ..." },
        { 3, "\f3server network error, disconnecting (kicked/banned) ..." },
        { 0xFFFFFFFFu, "\f3server network error, disconnecting (normal) ..." },
    };
    for(const auto &c : cases)
    {
        ASSERT_TRUE(connectandwait());
        ASSERT_TRUE(pumpuntil([&] { return remoteslot() != nullptr; }, {}));
        // Cleared after connecting, because the comparison below is with the whole console and
        // would otherwise see the connection lines too.
        consolelines().clear();
        enet_peer_disconnect(remoteslot()->peer, c.reason);
        ASSERT_TRUE(pumpuntil([] { return serverpeer == nullptr; }, {})) << c.reason;
        EXPECT_EQ(consolelines(), (std::vector<std::string>{ c.text, "disconnected" })) << c.reason;
        // The old slot must be gone before the next round, or remoteslot() could return it instead
        // of the new connection's.
        ASSERT_TRUE(pumpuntil([&] { return remoteslot() == nullptr; }, {}));
    }
}

TEST_F(clienttest, ratezeroappliesnolimitandchangesapplywhileconnected)
{
    ASSERT_TRUE(connectandwait());
    // In ENet a bandwidth of 0 means no limit, so a rate of 0 can be passed on as it stands.
    EXPECT_EQ(clienthost->incomingBandwidth, 0u);
    EXPECT_EQ(clienthost->outgoingBandwidth, 0u);
    setintvar("rate", 5000, true);
    EXPECT_EQ(clienthost->incomingBandwidth, 5000u);
    EXPECT_EQ(clienthost->outgoingBandwidth, 5000u);
    setintvar("throttle_interval", 7, true);
    setintvar("throttle_accel", 3, true);
    // The variable is in seconds and ENet's interval in milliseconds: 7 becomes 7000. The
    // acceleration is passed on unchanged.
    EXPECT_EQ(serverpeer->packetThrottleInterval, 7000u);
    EXPECT_EQ(serverpeer->packetThrottleAcceleration, 3u);
    // Puts the variables back, since they outlive this test; 5 seconds and 2 are also ENet's own
    // defaults.
    setintvar("rate", 0, true);
    setintvar("throttle_interval", 5, true);
    setintvar("throttle_accel", 2, true);
}

TEST_F(clienttest, secondserverreplacesthefirstonlywhenitanswers)
{
    ASSERT_TRUE(connectandwait());
    ENetPeer *first = serverpeer;

    // another server, one of ENet's own, on a neighbouring address
    fixedstring ip2;
    formatfixed(ip2, "%s", ip);
    // Changes the last digit to get a different valid address: a final 5 becomes 6, while a 9
    // becomes 8, because adding one to '9' would give a character that is no digit.
    ip2[strlen(ip2) - 1] = ip2[strlen(ip2) - 1] == '9' ? '8' : ip2[strlen(ip2) - 1] + 1;
    ENetAddress address2;
    enet_address_set_host_ip(&address2, ip2);
    address2.port = (enet_uint16)server.gport;
    ENetHost *other = enet_host_create(&address2, 4, 3, 0, 0);
    ASSERT_NE(other, nullptr);

    connect(ip2);
    ASSERT_NE(connectingpeer, nullptr);
    // The other host is not serviced in this loop, so its side of the handshake cannot advance.
    // The first connection has to stay in use throughout.
    for(int i = 0; i < 50; i++) { servertick(1); serviceclient(); }
    EXPECT_EQ(serverpeer, first); // the second has not answered yet
    EXPECT_EQ(first->state, ENET_PEER_STATE_CONNECTED);

    ENetEvent e;
    // Servicing the second host inside the condition lets it answer at last. A receive event hands
    // over its packet, so the packet is destroyed here.
    ASSERT_TRUE(pumpuntil([&] {
        while(enet_host_service(other, &e, 0) > 0) if(e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        return serverpeer && serverpeer != first;
    }, {}));
    EXPECT_EQ(connectingpeer, nullptr);
    EXPECT_TRUE(hasline("disconnected"));
    EXPECT_EQ(clientcom.connectedcalls, (std::vector<bool>{ true, true }));
    // The client is connected to the second host by now, so it leaves before that host is
    // destroyed.
    leaveserver(true, false);
    enet_host_destroy(other);
}

TEST_F(clienttest, otherpeersreachingtheclienthostareresetatonce)
{
    ASSERT_TRUE(connectandwait());
    ENetAddress mine;
    // Asks the socket for its address because the port is what the rogue peer needs; the host part
    // is replaced by loopback below.
    ASSERT_EQ(enet_socket_get_address(clienthost->socket, &mine), 0);
    enet_address_set_host_ip(&mine, "127.0.0.1"); // it listens on every address
    enetclient rogue;
    rogue.open(mine);
    // The condition is never true, so this pumps for the full 300 ms and gives the rogue time to
    // try. The result is of no interest.
    pumpuntil([&] { return false; }, { &rogue }, 300);
    // Looks at every peer of the client host, so a rogue left halfway through its handshake would
    // show up as well as a connected one.
    for(size_t i = 0; i < clienthost->peerCount; i++)
    {
        ENetPeer &p = clienthost->peers[i];
        if(&p != serverpeer) { EXPECT_EQ(p.state, ENET_PEER_STATE_DISCONNECTED) << i; }
    }
    EXPECT_EQ(clientcom.connectedcalls, std::vector<bool>{ true });
    EXPECT_EQ(serverpeer->state, ENET_PEER_STATE_CONNECTED);
}

TEST_F(clienttest, badmessageleavestheserverforonelocalclient)
{
    ASSERT_TRUE(connectandwait());
    badmessage("bad");
    EXPECT_TRUE(hasline("\f3illegal network message (bad)"));
    // No pumping in between: a bad message drops the connection within the call itself.
    EXPECT_EQ(serverpeer, nullptr);
    badmessage("again"); // now from the local server: still one local client
    int local = 0;
    for(clientslot *c : clientslots) if(c->slotkind == slotlocal) local++;
    EXPECT_EQ(local, 1);
}

// a packet that the module read past its end is a bad message, as on the server
TEST_F(clienttest, apacketreadpastitsendleavestheserver)
{
    clientcom.readints = 1; // the welcome packet is read one int too far
    ASSERT_TRUE(connectandwait());
    ASSERT_TRUE(pumpuntil([&] { return !clientcom.packets.empty(); }, {}));
    EXPECT_TRUE(hasline("\f3illegal network message (end of packet)"));
    EXPECT_EQ(serverpeer, nullptr);
    EXPECT_EQ(clientcom.connectedcalls, (std::vector<bool>{ true, false })); // back in local mode
}

TEST_F(clienttest, alocalpacketreadpastitsendisreportedandthelocalconnectionstays)
{
    destroyserverhost();
    attachlocalclient();
    // Forgets the call made by attaching, so that an empty list at the end means the bad packet
    // caused no reconnection.
    clientcom.connectedcalls.clear();
    const unsigned char whole[] = { 5 };
    deliverlocalpacket(1, whole, 1);
    // The same one-byte packet passes while readints is unset. Only the extra read below makes it
    // bad, so the report is tied to the read and not to the bytes.
    EXPECT_FALSE(hasline("\f3illegal network message (end of packet)"));
    clientcom.readints = 1;
    deliverlocalpacket(1, whole, 1);
    EXPECT_TRUE(hasline("\f3illegal network message (end of packet)"));
    EXPECT_TRUE(clientcom.connectedcalls.empty());
    int local = 0;
    for(clientslot *c : clientslots) if(c->slotkind == slotlocal) local++;
    EXPECT_EQ(local, 1);
}

TEST_F(clienttest, disconnectwhilenotconnected)
{
    disconnect();
    EXPECT_EQ(consolelines(), std::vector<std::string>{ "not connected" });
}

TEST_F(clienttest, lanconnecttriesbroadcastwithoutlistingit)
{
    runscript("lanconnect");
    EXPECT_TRUE(hasline("attempting to connect over LAN"));
    ASSERT_NE(connectingpeer, nullptr);
    EXPECT_EQ(connectingpeer->address.host, (enet_uint32)ENET_HOST_BROADCAST);
    EXPECT_EQ(connectingpeer->address.port, server.gport);
    // A broadcast address names no particular server, so it stays out of the list, while
    // connecting to an address adds it.
    EXPECT_EQ(serverlist.length, 0);
    disconnect();
    EXPECT_TRUE(hasline("aborting connection attempt"));
    // With no connection made yet there is nobody to wait for, so the attempt and the client host
    // are gone as soon as disconnect() returns.
    EXPECT_EQ(connectingpeer, nullptr);
    EXPECT_EQ(clienthost, nullptr);
}

TEST_F(clienttest, unresolvednameisreportedandnothingelsechanges)
{
    resolverlookup = failname;
    connect("nosuchhost");
    EXPECT_TRUE(hasline("\f3could not resolve server nosuchhost"));
    EXPECT_EQ(clienthost, nullptr);
    EXPECT_EQ(connectingpeer, nullptr);
}

TEST_F(clienttest, silentserverisgivenupatthefourthretry)
{
    destroyserverhost(); // nobody answers now
    // The test moves this clock by hand, so the retries need no real waiting.
    realclock = 1000;
    connect(ip);
    ASSERT_NE(connectingpeer, nullptr);
    consolelines().clear();
    // The clock reads 4000, 7000, 10000 and 13000 in the four steps. Each prints one attempt, and
    // the fourth also gives up, hence four equal lines and then the error.
    for(int step = 0; step < 4; step++)
    {
        realclock += 3000;
        serviceclient();
    }
    EXPECT_EQ(consolelines(), (std::vector<std::string>{ "attempting to connect...", "attempting to connect...",
                                                         "attempting to connect...", "attempting to connect...",
                                                         "\f3could not connect to server" }));
    EXPECT_EQ(connectingpeer, nullptr);
    EXPECT_EQ(clienthost, nullptr);
}

TEST_F(clienttest, updatesgolocallyonceperintervalandemptyonesarenotsent)
{
    destroyserverhost();
    attachlocalclient();
    server.packets.clear();
    clientcom.nextpacket = packed({ 1, 2 });
    clientcom.nextchannel = 1;
    clientcom.nextreliable = true;
    realclock = 5000;
    sendclientupdate(nullptr, 33);
    // The clock has not moved since the first call, so this one falls within the 33 ms interval
    // and does not even build a packet.
    sendclientupdate(nullptr, 33);
    EXPECT_EQ(clientcom.builds, 1);
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_EQ(server.packets[0].bytes, packed({ 1, 2 }));
    EXPECT_EQ(server.packets[0].channel, 1);
    EXPECT_TRUE(server.packets[0].reliable);

    // At 5033 the interval has just passed, so a packet is built again. It is empty, so builds
    // rises to 2 while the server still has one packet.
    realclock += 33;
    clientcom.nextpacket.clear();
    sendclientupdate(nullptr, 33);
    EXPECT_EQ(clientcom.builds, 2);
    EXPECT_EQ(server.packets.size(), 1u);
}
