// A shooter server in a test: client slots made by hand (remote ones from a
// given address, never connected), the local client attached for real so
// that every broadcast reaches a recording network object, and the welcome
// and information replies written into buffers the test reads.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <string>
#include <vector>
#include "engine/net/netinternal.h"
#include "engine/shell/leastmodule.h"
#include "fpsgame/server/fpsserver.h"
#include "tests/peer/enetpeer.h"

namespace servertest
{
    inline unsigned int address(const char *dotted) { return inet_addr(dotted); }

    struct recordingcom : leastmodule::leastcom
    {
        std::vector<std::string> packets; // what the local client received, as hex
        void readpacket(int channel, bytebuffer &p) override
        {
            packets.push_back(testpeer::hex(std::string((const char *)p.data + p.pos, p.limit - p.pos)));
        }
    };

    struct fpsservertest : ::testing::Test
    {
        fps::fpsserver server;
        recordingcom com;

        void SetUp() override
        {
            gameserver = &server;
            gameclientcom = &com;
        }
        void TearDown() override
        {
            for(clientslot *c : clientslots)
            {
                if(c->slotkind != slotempty) server.freeclientdata(c->gamedata);
                delete c->peer;
                delete c;
            }
            clientslots.shrink(0);
            server.clients.shrink(0);
            localclients = remoteclients = 0;
            gameserver = nullptr;
            gameclientcom = nullptr;
        }

        // a remote client from the address, in a free slot as the host would
        // give it; the admission's answer comes back through reason
        int connect(const char *dotted, int *reason = nullptr)
        {
            clientslot *slot = nullptr;
            for(clientslot *c : clientslots) if(c->slotkind == slotempty) { slot = c; break; }
            if(!slot)
            {
                slot = new clientslot;
                slot->clientnum = clientslots.length;
                slot->peer = nullptr;
                clientslots.append(slot);
            }
            delete slot->peer;
            // never connected: whatever is sent to it goes nowhere
            slot->peer = new ENetPeer();
            slot->peer->address.host = address(dotted);
            slot->slotkind = slotremote;
            copyfixed(slot->addresstext, dotted);
            slot->gamedata = server.newclientdata();
            int r = server.admitclient(slot->clientnum, slot->peer->address.host);
            if(reason) *reason = r;
            if(!r) remoteclients++;
            return slot->clientnum;
        }
        // the host's disconnect of a remote client
        void disconnect(int n)
        {
            clientslot &slot = *clientslots[n];
            server.clientleft(n);
            if(!slot.gamedata) return;
            server.freeclientdata(slot.gamedata);
            slot.gamedata = nullptr;
            slot.slotkind = slotempty;
            remoteclients--;
        }
        fps::servclient &record(int n) { return *(fps::servclient *)getclientdata(n); }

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
}
