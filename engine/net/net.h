// The network host: the server host with its client slots and dedicated loop,
// the client connection, the background name resolver, the master server and
// the server-information datagrams, and the server browser.
#pragma once
#include <stdio.h>
#include <enet/enet.h>
#include "util/containers.h"
#include "util/text.h"
#include "util/bytebuffer.h"

struct dynent;
struct g3d_gui;

// ---- server host ----

enum { slotempty = 0, slotlocal = 1, slotremote = 2 };

struct clientslot
{
    int slotkind;
    int clientnum;           // index in clientslots, fixed for the slot's life
    ENetPeer *peer;          // remote clients only; peer->data points back here
    fixedstring addresstext; // "local", dotted address or "unknown"
    void *gamedata;          // igameserver::newclientdata, null while empty
    int connectedat;         // realclock when a remote client connected
    bool heard;              // a remote client has sent a packet since
    ENetPacket *filepacket;  // the last file sent to a remote client, held until delivered
};

enum { disconnectreasons = 9 };
// text of a disconnect reason; anything outside 0..8 reads as "normal"
const char *disconnectreason(int reason);

// server options of the command line: -c -g -i -m -u (the dash included)
bool parseserveroption(const char *option);
extern int maxclients, uprate;

// Starts the game module; in listen mode starts its server and returns, in
// dedicated mode opens the host and runs the server loop until the program is
// asked to quit (SIGINT, SIGTERM), then exits with status 0.
void startserver(bool dedicated);
// one server slice; waitms is how long ENet may wait for an event
void servertick(int waitms);
// destroys the dedicated host and the information socket (shutdown, exit)
void destroyserverhost();

void *getclientdata(int n);
int clientslotcount();
unsigned int clientaddress(int n);
bool anyremoteclients();
bool anylocalclients();

void attachlocalclient();
void detachlocalclient();
void acceptlocalpacket(int channel, ENetPacket *packet);
void dropclient(int n, int reason);

void serversend(int n, int channel, ENetPacket *packet, int exclude = -1);
// format letters: r reliable (first), i / i0..i9 integers, m length + bytes,
// s text, v count + int array, x excluded client
void sendformatted(int n, int channel, const char *format, ...);
// n < 0 sends from the client to its server; l writes the file's length
void sendfiledata(int n, int channel, FILE *file, const char *format, ...);
// a file sent to remote client n is still on its way
bool filetransferpending(int n);
void sendwelcomepacket(int n);

// ---- client connection ----

extern int rate, throttle_interval, throttle_accel, throttle_decel;

void connect(const char *name); // null: LAN broadcast
void disconnect();
void cancelconnect();
void serviceclient();
void sendclientupdate(dynent *player, int interval);
void sendtoserver(ENetPacket *packet, int channel); // takes the packet
void deliverlocalpacket(int channel, const unsigned char *data, int length);
void pumpclient();
bool inmultiplayer(bool report); // report: print the refusal when connected
void badmessage(const char *text);
void leaveserver(bool cleanup, bool async);

// ---- background name resolution and timed connection ----

void queueresolve(const char *name);
bool pollresolved(const char *&name, unsigned int &host);
void resetresolvers();
bool timedresolve(const char *name, unsigned int &host);
int timedconnect(ENetSocket sock, const char *hosttext, const ENetAddress &address);

// ---- master server and information datagrams ----

extern fixedstring masterhost, masterpath;
extern ENetAddress masteraddress;

void setmasterserver(const char *text); // host, then the path with both slashes
void registerwithmaster();
void pollmasterreply();
char *fetchserverlist(char *buffer, int size);
const char *skiphttpheader(const char *text);
void answerinfoqueries();
void sendinfoanswer(bytebuffer &reply);

// ---- server browser ----

struct serverentry
{
    fixedstring host;
    fixedstring currentmap;
    fixedstring description;
    int players;
    int pingms; // 999 until a reply arrived
    int resolvestate; // 0 unresolved, 1 queued, 2 resolved (host 0: none found)
    dynarray<int> attributes;
    ENetAddress address;
};

extern dynarray<serverentry *> serverlist;
extern int searchlan;

// host names and dotted addresses only, so a saved list cannot carry commands
bool validservername(const char *name);
serverentry *addserverentry(const char *name, unsigned int host, int port);
void addserver(const char *name);
inline serverentry *serverat(int i) { return serverlist[i]; }
void updateserverlist();
serverentry *drawserverlist(g3d_gui *gui);
void saveserverlist();
void clearservers();
void updatefrommaster();
