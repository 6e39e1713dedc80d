// A shooter server in a test: client slots made by hand (remote ones from a
// given address, never connected), the local client attached for real so
// that every broadcast reaches a recording network object, and the welcome
// and information replies written into buffers the test reads.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <new>
#include <string>
#include <vector>
#include "engine/net/netinternal.h"
#include "engine/shell/leastmodule.h"
#include "fpsgame/server/fpsserver.h"
#include "tests/peer/enetpeer.h"

namespace servertest
{
    inline unsigned int address(const char *dotted) { return inet_addr(dotted); }

    // a text as the wire carries it, in hex: its characters, then 0
    inline std::string str(const std::string &text) { return testpeer::hex(text + std::string(1, '\0')); }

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
        std::vector<ENetPeer *> peers; // the host forgets a dropped client's peer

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
                delete c;
            }
            for(ENetPeer *p : peers) delete p;
            peers.clear();
            clientslots.shrink(0);
            if(server.uploadedmap) fclose(server.uploadedmap);
            server.uploadedmap = nullptr;
            server.clients.shrink(0);
            localclients = remoteclients = 0;
            gameserver = nullptr;
            gameclientcom = nullptr;
        }

        // a new server with no clients, for the next case of a table
        void restart()
        {
            TearDown();
            server.~fpsserver();
            new (&server) fps::fpsserver;
            SetUp();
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
            // never connected: whatever is sent to it goes nowhere
            slot->peer = new ENetPeer();
            peers.push_back(slot->peer);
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
        bool connected(int n) const { return getclientdata(n) != nullptr; }

        // a packet from client n as the host hands it over, with the host's
        // end-of-packet rule after it
        void receive(int n, const std::string &hexbytes, int channel = 1, bool reliable = true)
        {
            std::string bytes = testpeer::fromhex(hexbytes);
            bytebuffer b((void *)bytes.data(), (int)bytes.size());
            server.handlepacket(n, channel, reliable, b);
            if(b.overread()) dropclient(n, 1);
            // as the host's next slice would count them
            remoteclients = 0;
            for(clientslot *c : clientslots) if(c->slotkind == slotremote) remoteclients++;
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
}
