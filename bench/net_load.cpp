// Load on the dedicated host: 256 clients on loopback, each sending a small
// packet 30 times a second, for a minute. The server runs in a process of its
// own so its CPU time is its own; the same load is then put on a bare ENet
// host that only takes the packets, as the reference.
//   bench_net_load [seconds, default 60] [clients, default 256]
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include "bench/serverprocess.h"
#include "engine/net/netinternal.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"

namespace
{
const char *const benchip = "127.0.0.1";
// Both servers use the same port, so one has to be gone before the next is started; measure waits
// for the exit.
enum { benchport = 28795, packetsize = 16, sendrate = 30 };

// a game server that only takes the packets and counts them
struct countingserver : leastmodule::leastserver
{
    long long packets = 0;
    countingserver()
    {
        gport = benchport;
        iport = benchport + 1;
    }
    void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) override { packets++; }
    bool listingcompatible(const char *, const char *, const char *, int, const dynarray<int> &, int) const override { return true; }
};

struct report
{
    // Crosses from the server process to the parent as raw bytes, which works because both are
    // forks of one program and share the layout.
    double cpuseconds, wallseconds;
    long long packets;
    int clients;
};

double walltime()
{
    // The monotonic clock is not moved by changes to the system time, so differences between two
    // readings stay valid.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// the server side: waits for "s" (start measuring) and "e" (end) on control
template<class SLICE, class COUNT> [[noreturn]] void serveloop(int control, int out, SLICE slice, COUNT counts)
{
    // Without this the read below would block between commands and the server would stop running
    // its slices.
    fcntl(control, F_SETFL, O_NONBLOCK);
    double cpu0 = 0, wall0 = 0;
    long long packets0 = 0;
    for(;;)
    {
        slice();
        char c;
        if(read(control, &c, 1) != 1) continue;
        long long packets;
        int clients;
        counts(packets, clients);
        if(c == 's')
        {
            // Connecting has already cost CPU time and perhaps packets; these three baselines are
            // subtracted from the final report to leave that out.
            cpu0 = cputime();
            wall0 = walltime();
            packets0 = packets;
            if(write(out, "k", 1) != 1) _exit(1); // counting from here
        }
        else
        {
            // The first three are differences from the baselines, while clients is the number
            // connected at the end.
            report r = { cputime() - cpu0, walltime() - wall0, packets - packets0, clients };
            if(write(out, &r, sizeof(r)) < 0) _exit(1);
            // Leaves without running exit handlers or flushing stdio buffers copied from the
            // parent by the fork.
            _exit(0);
        }
    }
}

[[noreturn]] void ourhost(int control, int out)
{
    enet_initialize();
    // Static, so the captureless lambda below can reach it and it lasts as long as the process.
    static countingserver least;
    gameserver = &least;
    parseserveroption("-c256");
    fixedstring option;
    formatfixed(option, "-i%s", benchip);
    parseserveroption(option);
    openserverhost();
    serveloop(control, out, [] { servertick(5); }, [](long long &packets, int &clients) {
        packets = least.packets;
        clients = remoteclients;
    });
}

[[noreturn]] void barehost(int control, int out)
{
    enet_initialize();
    ENetAddress address;
    enet_address_set_host_ip(&address, benchip);
    address.port = benchport;
    // Room for 257 peers with three channels each, and zero for both bandwidths means no limit.
    // The statics here let the lambdas work without captures.
    static ENetHost *host = enet_host_create(&address, 257, 3, 0, 0);
    static long long packets = 0;
    static int clients = 0;
    if(!host) _exit(1);
    serveloop(control, out, [] {
        bareevents(host, [](ENetEvent &e) {
            if(e.type == ENET_EVENT_TYPE_CONNECT) clients++;
            else if(e.type == ENET_EVENT_TYPE_DISCONNECT) clients--;
            else if(e.type == ENET_EVENT_TYPE_RECEIVE)
            {
                packets++;
                // ENet hands a received packet over to the receiver, which has to free it.
                enet_packet_destroy(e.packet);
            }
        });
    }, [](long long &p, int &c) {
        p = packets;
        c = clients;
    });
}

struct loadclient
{
    ENetHost *host = nullptr;
    ENetPeer *peer = nullptr;
    bool connected = false, dropped = false;
};

void serviceall(loadclient *clients, int n)
{
    for(int i = 0; i < n; i++)
    {
        ENetEvent e;
        // A zero timeout only polls, so this empties one client's queue and moves on without
        // waiting. A client whose host could not be created is passed over.
        while(clients[i].host && enet_host_service(clients[i].host, &e, 0) > 0)
        {
            // Stays true after a disconnect, so whoever needs a live connection has to check
            // dropped as well.
            if(e.type == ENET_EVENT_TYPE_CONNECT) clients[i].connected = true;
            else if(e.type == ENET_EVENT_TYPE_DISCONNECT) clients[i].dropped = true;
            else if(e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
    }
}

// runs one server kind under the load; false when it could not be set up
bool measure(const char *label, void (*server)(int, int), int seconds, int count)
{
    pid_t pid;
    int control, result;
    if(!forkserver(server, pid, control, result)) return false;
    SDL_Delay(300); // the server binds

    ENetAddress address;
    enet_address_set_host_ip(&address, benchip);
    address.port = benchport;
    loadclient *clients = new loadclient[count];
    for(int i = 0; i < count; i++)
    {
        // No address makes a host that only connects outwards; each client gets a socket of its
        // own, as separate players would.
        clients[i].host = enet_host_create(nullptr, 1, 3, 0, 0);
        clients[i].peer = clients[i].host ? enet_host_connect(clients[i].host, &address, 3, 0) : nullptr;
    }
    Uint32 start = SDL_GetTicks();
    int connected = 0;
    // Gives up after 20 seconds and goes on with the clients that did connect; the printed line
    // shows how many. The unsigned subtraction holds even if the tick counter wraps.
    while(SDL_GetTicks() - start < 20000)
    {
        serviceall(clients, count);
        connected = 0;
        for(int i = 0; i < count; i++) connected += clients[i].connected;
        if(connected == count) break;
        SDL_Delay(1);
    }
    char ack;
    // The read blocks until the server has taken its baselines, so no load packet is sent before
    // counting starts.
    if(write(control, "s", 1) != 1 || read(result, &ack, 1) != 1) return false;

    long long sent = 0;
    unsigned char payload[packetsize] = { 0 };
    // each client sends every thirtieth of a second, the clients' sends
    // spread evenly over that time as independent players' would be
    int *sends = new int[count]();
    Uint32 begin = SDL_GetTicks(), length = (Uint32)seconds * 1000;
    for(;;)
    {
        Uint32 now = SDL_GetTicks() - begin;
        if(now >= length) break;
        for(int i = 0; i < count; i++)
        {
            // Worked out from the number of sends rather than by adding 33 ms each time, so
            // rounding never builds up. With 256 clients, client 0 is due at 0, 33, 66 and 100 ms,
            // and client 128 at 16 and 50 ms. The long long factors keep the products from
            // overflowing.
            Uint32 due = (Uint32)((sends[i] * 1000LL + i * 1000LL / count) / sendrate);
            if(due > now || due >= length) continue;
            // Advances for clients without a connection too, which keeps their schedule moving;
            // sent counts just the packets handed to ENet. A late client catches up by one packet
            // per pass.
            sends[i]++;
            if(!clients[i].connected || clients[i].dropped) continue;
            payload[0] = (unsigned char)sends[i];
            // No flags makes the packet unreliable: ENet does not send it again, so a loss shows
            // up in the printed percentage.
            ENetPacket *p = enet_packet_create(payload, sizeof(payload), 0);
            enet_peer_send(clients[i].peer, 0, p);
            // Puts the packet on the wire now instead of at the next service call.
            enet_host_flush(clients[i].host);
            sent++;
        }
        serviceall(clients, count);
        SDL_Delay(1);
    }
    delete[] sends;
    // let the last packets arrive
    Uint32 drain = SDL_GetTicks();
    while(SDL_GetTicks() - drain < 500)
    {
        serviceall(clients, count);
        SDL_Delay(1);
    }
    // Counted before the end command, since the server exits on it.
    int dropped = 0;
    for(int i = 0; i < count; i++) dropped += clients[i].dropped;
    if(write(control, "e", 1) != 1) return false;
    report r;
    bool got = read(result, &r, sizeof(r)) == (ssize_t)sizeof(r);
    // Reaps the child and makes sure its port is released before the next server binds it.
    waitpid(pid, nullptr, 0);
    for(int i = 0; i < count; i++) if(clients[i].host) enet_host_destroy(clients[i].host);
    delete[] clients;
    close(control);
    close(result);
    if(!got) return false;
    printf("%-12s clients %d/%d connected, %d dropped; packets sent %lld, received %lld (%.2f%% lost); "
           "server CPU %.2f s in %.1f s = %.1f%% of one core\n",
           label, connected, count, dropped, sent, r.packets, sent ? 100.0 * (sent - r.packets) / sent : 0.0,
           r.cpuseconds, r.wallseconds, 100.0 * r.cpuseconds / r.wallseconds);
    fflush(stdout);
    return true;
}
}

int main(int argc, char **argv)
{
    int seconds, count;
    loadarguments(argc, argv, seconds, count);
    enet_initialize();
    printf("load: %d clients x %d packets/s of %d bytes for %d s on loopback\n", count, (int)sendrate, (int)packetsize, seconds);
    fflush(stdout); // before the servers fork
    bool ok = measure("our host", ourhost, seconds, count);
    // The call stands left of the && so that the second server is measured even when the first
    // failed.
    ok = measure("bare ENet", barehost, seconds, count) && ok;
    return ok ? 0 : 1;
}
