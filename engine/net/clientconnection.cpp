// The client's side: packets go to the local server by direct calls, or to a
// remote server through an ENet client host with one server peer.
#include "engine/net/netinternal.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"

// Keeps the client's link to a server and moves it between playing locally, trying to connect and
// being connected. connect starts an attempt in connectingpeer, serviceclient polls ENet, and a
// connect event turns the attempt into serverpeer after the old game has been left. leaveserver
// undoes this and, unless another server takes over, attaches the local server again. Whether
// serverpeer is set decides where sendtoserver sends, and clienthost is destroyed once neither
// peer needs it.
ENetHost *clienthost = nullptr;
// Both can be set at once: the current server stays connected until a new attempt succeeds.
ENetPeer *serverpeer = nullptr, *connectingpeer = nullptr;
int connectstarted = 0, connectattempts = 0, disconnectstarted = 0, lastclientupdate = -1000;

enum { packetroom = 5000, retryinterval = 3000, maxattempts = 3 };

// ENet takes the interval in milliseconds, so the setting 5 becomes 5000. Callers make sure
// serverpeer is set.
static void applythrottle()
{
    enet_peer_throttle_configure(serverpeer, throttle_interval * 1000, throttle_accel, throttle_decel);
}

INTVARF(rate, 0, 0, 25000, 0);
INTVARF(throttle_interval, 0, 5, 30, 0);
INTVARF(throttle_accel, 0, 2, 32, 0);
INTVARF(throttle_decel, 0, 2, 32, 0);

void var_rate()
{
    // Without a server nothing needs doing, as connect passes the rate when it creates the host.
    // Zero means no limit to ENet.
    if(serverpeer) enet_host_bandwidth_limit(clienthost, rate, rate);
}
void var_throttle_interval()
{
    if(serverpeer) applythrottle();
}
void var_throttle_accel()
{
    if(serverpeer) applythrottle();
}
void var_throttle_decel()
{
    if(serverpeer) applythrottle();
}

void cancelconnect()
{
    if(!connectingpeer) return;
    // After a disconnect event ENet has already put the peer in this state, so only a live attempt
    // is reset; a reset sends the other side nothing.
    if(connectingpeer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(connectingpeer);
    connectingpeer = nullptr;
    // A server we are still connected to uses the same host, so it goes only when there is none.
    if(!serverpeer && clienthost)
    {
        enet_host_destroy(clienthost);
        clienthost = nullptr;
    }
}

// A null name looks for a server by broadcast on the local network. Every failure here leaves an
// existing server connection untouched.
void connect(const char *name)
{
    if(connectingpeer)
    {
        consoleinfo("aborting connection attempt");
        cancelconnect();
    }
    ENetAddress address = { ENET_HOST_ANY, (enet_uint16)gameserver->gameport() };
    if(name)
    {
        addserver(name);
        consoleinfo("attempting to connect to %s", name);
        unsigned int host = 0;
        if(!timedresolve(name, host))
        {
            consoleinfo("\f3could not resolve server %s", name);
            return;
        }
        address.host = host;
    }
    else
    {
        consoleinfo("attempting to connect over LAN");
        address.host = ENET_HOST_BROADCAST;
    }
    if(!clienthost)
    {
        // Two peers: the server we are on and the one being tried.
        clienthost = enet_host_create(nullptr, 2, 3, rate, rate);
        if(!clienthost)
        {
            consoleinfo("\f3could not connect to server");
            return;
        }
    }
    int channels = gameclientcom ? gameclientcom->channelcount() : 1;
    connectingpeer = enet_host_connect(clienthost, &address, channels, 0);
    if(!connectingpeer)
    {
        consoleinfo("\f3could not connect to server");
        if(!serverpeer)
        {
            enet_host_destroy(clienthost);
            clienthost = nullptr;
        }
        return;
    }
    // Sends the connect now instead of at the next servicing.
    enet_host_flush(clienthost);
    connectstarted = realclock;
    connectattempts = 0;
}

static void lanconnect() { connect(nullptr); }

// cleanup leaves without going back to the local server, for when a remote one takes over. async
// sends the disconnect and returns with serverpeer still set; the disconnect event or a second
// call finishes the job.
void leaveserver(bool cleanup, bool async)
{
    if(serverpeer)
    {
        if(!disconnectstarted)
        {
            enet_peer_disconnect(serverpeer, 0);
            enet_host_flush(clienthost);
            disconnectstarted = realclock ? realclock : 1; // 0 means none in progress
        }
        if(serverpeer->state != ENET_PEER_STATE_DISCONNECTED)
        {
            if(async) return;
            // No waiting for the server's reply: the peer is dropped at once.
            enet_peer_reset(serverpeer);
        }
        serverpeer = nullptr;
        disconnectstarted = 0;
        consoleinfo("disconnected");
        if(gameclientcom) gameclientcom->disconnected();
        detachlocalclient();
    }
    else if(cleanup)
    {
        if(gameclientcom) gameclientcom->disconnected();
        detachlocalclient();
    }
    // A pending attempt lives on this host and must survive leaving the old server.
    if(!connectingpeer && clienthost)
    {
        enet_host_destroy(clienthost);
        clienthost = nullptr;
    }
    if(!cleanup)
    {
        attachlocalclient();
        if(gameclientcom) gameclientcom->connected(false);
    }
}

void disconnect()
{
    // A pending attempt is cancelled first, and a server we are on is kept.
    if(connectingpeer)
    {
        consoleinfo("aborting connection attempt");
        cancelconnect();
    }
    else if(!serverpeer) consoleinfo("not connected");
    else
    {
        consoleinfo("attempting to disconnect...");
        // The first request waits for the server's answer; a repeated one finds disconnectstarted
        // set and forces the end.
        leaveserver(false, !disconnectstarted);
    }
}

SCRIPTCOMMANDN("connect", (void (*)(const char *))connect, "s");
SCRIPTCOMMAND(lanconnect, "");
SCRIPTCOMMANDN("disconnect", disconnect, "");

// true when the event ended this servicing
static bool handleclientevent(ENetEvent &event)
{
    switch(event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
            // Must run while connectingpeer is still set, since otherwise leaveserver would
            // destroy the host that carries the new connection. It also needs serverpeer to still
            // name the old server.
            leaveserver(true, false);
            serverpeer = connectingpeer;
            connectingpeer = nullptr;
            consoleinfo("connected to server");
            applythrottle();
            if(rate) enet_host_bandwidth_limit(clienthost, rate, rate);
            if(gameclientcom) gameclientcom->connected(true);
            return false;
        case ENET_EVENT_TYPE_RECEIVE:
            // Packets that arrive while we are leaving are not read, but are still destroyed
            // below.
            if(disconnectstarted) consoleinfo("attempting to disconnect...");
            else if(gameclientcom)
            {
                bytebuffer p(event.packet->data, (int)event.packet->dataLength);
                gameclientcom->readpacket(event.channelID, p);
                // as on the server: a packet read past its end was not whole (unless the module left already)
                if(p.overread() && serverpeer) badmessage("end of packet");
            }
            enet_packet_destroy(event.packet);
            return false;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            unsigned int reason = event.data;
            // The number comes from the network, so one past the known reasons is reported as
            // reason 0.
            if(reason >= disconnectreasons) reason = 0;
            // The attempt was refused or timed out. cancelconnect may destroy the host, so
            // servicing ends here.
            if(event.peer == connectingpeer)
            {
                consoleinfo("\f3could not connect to server");
                cancelconnect();
                return true;
            }
            // The answer to our own disconnect is expected and stays silent unless it carries a
            // reason.
            if(!disconnectstarted || reason)
                consoleinfo("\f3server network error, disconnecting (%s) ...", disconnectreason(reason));
            leaveserver(false, false);
            return true;
        }
        default: return false;
    }
}

void serviceclient()
{
    if(!clienthost) return;
    if(connectingpeer)
    {
        // one message each time the clock passes a multiple of the interval
        if((unsigned int)realclock / retryinterval != (unsigned int)connectstarted / retryinterval)
        {
            consoleinfo("attempting to connect...");
            connectstarted = realclock;
            if(++connectattempts > maxattempts)
            {
                consoleinfo("\f3could not connect to server");
                cancelconnect();
                return;
            }
        }
    }
    ENetEvent event;
    // The host is tested each time round because handling a packet can lead to leaveserver, which
    // may destroy it.
    while(clienthost && enet_host_service(clienthost, &event, 0) > 0)
    {
        // only our own attempt and our server get a hearing
        if(!event.peer || (event.peer != connectingpeer && event.peer != serverpeer))
        {
            // ENet hands a received packet over to the caller, so even an ignored one must be
            // destroyed.
            if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if(event.peer && event.type != ENET_EVENT_TYPE_DISCONNECT) enet_peer_reset(event.peer);
            continue;
        }
        if(handleclientevent(event)) break;
    }
}

void sendtoserver(ENetPacket *packet, int channel)
{
    if(serverpeer)
    {
        enet_peer_send(serverpeer, (enet_uint8)channel, packet);
        // ENet counts a reference for each queued use. None means the send failed and the packet
        // is still ours to free.
        if(!packet->referenceCount) enet_packet_destroy(packet);
    }
    else acceptlocalpacket(channel, packet);
}

void sendclientupdate(dynent *player, int interval)
{
    if(clockdiff(realclock, lastclientupdate) < interval) return;
    lastclientupdate = realclock;
    // Created without data so that the module can write straight into the packet, which is cut to
    // the written length before sending.
    ENetPacket *packet = enet_packet_create(nullptr, packetroom, 0);
    if(!packet) return;
    bytebuffer p(packet->data, packetroom);
    bool reliable = false;
    int channel = gameclientcom ? gameclientcom->buildpacket(p, reliable, player) : 0;
    // Nothing to say, or no game module: no packet goes out, but the interval has started again.
    if(!p.length())
    {
        enet_packet_destroy(packet);
        return;
    }
    if(reliable) packet->flags |= ENET_PACKET_FLAG_RELIABLE;
    enet_packet_resize(packet, p.length());
    sendtoserver(packet, channel);
    if(clienthost) enet_host_flush(clienthost);
}

static void reportbadmessage(const char *text) { consoleprint(lineerror, "\f3illegal network message (%s)", text); }

void deliverlocalpacket(int channel, const unsigned char *data, int length)
{
    if(!gameclientcom) return;
    bytebuffer p((void *)data, length);
    gameclientcom->readpacket(channel, p);
    // our own server sent it: reported, and the local connection stays
    if(p.overread()) reportbadmessage("end of packet");
}

void pumpclient()
{
    // keeps the connection alive without taking its events
    if(clienthost) enet_host_service(clienthost, nullptr, 0);
}

// A connection attempt doesn't count, but a server we are still leaving does, until serverpeer is
// cleared.
bool inmultiplayer(bool report)
{
    if(serverpeer && report) consoleprint(lineerror, "operation not available in multiplayer");
    return serverpeer != nullptr;
}

// Leaves at once and returns to the local server. The host may be gone afterwards, so callers must
// not use it without testing it again.
void badmessage(const char *text)
{
    reportbadmessage(text);
    leaveserver(false, false);
}
