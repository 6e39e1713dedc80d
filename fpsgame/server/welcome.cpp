// The welcome packet: the first thing a client receives from the server.
// It says whether a map runs, hands out the first life, and tells the newcomer
// about everyone already there.
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    enum { welcomegrowth = 5000, welcomeslack = 256 };

    // below the slack (or always) the packet grows and p moves with its data;
    // a welcome written into a plain buffer keeps its size and is cut at its end
    static void makeroom(bytebuffer &p, ENetPacket *packet, bool always = false)
    {
        // Without a packet there is nothing to grow, even when always is set.
        if(!packet || (!always && p.remaining() >= welcomeslack)) return;
        // If the resize fails, p keeps its old data and limit, and writing goes on within the old
        // size.
        if(enet_packet_resize(packet, p.limit + welcomegrowth) < 0) return;
        // Resizing may move the packet's data, so the old pointer must not be used after it.
        p.data = packet->data;
        p.limit += welcomegrowth;
    }

    void fpsserver::writestate(const servclient &ci, bytebuffer &p) const
    {
        packstateblock(p, makestateblock(ci.lifenumber, ci.state));
    }

    void fpsserver::writeresumedstate(const servclient &ci, bytebuffer &p) const
    {
        packresumedstate(p, { ci.lifestate, ci.fragcount, ci.state.quadtimeleft, makestateblock(ci.lifenumber, ci.state) });
    }

    // Writes the welcome in the order map, own team and life, other players, mode data. It is more
    // than a writer: it also sets the newcomer's life state and sends messages to others, so it
    // should not be repeated for the same client lightly. ci may be null, and then the newcomer's
    // own part is left out.
    int fpsserver::writewelcome(bytebuffer &p, int n, ENetPacket *packet)
    {
        servclient *ci = (servclient *)getclientdata(n);
        bool othersplaying = false;
        for(const servclient *other : clients) if(other != ci && !other->isspectator()) othersplaying = true;
        // In coop edit a second client is enough. Otherwise a named map counts while time is left,
        // or when the newcomer is a spectator or somebody else plays. With 0 minutes left and a
        // lone newcomer who is no spectator, no map is announced.
        bool hasmap = (iscoopedit(currentmode) && clients.length > 1) ||
                      (servermapname[0] && (minutesremaining > 0 || (ci && ci->isspectator()) || othersplaying));
        packint(p, msghello);
        packint(p, n);
        packint(p, protocolversion);
        packint(p, hasmap ? 1 : 0);
        if(hasmap)
        {
            packint(p, msgloadmap);
            packstring(servermapname, p);
            packint(p, currentmode);
            packint(p, itemsunknown ? 1 : 0);
            // For a client this is the same mode test that lets the match clock run in the tick,
            // so no time is sent where none is counted.
            if(!ci || currentmode > 1 || (currentmode == 0 && anyremoteclients()))
            {
                packint(p, msgtimeleft);
                packint(p, minutesremaining);
            }
            if(!itemsunknown)
            {
                packint(p, msgmapitems);
                // Pairs of index and type follow, for spawned items only. The -1 after them ends
                // the list, as it cannot be an index.
                for(int i = 0; i < serveritems.length; i++)
                {
                    if(!serveritems[i].spawned) continue;
                    // Room is checked for every item, since a long list may outgrow the packet.
                    makeroom(p, packet);
                    packint(p, i);
                    packint(p, serveritems[i].type);
                }
                packint(p, -1);
            }
        }
        if(ci)
        {
            if(!ci->islocal && isteammode(currentmode))
            {
                // the client adopts the team and reports it back with its name
                packint(p, msgsetteam);
                packint(p, n);
                packstring(pickteam(*ci), p);
            }
            if((ismultiplayermode(currentmode) || isdemoplayback(currentmode)) && !ci->isspectator())
            {
                // The mode can hold back the first life. The newcomer then starts dead, which is
                // written into its own packet and also sent out as a separate message.
                if(activemode && !activemode->mayspawn(*ci, true))
                {
                    ci->lifestate = clientdead;
                    packint(p, msgmarkdead);
                    packint(p, n);
                    sendformatted(-1, channelmessages, "ri2x", msgmarkdead, n, n);
                }
                else
                {
                    applyspawnstate(ci->state, currentmode);
                    // The number must rise before writestate, which packs it along with the state.
                    ci->lifenumber++;
                    packint(p, msgloadout);
                    writestate(*ci, p);
                    ci->spawnedat = matchtime;
                }
            }
            // Tested apart from the branch above, which spectators skip: they get this notice in
            // place of a loadout.
            if(ci->isspectator())
            {
                packint(p, msgspectator);
                packint(p, n);
                packint(p, 1);
                sendformatted(-1, channelmessages, "ri3x", msgspectator, n, 1, n);
            }
        }
        if(clients.length > 1)
        {
            packint(p, msgplayerstates);
            // The newcomer's own record is skipped, and -1 closes the list. When no second client
            // is connected, the whole block is missing, its end mark included.
            for(const servclient *other : clients)
            {
                if(other == ci) continue;
                makeroom(p, packet);
                packint(p, other->clientnumber);
                writeresumedstate(*other, p);
            }
            packint(p, -1);
        }
        if(activemode)
        {
            // How much the mode will write is not known here, so the packet grows whatever room is
            // left.
            makeroom(p, packet, true);
            activemode->writeinitial(ci, p, true);
        }
        return channelmessages;
    }
}
