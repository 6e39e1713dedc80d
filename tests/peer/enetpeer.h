// A scripted ENet peer for tests, as any program on the network could be: it
// connects with the shooter's three channels from a chosen loopback source
// (127.0.0.1, 127.0.0.2, ...), sends given bytes on a channel, reliable or
// not, and records every packet it receives with its channel and reliable
// flag. Beside it, raw information datagrams to a server's information port,
// and connect datagrams as a forger sends them from many sources.
// Header only: any test binary that links ENet can use it.
#pragma once
#include <enet/enet.h>
#include <string.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
#include <time.h>
#include <functional>
#include <string>
#include <vector>
#include "util/bytebuffer.h"

namespace testpeer
{
    inline unsigned int nowms()
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return (unsigned int)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    }

    // "00 01 FF" <-> bytes
    inline std::string hex(const std::string &bytes)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for(unsigned char c : bytes)
        {
            if(!out.empty()) out += ' ';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    // ints and texts in the wire's encoding, as hex
    inline std::string wirehex(std::initializer_list<int> v, std::initializer_list<const char *> texts = {})
    {
        unsigned char buf[1024];
        bytebuffer p(buf, sizeof(buf));
        for(int x : v) packint(p, x);
        for(const char *t : texts) packstring(t, p);
        return hex(std::string((char *)buf, p.length()));
    }
    inline std::string fromhex(const std::string &hextext)
    {
        std::string out;
        int nibble = -1;
        for(char c : hextext)
        {
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if(v < 0) continue;
            if(nibble < 0) nibble = v;
            else
            {
                out += (char)(nibble * 16 + v);
                nibble = -1;
            }
        }
        return out;
    }

    struct packet
    {
        int channel;
        bool reliable;
        std::string bytes;
    };

    struct enetpeer
    {
        ENetHost *host = nullptr;
        ENetPeer *peer = nullptr;
        bool connected = false, disconnected = false;
        unsigned int disconnectdata = 0; // the server's reason
        std::vector<packet> received;

        // opens the host, on the source address when one is given, and starts connecting
        bool open(const ENetAddress &server, int channels = 3, const char *source = nullptr)
        {
            ENetAddress from = { ENET_HOST_ANY, 0 };
            if(source && source[0] && enet_address_set_host_ip(&from, source) < 0) return false;
            host = enet_host_create(&from, 1, 3, 0, 0);
            if(!host) return false;
            peer = enet_host_connect(host, &server, channels, 0);
            return peer != nullptr;
        }
        bool open(const std::string &source, const std::string &server, int port = 28785, int channels = 3)
        {
            ENetAddress to;
            if(enet_address_set_host_ip(&to, server.c_str()) < 0) return false;
            to.port = (enet_uint16)port;
            return open(to, channels, source.c_str());
        }
        // handles what has arrived, waiting at most waitms for the first event
        void service(int waitms = 0)
        {
            ENetEvent e;
            while(host && enet_host_service(host, &e, waitms) > 0)
            {
                waitms = 0;
                switch(e.type)
                {
                    case ENET_EVENT_TYPE_CONNECT: connected = true; break;
                    case ENET_EVENT_TYPE_DISCONNECT:
                        disconnected = true;
                        disconnectdata = e.data;
                        break;
                    case ENET_EVENT_TYPE_RECEIVE:
                        received.push_back({ e.channelID, (e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0,
                                             std::string((const char *)e.packet->data, e.packet->dataLength) });
                        enet_packet_destroy(e.packet);
                        break;
                    default: break;
                }
            }
        }
        void send(int channel, const std::string &bytes, bool reliable = true)
        {
            ENetPacket *p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            enet_peer_send(peer, (enet_uint8)channel, p);
            enet_host_flush(host);
        }
        void leave()
        {
            enet_peer_disconnect(peer, 0);
            enet_host_flush(host);
        }
        void close()
        {
            if(host) enet_host_destroy(host);
            host = nullptr;
            peer = nullptr;
        }
        ~enetpeer() { close(); }
        enetpeer() = default;
        enetpeer(const enetpeer &) = delete;
        enetpeer &operator=(const enetpeer &) = delete;
    };

    // services the peers until done() holds; false when it still does not after the bound
    inline bool serviceuntil(std::initializer_list<enetpeer *> peers, const std::function<bool()> &done,
                             int boundms = 10000)
    {
        unsigned int start = nowms();
        while(!done())
        {
            if(nowms() - start > (unsigned int)boundms) return false;
            for(enetpeer *p : peers) p->service(1);
        }
        return true;
    }

    // An ENet connect datagram with the shooter's three channels, as anyone can
    // send it with any source address: nothing more follows it.
    inline std::string forgedconnect(unsigned int connectid, unsigned short senttime)
    {
        struct
        {
            ENetProtocolHeader header;
            ENetProtocolConnect connect;
        } ENET_PACKED d;
        memset(&d, 0, sizeof(d));
        d.header.peerID = ENET_HOST_TO_NET_16(ENET_PROTOCOL_MAXIMUM_PEER_ID | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
        d.header.sentTime = ENET_HOST_TO_NET_16(senttime);
        d.connect.header.command = ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
        d.connect.header.channelID = 0xFF;
        d.connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
        d.connect.incomingSessionID = d.connect.outgoingSessionID = 0xFF;
        d.connect.mtu = ENET_HOST_TO_NET_32(1400);
        d.connect.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
        d.connect.channelCount = ENET_HOST_TO_NET_32(3);
        d.connect.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
        d.connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
        d.connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_DECELERATION);
        d.connect.connectID = connectid;
        return std::string((const char *)&d, sizeof(d));
    }

    // UDP sockets on given source addresses that send connects to a server
    // and never read a reply, as forged sources would not
    struct connectforger
    {
        std::vector<int> sockets;
        unsigned int sent = 0;

        // false when a source cannot be bound
        bool open(const std::vector<std::string> &sources)
        {
            for(const std::string &source : sources)
            {
                int s = socket(AF_INET, SOCK_DGRAM, 0);
                if(s < 0) return false;
                sockets.push_back(s);
                sockaddr_in from = {};
                from.sin_family = AF_INET;
                if(inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
                   bind(s, (const sockaddr *)&from, sizeof(from)) < 0)
                    return false;
            }
            return true;
        }
        // one new connect from every source
        void sendall(const std::string &server, int port = 28785)
        {
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons((unsigned short)port);
            inet_pton(AF_INET, server.c_str(), &to.sin_addr);
            for(int s : sockets)
            {
                sent++;
                std::string d = forgedconnect(0x5eed0000u + sent, (unsigned short)sent);
                sendto(s, d.data(), d.size(), 0, (const sockaddr *)&to, sizeof(to));
            }
        }
        ~connectforger()
        {
            for(int s : sockets) ::close(s);
        }
    };

    // count sources: 127.0.<first + i>.<host> for i below count
    inline std::vector<std::string> loopbackranges(int first, int count, int host = 1)
    {
        std::vector<std::string> out;
        for(int i = 0; i < count; i++) out.push_back("127." + std::to_string((first + i) / 256) + "." +
                                                     std::to_string((first + i) % 256) + "." + std::to_string(host));
        return out;
    }
    // count sources in one /24: 127.<a>.<b>.<first + i>
    inline std::vector<std::string> loopbackhosts(const std::string &range, int first, int count)
    {
        std::vector<std::string> out;
        for(int i = 0; i < count; i++) out.push_back(range + "." + std::to_string(first + i));
        return out;
    }

    // Sends one datagram to a server's information port and collects the
    // replies that arrive until quietms pass without another.
    inline std::vector<std::string> infoquery(const std::string &server, const std::string &query,
                                              int port = 28786, int quietms = 300)
    {
        std::vector<std::string> replies;
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        if(s < 0) return replies;
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons((unsigned short)port);
        inet_pton(AF_INET, server.c_str(), &to.sin_addr);
        sendto(s, query.data(), query.size(), 0, (const sockaddr *)&to, sizeof(to));
        for(;;)
        {
            pollfd p = { s, POLLIN, 0 };
            if(poll(&p, 1, quietms) <= 0) break;
            char buf[6000];
            ssize_t n = recv(s, buf, sizeof(buf), 0);
            if(n < 0) break;
            replies.push_back(std::string(buf, n));
        }
        ::close(s);
        return replies;
    }
}
