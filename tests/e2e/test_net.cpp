// The real program on the network: a dedicated server started without a
// display, plain ENet clients and the game client under Xvfb connecting to
// it, through a flood of forged connects too, a master server on loopback
// port 80, and a name that cannot resolve.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <enet/enet.h>
#include <SDL.h>
#include <atomic>
#include <thread>
#include "harness.h"
#include "dedicatedserver.h"
#include "tests/net/fakemaster.h"
#include "tests/peer/enetpeer.h"

using namespace e2e;

namespace
{
// each test its own loopback address, so tests running at once never share a port
std::string testaddress(int n) { return "127.0.93." + std::to_string(n); }

// a plain ENet client from any source address
struct plainclient : testpeer::enetpeer
{
    void open(const std::string &ip) { testpeer::enetpeer::open("", ip); }
};

// A network namespace of the test's own with its loopback up, so that forged
// sources and the default ports meet nobody else; left again at the end.
struct ownnetwork
{
    int home = -1;
    bool entered = false;
    std::string failure;

    bool enter()
    {
        home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if(home < 0 || unshare(CLONE_NEWNET) < 0)
        {
            failure = strerror(errno);
            return false;
        }
        entered = true;
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq r = {};
        strcpy(r.ifr_name, "lo");
        bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &r) == 0;
        r.ifr_flags |= IFF_UP;
        up = up && ioctl(s, SIOCSIFFLAGS, &r) == 0;
        if(s >= 0) close(s);
        if(!up) failure = "loopback stays down: " + std::string(strerror(errno));
        return up;
    }
    ~ownnetwork()
    {
        if(entered && setns(home, CLONE_NEWNET) < 0) ADD_FAILURE() << "could not leave the test's network";
        if(home >= 0) close(home);
    }
};

template<class F> bool serviceuntil(std::vector<plainclient> &clients, F done, int boundms = 10000)
{
    Uint32 start = SDL_GetTicks();
    while(!done())
    {
        if(SDL_GetTicks() - start > (Uint32)boundms) return false;
        for(plainclient &c : clients) c.service();
        SDL_Delay(2);
    }
    return true;
}
}

TEST(net, dedicatedserverstartsandrefusesclientspastitslimit)
{
    ASSERT_EQ(enet_initialize(), 0);
    std::string ip = testaddress(1);
    dedicatedserver server;
    ASSERT_TRUE(server.start({ "-c2", "-i" + ip }));
    ASSERT_TRUE(server.waitfor("dedicated server started, waiting for clients...\nCtrl-C to exit\n")) << server.text;
    EXPECT_NE(server.text.find("init: sdl\ninit: enet\n"), std::string::npos) << server.text;

    std::vector<plainclient> clients(3);
    for(int i = 0; i < 2; i++)
    {
        clients[i].open(ip);
        ASSERT_TRUE(serviceuntil(clients, [&] { return clients[i].connected; })) << server.text;
        ASSERT_TRUE(server.waitfor("client connected (127.0.0.1)\n"));
    }
    clients[2].open(ip);
    ASSERT_TRUE(serviceuntil(clients, [&] { return clients[2].disconnected; }));
    EXPECT_EQ(clients[2].disconnectdata, 7u);
    ASSERT_TRUE(server.waitfor("client (127.0.0.1) disconnected because: server FULL (maxclients)\n")) << server.text;
    EXPECT_FALSE(clients[0].disconnected);
    EXPECT_FALSE(clients[1].disconnected);

    enet_peer_disconnect(clients[0].peer, 0);
    ASSERT_TRUE(serviceuntil(clients, [&] { return clients[0].disconnected; }));
    EXPECT_TRUE(server.waitfor("disconnected client (127.0.0.1)\n")) << server.text;
    enet_deinitialize();
}

TEST(net, dedicatedserverquitsonsigtermandsigint)
{
    for(int sig : { SIGTERM, SIGINT })
    {
        dedicatedserver server;
        ASSERT_TRUE(server.start({ "-i" + testaddress(4) }));
        ASSERT_TRUE(server.waitfor("Ctrl-C to exit\n")) << server.text;
        kill(server.pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
        server.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig << ": status " << status;
    }
}

TEST(net, dedicatedserverregisterswiththemaster)
{
    std::string ip = testaddress(2);
    nettest::fakemaster master;
    master.registerbody = "welcome\x1b[31m\n";
    ASSERT_TRUE(master.start(ip.c_str()));
    dedicatedserver server;
    ASSERT_TRUE(server.start({ "-i" + ip, "-m" + ip + "/masterserver/" }));
    std::string request = master.nextrequest(20000);
    EXPECT_EQ(request, "GET /masterserver/register.do?action=add HTTP/1.0\nHost: " + ip +
                           "\nReferer: tormaquelinserver\nUser-Agent: tormaquelinserver\n\n");
    // the reply goes to standard output, its control codes left out
    ASSERT_TRUE(server.waitfor("masterserver reply: \n\r\nwelcome[31m\n\n")) << server.text;
}

TEST(net, gameclientconnectsanddisconnects)
{
    std::string ip = testaddress(3);
    dedicatedserver server;
    ASSERT_TRUE(server.start({ "-i" + ip }));
    ASSERT_TRUE(server.waitfor("Ctrl-C to exit\n")) << server.text;

    std::string home = freshdir("tmnetclient");
    runresult r = rungame("connect " + ip + "; sleep 1000 [disconnect]; sleep 2500 [quit]", {}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = r.lines();
    std::vector<std::string> want = { "attempting to connect to " + ip, "connected to server",
                                      "attempting to disconnect...", "disconnected" };
    size_t at = 0;
    for(const std::string &l : lines) if(at < want.size() && l == want[at]) at++;
    EXPECT_EQ(at, want.size()) << r.out;
    EXPECT_FALSE(r.contains("server network error")) << r.out;
    EXPECT_TRUE(server.waitfor("client connected (127.0.0.1)\n")) << server.text;
    EXPECT_TRUE(server.waitfor("disconnected client (127.0.0.1)\n")) << server.text;
    // the server it connected to is remembered for the next start
    EXPECT_EQ(readfile(home + "/servers.cfg"),
              "// servers connected to are added here automatically\n\naddserver " + ip + "\n");
}

TEST(net, unresolvablenameisreported)
{
    runresult r = rungame("connect no.such.host.invalid; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("attempting to connect to no.such.host.invalid\n")) << r.out;
    EXPECT_TRUE(r.contains("could not resolve server no.such.host.invalid\n")) << r.out;
}

// Forged connects from 80 address ranges and from the game's own /24, sent
// again every second, never answered: the game still joins the server.
TEST(net, gameclientjoinsthroughforgedconnects)
{
    display(); // the X server stays outside, reached through its socket file
    ownnetwork net;
    if(!net.enter())
    {
        if(!net.entered) GTEST_SKIP() << "no network namespace can be made here (" << net.failure << ")";
        FAIL() << net.failure;
    }
    dedicatedserver server;
    ASSERT_TRUE(server.start({ "-i127.0.0.1" }));
    ASSERT_TRUE(server.waitfor("Ctrl-C to exit\n")) << server.text;

    std::vector<std::string> sources = testpeer::loopbackranges(256, 80);
    for(const std::string &s : testpeer::loopbackhosts("127.0.0", 10, 40)) sources.push_back(s);
    testpeer::connectforger forger;
    ASSERT_TRUE(forger.open(sources));
    forger.sendall("127.0.0.1");
    std::atomic<bool> flooding{ true };
    std::thread flood([&] {
        while(flooding)
        {
            SDL_Delay(1000);
            forger.sendall("127.0.0.1");
        }
    });
    runresult r = rungame("connect 127.0.0.1; sleep 3000 [quit]", { "-w320", "-h240" });
    flooding = false;
    flood.join();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("connected to server")) << r.out;
    EXPECT_FALSE(r.contains("could not connect to server")) << r.out;
    EXPECT_TRUE(server.waitfor("client connected (127.0.0.1)\n", 2000)) << server.text;
    EXPECT_GE(forger.sent, 2 * sources.size());
}
