// The background resolver and the timed connection: queue order, abandoned
// lookups and their fresh worker, and connects that succeed or fail.
#include "tests/net/nettest.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <condition_variable>
#include <mutex>

using namespace nettest;

namespace
{
// a lookup that answers at once, except for names starting with "slow",
// which wait until the test lets them go
std::mutex gatelock;
// Used in both directions: the worker waits on it for the gate, and the test waits on it for new
// entries in looked. That is why the signals use notify_all.
std::condition_variable gatechanged;
bool gateopen = false;
// Names in the order the workers took them up, noted before any waiting. Guarded by gatelock, as
// is gateopen.
std::vector<std::string> looked;

// Derives the host from the name's length, so a result can be matched to its name: "a.first" has 7
// characters and gives 1007.
bool gatedlookup(const char *name, unsigned int &host)
{
    std::unique_lock<std::mutex> hold(gatelock);
    looked.push_back(name);
    gatechanged.notify_all();
    // Waiting releases gatelock, so a fresh worker can look up other names while this one is
    // stuck. The condition also covers a gate that is already open.
    if(!strncmp(name, "slow", 4)) gatechanged.wait(hold, [] { return gateopen; });
    host = 1000 + (unsigned int)strlen(name);
    return true;
}

struct resolvertest : nethosttest
{
    void SetUp() override
    {
        nethosttest::SetUp();
        std::lock_guard<std::mutex> hold(gatelock);
        gateopen = false;
        looked.clear();
        // Set before the worker starts, so that its first lookup already goes through the gate.
        resolverlookup = gatedlookup;
        startresolver();
    }
    void TearDown() override
    {
        // Comes first so that a worker still asleep in gatedlookup can finish and does not outlive
        // the test waiting.
        opengate();
        resetresolvers();
        nethosttest::TearDown();
    }
    static void opengate()
    {
        std::lock_guard<std::mutex> hold(gatelock);
        gateopen = true;
        gatechanged.notify_all();
    }
    // Counts lookups begun, not finished: a slow name is counted while it is still held at the
    // gate.
    static bool waitlooked(size_t n)
    {
        std::unique_lock<std::mutex> hold(gatelock);
        return gatechanged.wait_for(hold, std::chrono::seconds(10), [&] { return looked.size() >= n; });
    }
    // polls until a result comes or the bound passes
    static bool pollfor(const char *&name, unsigned int &host, int boundms = 5000)
    {
        Uint32 start = SDL_GetTicks();
        while(!pollresolved(name, host))
        {
            if(SDL_GetTicks() - start > (Uint32)boundms) return false;
            SDL_Delay(1);
        }
        return true;
    }
    // Compares pointers, not text, so a test must pass the very array it queued. The lock keeps
    // the thread list still while it is walked.
    static int runningquery(const char *name)
    {
        lockresolver();
        int found = 0;
        for(resolverthread *rt : resolverthreads) if(rt->query == name) found++;
        unlockresolver();
        return found;
    }
};
}

TEST_F(resolvertest, namesqueuedtogetherarelookedupinreverseorder)
{
    static const char slow[] = "slowgate", a[] = "a.first", b[] = "b.second";
    queueresolve(slow);
    // The worker must be stuck on the slow name before the others are queued. Otherwise it could
    // take a.first at once and there would be no order to see.
    ASSERT_TRUE(waitlooked(1));
    queueresolve(a);
    queueresolve(b);
    opengate();
    ASSERT_TRUE(waitlooked(3));
    // Of the two waiting names the one queued last is taken first.
    EXPECT_EQ(looked, (std::vector<std::string>{ slow, b, a }));
    const char *name;
    unsigned int host;
    int got = 0;
    while(got < 3 && pollfor(name, host))
    {
        EXPECT_EQ(host, 1000 + strlen(name));
        got++;
    }
    EXPECT_EQ(got, 3);
}

TEST_F(resolvertest, dottedaddressneedsnonameservice)
{
    unsigned int host = 0;
    EXPECT_TRUE(lookuphost("127.0.0.1", host));
    EXPECT_EQ(host, htonl(INADDR_LOOPBACK));
    // The first half called the lookup directly; this sends it through the worker and
    // timedresolve.
    resolverlookup = lookuphost;
    host = 0;
    EXPECT_TRUE(timedresolve("127.0.0.2", host));
    EXPECT_EQ(host, htonl(0x7F000002));
}

TEST_F(resolvertest, failedlookupisafailureoftimedresolve)
{
    resolverlookup = [](const char *name, unsigned int &host) { host = 0; return false; };
    unsigned int host = 5;
    EXPECT_FALSE(timedresolve("nowhere", host));
}

TEST_F(resolvertest, lookuprunningover3sisabandonedandafreshworkerserves)
{
    static const char slow[] = "slow.host", fast[] = "fast.host";
    realclock = 1000;
    queueresolve(slow);
    ASSERT_TRUE(waitlooked(1));
    const char *name = nullptr;
    unsigned int host = 7;
    EXPECT_FALSE(pollresolved(name, host)); // still within its time
    // 3001 ms after the start, one past the limit. The clock is set by hand, while the lookup
    // itself is still held at the gate.
    realclock = 1000 + 3001;
    ASSERT_TRUE(pollresolved(name, host));
    EXPECT_EQ(name, slow);
    // An abandoned lookup is still reported, under its own name and with host 0, so whoever queued
    // it learns that it failed.
    EXPECT_EQ(host, 0u);
    EXPECT_EQ(runningquery(slow), 0);

    queueresolve(fast);
    ASSERT_TRUE(pollfor(name, host));
    EXPECT_EQ(name, fast);
    EXPECT_EQ(host, 1000 + strlen(fast));

    // the old worker finishes later and its result is dropped
    opengate();
    SDL_Delay(50);
    EXPECT_FALSE(pollresolved(name, host));
}

TEST_F(resolvertest, resetabandonsemptiesandthenextqueueisserved)
{
    static const char slow[] = "slow.one", waiting[] = "waiting.one", done[] = "done.one", after[] = "after.one";
    queueresolve(done);
    ASSERT_TRUE(waitlooked(1));
    queueresolve(slow); // taken only after done's result is in
    
    ASSERT_TRUE(waitlooked(2));
    // Now one name is finished, one is running and one is queued, so the reset below meets all
    // three states at once.
    queueresolve(waiting);
    resetresolvers();
    lockresolver();
    EXPECT_TRUE(resolvequeue.empty());
    EXPECT_TRUE(resolveresults.empty());
    unlockresolver();
    EXPECT_EQ(runningquery(slow), 0);

    queueresolve(after);
    const char *name;
    unsigned int host;
    ASSERT_TRUE(pollfor(name, host));
    EXPECT_EQ(name, after);
}

TEST_F(resolvertest, escapeabandonsatimedresolveatonce)
{
    static const char slow[] = "slow.escape";
    // Queued first because timedresolve blocks this thread. The gate stays shut, so the lookup
    // cannot end by itself.
    ASSERT_TRUE(pushescape());
    unsigned int host = 5;
    Uint32 start = SDL_GetTicks();
    EXPECT_FALSE(timedresolve(slow, host));
    EXPECT_LT(SDL_GetTicks() - start, 2000u); // far from the 3 s limit
    // the worker on it was replaced and nothing of the name is left behind
    EXPECT_EQ(runningquery(slow), 0);
    lockresolver();
    EXPECT_EQ(resolvequeue.find(slow), -1);
    unlockresolver();
}

TEST_F(resolvertest, timedconnectreachesalistenerandfailsonaclosedport)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &addr.sin_addr);
    addr.sin_port = htons(28790);
    ASSERT_EQ(bind(listener, (sockaddr *)&addr, sizeof(addr)), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    ENetAddress target;
    enet_address_set_host_ip(&target, ip);
    // ENet takes the port in host byte order, unlike the sockaddr above, which needs htons.
    target.port = 28790;
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    // Success without an accept, as the system finishes the handshake for a listening socket. The
    // socket stays ours, so it is destroyed here.
    EXPECT_EQ(timedconnect(sock, ip, target), 0);
    enet_socket_destroy(sock);
    close(listener);

    // nobody listens now: refused, and the socket is closed for us
    sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    EXPECT_LT(timedconnect(sock, ip, target), 0);
}
