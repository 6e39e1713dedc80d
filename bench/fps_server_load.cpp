// Load on the shooter's dedicated server: 256 scripted peers on loopback,
// each confirmed in a running map, send a position 30 times a second and a
// chat every 5 s. The server runs the real host and the real shooter server
// in a process of its own, so its CPU time and memory are its own; it
// measures its flushes itself. The reference is a bare ENet host of
// ours in the same place that takes the same packets and, every 33 ms, sends
// each peer one unreliable packet as long as the one the game server would
// send it and, when others chatted, one reliable packet as long as their
// relayed chat: the same traffic without any game logic. The two take turns
// for a number of rounds; the CPU shares and their ratios, in all and in user
// space, are given as medians with their ranges.
//   bench_fps_server_load [seconds a run, default 20] [peers, default 256] [rounds, default 5]
// Run it in a private network namespace (unshare -n, lo up): the peers come
// from 127.0.10.x and 127.0.11.x.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "benchclock.h"
#include "bench/serverprocess.h"
#include "engine/net/netinternal.h"
#include "engine/physics/physics.h"
#include "engine/shell/gamemodule.h"
#include "fpsgame/protocol.h"
#include "fpsgame/server/fpsserver.h"

namespace
{
const char *const serverip = "127.0.0.1";
enum { gameport = 28785, sendrate = 30, chatinterval = 5000, flushgrid = 33 };

struct report
{
    double cpuseconds, userseconds, wallseconds;
    long rssstartkb, rssendkb;
    int clients, pendingframes;
    int flushes;
    double flushmean, flushp99;
};

long rsskb()
{
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if(f)
    {
        if(fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// the intervals between flushes, kept from the start of the measurement
struct flushclock
{
    std::vector<int> intervals;
    int last = -1;
    void flushed(int now)
    {
        if(last >= 0) intervals.push_back(now - last);
        last = now;
    }
    void figures(report &r)
    {
        r.flushes = (int)intervals.size();
        r.flushmean = r.flushp99 = 0;
        if(intervals.empty()) return;
        double sum = 0;
        for(int i : intervals) sum += i;
        r.flushmean = sum / intervals.size();
        std::sort(intervals.begin(), intervals.end());
        r.flushp99 = intervals[std::min(intervals.size() - 1, intervals.size() * 99 / 100)];
    }
};

// The server side: one slice after the other; "s" on the control pipe starts
// the measurement, "e" ends it and sends the report.
template<class SLICE, class FINISH> [[noreturn]] void serveloop(int control, int out, SLICE slice, FINISH finish)
{
    fcntl(control, F_SETFL, O_NONBLOCK);
    report r = {};
    double cpu0 = 0, user0 = 0, wall0 = 0;
    bool measuring = false;
    for(;;)
    {
        slice(measuring);
        char c;
        if(read(control, &c, 1) != 1) continue;
        if(c == 's')
        {
            cpu0 = cputime();
            user0 = usertime();
            wall0 = nowms();
            r.rssstartkb = rsskb();
            measuring = true;
            if(write(out, "k", 1) != 1) _exit(1);
            continue;
        }
        r.cpuseconds = cputime() - cpu0;
        r.userseconds = usertime() - user0;
        r.wallseconds = (nowms() - wall0) / 1000;
        r.rssendkb = rsskb();
        finish(r);
        if(write(out, &r, sizeof(r)) < 0) _exit(1);
        _exit(0);
    }
}

[[noreturn]] void gameserverprocess(int control, int out)
{
    enet_initialize();
    gameserver = (*gamemodules->lookup("fps"))->createserver();
    parseserveroption("-c256");
    fixedstring option;
    formatfixed(option, "-i%s", serverip);
    parseserveroption(option);
    openserverhost();
    fps::fpsserver &fs = *(fps::fpsserver *)gameserver;
    static flushclock clock;
    serveloop(control, out,
              [&](bool measuring) {
                  int before = fs.lastflush;
                  servertick(5);
                  if(measuring && fs.lastflush != before) clock.flushed((int)enet_time_get());
              },
              [&](report &r) {
                  clock.figures(r);
                  r.clients = remoteclients;
                  r.pendingframes = fs.pendingframes.length;
              });
}

// the length of a relayed chunk as the game server heads it: the sender and the length before the bytes
int relaychunklength(int sender, int length)
{
    static unsigned char scratch[65536 + 16];
    bytebuffer b(scratch, sizeof(scratch));
    fps::packforward(b, sender, scratch, length);
    return b.length();
}

[[noreturn]] void barehostprocess(int control, int out)
{
    enet_initialize();
    enet_time_set(0); // as the game's host does
    ENetAddress address;
    enet_address_set_host_ip(&address, serverip);
    address.port = gameport;
    static ENetHost *host = enet_host_create(&address, 256 + 9, 3, 0, 0);
    if(!host) _exit(1);
    host->duplicatePeers = 256;
    // per peer: the length of its latest position and whether one came since
    // the last send; the bytes it sent on channel 1 since then, as relayed chunks
    static std::vector<int> lengths(host->peerCount, 0), relayed(host->peerCount, 0);
    static std::vector<char> fresh(host->peerCount, 0);
    static unsigned char zeros[65536];
    static int clients = 0, lastsend = 0;
    static flushclock clock;
    serveloop(control, out,
              [](bool measuring) {
                  bareevents(host, [](ENetEvent &e) {
                      size_t i = e.peer - host->peers;
                      if(e.type == ENET_EVENT_TYPE_CONNECT)
                      {
                          clients++;
                          // ENet's throttle would drop positions when the relayed chat's acks come late, and
                          // the game server's get through: its own throttle never tightens, so every peer
                          // gets every position as from the game server
                          e.peer->packetThrottleDeceleration = 0;
                      }
                      else if(e.type == ENET_EVENT_TYPE_DISCONNECT) clients--;
                      else if(e.type == ENET_EVENT_TYPE_RECEIVE)
                      {
                          if(e.channelID == 0)
                          {
                              lengths[i] = (int)e.packet->dataLength;
                              fresh[i] = 1;
                          }
                          else if(e.channelID == 1) relayed[i] += (int)e.packet->dataLength;
                          enet_packet_destroy(e.packet);
                      }
                  });
                  int now = (int)enet_time_get(), elapsed = now - lastsend;
                  if(elapsed < flushgrid) return;
                  lastsend += elapsed - elapsed % flushgrid;
                  if(measuring) clock.flushed(now);
                  int positions = 0, messages = 0;
                  for(size_t i = 0; i < host->peerCount; i++)
                  {
                      if(fresh[i]) positions += lengths[i];
                      if(relayed[i]) relayed[i] = relaychunklength((int)i, relayed[i]);
                      messages += relayed[i];
                  }
                  for(size_t i = 0; i < host->peerCount; i++)
                  {
                      ENetPeer *p = &host->peers[i];
                      if(p->state != ENET_PEER_STATE_CONNECTED) continue;
                      // unreliable in its fragments too, as the game server sends it
                      int length = positions - (fresh[i] ? lengths[i] : 0);
                      if(length > 0)
                          enet_peer_send(p, 0, enet_packet_create(zeros, length, ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT));
                      // the others' messages, reliable, as the game server relays chat
                      length = messages - relayed[i];
                      if(length > 0 && length <= (int)sizeof(zeros))
                          enet_peer_send(p, 1, enet_packet_create(zeros, length, ENET_PACKET_FLAG_RELIABLE));
                  }
                  std::fill(fresh.begin(), fresh.end(), 0);
                  std::fill(relayed.begin(), relayed.end(), 0);
                  enet_host_flush(host);
              },
              [](report &r) {
                  clock.figures(r);
                  r.clients = clients;
                  r.pendingframes = -1;
              });
}

struct loadpeer
{
    ENetHost *host = nullptr;
    ENetPeer *peer = nullptr;
    bool connected = false, dropped = false;
    int clientnum = -1;       // from the welcome
    bool loadout = false;     // a life was handed out
    long long positions = 0;  // channel-0 packets received while measuring
};

void servicepeers(std::vector<loadpeer> &peers, bool counting)
{
    for(loadpeer &p : peers)
    {
        ENetEvent e;
        while(p.host && enet_host_service(p.host, &e, 0) > 0)
        {
            if(e.type == ENET_EVENT_TYPE_CONNECT) p.connected = true;
            else if(e.type == ENET_EVENT_TYPE_DISCONNECT) p.dropped = true;
            else if(e.type == ENET_EVENT_TYPE_RECEIVE)
            {
                if(e.channelID == 0 && counting) p.positions++;
                if(e.channelID == 1)
                {
                    bytebuffer b(e.packet->data, (int)e.packet->dataLength);
                    if(p.clientnum < 0 && unpackint(b) == fps::msghello) p.clientnum = unpackint(b);
                    for(size_t k = 0; k + 1 < e.packet->dataLength; k++)
                        if(e.packet->data[k] == fps::msgloadout && e.packet->data[k + 1] == 1) p.loadout = true;
                }
                enet_packet_destroy(e.packet);
            }
        }
    }
}

void send(loadpeer &p, int channel, const unsigned char *bytes, int length, bool reliable)
{
    enet_peer_send(p.peer, (enet_uint8)channel, enet_packet_create(bytes, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    enet_host_flush(p.host);
}

// services the peers until done holds or the bound passes
template<class DONE> bool waitpeers(std::vector<loadpeer> &peers, DONE done, int boundms)
{
    double start = nowms();
    while(!done())
    {
        if(nowms() - start > boundms) return false;
        servicepeers(peers, false);
        usleep(1000);
    }
    return true;
}

bool openpeer(loadpeer &p, int i)
{
    char source[32];
    snprintf(source, sizeof(source), "127.0.%d.%d", 10 + i / 200, 1 + i % 200);
    ENetAddress from = { ENET_HOST_ANY, 0 }, to;
    enet_address_set_host_ip(&from, source);
    enet_address_set_host_ip(&to, serverip);
    to.port = gameport;
    p.host = enet_host_create(&from, 1, 3, 0, 0);
    p.peer = p.host ? enet_host_connect(p.host, &to, 3, 0) : nullptr;
    return p.peer != nullptr;
}

// every peer connected; for the game server each also welcomed, in the map and confirmed
bool setuppeers(std::vector<loadpeer> &peers, bool game)
{
    int count = (int)peers.size();
    if(game)
    {
        // the first starts the map by its vote, so every later one is welcomed into it with a life
        if(!openpeer(peers[0], 0) || !waitpeers(peers, [&] { return peers[0].clientnum >= 0; }, 10000)) return false;
        const unsigned char vote[] = { fps::msgsuggestmap, 'm', '1', 0, 0 };
        send(peers[0], 1, vote, sizeof(vote), true);
        if(!waitpeers(peers, [&] { return peers[0].loadout; }, 10000)) return false;
    }
    for(int i = game ? 1 : 0; i < count; i++) if(!openpeer(peers[i], i)) return false;
    bool all = waitpeers(peers, [&] {
        for(const loadpeer &p : peers) if(!p.connected || (game && !p.loadout)) return false;
        return true;
    }, 30000);
    if(!all) return false;
    if(game)
    {
        const unsigned char confirm[] = { fps::msgrespawned, 1, fps::gunpistol };
        for(loadpeer &p : peers) send(p, 1, confirm, sizeof(confirm), true);
        waitpeers(peers, [] { return false; }, 500);
    }
    return true;
}

// runs the load on one kind of server; false when it could not be set up
bool measure(const char *label, void (*server)(int, int), int seconds, int count, bool game, report &r, double &perpeer,
             int &held)
{
    pid_t pid;
    int control, result;
    if(!forkserver(server, pid, control, result)) return false;
    usleep(300000); // the server binds

    std::vector<loadpeer> peers(count);
    if(!setuppeers(peers, game))
    {
        fprintf(stderr, "%s: the peers could not all be set up\n", label);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    char ack;
    if(write(control, "s", 1) != 1 || read(result, &ack, 1) != 1) return false;

    // each sends 30 times a second, the peers' sends spread evenly over that time
    std::vector<int> sends(count, 0), chats(count, 0);
    unsigned char buf[64];
    double begin = nowms(), length = seconds * 1000.0;
    for(;;)
    {
        double now = nowms() - begin;
        if(now >= length) break;
        for(int i = 0; i < count; i++)
        {
            loadpeer &p = peers[i];
            double due = (sends[i] * 1000.0 + i * 1000.0 / count) / sendrate;
            if(due <= now)
            {
                sends[i]++;
                if(!p.connected || p.dropped) continue;
                fps::positionmsg m = {};
                m.clientnum = game ? p.clientnum : i;
                m.pos[0] = 512 * 16 + i * 16;
                m.pos[1] = 512 * 16 + (sends[i] & 255) * 16;
                m.pos[2] = 514 * 16;
                m.yaw = (sends[i] * 3) % 360;
                m.flags = motionfloor;
                m.fwdmove = 1;
                bytebuffer b(buf, sizeof(buf));
                fps::packposition(b, m);
                send(p, 0, buf, b.length(), false);
            }
            double chatdue = chats[i] * (double)chatinterval + i * (double)chatinterval / count;
            if(chatdue <= now)
            {
                chats[i]++;
                if(!p.connected || p.dropped) continue;
                bytebuffer b(buf, sizeof(buf));
                packint(b, fps::msgchat);
                packstring("moving on", b);
                send(p, 1, buf, b.length(), true);
            }
        }
        servicepeers(peers, true);
        usleep(1000);
    }
    double sent = nowms() - begin;
    // the last packets arrive; the server goes idle
    double drain = nowms();
    while(nowms() - drain < 1000)
    {
        servicepeers(peers, true);
        usleep(1000);
    }
    if(write(control, "e", 1) != 1) return false;
    bool got = read(result, &r, sizeof(r)) == (ssize_t)sizeof(r);
    waitpid(pid, nullptr, 0);
    long long positions = 0;
    held = 0;
    for(loadpeer &p : peers)
    {
        positions += p.positions;
        held += p.connected && !p.dropped;
        if(p.host) enet_host_destroy(p.host);
    }
    close(control);
    close(result);
    if(!got) return false;
    perpeer = positions / (double)count / (sent / 1000);
    printf("%-10s peers held %d/%d; channel-0 packets %.1f per peer per second; flushes %d, interval mean %.1f ms, "
           "99th percentile %.0f ms; CPU %.2f s (%.2f s user) in %.1f s = %.1f%% of one core; RSS %.1f MiB at start, "
           "%.1f MiB at end",
           label, held, count, perpeer, r.flushes, r.flushmean, r.flushp99, r.cpuseconds, r.userseconds, r.wallseconds,
           100.0 * r.cpuseconds / r.wallseconds, r.rssstartkb / 1024.0, r.rssendkb / 1024.0);
    if(r.pendingframes >= 0) printf("; pendingframes at the end %d", r.pendingframes);
    printf("\n");
    fflush(stdout);
    return true;
}
}

// what a run of one server gives
struct runresult
{
    report r;
    double perpeer;
    int held;
    bool ok;
};

runresult measurerun(const char *label, void (*server)(int, int), int seconds, int count, bool game)
{
    runresult out = {};
    out.ok = measure(label, server, seconds, count, game, out.r, out.perpeer, out.held);
    return out;
}

// The two servers one after the other under the same load; every other
// round the bare host goes first, so that a drift in what else the machine
// does weighs on both alike. They never run at the same time: the kernel's
// loopback work for either would then land on the other now and then.
bool measurepair(int round, int seconds, int count, runresult &game, runresult &bare)
{
    if(round & 1) bare = measurerun("bare ENet", barehostprocess, seconds, count, false);
    game = measurerun("fps server", gameserverprocess, seconds, count, true);
    if(!(round & 1)) bare = measurerun("bare ENet", barehostprocess, seconds, count, false);
    return game.ok && bare.ok;
}

// the median and the range of a run's figures
struct spread
{
    double median, low, high;
};

spread spreadof(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return { v[v.size() / 2], v.front(), v.back() };
}

int main(int argc, char **argv)
{
    int seconds, count;
    loadarguments(argc, argv, seconds, count);
    if(argc <= 1) seconds = 20;
    int rounds = argc > 3 ? atoi(argv[3]) : 5;
    if(rounds < 1) rounds = 1;
    enet_initialize();
    printf("load: %d peers x %d positions/s and a chat every %d s on loopback; %d rounds of %d s on each server, "
           "taking turns\n", count, (int)sendrate, chatinterval / 1000, rounds, seconds);
    fflush(stdout); // before the servers fork
    std::vector<double> gameshares, bareshares, ratios, userratios;
    bool held = true, fed = true, flat = true;
    for(int round = 0; round < rounds; round++)
    {
        runresult gamerun, barerun;
        if(!measurepair(round, seconds, count, gamerun, barerun)) return 1;
        const report &game = gamerun.r, &bare = barerun.r;
        double g = game.cpuseconds / game.wallseconds, b = bare.cpuseconds / bare.wallseconds;
        gameshares.push_back(g);
        bareshares.push_back(b);
        ratios.push_back(b > 0 ? g / b : 0);
        userratios.push_back(bare.userseconds > 0 ? game.userseconds / game.wallseconds / (bare.userseconds / bare.wallseconds) : 0);
        held = held && gamerun.held == count;
        fed = fed && gamerun.perpeer >= 28;
        flat = flat && game.rssendkb - game.rssstartkb <= 1024;
    }
    spread g = spreadof(gameshares), b = spreadof(bareshares), r = spreadof(ratios), u = spreadof(userratios);
    printf("CPU share of one core over %d rounds, median (range): fps server %.1f%% (%.1f-%.1f), bare ENet %.1f%% "
           "(%.1f-%.1f); ratio of each round's pair %.2f (%.2f-%.2f), of the medians %.2f\n",
           rounds, 100 * g.median, 100 * g.low, 100 * g.high, 100 * b.median, 100 * b.low, 100 * b.high, r.median, r.low,
           r.high, g.median / b.median);
    printf("user-space CPU alone: ratio of each round's pair %.2f (%.2f-%.2f)\n", u.median, u.low, u.high);
    printf("goals: within 1.1x the bare host: %s (%.2fx); every peer held: %s; at least 28 channel-0 packets per peer "
           "per second: %s; RSS flat: %s\n",
           r.median <= 1.1 ? "yes" : "no", r.median, held ? "yes" : "no", fed ? "yes" : "no", flat ? "yes" : "no");
    return 0;
}
