// Connects in their handshake. ENet gives a peer to every connect datagram and
// holds it for about 30 s while the sender fails to acknowledge; a connect
// needs no reply, so its source can be forged and a few dozen datagrams would
// keep every real client out. Before ENet reads a connect, the host bounds the
// handshakes: an address range (a /24) keeps at most rangehandshakes peers in
// their handshake and the host at most handshakepeers. A connect past a bound
// takes the place of the oldest handshake (of its own range when the range is
// full) that has had handshakegrace ms to finish; when none has, the connect
// is dropped and its sender, if real, sends it again. A real client finishes
// within its round trip, so it is never the one that goes; forged connects
// from one range keep only that range's share, and from many ranges they must
// come faster than the bound per grace to keep anyone out.
#include <string.h>
#include "engine/net/netinternal.h"

// a peer's handshake as first seen, so that its age can be told
struct handshakestamp
{
    enet_uint32 connectid, host;
    enet_uint16 port;
    enet_uint32 since; // ENet's clock when its connect was let through
};
static dynarray<handshakestamp> stamps;
// the connect let through last: the one peer that can have started since
static handshakestamp lastletthrough = { 0, 0, 0, 0 };

static unsigned int addressrange(enet_uint32 host) { return ENET_NET_TO_HOST_32(host) >> 8; }

static bool readconnect(const enet_uint8 *data, size_t length, enet_uint32 &connectid, int &channels)
{
    if(length < sizeof(enet_uint16)) return false;
    enet_uint16 peerid;
    memcpy(&peerid, data, sizeof(peerid));
    peerid = ENET_NET_TO_HOST_16(peerid);
    // a connect names no peer of ours yet; compressed datagrams this host cannot read
    if((peerid & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
       peerid & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED)
        return false;
    size_t header = peerid & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
    if(length < header + sizeof(ENetProtocolConnect)) return false;
    ENetProtocolConnect connect;
    memcpy(&connect, data + header, sizeof(connect));
    if((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return false;
    connectid = connect.connectID;
    channels = (int)ENET_NET_TO_HOST_32(connect.channelCount);
    return true;
}

// the peers in their handshake, each with its range and age
struct handshake
{
    ENetPeer *peer;
    unsigned int range;
    enet_uint32 age;
};

static void listhandshakes(ENetHost *host, dynarray<handshake> &out)
{
    while((size_t)stamps.length < host->peerCount) stamps.append({ 0, 0, 0, 0 });
    for(size_t i = 0; i < host->peerCount; i++)
    {
        ENetPeer &p = host->peers[i];
        if(p.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        handshakestamp &s = stamps[(int)i];
        if(s.connectid != p.connectID || s.host != p.address.host || s.port != p.address.port)
        {
            s = { p.connectID, p.address.host, p.address.port, host->serviceTime };
            const handshakestamp &l = lastletthrough;
            if(l.connectid == s.connectid && l.host == s.host && l.port == s.port) s.since = l.since;
        }
        out.append({ &p, addressrange(p.address.host), host->serviceTime - s.since });
    }
}

static int countinrange(const dynarray<handshake> &list, unsigned int range)
{
    int n = 0;
    for(const handshake &h : list) n += h.range == range;
    return n;
}

// the oldest handshake past its grace, of the range or of any; null when none is
static ENetPeer *oldestexpired(const dynarray<handshake> &list, const unsigned int *range)
{
    const handshake *oldest = nullptr;
    for(const handshake &h : list)
        if((!range || h.range == *range) && h.age >= handshakegrace && (!oldest || h.age > oldest->age)) oldest = &h;
    return oldest ? oldest->peer : nullptr;
}

// ENet takes no connect again that it holds already, nor one past its share of an address
static bool connectwouldbetaken(const ENetHost *host, enet_uint32 connectid, int channels)
{
    if(channels < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channels > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) return false;
    size_t fromaddress = 0;
    for(size_t i = 0; i < host->peerCount; i++)
    {
        const ENetPeer &p = host->peers[i];
        if(p.state == ENET_PEER_STATE_DISCONNECTED || p.state == ENET_PEER_STATE_ZOMBIE) continue;
        if(p.address.host != host->receivedAddress.host) continue;
        if(p.address.port == host->receivedAddress.port && p.connectID == connectid) return false;
        fromaddress++;
    }
    return fromaddress < host->duplicatePeers;
}

int ENET_CALLBACK boundhandshakes(ENetHost *host, ENetEvent *)
{
    enet_uint32 connectid = 0;
    int channels = 0;
    if(!readconnect(host->receivedData, host->receivedDataLength, connectid, channels)) return 0;
    if(!connectwouldbetaken(host, connectid, channels)) return 0;
    static dynarray<handshake> list;
    list.shrink(0);
    listhandshakes(host, list);
    unsigned int source = addressrange(host->receivedAddress.host);
    bool rangefull = countinrange(list, source) >= rangehandshakes;
    if(rangefull || list.length >= handshakepeers)
    {
        ENetPeer *room = oldestexpired(list, rangefull ? &source : nullptr);
        if(!room) return 1; // dropped before ENet reads it
        // its sender had its time and is told nothing: a forged one could not hear it
        enet_peer_reset(room);
    }
    lastletthrough = { connectid, host->receivedAddress.host, host->receivedAddress.port, host->serviceTime };
    return 0;
}
