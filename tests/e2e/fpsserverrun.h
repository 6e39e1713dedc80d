// A shooter dedicated server for one end-to-end test, on an address of the
// test's own, and what its scripted peers see of it: welcomes, messages by
// hex pattern, disconnect reasons and information replies.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "dedicatedserver.h"
#include "harness.h"
#include "tests/peer/enetpeer.h"

namespace e2e
{
struct fpsserverrun : ::testing::Test
{
    dedicatedserver server;
    std::string ip;
    void SetUp() override { ASSERT_EQ(enet_initialize(), 0); }
    void TearDown() override
    {
        server.stop();
        enet_deinitialize();
    }
    bool start(const std::string &address, const std::vector<std::string> &options)
    {
        ip = address;
        std::vector<std::string> all = options;
        all.push_back("-i" + ip);
        return server.start(all) && server.waitfor("Ctrl-C to exit\n");
    }
    // services the peer and the others until done holds; false when the bound passed first
    static bool serveuntil(testpeer::enetpeer &p, std::initializer_list<testpeer::enetpeer *> others,
                           const std::function<bool()> &done, int boundms = 5000)
    {
        std::vector<testpeer::enetpeer *> all(others);
        all.push_back(&p);
        unsigned int start = testpeer::nowms();
        while(!done())
        {
            if(testpeer::nowms() - start > (unsigned int)boundms) return false;
            for(testpeer::enetpeer *q : all) q->service(1);
        }
        return true;
    }
    // a peer from the source, connected and welcomed; false when refused
    bool join(testpeer::enetpeer &p, const std::string &source, std::initializer_list<testpeer::enetpeer *> others = {});
    static void send(testpeer::enetpeer &p, const std::string &bytes, int channel = 1, bool reliable = true)
    {
        p.send(channel, testpeer::fromhex(bytes), reliable);
    }
    // the peer got the bytes on the message channel since the index
    static bool waitbytes(testpeer::enetpeer &p, const std::string &bytes, size_t from,
                          std::initializer_list<testpeer::enetpeer *> others = {}, int boundms = 5000);
    // services the peers for a while, so that nothing is still on its way
    static void settle(std::initializer_list<testpeer::enetpeer *> peers, int ms = 150)
    {
        testpeer::serviceuntil(peers, [] { return false; }, ms);
    }
    // the replies to one query, as hex
    static std::vector<std::string> ask(const std::string &ip, const std::string &query)
    {
        std::vector<std::string> out;
        for(const std::string &r : testpeer::infoquery(ip, testpeer::fromhex(query))) out.push_back(testpeer::hex(r));
        return out;
    }
};

// a game script that connects and runs the rest once the condition holds (the
// other player known, its own client number given), so that its timeline
// starts at the join however long connecting took (what must be in place
// before, such as a mapstart alias for the map a welcome may start at once,
// goes before it); a game that never joins quits after 1200 looks rather than
// keep the display from the others
inline std::string connectthen(const std::string &address, const std::string &condition, const std::string &script)
{
    return "alias joined [" + script + "]; alias jointries 1200; alias waitjoin [if " + condition +
           " [joined] [if (> $jointries 0) [alias jointries (- $jointries 1); sleep 100 [waitjoin]] "
           "[echo never joined; quit]]]; connect " + address + "; waitjoin";
}
// the condition of a game joining as the given client number
inline std::string joinedas(int clientnum) { return "(= (getclientnum) " + std::to_string(clientnum) + ")"; }

// the real game in a thread of its own, so that the peers are serviced meanwhile
struct gamethread
{
    runresult game;
    std::thread runner;
    std::atomic<bool> done{ false };
    std::string home;
    // when set, the game is told to quit once it has printed this line (by
    // SIGTERM, which it takes as the quit command), so that a test need not
    // guess how long the game takes to get there
    std::string quitline;

    ~gamethread()
    {
        if(runner.joinable()) runner.join();
    }
    // env as rungame takes it; a fixture map, when named, goes into the game's home
    void launch(const std::string &script, const std::vector<std::string> &args = { "-w320", "-h240" },
                const std::vector<std::string> &env = {}, const std::string &fixturemap = "")
    {
        home = freshdir("tmnetgame");
        if(!fixturemap.empty())
        {
            EXPECT_TRUE(installfixturemap(home, fixturemap)) << fixturemap;
        }
        runner = std::thread([this, script, args, env, line = quitline] {
            bool told = false;
            auto watch = [&](pid_t pid, const std::string &out) {
                if(!told && !line.empty() && out.find(line + "\n") != std::string::npos) told = kill(pid, SIGTERM) == 0;
            };
            game = run(gameargs(script, args, home), env, gametimeoutms, sourcedir(), watch);
            done = true;
        });
    }
    // services the peers until the game has quit
    void finish(std::initializer_list<testpeer::enetpeer *> peers)
    {
        testpeer::serviceuntil(peers, [this] { return done.load(); }, gametimeoutms);
        runner.join();
    }
};

// the first packet on the message channel after connecting
inline const testpeer::packet *firstmessage(const testpeer::enetpeer &p)
{
    for(const testpeer::packet &k : p.received) if(k.channel == 1) return &k;
    return nullptr;
}

// how often the hex bytes stand in a packet's hex, at byte boundaries
inline int countbytes(const std::string &packethex, const std::string &bytes)
{
    int n = 0;
    for(size_t at = packethex.find(bytes); at != std::string::npos; at = packethex.find(bytes, at + 1))
        if(at % 3 == 0) n++;
    return n;
}

// how often the bytes came in the packets of a channel from the index on
inline int countreceived(const testpeer::enetpeer &p, const std::string &bytes, size_t from = 0, int channel = 1)
{
    int n = 0;
    for(size_t i = from; i < p.received.size(); i++)
        if(p.received[i].channel == channel) n += countbytes(testpeer::hex(p.received[i].bytes), bytes);
    return n;
}

inline bool fpsserverrun::join(testpeer::enetpeer &p, const std::string &source,
                               std::initializer_list<testpeer::enetpeer *> others)
{
    if(!p.open(source, ip)) return false;
    return serveuntil(p, others, [&] { return firstmessage(p) || p.disconnected; }, 10000) && !p.disconnected;
}

inline bool fpsserverrun::waitbytes(testpeer::enetpeer &p, const std::string &bytes, size_t from,
                                    std::initializer_list<testpeer::enetpeer *> others, int boundms)
{
    return serveuntil(p, others, [&] { return countreceived(p, bytes, from) > 0; }, boundms);
}
}
