// What the network tests share: a small game server and client networking
// object that record what the host hands them, plain ENet clients, and a
// fixture that gives every test its own loopback address so tests running at
// once never meet on a port.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>
#include <string>
#include <vector>
#include "engine/net/netinternal.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "tests/peer/enetpeer.h"

namespace nettest
{
    struct packetrecord
    {
        int sender, channel;
        bool reliable;
        std::string bytes;
    };

    struct testserver : leastmodule::leastserver
    {
        int admitreason = 0;     // what admitclient answers
        int welcomechannel = 1;  // negative: no welcome packet
        int readints = 0;        // handlepacket reads this many ints past what it records
        int demopackets = 0, ticks = 0, infoqueries = 0, flushes = 0;
        bool flush = true;
        std::vector<int> left, localjoined, localleft, broadcasts;
        std::vector<std::string> broadcasttexts;
        std::vector<packetrecord> packets;
        int livedata = 0; // client data objects handed out and not yet freed

        void *newclientdata() override { livedata++; return new int(0); }
        void freeclientdata(void *data) override
        {
            if(data) livedata--;
            delete (int *)data;
        }
        void clientleft(int n) override { left.push_back(n); }
        int admitclient(int n, unsigned int host) override { return admitreason; }
        void localclientleft(int n) override { localleft.push_back(n); }
        void localclientjoined(int n) override { localjoined.push_back(n); }
        void demopacket(int channel, const void *data, int len) override { demopackets++; }
        void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) override
        {
            packets.push_back({ sender, channel, reliable, std::string((const char *)p.data, p.limit) });
            p.pos = p.limit;
            for(int i = 0; i < readints; i++) unpackint(p);
        }
        bool flushpackets() override
        {
            flushes++;
            return flush;
        }
        int writewelcome(bytebuffer &p, int n, ENetPacket *packet) override
        {
            packint(p, 77); // welcome marker
            packint(p, n);
            return welcomechannel;
        }
        void answerinfoquery(bytebuffer &request, bytebuffer &reply) override
        {
            infoqueries++;
            packint(reply, 3);   // players
            packint(reply, 2);   // attributes
            packint(reply, 256);
            packint(reply, 7);
            packstring("testmap", reply);
            packstring("test server", reply);
            sendinfoanswer(reply);
        }
        void tick(int gameclock, int realclock) override { ticks++; }
        bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                               const dynarray<int> &attrs, int players) const override
        {
            return attrs.length > 0 && attrs[0] == 256;
        }
        void broadcasttext(const char *text) override { broadcasttexts.push_back(text); }
    };

    struct testclientcom : leastmodule::leastcom
    {
        std::vector<packetrecord> packets;
        std::vector<bool> connectedcalls; // the remote flag of each call
        int disconnects = 0;
        std::string nextpacket;  // what buildpacket writes
        bool nextreliable = false;
        int nextchannel = 0;
        int builds = 0;
        int readints = 0; // readpacket reads this many ints past what it records

        void disconnected() override { disconnects++; }
        void readpacket(int channel, bytebuffer &p) override
        {
            packets.push_back({ -1, channel, false, std::string((const char *)p.data + p.pos, p.limit - p.pos) });
            p.pos = p.limit;
            for(int i = 0; i < readints; i++) unpackint(p);
        }
        int buildpacket(bytebuffer &p, bool &reliable, dynent *player) override
        {
            builds++;
            p.put(nextpacket.data(), (int)nextpacket.size());
            reliable = nextreliable;
            return nextchannel;
        }
        void connected(bool remote) override { connectedcalls.push_back(remote); }
        int channelcount() const override { return 3; }
    };

    // a plain ENet client, as any program on the network could be
    using enetclient = testpeer::enetpeer;

    // a test's loopback address with another last number, so that clients
    // can come from as many machines as a case needs
    inline std::string neighbour(const char *ip, int step)
    {
        unsigned a, b, c, d;
        sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d);
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string((d + step) % 254 + 1);
    }

    inline std::string packed(std::initializer_list<int> values)
    {
        unsigned char data[256];
        bytebuffer b(data, sizeof(data));
        for(int v : values) packint(b, v);
        return std::string((const char *)data, b.length());
    }

    inline std::vector<std::string> &consolelines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    // a fresh slot list, no hosts, and the test's own objects in the seam
    struct nethosttest : ::testing::Test
    {
        testserver server;
        testclientcom clientcom;
        fixedstring ip;     // this test's loopback address
        ENetAddress serveraddress;

        void SetUp() override
        {
            ASSERT_EQ(enet_initialize(), 0);
            gameserver = &server;
            gameclientcom = &clientcom;
            gameclient = nullptr;
            // 127.x.y.z are all this machine; a name hash keeps tests apart
            const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            unsigned int h = stringhash(name.c_str());
            formatfixed(ip, "127.%u.%u.%u", 10 + (h >> 16) % 200, (h >> 8) & 255, 1 + (h & 127));
            enet_address_set_host_ip(&serveraddress, ip);
            serveraddress.port = (enet_uint16)server.gport;
            consolelines().clear();
            consolecapture = [](int category, const char *text) { consolelines().push_back(text); };
            realclock = gameclock = 0;
        }

        void TearDown() override
        {
            consolecapture = nullptr;
            cancelconnect();
            if(serverpeer) enet_peer_reset(serverpeer);
            serverpeer = nullptr;
            disconnectstarted = 0;
            if(clienthost) enet_host_destroy(clienthost);
            clienthost = nullptr;
            lastclientupdate = -1000;
            destroyserverhost();
            for(clientslot *c : clientslots)
            {
                if(c->slotkind != slotempty) server.freeclientdata(c->gamedata);
                delete c;
            }
            clientslots.shrink(0);
            localclients = remoteclients = bytessent = bytesreceived = laststatus = 0;
            if(mastersocket != ENET_SOCKET_NULL) enet_socket_destroy(mastersocket);
            mastersocket = ENET_SOCKET_NULL;
            masterhost[0] = masterpath[0] = 0;
            masteraddress.host = ENET_HOST_ANY;
            masteraddress.port = 80;
            lastregister = 0;
            serverbound = false;
            clearservers();
            if(pingsocket != ENET_SOCKET_NULL) enet_socket_destroy(pingsocket);
            pingsocket = ENET_SOCKET_NULL;
            lastping = lastrefresh = 0;
            searchlan = 0;
            resolverlookup = lookuphost;
            parseserveroption("-c6");
            parseserveroption("-i");
            parseserveroption("-u0");
            gameserver = nullptr;
            gameclientcom = nullptr;
            gameclient = nullptr;
        }

        // a dedicated host on this test's address
        void openhost(int clients = 6)
        {
            fixedstring option;
            formatfixed(option, "-c%d", clients);
            parseserveroption(option);
            formatfixed(option, "-i%s", ip);
            parseserveroption(option);
            openserverhost();
        }

        // services the host and the clients until done() holds; false when
        // it still does not after a generous bound
        template<class F> bool pumpuntil(F done, std::initializer_list<enetclient *> clients, int boundms = 5000)
        {
            Uint32 start = SDL_GetTicks();
            for(;;)
            {
                if(serverhost) servertick(1);
                for(enetclient *c : clients) c->service();
                if(clienthost) serviceclient();
                if(done()) return true;
                if(SDL_GetTicks() - start > (Uint32)boundms) return false;
                if(!serverhost) SDL_Delay(1);
            }
        }

        // the same for a crowd of clients
        template<class F> bool pumpall(std::vector<enetclient> &clients, F done, int boundms = 10000)
        {
            Uint32 start = SDL_GetTicks();
            for(;;)
            {
                servertick(1);
                for(enetclient &c : clients) c.service();
                if(done()) return true;
                if(SDL_GetTicks() - start > (Uint32)boundms) return false;
            }
        }

        static bool hasline(const char *text)
        {
            for(const std::string &l : consolelines()) if(l.find(text) != std::string::npos) return true;
            return false;
        }
    };
}

namespace nettest
{
    // a key press waiting in SDL's queue, as a user's Escape during a long
    // operation; SDL's dummy video driver gives the queue without a display
    inline bool pushescape()
    {
        if(!SDL_WasInit(SDL_INIT_VIDEO))
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if(SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return false;
        }
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_ESCAPE;
        return SDL_PushEvent(&e) == 0;
    }
}
