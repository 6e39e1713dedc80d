// The server half's network side: client slots, the local client attached by
// direct calls, and in dedicated mode the ENet host, its information socket
// and the server loop.
#include <stdarg.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include "engine/net/netinternal.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"

// Each slice of servertick paces itself, does the clock-driven work in keephouse, then takes ENet
// events. An event finds its slot through the peer's data pointer, and parsepacket hands the bytes
// to the game module. Replies go out through serversend, which chooses between the direct call and
// the ENet peer. A slot is emptied but not removed, so a client number stays its index in
// clientslots. Whoever creates a packet also calls releasepacket, which frees it only if nothing
// still refers to it.
dynarray<clientslot *> clientslots;
int localclients = 0, remoteclients = 0;
ENetHost *serverhost = nullptr;
ENetSocket infosocket = ENET_SOCKET_NULL;
ENetAddress lastinfoaddress = { ENET_HOST_ANY, 0 };
// The byte counts run since the last status line, not since the start.
int bytessent = 0, bytesreceived = 0, laststatus = 0;
bool serverbound = false;
ENetAddress serverbindaddress = { ENET_HOST_ANY, 0 };

int maxclients = 6, uprate = 0;
INTVAR(peersperaddress, 1, 4, 256, 0);
// Milliseconds since the connect, as realclock counts them.
int silentclientlimit = 15000;
static fixedstring servermodule = "fps", serverip = "", masterserveroption = "";

// The starting room for a packet's packed part; a file packet gets this much on top of the file
// itself.
enum { packetroom = 5000 };

static const char *const reasontexts[disconnectreasons] = {
    "normal", "end of packet", "client num", "kicked/banned", "tag type", "ip is banned",
    "server is in private mode", "server FULL (maxclients)", "idle for too long"
};

const char *disconnectreason(int reason)
{
    // A reason outside the table reads as entry 0, so a bad number still prints a text.
    return reasontexts[reason >= 0 && reason < disconnectreasons ? reason : 0];
}

bool parseserveroption(const char *option)
{
    // The letter is followed directly by its value, so "-c16" gives 'c' and "16". True means the
    // option was taken.
    if(option[0] != '-' || !option[1]) return false;
    const char *value = &option[2];
    switch(option[1])
    {
        case 'c':
        {
            int n = atoi(value);
            // Text that is no number reads as 0, so "-c0" and "-cabc" both give 6, while "-c300"
            // gives 256.
            maxclients = n <= 0 ? 6 : (n > 256 ? 256 : n);
            return true;
        }
        case 'g': copyfixed(servermodule, value); return true;
        case 'i': copyfixed(serverip, value); return true;
        case 'm': copyfixed(masterserveroption, value); return true;
        case 'u':
        {
            // a negative rate would read as a huge unsigned limit
            int n = atoi(value);
            uprate = n < 0 ? 0 : n;
            return true;
        }
        default: return false;
    }
}

void *getclientdata(int n)
{
    // An index in range is not enough, since emptied slots keep their place and have no game data.
    if(n < 0 || n >= clientslots.length || clientslots[n]->slotkind == slotempty) return nullptr;
    return clientslots[n]->gamedata;
}

int clientslotcount() { return clientslots.length; }

unsigned int clientaddress(int n)
{
    if(n < 0 || n >= clientslots.length || clientslots[n]->slotkind != slotremote) return 0;
    return clientslots[n]->peer->address.host;
}

bool anyremoteclients() { return remoteclients > 0; }
bool anylocalclients() { return localclients > 0; }

// Takes the lowest empty slot or appends a new one. Slots are allocated singly, so a peer's
// pointer to its slot survives growth of the array. The slot comes back still marked empty: the
// caller sets its kind and raises the matching count, which emptyslot later lowers.
static clientslot &newclientslot()
{
    clientslot *slot = nullptr;
    for(clientslot *c : clientslots) if(c->slotkind == slotempty) { slot = c; break; }
    if(!slot)
    {
        slot = new clientslot;
        slot->clientnum = clientslots.length;
        clientslots.append(slot);
    }
    slot->slotkind = slotempty;
    slot->peer = nullptr;
    slot->addresstext[0] = 0;
    slot->gamedata = gameserver->newclientdata();
    slot->connectedat = realclock;
    slot->heard = false;
    slot->filepacket = nullptr;
    return *slot;
}

static void releasepacket(ENetPacket *packet)
{
    // ENet counts a reference for each queued send and frees the packet with the last one. A
    // packet that was queued nowhere has a count of zero and must be freed here.
    if(!packet->referenceCount) enet_packet_destroy(packet);
}

static void dropfilepacket(clientslot &slot)
{
    if(!slot.filepacket) return;
    slot.filepacket->referenceCount--;
    releasepacket(slot.filepacket);
    slot.filepacket = nullptr;
}

// the counts follow the slots, so that the slice need not count them
static void emptyslot(clientslot &slot)
{
    dropfilepacket(slot);
    // The kind decides which count falls, so it is read before the slot is marked empty.
    if(slot.slotkind == slotlocal) localclients--;
    else if(slot.slotkind == slotremote) remoteclients--;
    slot.slotkind = slotempty;
    // Events still to come from this peer then find no slot, so its packets are ignored and its
    // disconnect does not report the client as gone a second time.
    if(slot.peer) slot.peer->data = nullptr;
    slot.peer = nullptr;
    gameserver->freeclientdata(slot.gamedata);
    slot.gamedata = nullptr;
}

static void sendtoslot(clientslot &slot, int channel, ENetPacket *packet)
{
    // An empty slot matches neither case, so broadcasts pass over it.
    switch(slot.slotkind)
    {
        case slotlocal: deliverlocalpacket(channel, packet->data, (int)packet->dataLength); break;
        case slotremote:
            enet_peer_send(slot.peer, (enet_uint8)channel, packet);
            bytessent += (int)packet->dataLength;
            break;
    }
}

// A negative n sends to all slots but the excluded one and also hands the packet to the demo; a
// send to one client does neither. The packet stays the caller's to release.
void serversend(int n, int channel, ENetPacket *packet, int exclude)
{
    if(n < 0)
    {
        gameserver->demopacket(channel, packet->data, (int)packet->dataLength);
        for(int i = 0; i < clientslots.length; i++) if(i != exclude) sendtoslot(*clientslots[i], channel, packet);
    }
    else if(n < clientslots.length) sendtoslot(*clientslots[n], channel, packet);
}

static void shrinkpacket(ENetPacket *packet, const bytebuffer &b)
{
    enet_packet_resize(packet, b.length());
}

// The format drives the arguments: a leading r makes the packet reliable, i packs an int or a
// counted run, s a string, v a count and an array, m a length and raw bytes, and x names the
// client a broadcast skips. So "ri2s" with 5, 7 and "hi" packs two ints and a string reliably.
// Argument types must match the letters exactly.
void sendformatted(int n, int channel, const char *format, ...)
{
    int flags = 0;
    if(*format == 'r') { flags = ENET_PACKET_FLAG_RELIABLE; format++; }
    ENetPacket *packet = enet_packet_create(nullptr, packetroom, flags);
    if(!packet) return;
    bytebuffer b(packet->data, packetroom);
    int exclude = -1;
    va_list args;
    va_start(args, format);
    while(*format) switch(*format++)
    {
        case 'i':
        {
            int count = 1;
            // Only one digit is read: "i12" packs one int, and the 2 is then skipped as an unknown
            // letter.
            if(*format >= '0' && *format <= '9') count = *format++ - '0';
            while(count-- > 0) packint(b, va_arg(args, int));
            break;
        }
        case 'm':
        {
            int length = va_arg(args, int);
            const void *data = va_arg(args, const void *);
            // Both arguments are taken before this test, so the letters after an empty block still
            // read their own.
            if(length <= 0) break;
            // the packet grows by the raw bytes; the written part moves with it
            if(enet_packet_resize(packet, b.limit + length) < 0) break;
            b.data = packet->data;
            // With a limit of 5000, a block of 300 bytes makes it 5300, so raw data does not use
            // up the room for packed values.
            b.limit += length;
            b.put(data, length);
            break;
        }
        case 's': packstring(va_arg(args, const char *), b); break;
        case 'v':
        {
            int count = va_arg(args, int);
            const int *values = va_arg(args, const int *);
            for(int i = 0; i < count; i++) packint(b, values[i]);
            break;
        }
        case 'x': exclude = va_arg(args, int); break;
    }
    va_end(args);
    shrinkpacket(packet, b);
    if(n < 0) serversend(-1, channel, packet, exclude);
    else serversend(n, channel, packet);
    releasepacket(packet);
}

// Builds one reliable packet from a header, packed as the format says, and the whole file behind
// it. The file stays open and remains the caller's. A local or empty slot gets nothing.
void sendfiledata(int n, int channel, FILE *file, const char *format, ...)
{
    ENetPeer *peer = nullptr;
    if(n < 0)
    {
        // the file goes to the server we are connected to, whatever peer slot it holds
        if(clienthost && serverpeer && serverpeer->state == ENET_PEER_STATE_CONNECTED) peer = serverpeer;
    }
    else if(n < clientslots.length && clientslots[n]->slotkind == slotremote) peer = clientslots[n]->peer;
    if(!peer || !file) return;

    if(fseek(file, 0, SEEK_END) != 0) return;
    long filelength = ftell(file);
    // The bound keeps the length plus the header room within an int.
    if(filelength < 0 || filelength > 0x7FFFFFFF - 2 * packetroom) return;
    int length = (int)filelength;
    ENetPacket *packet = enet_packet_create(nullptr, length + packetroom, ENET_PACKET_FLAG_RELIABLE);
    if(!packet) return;
    rewind(file);
    bytebuffer b(packet->data, length + packetroom);
    // The r is accepted but changes nothing, as the packet is already reliable.
    if(*format == 'r') format++;
    va_list args;
    va_start(args, format);
    while(*format) switch(*format++)
    {
        case 'l': packint(b, length); break;
        case 's': packstring(va_arg(args, const char *), b); break;
        case 'i':
        {
            int count = 1;
            if(*format >= '0' && *format <= '9') count = *format++ - '0';
            while(count-- > 0) packint(b, va_arg(args, int));
            break;
        }
    }
    va_end(args);
    int header = b.length();
    // A 1000 byte file is given 6000 bytes at first; with a 12 byte header the packet is cut to
    // 1012.
    enet_packet_resize(packet, header + length);
    // a file that reads short is not sent half garbage
    if(length > 0 && fread(packet->data + header, 1, length, file) != (size_t)length)
    {
        enet_packet_destroy(packet);
        return;
    }
    if(enet_peer_send(peer, (enet_uint8)channel, packet) == 0 && n >= 0)
    {
        // ENet lets go of a reliable packet once every fragment is acknowledged
        clientslot &slot = *clientslots[n];
        // A slot keeps one file packet at most, so the earlier one is let go first.
        dropfilepacket(slot);
        // This extra reference keeps the packet alive after ENet is done with it, so that
        // filetransferpending can still read its count.
        packet->referenceCount++;
        slot.filepacket = packet;
    }
    releasepacket(packet);
}

bool filetransferpending(int n)
{
    if(n < 0 || n >= clientslots.length || clientslots[n]->slotkind != slotremote) return false;
    clientslot &slot = *clientslots[n];
    // A count above 1 means ENet still holds the packet beside the slot. Once only the slot's own
    // reference is left, asking also frees the packet.
    if(slot.filepacket && slot.filepacket->referenceCount > 1) return true;
    dropfilepacket(slot);
    return false;
}

void sendwelcomepacket(int n)
{
    ENetPacket *packet = enet_packet_create(nullptr, packetroom, ENET_PACKET_FLAG_RELIABLE);
    if(!packet) return;
    bytebuffer b(packet->data, packetroom);
    int channel = gameserver->writewelcome(b, n, packet);
    // A negative channel from the module means there is no welcome to send.
    if(channel >= 0)
    {
        shrinkpacket(packet, b);
        serversend(n, channel, packet);
    }
    releasepacket(packet);
}

void attachlocalclient()
{
    // one local client at most: leaving a remote server twice must not add another
    for(clientslot *c : clientslots) if(c->slotkind == slotlocal) return;
    clientslot &slot = newclientslot();
    // The kind must be set before the welcome goes out, since sendtoslot skips empty slots.
    slot.slotkind = slotlocal;
    copyfixed(slot.addresstext, "local");
    localclients++;
    gameserver->localclientjoined(slot.clientnum);
    sendwelcomepacket(slot.clientnum);
}

void detachlocalclient()
{
    for(clientslot *c : clientslots)
    {
        if(c->slotkind != slotlocal) continue;
        // The module hears of the leaving while the client's game data still exists; emptyslot
        // frees it next.
        gameserver->localclientleft(c->clientnum);
        emptyslot(*c);
    }
}

static void parsepacket(ENetPacket *packet, int n, int channel)
{
    bytebuffer b(packet->data, (int)packet->dataLength);
    gameserver->handlepacket(n, channel, (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0, b);
    // Reading past the end drops a remote client with reason 1. For the local client, or one
    // already dropped while its packet was handled, dropclient does nothing.
    if(b.overread()) dropclient(n, 1);
}

// Takes over the packet and releases it even when no local client is there to have sent it.
void acceptlocalpacket(int channel, ENetPacket *packet)
{
    // listen mode has no other clients, so the local client holds slot 0
    if(!clientslots.empty() && clientslots[0]->slotkind == slotlocal) parsepacket(packet, 0, channel);
    releasepacket(packet);
}

void dropclient(int n, int reason)
{
    if(n < 0 || n >= clientslots.length) return;
    clientslot &slot = *clientslots[n];
    if(slot.slotkind != slotremote) return;
    fixedstring text;
    formatfixed(text, "client (%s) disconnected because: %s\n", slot.addresstext, disconnectreason(reason));
    fputs(text, stdout);
    fflush(stdout);
    // The order matters: the disconnect needs slot.peer and clientleft may need the game data, and
    // emptyslot clears both. The broadcast comes last so that it goes to the remaining clients
    // only.
    enet_peer_disconnect(slot.peer, (enet_uint32)reason);
    gameserver->clientleft(n);
    emptyslot(slot);
    gameserver->broadcasttext(text);
}

static void clientconnected(ENetPeer *peer)
{
    clientslot &slot = newclientslot();
    slot.slotkind = slotremote;
    remoteclients++;
    slot.peer = peer;
    peer->data = &slot;
    char ip[64];
    if(enet_address_get_host_ip(&peer->address, ip, sizeof(ip)) < 0) copyfixed(slot.addresstext, "unknown");
    else copyfixed(slot.addresstext, ip);
    printf("client connected (%s)\n", slot.addresstext);
    fflush(stdout);
    // The count already includes the newcomer, so with maxclients at 6 the seventh is refused. The
    // host is created with a peer to spare, which lets that client connect and be told why.
    if(remoteclients > maxclients)
    {
        dropclient(slot.clientnum, 7);
        return;
    }
    // Zero admits the client; any other value is a disconnect reason.
    int reason = gameserver->admitclient(slot.clientnum, peer->address.host);
    if(reason) dropclient(slot.clientnum, reason);
    else sendwelcomepacket(slot.clientnum);
}

static void clientdisconnected(ENetPeer *peer)
{
    clientslot *slot = (clientslot *)peer->data;
    // No slot means dropclient has already emptied it and told the module.
    if(!slot) return;
    printf("disconnected client (%s)\n", slot->addresstext);
    fflush(stdout);
    gameserver->clientleft(slot->clientnum);
    emptyslot(*slot);
}

static void handleserverevent(ENetEvent &event)
{
    switch(event.type)
    {
        case ENET_EVENT_TYPE_CONNECT: clientconnected(event.peer); break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            bytesreceived += (int)event.packet->dataLength;
            clientslot *slot = (clientslot *)event.peer->data;
            if(slot) slot->heard = true;
            if(slot) parsepacket(event.packet, slot->clientnum, event.channelID);
            // A received packet belongs to the receiver, so it is released even when its sender
            // has no slot.
            releasepacket(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: clientdisconnected(event.peer); break;
        default: break;
    }
}

// a client that connects and never speaks would hold its slot for ever
void dropsilentclients()
{
    for(int i = 0; i < clientslots.length; i++)
    {
        const clientslot &c = *clientslots[i];
        // With the limit at 15000, a client that connected at 1000 is still kept at 16000 and
        // dropped at 16001. Dropping leaves the array as it is, so the walk goes on undisturbed.
        if(c.slotkind == slotremote && !c.heard && clockdiff(realclock, c.connectedat) > silentclientlimit) dropclient(i, 0);
    }
}

static void printstatus()
{
    if(clockdiff(realclock, laststatus) <= 60 * 1000) return;
    laststatus = realclock;
    if(remoteclients || bytessent || bytesreceived)
    {
        // The counts cover about a minute: 614400 bytes sent print as 10.0.
        printf("status: %d remote clients, %.1f send, %.1f rec (K/sec)\n", remoteclients, bytessent / 60.0f / 1024,
               bytesreceived / 60.0f / 1024);
        fflush(stdout);
    }
    bytessent = bytesreceived = 0;
}

// the ENet clock of the last slice that did the housekeeping
static enet_uint32 lastkeptat = 0;
// The clock starts from 0, the same value as lastkeptat, so without this flag a first slice at 0
// would count as a clock that stood.
static bool keptonce = false;

// What the clock drives, once for each millisecond of the ENet clock however
// many slices fall in it: under load a slice takes a few microseconds, and
// what waits here (the module's events, an info query) waits a millisecond at
// most. False when the clock stood.
static bool keephouse()
{
    realclock = gameclock = (int)enet_time_get();
    if(keptonce && (enet_uint32)realclock == lastkeptat) return false;
    keptonce = true;
    lastkeptat = (enet_uint32)realclock;
    gameserver->tick(realclock, realclock);

    answerinfoqueries();
    if(masterpath[0])
    {
        pollmasterreply();
        if(clockdiff(realclock, lastregister) > 60 * 60 * 1000)
        {
            registerwithmaster();
            lastregister = realclock;
        }
    }
    printstatus();
    return true;
}

// Under load a service of the host finds a few datagrams, and every service
// walks all of the host's peers, the handshake reserve among them. A slice
// that may wait serves the host at most once a millisecond, so that what
// comes in meanwhile is taken in one service.
static timespec lastserved;
static bool servedonce = false;

static void pacehost()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if(servedonce)
    {
        // In microseconds: from 1.9998 s to 2.0003 s the seconds give 1000000 and the nanoseconds
        // -999500, so 500 have passed and the slice sleeps for the other 500.
        long since = (now.tv_sec - lastserved.tv_sec) * 1000000L + (now.tv_nsec - lastserved.tv_nsec) / 1000;
        if(since >= 0 && since < 1000)
        {
            usleep(useconds_t(1000 - since));
            // Read again after the sleep, so that the next gap counts from the waking and not from
            // before it.
            clock_gettime(CLOCK_MONOTONIC, &now);
        }
    }
    lastserved = now;
    servedonce = true;
}

void servertick(int waitms)
{
    if(!serverhost)
    {
        // Without a host there are no sockets to serve, and only the module runs, on the caller's
        // clocks.
        gameserver->tick(gameclock, realclock);
        return;
    }
    if(waitms > 0) pacehost();
    bool kept = keephouse();

    ENetEvent event;
    for(;;)
    {
        // Events already queued are all taken first. Only then is the host serviced, once, waiting
        // up to waitms; it yields one event at most, and others it queued are taken by the next
        // slice.
        if(enet_host_check_events(serverhost, &event) > 0)
        {
            handleserverevent(event);
            continue;
        }
        if(enet_host_service(serverhost, &event, waitms) > 0) handleserverevent(event);
        break;
    }
    // This follows the events, so a client whose first packet came in this slice counts as heard.
    if(kept) dropsilentclients();
    // Flushing sends what the module just queued now, not at the next service.
    if(gameserver->flushpackets()) enet_host_flush(serverhost);
}

// May be called again without harm, since each handle is reset once destroyed.
void destroyserverhost()
{
    if(infosocket != ENET_SOCKET_NULL)
    {
        enet_socket_destroy(infosocket);
        infosocket = ENET_SOCKET_NULL;
    }
    if(serverhost)
    {
        enet_host_destroy(serverhost);
        serverhost = nullptr;
    }
}

static void cleanupatexit()
{
    destroyserverhost();
    enet_deinitialize();
}

void openserverhost()
{
    ENetAddress address = { ENET_HOST_ANY, (enet_uint16)gameserver->gameport() };
    if(serverip[0])
    {
        // Resolving into a copy leaves address on any interface when the lookup fails.
        ENetAddress bound = address;
        if(enet_address_set_host(&bound, serverip) < 0)
        {
            printf("WARNING: server ip not resolved");
            fflush(stdout);
        }
        else
        {
            address.host = bound.host;
            serverbindaddress.host = bound.host;
            // Port 0 leaves the choice of port to the system, so a socket bound to this address
            // does not clash with the game port.
            serverbindaddress.port = 0;
            serverbound = true;
        }
    }
    // connects still in their handshake cannot take the peers full ones need
    serverhost = enet_host_create(&address, maxclients + 1 + handshakepeers, 3, 0, uprate);
    if(!serverhost) fatalerror("could not create server host");
    // the largest packet a client needs is a map upload with its header
    serverhost->maximumPacketSize = 1048576 + 1024;
    serverhost->duplicatePeers = (size_t)peersperaddress;
    serverhost->intercept = boundhandshakes;
    for(size_t i = 0; i < serverhost->peerCount; i++) serverhost->peers[i].data = nullptr;

    address.port = (enet_uint16)gameserver->infoport();
    infosocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if(infosocket != ENET_SOCKET_NULL && enet_socket_bind(infosocket, &address) < 0)
    {
        enet_socket_destroy(infosocket);
        infosocket = ENET_SOCKET_NULL;
    }
    if(infosocket == ENET_SOCKET_NULL) fatalerror("could not create server info socket");
    // The info socket is polled from the slice, which must not stall when no query is waiting.
    enet_socket_set_option(infosocket, ENET_SOCKOPT_NONBLOCK, 1);

    gameserver->startup();

    // a higher priority where we may have it; refused is fine
    setpriority(PRIO_PROCESS, 0, -10);
    printf("dedicated server started, waiting for clients...\nCtrl-C to exit\n\n");
    fflush(stdout);
    static bool cleanupset = false;
    // Registered once per process, even if the host is opened again.
    if(!cleanupset) atexit(cleanupatexit);
    cleanupset = true;

    enet_time_set(0);
    // The clock has just been set back, so marks from an earlier run must not hold up the first
    // slice.
    keptonce = servedonce = false;
    if(masterpath[0]) registerwithmaster();
}

void startserver(bool dedicated)
{
    // The module comes first, because what follows calls through gameserver, starting with its
    // default master server.
    startgamemodule(servermodule);
    setmasterserver(masterserveroption[0] ? masterserveroption : gameserver->defaultmasterserver());
    if(!dedicated)
    {
        // A listen server opens no sockets here and returns; its caller must go on calling
        // servertick.
        gameserver->startup();
        return;
    }
    openserverhost();
    while(!quitrequested()) servertick(5);
    // Leaving through exit runs cleanupatexit, which closes the host before ENet is shut down.
    exit(0);
}
