// Load and faults on loopback, bounded in count and time: crowds connecting
// and leaving at once, garbage on both ports, a flood of information
// queries. The host keeps serving the others and loses no slot.
#include "tests/net/nettest.h"

using namespace nettest;

namespace
{
struct loadtest : nethosttest
{
    enum { admitted = 16, crowd = 24 };
    ENetSocket garbage = ENET_SOCKET_NULL;

    void SetUp() override
    {
        nethosttest::SetUp();
        openhost(admitted);
        garbage = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        enet_socket_set_option(garbage, ENET_SOCKOPT_NONBLOCK, 1);
    }
    void TearDown() override
    {
        enet_socket_destroy(garbage);
        nethosttest::TearDown();
    }
    // a few datagrams of noise at a port: short, long, and shaped like ENet headers
    void noise(int port, int count)
    {
        ENetAddress to = serveraddress;
        to.port = (enet_uint16)port;
        unsigned int seed = 12345;
        for(int i = 0; i < count; i++)
        {
            unsigned char data[1400];
            int n = 1 + (int)(seed % sizeof(data));
            for(int j = 0; j < n; j++)
            {
                seed = seed * 1103515245 + 12345;
                data[j] = (unsigned char)(seed >> 16);
            }
            ENetBuffer buf;
            buf.data = data;
            buf.dataLength = n;
            enet_socket_send(garbage, &to, &buf, 1);
        }
    }
    int slotsof(int kind)
    {
        int n = 0;
        for(clientslot *c : clientslots) if(c->slotkind == kind) n++;
        return n;
    }
};
}

TEST_F(loadtest, crowdsconnectandleaveamidgarbagewithoutlosingslots)
{
    for(int round = 0; round < 2; round++)
    {
        // a crowd of machines, as many from each as the host takes from one
        std::vector<enetclient> clients(crowd);
        for(int i = 0; i < crowd; i++) clients[i].open(serveraddress, 3, neighbour(ip, 1 + i / peersperaddress).c_str());
        noise(server.gport, 50);
        noise(server.iport, 50);
        // the host has a few peers beyond its clients to refuse with, so the
        // crowd past the limit is told a few at a time: wait for the admitted
        // and the first refusals
        auto count = [&](int &in, int &full) {
            in = full = 0;
            for(enetclient &c : clients)
            {
                if(c.disconnected) full++;
                else if(!c.received.empty()) in++;
            }
        };
        int in = 0, full = 0;
        ASSERT_TRUE(pumpall(clients, [&] {
            count(in, full);
            return in == (int)admitted && full >= 1;
        })) << round;
        pumpall(clients, [] { return false; }, 300);
        count(in, full);
        EXPECT_EQ(in, (int)admitted) << round;
        for(enetclient &c : clients)
            if(c.disconnected) { EXPECT_EQ(c.disconnectdata, 7u); }
        EXPECT_EQ(slotsof(slotremote), (int)admitted);
        // one more slot than clients at most: the peer that is told it is full
        EXPECT_LE(clientslotcount(), (int)admitted + 1);

        // those inside still get through, one packet each
        server.packets.clear();
        for(enetclient &c : clients) if(!c.disconnected && !c.received.empty()) c.send(1, packed({ 11 }));
        ASSERT_TRUE(pumpall(clients, [&] { return server.packets.size() == (size_t)admitted; }));

        for(enetclient &c : clients) if(!c.disconnected && !c.received.empty()) c.leave();
        noise(server.gport, 50);
        ASSERT_TRUE(pumpall(clients, [&] { return slotsof(slotremote) == 0; })) << round;
        servertick(0);
        EXPECT_EQ(remoteclients, 0);
        EXPECT_EQ(server.livedata, 0);
    }
    EXPECT_LE(clientslotcount(), (int)admitted + 1);
}

TEST_F(loadtest, queryfloodleavesanswersforothers)
{
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.2");
    a.port = 0;
    ENetSocket other = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_bind(other, &a);
    ENetAddress info = serveraddress;
    info.port = (enet_uint16)server.iport;
    int answered = 0;
    for(int slice = 0; slice < 10; slice++)
    {
        unsigned char q[8];
        bytebuffer b(q, sizeof(q));
        packint(b, slice);
        ENetBuffer buf;
        buf.data = q;
        buf.dataLength = b.length();
        enet_socket_send(other, &info, &buf, 1);
        for(int i = 0; i < 100; i++) enet_socket_send(garbage, &info, &buf, 1);
        SDL_Delay(5);
        server.infoqueries = 0;
        servertick(0);
        EXPECT_LE(server.infoqueries, (int)maxinfoanswers);
        EXPECT_LE(server.infoqueries, maxinfoanswerspersource + 1);
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        unsigned char reply[5000];
        while(enet_socket_wait(other, &events, 50) >= 0 && (events & ENET_SOCKET_WAIT_RECEIVE))
        {
            ENetBuffer r;
            r.data = reply;
            r.dataLength = sizeof(reply);
            if(enet_socket_receive(other, nullptr, &r, 1) <= 0) break;
            answered++;
            events = ENET_SOCKET_WAIT_RECEIVE;
        }
    }
    EXPECT_EQ(answered, 10);
    enet_socket_destroy(other);
}
