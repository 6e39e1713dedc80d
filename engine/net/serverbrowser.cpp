// The list of known servers: names looked up in the background, pinged
// through the information port, sorted, laid out in the GUI and kept in the
// game's server list file.
#include <string.h>
#include "engine/net/netinternal.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "util/files.h"

// Keeps the browser's entries and moves each from a name to an address to a ping result.
// updateserverlist drives this: it queues lookups and collects their results, reads replies, sends
// pings when due and sorts, and drawserverlist calls it before each layout. The list owns its
// entries, and the resolver identifies a lookup by the pointer to the entry's host text, so an
// entry must not be freed while its lookup is outstanding. Saved lists and the master's reply both
// come back in as addserver lines.
dynarray<serverentry *> serverlist;
// Created by the first sendpings and kept open from then on.
ENetSocket pingsocket = ENET_SOCKET_NULL;
int lastping = 0, lastrefresh = 0;

// When set, pings are also broadcast and machines that answer without being listed get an entry.
INTVAR(searchlan, 0, 0, 1, 0);

enum { inforoom = 5000, pinginterval = 5000 };

// With a null name the entry is named after the dotted form of host; null is returned when there
// is no host either or it cannot be written out. The name is not checked here and duplicates are
// not looked for; addserver does both.
serverentry *addserverentry(const char *name, unsigned int host, int port)
{
    fixedstring text;
    if(name) copyfixed(text, name);
    else
    {
        if(!host) return nullptr;
        ENetAddress address = { host, (enet_uint16)port };
        if(enet_address_get_host_ip(&address, text, sizeof(text)) < 0) return nullptr;
    }
    serverentry *e = new serverentry;
    copyfixed(e->host, text);
    e->currentmap[0] = 0;
    e->description[0] = 0;
    e->players = 0;
    e->pingms = 999;
    // A known address skips the resolver; otherwise resolveservers picks the entry up.
    e->resolvestate = host ? 2 : 0;
    e->address.host = host;
    e->address.port = (enet_uint16)port;
    serverlist.append(e);
    return e;
}

void addserver(const char *name)
{
    if(!validservername(name)) return;
    // Compares the text only, so a host name and its dotted address count as two servers.
    for(serverentry *e : serverlist) if(!strcmp(e->host, name)) return;
    addserverentry(name, ENET_HOST_ANY, gameserver->infoport());
}

static void addservercommand(const char *name)
{
    // addserver would refuse the name silently; checking first lets the console say why nothing
    // was added.
    if(!validservername(name))
    {
        fixedstring shown;
        sanitizetext(shown, name, false, fixedstringsize - 1);
        consoleprint(lineerror, "not a server name: %s", shown);
        return;
    }
    addserver(name);
}
SCRIPTCOMMANDN("addserver", addservercommand, "s");

// Compatible servers come first, then more players, then lower ping: with equal compatibility, 2
// players at 80 ms beat none at 20 ms. The host name breaks ties, so equal servers do not swap
// places between refreshes.
int compareservers(serverentry *const &a, serverentry *const &b)
{
    bool ac = gameserver->listingcompatible(a->host, a->description, a->currentmap, a->pingms, a->attributes, a->players);
    bool bc = gameserver->listingcompatible(b->host, b->description, b->currentmap, b->pingms, b->attributes, b->players);
    if(ac != bc) return ac ? -1 : 1;
    if(a->players != b->players) return a->players > b->players ? -1 : 1;
    if(a->pingms != b->pingms) return a->pingms < b->pingms ? -1 : 1;
    return strcmp(a->host, b->host);
}

void resolveservers()
{
    int pending = 0;
    for(serverentry *e : serverlist)
    {
        if(e->resolvestate == 2 || e->address.host != ENET_HOST_ANY) continue;
        // Each name is queued once; state 1 keeps later refreshes from queueing it again while it
        // still counts as pending.
        if(e->resolvestate == 0)
        {
            e->resolvestate = 1;
            queueresolve(e->host);
        }
        pending++;
    }
    if(!pending) return;
    const char *name;
    unsigned int host;
    while(pollresolved(name, host))
    {
        // results belong to the entry whose own text was queued
        for(serverentry *e : serverlist)
        {
            // Compares pointers, not text: pollresolved hands back the very pointer given to
            // queueresolve.
            if(e->host != name) continue;
            // A failed lookup also ends here, with host 0, so it is not tried again and the entry
            // shows as unknown.
            e->resolvestate = 2;
            e->address.host = host;
            e->address.port = (enet_uint16)gameserver->infoport();
            break;
        }
    }
}

void readpingreplies()
{
    if(pingsocket == ENET_SOCKET_NULL) return;
    static unsigned char data[inforoom];
    for(;;)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(pingsocket, &events, 0) < 0 || !(events & ENET_SOCKET_WAIT_RECEIVE)) break;
        ENetAddress from;
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = sizeof(data);
        int length = enet_socket_receive(pingsocket, &from, &buf, 1);
        if(length <= 0) break;
        serverentry *e = nullptr;
        // Matched by address alone; the port is not compared.
        for(serverentry *s : serverlist) if(s->address.host == from.host) { e = s; break; }
        if(!e)
        {
            if(!searchlan) continue;
            e = addserverentry(nullptr, from.host, gameserver->infoport());
            if(!e) continue;
        }
        bytebuffer p(data, length);
        // The reply starts with the clock value our ping carried: sent at 10000 and read at 10040
        // gives a ping of 40.
        parseinforeply(*e, p, realclock);
    }
}

void sendpings()
{
    if(pingsocket == ENET_SOCKET_NULL)
    {
        pingsocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if(pingsocket == ENET_SOCKET_NULL)
        {
            // Counts as an attempt, so creating the socket is retried after pinginterval and not
            // on every refresh.
            lastping = realclock;
            return;
        }
        enet_socket_set_option(pingsocket, ENET_SOCKOPT_NONBLOCK, 1);
        enet_socket_set_option(pingsocket, ENET_SOCKOPT_BROADCAST, 1);
    }
    unsigned char data[inforoom];
    bytebuffer p(data, sizeof(data));
    // The server echoes this value, so no send time has to be stored per entry and one packet
    // serves all servers.
    packint(p, realclock);
    ENetBuffer buf;
    buf.data = data;
    buf.dataLength = p.length();
    for(serverentry *e : serverlist)
    {
        if(e->address.host == ENET_HOST_ANY) continue;
        enet_socket_send(pingsocket, &e->address, &buf, 1);
    }
    if(searchlan)
    {
        ENetAddress broadcast = { ENET_HOST_BROADCAST, (enet_uint16)gameserver->infoport() };
        enet_socket_send(pingsocket, &broadcast, &buf, 1);
    }
    lastping = realclock;
}

void updateserverlist()
{
    // Does the work at most once per clock value, however often it is called.
    if(realclock == lastrefresh) return;
    lastrefresh = realclock;
    resolveservers();
    readpingreplies();
    if(clockdiff(realclock, lastping) >= pinginterval) sendpings();
    // Sorting moves the entries, so an index into serverlist holds only until the next refresh;
    // pointers to entries stay good.
    serverlist.sortby<compareservers>();
}

// ping is -1 unless the server has answered. A name still being looked up also reads as an unknown
// host.
const char *servercelltext(const serverentry &e, int &ping)
{
    ping = -1;
    if(e.address.host == ENET_HOST_ANY) return "[unknown host]";
    if(e.pingms == 999) return "[waiting for response]";
    ping = e.pingms;
    return e.description;
}

// Returns the entry clicked in this layout or null; the entry still belongs to serverlist.
serverentry *drawserverlist(g3d_gui *gui)
{
    updateserverlist();
    if(serverlist.empty() || !gameclient) return nullptr;
    serverentry *clicked = nullptr;
    // Each round lays out one page. With 25 entries and room for 10, the pages cover 0 to 9, 10 to
    // 19 and 20 to 24.
    for(int first = 0;;)
    {
        int last = serverlist.length;
        gui->openlist();
        for(int k = 0; k < 10 && gameclient->serverlistcolumnbegin(gui, k); k++)
        {
            for(int j = first; j < last; j++)
            {
                // the first column decides how many entries fit on this page
                if(k == 0 && gui->columnfull())
                {
                    // Shortening last also makes the remaining columns stop at the same row.
                    last = j;
                    break;
                }
                serverentry &e = *serverlist[j];
                int ping;
                const char *text = servercelltext(e, ping);
                if(gameclient->serverlistcell(gui, k, e.host, text, e.currentmap, ping, e.attributes, e.players))
                    clicked = &e;
            }
            gameclient->serverlistcolumnend(gui, k);
        }
        gui->closelist();
        // a page that holds nothing would never end the layout
        if(last == serverlist.length || last <= first) return clicked;
        if(last > 0) gui->addtab(nullptr, 0);
        first = last;
    }
}

void saveserverlist()
{
    if(!gameclient) return;
    const char *name = gameclient->serverlistfile();
    if(!name) return;
    // a failed write keeps the old list; the file reads back in the order it was written
    filereplacement out;
    if(!out.begin(locatefile(normalisedpath(name), "w"))) return;
    fputs("// servers connected to are added here automatically\n\n", out.file);
    // Checked again because addserverentry takes names unchecked.
    for(serverentry *e : serverlist)
        if(validservername(e->host)) fprintf(out.file, "addserver %s\n", e->host);
    out.commit();
}

void clearservers()
{
    // Must come before the deletes: the resolver's queue and results point into the entries' host
    // text.
    resetresolvers();
    for(int i = serverlist.length - 1; i >= 0; i--) delete serverlist[i];
    serverlist.shrink(0);
}
SCRIPTCOMMAND(clearservers, "");

static void addlistedserver(const char *name, void *context) { addserver(name); }

void updatefrommaster()
{
    enum { listroom = 32000 };
    static char buffer[listroom];
    const char *reply = fetchserverlist(buffer, listroom);
    // An empty reply or an HTML page leaves the present list untouched.
    if(!*reply || strstr(reply, "<html>") || strstr(reply, "<HTML>")) consoleinfo("master server not replying");
    else
    {
        // read as data, never run: only addserver lines with a plain host name count
        clearservers();
        parsemasterlist(reply, addlistedserver, nullptr);
    }
    // Starts looking up the new names without waiting for the next draw, unless a refresh already
    // ran at this clock value.
    updateserverlist();
}
SCRIPTCOMMAND(updatefrommaster, "");
