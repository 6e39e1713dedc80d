// Client slots made by hand for a shooter server outside a real host: remote
// ones from a given address on peers that never connect (whatever is sent to
// them goes nowhere), and the clean-up that empties them all again. Shared by
// the server's unit tests and its fuzz target; no test framework needed.
#pragma once
#include <arpa/inet.h>
#include <stdio.h>
#include <vector>
#include "engine/net/netinternal.h"
#include "fpsgame/server/fpsserver.h"

namespace servertest
{
    inline unsigned int address(const char *dotted) { return inet_addr(dotted); }

    struct serverslots
    {
        fps::fpsserver *server = nullptr;
        std::vector<ENetPeer *> peers; // the host forgets a dropped client's peer

        // a remote client from the address in a free slot, as the host would
        // give it; the admission's answer comes back through reason
        int connect(const char *dotted, int *reason = nullptr)
        {
            clientslot *slot = nullptr;
            for(clientslot *c : clientslots) if(c->slotkind == slotempty) { slot = c; break; }
            if(!slot)
            {
                slot = new clientslot();
                slot->clientnum = clientslots.length;
                clientslots.append(slot);
            }
            // every field as the host sets it: nothing on its way, nothing heard yet
            slot->filepacket = nullptr;
            slot->heard = false;
            slot->connectedat = 0;
            slot->peer = new ENetPeer();
            peers.push_back(slot->peer);
            slot->peer->address.host = address(dotted);
            slot->slotkind = slotremote;
            copyfixed(slot->addresstext, dotted);
            slot->gamedata = server->newclientdata();
            int r = server->admitclient(slot->clientnum, slot->peer->address.host);
            if(reason) *reason = r;
            if(!r) remoteclients++;
            return slot->clientnum;
        }
        // the host's disconnect of a remote client
        void disconnect(int n)
        {
            clientslot &slot = *clientslots[n];
            server->clientleft(n);
            if(!slot.gamedata) return;
            server->freeclientdata(slot.gamedata);
            slot.gamedata = nullptr;
            slot.slotkind = slotempty;
            remoteclients--;
        }
        // as the host's next slice counts them
        static void recount()
        {
            remoteclients = 0;
            for(clientslot *c : clientslots) if(c->slotkind == slotremote) remoteclients++;
        }
        // every slot and record gone, the uploaded map closed
        void clear()
        {
            for(clientslot *c : clientslots)
            {
                if(c->slotkind != slotempty) server->freeclientdata(c->gamedata);
                delete c;
            }
            for(ENetPeer *p : peers) delete p;
            peers.clear();
            clientslots.shrink(0);
            if(server->uploadedmap) fclose(server->uploadedmap);
            server->uploadedmap = nullptr;
            server->clients.shrink(0);
            localclients = remoteclients = 0;
        }
    };
}
