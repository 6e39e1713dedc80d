// The flush of the world state: at most every 33 ms each client gets the
// latest positions of all the others on channel 0 and their relayed
// messages, each chunk headed by its sender, on channel 1. A client's own
// chunk is never sent back to it.
//
// One frame serves every client: the chunks of a flush are laid back to back
// and the buffer is doubled, so that everything but one client's own chunk
// is the single range that starts right after that chunk. Each packet is a
// window into the frame, made without a copy; the frame counts the packets
// the network keeps and goes when the last of them is released.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    enum { flushinterval = 33 };
    enum { keptspareframes = 4 };

    static broadcastframe *takeframe(fpsserver &s)
    {
        broadcastframe *f = s.spareframes.empty() ? new broadcastframe : s.spareframes.pop();
        f->usecount = 0;
        f->positionbytes.shrink(0);
        f->messagebytes.shrink(0);
        f->server = &s;
        return f;
    }

    // a few frames stay for the next flushes, so a steady game allocates none
    static void recycleframe(fpsserver &s, broadcastframe *f)
    {
        if(s.spareframes.length < keptspareframes) s.spareframes.append(f);
        else delete f;
    }

    // the network layer let go of a packet that points into a frame
    static void releasepacket(ENetPacket *packet)
    {
        broadcastframe *f = (broadcastframe *)packet->userData;
        if(!f || --f->usecount > 0) return;
        fpsserver *s = f->server;
        if(!s)
        {
            delete f;
            return;
        }
        s->pendingframes.removeall(f);
        recycleframe(*s, f);
    }

    fpsserver::~fpsserver()
    {
        // the frames still in the network's queues free themselves with their last packet
        for(broadcastframe *f : pendingframes) f->server = nullptr;
        for(broadcastframe *f : spareframes) delete f;
        if(demorecorder) gzclose(demorecorder);
        if(demotemp) fclose(demotemp);
        if(demoplayer) gzclose(demoplayer);
        freedemos();
    }

    // a chunk's start in the buffer and its length, -1 for none
    static void addpositions(dynarray<unsigned char> &bytes, const servclient &ci, int &start, int &length)
    {
        start = length = -1;
        if(ci.positionbytes.empty()) return;
        start = bytes.length;
        length = ci.positionbytes.length;
        bytes.appendn(ci.positionbytes.data, ci.positionbytes.length);
    }

    static void addmessages(dynarray<unsigned char> &bytes, const servclient &ci, int &start, int &length)
    {
        start = length = -1;
        if(ci.relaybytes.empty()) return;
        start = bytes.length;
        // the header holds three ints at most
        bytebuffer b = bytes.reservebuffer(ci.relaybytes.length + 16);
        packforward(b, ci.clientnumber, ci.relaybytes.data, ci.relaybytes.length);
        bytes.advance(b.length());
        length = b.length();
    }

    // every chunk once more behind the first copy
    static void doublebuffer(dynarray<unsigned char> &bytes) { bytes.appendn(bytes.data, bytes.length); }

    // What the client gets of a doubled buffer: everything but its own chunk,
    // from the end of that chunk on. Returns whether the network kept the packet.
    static bool sendwindow(broadcastframe &f, const dynarray<unsigned char> &bytes, int start, int own, int n,
                           int channel, int flags)
    {
        int total = bytes.length / 2;
        int from = start < 0 ? 0 : start + own, length = start < 0 ? total : total - own;
        if(length <= 0) return false;
        ENetPacket *packet = enet_packet_create(bytes.data + from, length, flags | ENET_PACKET_FLAG_NO_ALLOCATE);
        if(!packet) return false;
        serversend(n, channel, packet);
        if(!packet->referenceCount)
        {
            enet_packet_destroy(packet);
            return false;
        }
        f.usecount++;
        packet->userData = &f;
        packet->freeCallback = releasepacket;
        return true;
    }

    bool fpsserver::buildbroadcast()
    {
        broadcastframe *f = takeframe(*this);
        while(chunkwindows.length < clients.length) chunkwindows.appendnew();
        for(int i = 0; i < clients.length; i++)
        {
            chunkwindow &w = chunkwindows[i];
            addpositions(f->positionbytes, *clients[i], w.positionstart, w.positionlength);
            addmessages(f->messagebytes, *clients[i], w.messagestart, w.messagelength);
        }
        if(!f->positionbytes.empty()) demopacket(channelpositions, f->positionbytes.data, f->positionbytes.length);
        if(!f->messagebytes.empty()) demopacket(channelmessages, f->messagebytes.data, f->messagebytes.length);
        doublebuffer(f->positionbytes);
        doublebuffer(f->messagebytes);
        // a long unreliable packet stays unreliable in its fragments: stale positions are never resent
        const int positionflags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
        const int messageflags = reliablepending ? ENET_PACKET_FLAG_RELIABLE : 0;
        for(int i = 0; i < clients.length; i++)
        {
            servclient &ci = *clients[i];
            const chunkwindow &w = chunkwindows[i];
            if(!f->positionbytes.empty())
                sendwindow(*f, f->positionbytes, w.positionstart, w.positionlength, ci.clientnumber, channelpositions,
                           positionflags);
            if(!f->messagebytes.empty())
                sendwindow(*f, f->messagebytes, w.messagestart, w.messagelength, ci.clientnumber, channelmessages,
                           messageflags);
            ci.positionbytes.shrink(0);
            ci.relaybytes.shrink(0);
        }
        reliablepending = false;
        if(!f->usecount)
        {
            recycleframe(*this, f);
            return false;
        }
        pendingframes.append(f);
        return true;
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
