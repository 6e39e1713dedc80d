// One background thread that looks host names up, fed through a queue, and a
// TCP connect on a thread of its own, so that the main loop never blocks on
// the name service or a slow peer for longer than its limits.
#include <SDL.h>
#include "engine/net/netinternal.h"

dynarray<resolverthread *> resolverthreads;
dynarray<const char *> resolvequeue;
dynarray<resolveresult> resolveresults;

static SDL_mutex *resolvermutex = nullptr; // recursive in SDL 1.2
static SDL_cond *querycond = nullptr, *resultcond = nullptr;

enum { resolvelimit = 3000, connectlimit = 20000 };

bool lookuphost(const char *name, unsigned int &host)
{
    ENetAddress address = { ENET_HOST_ANY, 0 };
    if(enet_address_set_host(&address, name) >= 0 || enet_address_set_host_ip(&address, name) >= 0)
    {
        host = address.host;
        return true;
    }
    host = 0;
    return false;
}

bool (*resolverlookup)(const char *name, unsigned int &host) = lookuphost;

void lockresolver()
{
    if(resolvermutex) SDL_LockMutex(resolvermutex);
}

void unlockresolver()
{
    if(resolvermutex) SDL_UnlockMutex(resolvermutex);
}

struct workerstart
{
    resolverthread *record;
    int generation;
};

static int resolverworker(void *arg)
{
    workerstart start = *(workerstart *)arg;
    delete (workerstart *)arg;
    resolverthread &rt = *start.record;
    SDL_LockMutex(resolvermutex);
    while(rt.generation == start.generation)
    {
        if(resolvequeue.empty())
        {
            SDL_CondWait(querycond, resolvermutex);
            continue;
        }
        const char *name = resolvequeue.pop(); // last in, first out
        rt.query = name;
        rt.starttime = realclock;
        // the caller may free its text once it gives up on us: look up a copy
        fixedstring copy;
        copyfixed(copy, name);
        SDL_UnlockMutex(resolvermutex);

        unsigned int host = 0;
        resolverlookup(copy, host);

        SDL_LockMutex(resolvermutex);
        if(rt.query && rt.generation == start.generation)
        {
            resolveresult &r = resolveresults.appendnew();
            r.name = name;
            r.host = host;
            rt.query = nullptr;
            rt.starttime = 0;
            SDL_CondSignal(resultcond);
        }
    }
    // abandoned: a fresh worker serves the record now
    SDL_UnlockMutex(resolvermutex);
    return 0;
}

static void startworker(resolverthread &rt)
{
    workerstart *start = new workerstart;
    start->record = &rt;
    start->generation = rt.generation;
    rt.thread = SDL_CreateThread(resolverworker, start);
    if(!rt.thread) delete start;
}

void startresolver()
{
    if(!resolvermutex)
    {
        resolvermutex = SDL_CreateMutex();
        querycond = SDL_CreateCond();
        resultcond = SDL_CreateCond();
    }
    SDL_LockMutex(resolvermutex);
    if(resolverthreads.empty())
    {
        resolverthread *rt = new resolverthread;
        rt->thread = nullptr;
        rt->generation = 1;
        rt->query = nullptr;
        rt->starttime = 0;
        resolverthreads.append(rt);
        startworker(*rt);
    }
    SDL_UnlockMutex(resolvermutex);
}

void restartresolver(resolverthread &rt)
{
    SDL_LockMutex(resolvermutex);
    if(rt.query)
    {
        // never kill a thread: the old one finds its generation gone and ends
        // after its lookup, dropping the result
        rt.generation++;
        startworker(rt);
    }
    rt.query = nullptr;
    rt.starttime = 0;
    SDL_UnlockMutex(resolvermutex);
}

void queueresolve(const char *name)
{
    if(resolverthreads.empty()) startresolver();
    SDL_LockMutex(resolvermutex);
    resolvequeue.append(name);
    SDL_CondSignal(querycond);
    SDL_UnlockMutex(resolvermutex);
}

bool pollresolved(const char *&name, unsigned int &host)
{
    if(!resolvermutex) return false;
    bool got = false;
    SDL_LockMutex(resolvermutex);
    if(!resolveresults.empty())
    {
        resolveresult r = resolveresults.pop();
        name = r.name;
        host = r.host;
        got = true;
    }
    else for(resolverthread *rt : resolverthreads)
    {
        if(!rt->query || clockdiff(realclock, rt->starttime) <= resolvelimit) continue;
        name = rt->query;
        host = 0;
        restartresolver(*rt);
        got = true;
    }
    SDL_UnlockMutex(resolvermutex);
    return got;
}

void resetresolvers()
{
    if(!resolvermutex) return;
    SDL_LockMutex(resolvermutex);
    resolvequeue.shrink(0);
    resolveresults.shrink(0);
    for(resolverthread *rt : resolverthreads) restartresolver(*rt);
    SDL_UnlockMutex(resolvermutex);
}

// drops every trace of a name whose caller stops waiting for it, so no result
// is left holding a pointer to text that may go away
static void abandonresolve(const char *name)
{
    int queued = resolvequeue.find(name);
    if(queued >= 0) resolvequeue.removeat(queued);
    else for(resolverthread *rt : resolverthreads) if(rt->query == name) restartresolver(*rt);
    for(int i = resolveresults.length - 1; i >= 0; i--) if(resolveresults[i].name == name) resolveresults.removeat(i);
}

bool timedresolve(const char *name, unsigned int &host)
{
    if(resolverthreads.empty()) startresolver();
    fixedstring text;
    formatfixed(text, "resolving %s... (esc to abort)", name);
    showprogress(0, text);

    SDL_LockMutex(resolvermutex);
    resolvequeue.append(name);
    SDL_CondSignal(querycond);
    Uint32 start = SDL_GetTicks();
    for(;;)
    {
        SDL_CondWaitTimeout(resultcond, resolvermutex, 250);
        for(int i = 0; i < resolveresults.length; i++)
        {
            if(resolveresults[i].name != name) continue;
            host = resolveresults[i].host;
            resolveresults.removeat(i);
            SDL_UnlockMutex(resolvermutex);
            // a name that does not resolve is a failure, not the address 0
            return host != ENET_HOST_ANY;
        }
        Uint32 elapsed = SDL_GetTicks() - start;
        SDL_UnlockMutex(resolvermutex);
        showprogress(elapsed >= resolvelimit ? 1.0f : elapsed / float(resolvelimit), text);
        bool stop = pollabort() || elapsed > resolvelimit;
        SDL_LockMutex(resolvermutex);
        if(stop) break;
    }
    abandonresolve(name);
    SDL_UnlockMutex(resolvermutex);
    return false;
}

// ---- timed connection ----

static SDL_mutex *connectmutex = nullptr;
static SDL_cond *connectcond = nullptr;
static int currentconnect = 0, connectgeneration = 0; // 0: nobody waits

struct connectrequest
{
    ENetSocket sock;
    ENetAddress address;
    int result;
    bool done;
};

// what the worker needs, copied so it never reads a request that was given up
struct connectstart
{
    connectrequest *request;
    int generation;
    ENetSocket sock;
    ENetAddress address;
};

static int connectworker(void *arg)
{
    connectstart start = *(connectstart *)arg;
    delete (connectstart *)arg;
    SDL_LockMutex(connectmutex);
    bool current = currentconnect == start.generation;
    SDL_UnlockMutex(connectmutex);
    ENetSocket sock = start.sock;
    if(!current)
    {
        enet_socket_destroy(sock);
        return 0;
    }

    int result = enet_socket_connect(sock, &start.address);

    SDL_LockMutex(connectmutex);
    if(currentconnect == start.generation)
    {
        start.request->result = result;
        start.request->done = true;
        SDL_CondSignal(connectcond);
    }
    else enet_socket_destroy(sock); // the caller gave up and forgot its request
    SDL_UnlockMutex(connectmutex);
    return 0;
}

int timedconnect(ENetSocket sock, const char *hosttext, const ENetAddress &address)
{
    fixedstring text;
    formatfixed(text, "connecting to %s... (esc to abort)", hosttext);
    showprogress(0, text);
    if(!connectmutex)
    {
        connectmutex = SDL_CreateMutex();
        connectcond = SDL_CreateCond();
    }
    SDL_LockMutex(connectmutex);
    connectrequest request = { sock, address, -1, false };
    if(++connectgeneration <= 0) connectgeneration = 1;
    currentconnect = connectgeneration;
    connectstart *start = new connectstart;
    start->request = &request;
    start->generation = currentconnect;
    start->sock = sock;
    start->address = address;
    if(!SDL_CreateThread(connectworker, start))
    {
        delete start;
        enet_socket_destroy(sock);
        currentconnect = 0;
        SDL_UnlockMutex(connectmutex);
        return -1;
    }
    Uint32 begin = SDL_GetTicks();
    for(;;)
    {
        SDL_CondWaitTimeout(connectcond, connectmutex, 250);
        if(request.done)
        {
            if(request.result < 0) enet_socket_destroy(sock);
            break;
        }
        Uint32 elapsed = SDL_GetTicks() - begin;
        showprogress(elapsed >= connectlimit ? 1.0f : elapsed / float(connectlimit), text);
        if(pollabort() || elapsed > connectlimit) break; // the worker closes the socket
    }
    currentconnect = 0;
    SDL_UnlockMutex(connectmutex);
    return request.result;
}
