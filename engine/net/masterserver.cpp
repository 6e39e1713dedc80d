// Registration with the master server and fetching its list over HTTP/1.0,
// and the server-information datagrams a dedicated server answers.
#include <SDL.h>
#include <string.h>
#include "engine/net/netinternal.h"
#include "engine/shell/gamemodule.h"

// Splits the configured master address into host and path, sends GET requests over TCP and answers
// queries on the information socket. Registration and list fetching both go through openhttpget
// but read differently: registerwithmaster leaves its socket in mastersocket for pollmasterreply
// to drain piece by piece, while fetchserverlist loops on a socket of its own until the reply
// ends. The information half keeps the current sender in lastinfoaddress, so an answer has to go
// out through sendinfoanswer before the next datagram is read.
fixedstring masterhost = "", masterpath = "";
// ENET_HOST_ANY here means not looked up yet; openhttpget fills the address in and later requests
// then skip the lookup.
ENetAddress masteraddress = { ENET_HOST_ANY, 80 };
ENetSocket mastersocket = ENET_SOCKET_NULL;
// Stays null-terminated after each piece, so at most 4999 bytes of reply are held.
char masterreply[5000] = "";
static int masterreplylength = 0;
int lastregister = 0;

enum { inforoom = 5000, fetchlimit = 20000 };

// Splits at the first slash: "master/list/" gives host "master" and path "/list/". The path needs
// its closing slash because masterrequestpath appends the request name directly. Text without a
// slash becomes the path and leaves the host empty.
void setmasterserver(const char *text)
{
    const char *slash = strchr(text, '/');
    if(!slash)
    {
        masterhost[0] = 0;
        copyfixed(masterpath, text);
        return;
    }
    int hostlength = int(slash - text);
    // The bound counts the terminator, so a six-letter host passes 7.
    copybounded(masterhost, text, hostlength + 1 < fixedstringsize ? hostlength + 1 : fixedstringsize);
    copyfixed(masterpath, slash);
}

char *formathttpget(const char *host, const char *path, const char *referer, const char *agent)
{
    static const char format[] = "GET %s HTTP/1.0\nHost: %s\nReferer: %s\nUser-Agent: %s\n\n";
    // sized to the parts, so a long path is never cut mid-request
    size_t size = sizeof(format) + strlen(host) + strlen(path) + strlen(referer) + strlen(agent);
    char *request = new char[size];
    snprintf(request, size, format, path, host, referer, agent);
    return request;
}

// Returns a connected socket with the request already sent, or ENET_SOCKET_NULL with nothing left
// open. A successful lookup is written back to address even if a later step fails. The caller owns
// the returned socket.
ENetSocket openhttpget(ENetAddress &address, const char *host, const char *path, const char *referer,
                       const char *agent, const ENetAddress *bind)
{
    if(address.host == ENET_HOST_ANY)
    {
        unsigned int resolved = 0;
        if(!timedresolve(host, resolved)) return ENET_SOCKET_NULL;
        address.host = resolved;
        address.port = 80;
    }
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    if(sock == ENET_SOCKET_NULL) return ENET_SOCKET_NULL;
    if(bind && enet_socket_bind(sock, bind) < 0)
    {
        enet_socket_destroy(sock);
        return ENET_SOCKET_NULL;
    }
    if(timedconnect(sock, host, address) < 0) return ENET_SOCKET_NULL; // closed by then
    char *request = formathttpget(host, path, referer, agent);
    ENetBuffer buf;
    buf.data = request;
    buf.dataLength = strlen(request);
    int sent = enet_socket_send(sock, nullptr, &buf, 1);
    delete[] request;
    if(sent < 0)
    {
        enet_socket_destroy(sock);
        return ENET_SOCKET_NULL;
    }
    return sock;
}

// the path and a fixed tail, without the 259-character cut of a fixedstring
static char *masterrequestpath(const char *tail)
{
    size_t size = strlen(masterpath) + strlen(tail) + 1;
    char *path = new char[size];
    snprintf(path, size, "%s%s", masterpath, tail);
    return path;
}

void registerwithmaster()
{
    char *path = masterrequestpath("register.do?action=add");
    // A registration still waiting for its reply is dropped, since there is only one socket and
    // one reply buffer.
    if(mastersocket != ENET_SOCKET_NULL) enet_socket_destroy(mastersocket);
    const char *identity = gameserver->serveridentity();
    // On failure mastersocket becomes ENET_SOCKET_NULL, which makes pollmasterreply return at
    // once.
    mastersocket = openhttpget(masteraddress, masterhost, path, identity, identity,
                               serverbound ? &serverbindaddress : nullptr);
    delete[] path;
    masterreply[0] = 0;
    masterreplylength = 0;
}

// Takes at most one piece per call and never waits for data, so it has to be called repeatedly
// until the reply is complete and printed.
void pollmasterreply()
{
    if(mastersocket == ENET_SOCKET_NULL) return;
    enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
    if(enet_socket_wait(mastersocket, &events, 0) < 0 || !(events & ENET_SOCKET_WAIT_RECEIVE)) return;
    ENetBuffer buf;
    buf.data = &masterreply[masterreplylength];
    buf.dataLength = sizeof(masterreply) - 1 - masterreplylength;
    // A full buffer counts as the end of the reply, just like a closed connection or an error.
    int received = buf.dataLength ? enet_socket_receive(mastersocket, nullptr, &buf, 1) : 0;
    if(received > 0)
    {
        masterreplylength += received;
        masterreply[masterreplylength] = 0;
        return;
    }
    enet_socket_destroy(mastersocket);
    mastersocket = ENET_SOCKET_NULL;
    // whatever the master sent goes to a terminal: no control codes
    static char shown[sizeof(masterreply)];
    sanitizetext(shown, skiphttpheader(masterreply), true, sizeof(shown) - 1);
    printf("masterserver reply: %s\n", shown);
    fflush(stdout);
}

// Blocks until the reply ends, the user aborts or the time limit passes. The result points into
// buffer, possibly past its start, so it must not be freed and lasts only as long as buffer does.
// Failure gives an empty string.
char *fetchserverlist(char *buffer, int size)
{
    buffer[0] = 0;
    char *path = masterrequestpath("retrieve.do?item=list");
    // Works on a copy, so the looked-up address is remembered only once a request has gone out.
    ENetAddress address = masteraddress;
    const char *identity = gameserver->serveridentity();
    ENetSocket sock = openhttpget(address, masterhost, path, identity, identity, nullptr);
    delete[] path;
    if(sock == ENET_SOCKET_NULL) return buffer;
    masteraddress = address;

    fixedstring text;
    formatfixed(text, "retrieving servers from %s... (esc to abort)", masterhost);
    showprogress(0, text);
    int length = 0;
    Uint32 start = SDL_GetTicks();
    for(;;)
    {
        // Set anew each round because enet_socket_wait overwrites it with what happened.
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(sock, &events, 250) >= 0 && (events & ENET_SOCKET_WAIT_RECEIVE))
        {
            ENetBuffer buf;
            buf.data = &buffer[length];
            buf.dataLength = size - 1 - length;
            int received = buf.dataLength ? enet_socket_receive(sock, nullptr, &buf, 1) : 0;
            if(received <= 0) break;
            length += received;
            buffer[length] = 0;
        }
        // Unsigned subtraction stays right when the tick counter wraps. The clock started after
        // the connection was made, so lookup and connect time are not counted here.
        Uint32 elapsed = SDL_GetTicks() - start;
        showprogress(elapsed >= fetchlimit ? 1.0f : elapsed / float(fetchlimit), text);
        if(pollabort() || elapsed > fetchlimit)
        {
            // A partial list is discarded, so the caller cannot mistake it for a whole one.
            buffer[0] = 0;
            enet_socket_destroy(sock);
            return buffer;
        }
    }
    enet_socket_destroy(sock);
    return (char *)skiphttpheader(buffer);
}

// ---- information datagrams ----

struct infosource
{
    unsigned int host;
    int answers;
};

void answerinfoqueries()
{
    static unsigned char data[inforoom];
    // senders answered in this slice; a flood from one never crowds out the rest
    infosource sources[maxinfoanswers];
    int numsources = 0, answered = 0;
    // Bounds the datagrams read per call, answered or not, so heavy traffic cannot hold up the
    // server loop.
    for(int reads = 0; infosocket != ENET_SOCKET_NULL && reads < maxinforeads; reads++)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(infosocket, &events, 0) < 0 || !(events & ENET_SOCKET_WAIT_RECEIVE)) break;
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = sizeof(data);
        int length = enet_socket_receive(infosocket, &lastinfoaddress, &buf, 1);
        if(length < 0) break;
        // an empty query echoes nothing and would only be reflected
        if(length == 0 || answered >= maxinfoanswers) continue;
        int s = 0;
        while(s < numsources && sources[s].host != lastinfoaddress.host) s++;
        if(s == numsources)
        {
            // Cannot run past sources: a new sender is always answered below, so numsources never
            // exceeds answered, which is under maxinfoanswers here.
            sources[s].host = lastinfoaddress.host;
            sources[s].answers = 0;
            numsources++;
        }
        // Counted by host without the port: of ten queries from one machine in a slice, four are
        // answered and six dropped.
        if(sources[s].answers >= maxinfoanswerspersource) continue;
        sources[s].answers++;
        answered++;

        bytebuffer request(data, length);
        bytebuffer reply(data, inforoom);
        // Request and reply share data. Writing starts behind the query, so a 5-byte query comes
        // back as the first 5 bytes of the answer, which is how the sender gets its own clock
        // value back.
        reply.pos = length;
        gameserver->answerinfoquery(request, reply);
    }
}

// Sends everything from the start of the buffer up to pos, echoed query included, to the sender
// read last.
void sendinfoanswer(bytebuffer &reply)
{
    if(infosocket == ENET_SOCKET_NULL) return;
    ENetBuffer buf;
    buf.data = reply.data;
    buf.dataLength = reply.pos;
    enet_socket_send(infosocket, &lastinfoaddress, &buf, 1);
}
