// A shooter server in a test: client slots made by hand (remote ones from a
// given address, never connected), the local client attached for real so
// that every broadcast reaches a recording network object, and the welcome
// and information replies written into buffers the test reads.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>
#include <new>
#include <string>
#include <vector>
#include "engine/shell/leastmodule.h"
#include "tests/fpsgame/serverslots.h"
#include "tests/peer/enetpeer.h"
#include "util/files.h"

namespace servertest
{
    // a text as the wire carries it, in hex: its characters, then 0
    inline std::string str(const std::string &text) { return testpeer::hex(text + std::string(1, '\0')); }

    // a 32-bit little-endian integer, as demo records and map headers hold them
    inline void gzputint32(gzFile f, int v)
    {
        unsigned char b[4] = { (unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24) };
        gzwrite(f, b, 4);
    }

    // a fresh home directory for the files a case reads, the old home back at the end
    struct temphome
    {
        fixedstring oldhome;
        std::string dir;
        explicit temphome(const char *tag)
        {
            std::string pattern = std::string("/tmp/") + tag + "XXXXXX";
            dir = mkdtemp(&pattern[0]) ? pattern : "";
            copyfixed(oldhome, homepath);
            if(!dir.empty()) sethomepath(dir.c_str());
        }
        ~temphome() { sethomepath(oldhome[0] ? oldhome : ""); }
    };

    struct recordingcom : leastmodule::leastcom
    {
        std::vector<std::string> packets; // what the local client received, as hex
        void readpacket(int channel, bytebuffer &p) override
        {
            packets.push_back(testpeer::hex(std::string((const char *)p.data + p.pos, p.limit - p.pos)));
        }
    };

    // rules that record what the core asks them and refuse on request
    struct recordingmode : fps::servmode
    {
        std::vector<std::string> calls;
        bool refuseteams = false, refusespawns = false;
        explicit recordingmode(fps::fpsserver &s) : servmode(s) {}
        void playerjoined(fps::servclient &ci) override { calls.push_back("joined " + std::to_string(ci.lifestate)); }
        void playerleft(fps::servclient &ci, bool disconnecting) override
        {
            calls.push_back("left " + std::to_string(ci.lifestate) + (disconnecting ? " gone" : ""));
        }
        void playermoved(fps::servclient &ci, const vec3 &from, const vec3 &to) override
        {
            calls.push_back("moved " + std::to_string((int)from.x) + " " + std::to_string((int)to.x));
        }
        bool mayspawn(fps::servclient &ci, bool connecting) override
        {
            calls.push_back("mayspawn");
            return !refusespawns;
        }
        void playerspawned(fps::servclient &ci) override { calls.push_back("spawned"); }
        bool mayswitchteam(fps::servclient &ci, const char *from, const char *to) override
        {
            calls.push_back(std::string("mayswitch ") + from + ">" + to);
            return !refuseteams;
        }
        void teamswitched(fps::servclient &ci, const char *from, const char *to) override
        {
            calls.push_back(std::string("switched ") + from + ">" + to);
        }
        int fragvalue = 0; // what fragscore answers, 0: the default rule
        int fragscore(fps::servclient &victim, fps::servclient &killer) override
        {
            calls.push_back("fragscore " + std::to_string(victim.clientnumber) + " " + std::to_string(killer.clientnumber));
            return fragvalue ? fragvalue : servmode::fragscore(victim, killer);
        }
        void playerdied(fps::servclient &victim, fps::servclient *killer) override
        {
            calls.push_back("died " + std::to_string(victim.clientnumber) + " " +
                            (killer ? std::to_string(killer->clientnumber) : std::string("none")));
        }
        void tick() override { calls.push_back("tick"); }
        void restart(bool emptymap) override { calls.push_back(emptymap ? "restart empty" : "restart"); }
        void atintermission() override { calls.push_back("intermission"); }
    };

    struct fpsservertest : ::testing::Test
    {
        fps::fpsserver server;
        recordingcom com;
        serverslots slots;

        void SetUp() override
        {
            gameserver = &server;
            gameclientcom = &com;
            slots.server = &server;
            // the clocks of a case jump by hours past clients that never speak
            fps::idletimeout = 86400;
        }
        void TearDown() override
        {
            slots.clear();
            gameserver = nullptr;
            gameclientcom = nullptr;
            fps::idletimeout = 60;
        }

        // a new server with no clients, for the next case of a table
        void restart()
        {
            TearDown();
            server.~fpsserver();
            new (&server) fps::fpsserver;
            SetUp();
        }

        int connect(const char *dotted, int *reason = nullptr) { return slots.connect(dotted, reason); }
        void disconnect(int n) { slots.disconnect(n); }
        fps::servclient &record(int n) { return *(fps::servclient *)getclientdata(n); }
        bool connected(int n) const { return getclientdata(n) != nullptr; }

        // a packet from client n as the host hands it over, with the host's
        // end-of-packet rule after it
        void receive(int n, const std::string &hexbytes, int channel = 1, bool reliable = true)
        {
            std::string bytes = testpeer::fromhex(hexbytes);
            bytebuffer b((void *)bytes.data(), (int)bytes.size());
            server.handlepacket(n, channel, reliable, b);
            if(b.overread()) dropclient(n, 1);
            serverslots::recount();
        }
        // what client n's messages left for the others, as hex
        std::string relayed(int n)
        {
            const dynarray<unsigned char> &r = record(n).relaybytes;
            return testpeer::hex(std::string((const char *)r.data, r.length));
        }
        std::vector<std::string> takepackets()
        {
            std::vector<std::string> p;
            p.swap(com.packets);
            return p;
        }

        // a welcome into a real packet of 5000 bytes, which it may enlarge
        std::string welcome(int n, int *packetsize = nullptr)
        {
            ENetPacket *packet = enet_packet_create(nullptr, 5000, ENET_PACKET_FLAG_RELIABLE);
            bytebuffer b(packet->data, 5000);
            EXPECT_EQ(server.writewelcome(b, n, packet), 1);
            EXPECT_FALSE(b.overwrote());
            EXPECT_EQ(b.data, packet->data);
            EXPECT_EQ(b.limit, (int)packet->dataLength);
            if(packetsize) *packetsize = (int)packet->dataLength;
            std::string bytes((const char *)b.data, b.length());
            enet_packet_destroy(packet);
            return bytes;
        }
    };

    // the local client watching what goes to everybody, A (1) and B (2) remote
    struct watchedtest : fpsservertest
    {
        int a = -1, b = -1;
        void SetUp() override
        {
            fpsservertest::SetUp();
            attachlocalclient();
            a = connect("127.0.0.1");
            b = connect("127.0.0.2");
        }
    };
}
