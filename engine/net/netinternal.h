// Shared between the files of the network host, and the seams its tests use.
#pragma once
#include "engine/net/net.h"
// the clocks, the progress screen and the abort poll of long operations
#include "engine/shell/shell.h"

// milliseconds from then to now on a clock that may wrap around
inline int clockdiff(int now, int then) { return (int)((unsigned int)now - (unsigned int)then); }

// the ENet host of the dedicated server and its information socket
extern ENetHost *serverhost;
extern ENetSocket infosocket;
extern ENetAddress lastinfoaddress;
extern dynarray<clientslot *> clientslots;
extern int localclients, remoteclients, bytessent, bytesreceived, laststatus;
// the -i address when it resolved; master-server connections leave from it
extern bool serverbound;
extern ENetAddress serverbindaddress;
// opens the dedicated host and the information socket and registers with the
// master: startserver's dedicated steps without its loop
void openserverhost();
// Holding slots: the host keeps handshakepeers ENet peers beyond the client
// slots for connections still in their handshake, at most rangehandshakes of
// them from one /24, and gives a handshake handshakegrace ms before a newer
// connect may take its place (handshakes.cpp); it takes at most
// peersperaddress peers from one address, and drops a remote client that has
// sent nothing within silentclientlimit ms of connecting (tests make it shorter).
enum { handshakepeers = 256, rangehandshakes = 64, handshakegrace = 500 };
extern int peersperaddress, silentclientlimit;
void dropsilentclients();
// the host's intercept: bounds the handshakes before ENet reads a connect
int ENET_CALLBACK boundhandshakes(ENetHost *host, ENetEvent *event);

// the client side
extern ENetHost *clienthost;
extern ENetPeer *serverpeer, *connectingpeer;
extern int connectstarted, connectattempts, disconnectstarted, lastclientupdate;

// the information port answers at most this many queries a slice, and at
// most perinfosource to one sender a slice
enum { maxinfoanswers = 64, maxinfoanswerspersource = 4, maxinforeads = 1024 };

// the master server
extern ENetSocket mastersocket;
extern char masterreply[5000];
extern int lastregister;
ENetSocket openhttpget(ENetAddress &address, const char *host, const char *path, const char *referer,
                       const char *agent, const ENetAddress *bind);
// the request text of openhttpget (owned, delete[])
char *formathttpget(const char *host, const char *path, const char *referer, const char *agent);

// the master's list: each acceptable "addserver" line hands its name to fn
int parsemasterlist(const char *text, void (*fn)(const char *name, void *context), void *context);

// the browser's pings
extern ENetSocket pingsocket;
extern int lastping, lastrefresh;
// reads one information reply into the entry; now is the local clock
void parseinforeply(serverentry &e, bytebuffer &p, int now);
int compareservers(serverentry *const &a, serverentry *const &b);
void resolveservers();
void readpingreplies();
void sendpings();
// the text and ping a server's cells show
const char *servercelltext(const serverentry &e, int &ping);

// the resolver
struct resolverthread
{
    void *thread;      // SDL_Thread
    int generation;    // a worker serves the record only while this is its own
    const char *query; // the name being looked up, null when idle
    int starttime;     // realclock when the query was taken
};
extern dynarray<resolverthread *> resolverthreads;
extern dynarray<const char *> resolvequeue;
struct resolveresult
{
    const char *name;
    unsigned int host;
};
extern dynarray<resolveresult> resolveresults;
void startresolver();
void restartresolver(resolverthread &rt);
// the blocking lookup the workers run; tests may replace it
extern bool (*resolverlookup)(const char *name, unsigned int &host);
bool lookuphost(const char *name, unsigned int &host);
// under the resolver's lock, for tests
void lockresolver();
void unlockresolver();
