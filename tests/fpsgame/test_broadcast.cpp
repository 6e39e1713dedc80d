// The flush's frames with a real ENet connection on loopback: the packets
// are windows into the frame, the frame lives while ENet keeps any of them
// and goes with the last, long position packets stay unreliable in their
// fragments, and no frame outlives the host or the server.
#include "serverfixture.h"
#include "fpsgame/protocol.h"

using namespace fps;
using servertest::fpsservertest;
using testpeer::hex;

namespace
{
// two ENet hosts of this process connected on loopback
struct loopbackpair
{
    ENetHost *serverside = nullptr, *clientside = nullptr;
    ENetPeer *toclient = nullptr; // the server side's peer of the client
    std::vector<testpeer::packet> received;

    bool open()
    {
        ENetAddress address;
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        serverside = enet_host_create(&address, 2, 3, 0, 0);
        clientside = enet_host_create(nullptr, 1, 3, 0, 0);
        if(!serverside || !clientside || enet_socket_get_address(serverside->socket, &address) < 0) return false;
        enet_host_connect(clientside, &address, 3, 0);
        for(unsigned int start = testpeer::nowms(); !toclient && testpeer::nowms() - start < 5000;)
        {
            serviceclient(1);
            ENetEvent e;
            while(enet_host_service(serverside, &e, 1) > 0)
                if(e.type == ENET_EVENT_TYPE_CONNECT) toclient = e.peer;
        }
        serviceclient(10);
        return toclient != nullptr;
    }
    void serviceclient(int waitms)
    {
        ENetEvent e;
        while(enet_host_service(clientside, &e, waitms) > 0)
        {
            waitms = 0;
            if(e.type != ENET_EVENT_TYPE_RECEIVE) continue;
            received.push_back({ e.channelID, (e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0,
                                 std::string((const char *)e.packet->data, e.packet->dataLength) });
            if(e.packet->flags & ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT) received.back().bytes.insert(0, "frag:");
            enet_packet_destroy(e.packet);
        }
    }
    // the server side hears the client's acknowledgements
    void serviceserver()
    {
        ENetEvent e;
        for(int i = 0; i < 20; i++)
        {
            serviceclient(1);
            while(enet_host_service(serverside, &e, 1) > 0) {}
        }
    }
    void close()
    {
        if(clientside) enet_host_destroy(clientside);
        if(serverside) enet_host_destroy(serverside);
        clientside = serverside = nullptr;
    }
};

struct broadcasttest : fpsservertest
{
    loopbackpair pair;
    int a = -1, b = -1;

    void SetUp() override
    {
        fpsservertest::SetUp();
        ASSERT_EQ(enet_initialize(), 0);
        ASSERT_TRUE(pair.open());
        // A listens through the real connection, B's peer goes nowhere
        a = connect("127.0.0.1");
        clientslots[a]->peer = pair.toclient;
        b = connect("127.0.0.2");
    }
    void TearDown() override
    {
        pair.close();
        fpsservertest::TearDown();
        enet_deinitialize();
    }
    // what B leaves for a flush: a position longer than a datagram and a chat
    void bsends()
    {
        dynarray<unsigned char> &pos = record(b).positionbytes;
        for(int i = 0; i < 3000; i++) pos.append((unsigned char)i);
        const unsigned char chat[] = { 0x03, 0x68, 0x69, 0x00 };
        record(b).relaybytes.appendn(chat, 4);
        server.reliablepending = true;
    }
    // every packet ENet still holds for A points into the frame
    static int windowsinto(const broadcastframe &f, ENetPeer *peer)
    {
        int n = 0;
        for(ENetListIterator i = enet_list_begin(&peer->outgoingCommands); i != enet_list_end(&peer->outgoingCommands);
            i = enet_list_next(i))
        {
            ENetPacket *p = ((ENetOutgoingCommand *)i)->packet;
            if(!p) continue;
            bool inside = f.positionbytes.holds(p->data) || f.messagebytes.holds(p->data);
            EXPECT_TRUE(inside);
            EXPECT_TRUE(p->flags & ENET_PACKET_FLAG_NO_ALLOCATE);
            n += inside;
        }
        return n;
    }
};
}

TEST_F(broadcasttest, packetsarewindowsintoaframethatgoeswiththelast)
{
    bsends();
    ASSERT_TRUE(server.buildbroadcast());
    ASSERT_EQ(server.pendingframes.length, 1);
    broadcastframe *frame = server.pendingframes[0];
    EXPECT_EQ(frame->usecount, 2); // A's two packets; B's went nowhere and were dropped at once
    EXPECT_EQ(frame->positionbytes.length, 6000); // doubled
    EXPECT_GT(windowsinto(*frame, pair.toclient), 0);

    // the unreliable positions go with the flush; the reliable messages wait for their acknowledgement
    enet_host_flush(pair.serverside);
    EXPECT_EQ(frame->usecount, 1);
    pair.serviceserver();
    EXPECT_EQ(server.pendingframes.length, 0);
    ASSERT_EQ(pair.received.size(), 2u);
    std::string positions(3000, 0);
    for(int i = 0; i < 3000; i++) positions[i] = (char)i;
    EXPECT_EQ(pair.received[0].channel, 0);
    EXPECT_FALSE(pair.received[0].reliable);
    EXPECT_EQ(pair.received[0].bytes, "frag:" + positions);
    EXPECT_EQ(pair.received[1].channel, 1);
    EXPECT_TRUE(pair.received[1].reliable);
    EXPECT_EQ(hex(pair.received[1].bytes), "55 0" + std::to_string(b) + " 04 03 68 69 00");

    // the freed frame serves the next flush
    ASSERT_EQ(server.spareframes.length, 1);
    bsends();
    ASSERT_TRUE(server.buildbroadcast());
    EXPECT_EQ(server.pendingframes[0], frame);
    EXPECT_TRUE(server.spareframes.empty());

    // the host's end releases every packet: no frame is left behind
    enet_host_destroy(pair.serverside);
    pair.serverside = nullptr;
    EXPECT_EQ(server.pendingframes.length, 0);
}

TEST_F(broadcasttest, framesoutlivenoserverandaflushwaits33ms)
{
    // a server that goes before the network lets go of its packets
    fpsserver *gone = new fpsserver;
    gone->clients = server.clients;
    bsends();
    ASSERT_TRUE(gone->buildbroadcast());
    gone->clients.shrink(0);
    delete gone;
    enet_host_flush(pair.serverside);
    pair.serviceserver();
    // nothing queued for nobody
    record(b).positionbytes.append(1);
    server.clients.removeall(&record(a));
    EXPECT_FALSE(server.buildbroadcast());
    EXPECT_TRUE(server.pendingframes.empty());

    // flushes at most every 33 ms of the network clock, on the 33 ms grid
    int now = (int)enet_time_get();
    server.lastflush = now - 20;
    EXPECT_FALSE(server.flushpackets());
    EXPECT_EQ(server.lastflush, now - 20);
    server.lastflush = now - 70;
    server.flushpackets();
    EXPECT_EQ(server.lastflush, now - 4);
    server.clients.shrink(0);
    server.lastflush = 0;
    EXPECT_FALSE(server.flushpackets());
    EXPECT_EQ(server.lastflush, 0);
}
