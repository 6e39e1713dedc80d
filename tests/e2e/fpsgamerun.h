// The real game beside a dedicated server in one end-to-end test: the game
// runs in a thread of its own so that the scripted peers are serviced
// meanwhile. Beside it, a fake server the game connects to, and gzip streams
// made and read in memory, as maps and demos travel.
#pragma once
#include <zlib.h>
#include <string>
#include "fpsserverrun.h"
#include "util/bytebuffer.h"

namespace e2e
{
struct fpsgamerun : fpsserverrun, gamethread
{
    void TearDown() override
    {
        if(runner.joinable()) runner.join();
        fpsserverrun::TearDown();
    }
};

using testpeer::wirehex;

// a peer that listens where the game connects (the game's port on a loopback
// address of the test's own) and plays a server sending what the test likes
struct fakeserver
{
    ENetHost *host = nullptr;
    explicit fakeserver(const char *ip)
    {
        ENetAddress at = { 0, 28785 };
        enet_address_set_host_ip(&at, ip);
        host = enet_host_create(&at, 4, 3, 0, 0);
    }
    ~fakeserver()
    {
        if(host) enet_host_destroy(host);
    }
    // sends the hex packets in order, reliable on the message channel, once
    // the game is connected and ready(the packet's index) holds; returns when
    // the game has quit
    void serve(gamethread &g, const std::vector<std::string> &packets,
               const std::function<bool(size_t)> &ready = nullptr)
    {
        if(!host) return;
        ENetPeer *client = nullptr;
        size_t next = 0;
        unsigned int start = testpeer::nowms();
        // the game may wait its turn at the display for a long while before it connects
        while(!g.done && testpeer::nowms() - start < unsigned(gametimeoutms))
        {
            ENetEvent e;
            while(enet_host_service(host, &e, 5) > 0)
            {
                if(e.type == ENET_EVENT_TYPE_CONNECT) client = e.peer;
                if(e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                if(e.type == ENET_EVENT_TYPE_DISCONNECT) client = nullptr;
            }
            if(client && next < packets.size() && (!ready || ready(next)))
            {
                std::string bytes = testpeer::fromhex(packets[next++]);
                enet_peer_send(client, 1, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(host);
            }
        }
    }
};

// a gzip stream's bytes (empty when it is not one), or bytes as a stream
inline std::string gzipbytes(const std::string &in, bool compress)
{
    z_stream z = {};
    int ok = compress ? deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                      : inflateInit2(&z, 16 + MAX_WBITS);
    if(ok != Z_OK) return "";
    z.next_in = (Bytef *)in.data();
    z.avail_in = (uInt)in.size();
    std::string out;
    char buf[65536];
    int r = Z_OK;
    while(r == Z_OK)
    {
        z.next_out = (Bytef *)buf;
        z.avail_out = sizeof(buf);
        r = compress ? deflate(&z, Z_FINISH) : inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof(buf) - z.avail_out);
    }
    compress ? deflateEnd(&z) : inflateEnd(&z);
    return r == Z_STREAM_END ? out : "";
}
}
