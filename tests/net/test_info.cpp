// The information port of a dedicated host: replies echo their query, and a
// flood from one sender gets only a few answers a slice.
#include "tests/net/nettest.h"

using namespace nettest;

namespace
{
// Queries go out from plain sockets and are answered when the test calls answerinfoqueries(), so
// one call is one slice.
struct infotest : nethosttest
{
    ENetAddress infoaddress;
    void SetUp() override
    {
        nethosttest::SetUp();
        openhost();
        infoaddress = serveraddress;
        // Same host as the game address, but the information port.
        infoaddress.port = (enet_uint16)server.iport;
    }
    // a querying socket on another loopback address
    static ENetSocket querier(const char *address)
    {
        ENetAddress a;
        enet_address_set_host_ip(&a, address);
        // Port 0 lets the system choose a free port. The bound address is what makes two queriers
        // different senders to the host.
        a.port = 0;
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        enet_socket_bind(s, &a);
        enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
        return s;
    }
    void query(ENetSocket s, const std::string &bytes)
    {
        ENetBuffer buf;
        buf.data = (void *)bytes.data();
        buf.dataLength = bytes.size();
        enet_socket_send(s, &infoaddress, &buf, 1);
    }
    // Collects datagrams until 100 ms pass without one. An empty result therefore means silence
    // for that long.
    static std::vector<std::string> replies(ENetSocket s)
    {
        std::vector<std::string> out;
        unsigned char data[6000];
        for(;;)
        {
            // Set again on each pass, because enet_socket_wait overwrites it with what it found.
            enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
            if(enet_socket_wait(s, &events, 100) < 0 || !(events & ENET_SOCKET_WAIT_RECEIVE)) break;
            ENetBuffer buf;
            buf.data = data;
            buf.dataLength = sizeof(data);
            int n = enet_socket_receive(s, nullptr, &buf, 1);
            if(n <= 0) break;
            out.push_back(std::string((const char *)data, n));
        }
        return out;
    }
};
}

TEST_F(infotest, replystartswiththequerysbytes)
{
    ENetSocket s = querier("127.0.0.1");
    std::string q = packed({ 1000, 5 }); // three bytes: a long form and a short one
    ASSERT_EQ(q.size(), 4u);
    // Keeps just the long form of 1000 and drops the 5. The reply must repeat these bytes as sent.
    q = q.substr(0, 3);
    query(s, q);
    // Gives loopback time to deliver, since the single call below answers only what has already
    // arrived.
    SDL_Delay(20);
    answerinfoqueries();
    std::vector<std::string> got = replies(s);
    ASSERT_EQ(got.size(), 1u);
    unsigned char tail[64];
    bytebuffer t(tail, sizeof(tail));
    packint(t, 3);
    packint(t, 2);
    packint(t, 256);
    packint(t, 7);
    packstring("testmap", t);
    packstring("test server", t);
    EXPECT_EQ(got[0], q + std::string((const char *)tail, t.length()));
    enet_socket_destroy(s);
}

TEST_F(infotest, answersarecappedpersenderandperslice)
{
    ENetSocket flood = querier("127.0.0.1"), other = querier("127.0.0.2");
    // More queries than one sender may have answered in a slice; the two from the other address
    // must still get through.
    for(int i = 0; i < 20; i++) query(flood, packed({ i }));
    query(flood, ""); // an empty query is never answered
    query(other, packed({ 1 }));
    query(other, packed({ 2 }));
    SDL_Delay(20);
    answerinfoqueries();
    EXPECT_EQ(replies(flood).size(), (size_t)maxinfoanswerspersource);
    EXPECT_EQ(replies(other).size(), 2u);
    // Counts answers, not arrivals: the queries over the cap and the empty one leave no trace
    // here.
    EXPECT_EQ(server.infoqueries, maxinfoanswerspersource + 2);

    // the next slice answers again
    query(flood, packed({ 99 }));
    SDL_Delay(20);
    answerinfoqueries();
    // Exactly one answer also shows that the surplus of the first slice was thrown away. Had it
    // stayed in the socket, it would be answered now as well.
    EXPECT_EQ(replies(flood).size(), 1u);
    enet_socket_destroy(flood);
    enet_socket_destroy(other);
}

TEST_F(infotest, oversizedatagramendsthesliceandnothingelse)
{
    ENetSocket s = querier("127.0.0.1");
    query(s, std::string(6000, 'x'));
    SDL_Delay(20);
    answerinfoqueries();
    EXPECT_TRUE(replies(s).empty());
    // The same sender is answered as usual in the next slice, so the large datagram leaves nothing
    // behind that blocks the port.
    query(s, packed({ 5 }));
    SDL_Delay(20);
    answerinfoqueries();
    EXPECT_EQ(replies(s).size(), 1u);
    enet_socket_destroy(s);
}
