// The flush of the world state: at most every 33 ms each client gets the
// latest positions of all the others on channel 0 and their relayed
// messages, each chunk headed by its sender, on channel 1. A client's own
// chunk is never sent back to it.
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    enum { flushinterval = 33 };

    // each channel's chunks of every client back to back, reused flush after flush
    struct chunklist
    {
        dynarray<unsigned char> bytes;
        dynarray<int> starts, lengths; // per client in clients order; length 0 for none
    };
    static chunklist positions, messages;

    static void clearchunks(chunklist &c)
    {
        c.bytes.shrink(0);
        c.starts.shrink(0);
        c.lengths.shrink(0);
    }

    static void addchunk(chunklist &c, const dynarray<unsigned char> &data, int sender, bool forwarded)
    {
        c.starts.append(c.bytes.length);
        if(data.empty()) c.lengths.append(0);
        else if(!forwarded)
        {
            c.bytes.appendn(data.data, data.length);
            c.lengths.append(data.length);
        }
        else
        {
            // the header holds three ints at most
            bytebuffer b = c.bytes.reservebuffer(data.length + 16);
            packforward(b, sender, data.data, data.length);
            c.bytes.advance(b.length());
            c.lengths.append(b.length());
        }
    }

    // Everything but the receiver's own chunk, starting after it and wrapping
    // around; false when that leaves nothing.
    static bool sendothers(const chunklist &c, int i, int n, int channel, bool reliable)
    {
        int own = c.lengths[i], total = c.bytes.length, after = c.starts[i] + own;
        if(total - own <= 0) return false;
        ENetPacket *packet = enet_packet_create(nullptr, total - own, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if(!packet) return false;
        memcpy(packet->data, c.bytes.data + after, total - after);
        memcpy(packet->data + (total - after), c.bytes.data, c.starts[i]);
        serversend(n, channel, packet);
        bool queued = packet->referenceCount > 0;
        if(!queued) enet_packet_destroy(packet);
        return queued;
    }

    bool fpsserver::buildbroadcast()
    {
        clearchunks(positions);
        clearchunks(messages);
        for(servclient *ci : clients)
        {
            addchunk(positions, ci->positionbytes, ci->clientnumber, false);
            addchunk(messages, ci->relaybytes, ci->clientnumber, true);
        }
        if(!positions.bytes.empty()) demopacket(channelpositions, positions.bytes.data, positions.bytes.length);
        if(!messages.bytes.empty()) demopacket(channelmessages, messages.bytes.data, messages.bytes.length);
        bool queued = false;
        for(int i = 0; i < clients.length; i++)
        {
            servclient &ci = *clients[i];
            if(sendothers(positions, i, ci.clientnumber, channelpositions, false)) queued = true;
            if(sendothers(messages, i, ci.clientnumber, channelmessages, reliablepending)) queued = true;
            ci.positionbytes.shrink(0);
            ci.relaybytes.shrink(0);
        }
        reliablepending = false;
        return queued;
    }

    bool fpsserver::flushpackets()
    {
        if(clients.empty()) return false;
        int now = (int)enet_time_get(), elapsed = now - lastflush;
        if(elapsed < flushinterval) return false;
        bool queued = buildbroadcast();
        lastflush += elapsed - elapsed % flushinterval;
        return queued;
    }
}
