// The server browser: adding and sorting servers, reading information
// replies over UDP, the cells it lays out, the lookups it waits for and the
// server list file.
#include "tests/net/nettest.h"
#include "tests/ui/quietwindow.h"
#include "util/files.h"
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace nettest;

namespace
{
// Stands in for the game module's side of the browser: it writes down each cell it is asked to
// draw, in call order, and reports a click only for the host named in clickhost. Together with
// testgui, which decides when a page is full, it lets a test compare the whole layout as a list of
// strings.
struct testgameclient : leastmodule::leastclient
{
    const char *listfile = "servers.cfg";
    int pagefull = 1000; // entries column 0 holds per page
    int incolumn = 0;
    std::vector<std::string> cells; // "column:host" in call order
    std::string clickhost;

    testgameclient() : leastclient("nettest", "", "config.cfg", "defaults.cfg", "autoexec.cfg") {}
    const char *serverlistfile() const override { return listfile; }
    // Refusing column 2 limits the layout to columns 0 and 1.
    bool serverlistcolumnbegin(g3d_gui *gui, int column) override { return column < 2; }
    bool serverlistcell(g3d_gui *gui, int column, const char *host, const char *text, const char *map, int ping,
                        const dynarray<int> &attrs, int players) override
    {
        // The fields are column, host, text and ping, so a server with no description leaves two
        // colons together: "0:a::10".
        cells.push_back(std::to_string(column) + ":" + host + ":" + text + ":" + std::to_string(ping));
        // Only column 1 reports the click, so an entry has been drawn in both columns before it
        // can be chosen.
        return column == 1 && clickhost == host;
    }
};

// Makes page breaks predictable without a window. The count restarts with each list and goes up
// each time columnfull is asked: with perpage 2 the first two answers are false and the third is
// true, and with perpage 0 even the first is true.
struct testgui : quietwindow
{
    testgameclient *client;
    int perpage, shown = 0, lists = 0, tabs = 0;
    void openlist() override
    {
        lists++;
        shown = 0;
    }
    bool columnfull() override { return shown++ >= perpage; }
    void addtab(const char *name, int color) override { tabs++; }
};

// Guards gateopen and lookups, which the test and the thread running slowlookup both touch. They
// are globals, so their values carry over from one test to the next.
std::mutex gatelock;
std::condition_variable gatechanged;
bool gateopen = false;
int lookups = 0;

// A resolver that hangs until the test opens the gate and then fails. It counts itself and
// notifies before it waits, so a test can tell that the lookup has really begun; the wait releases
// gatelock, which lets the test take it.
bool slowlookup(const char *name, unsigned int &host)
{
    std::unique_lock<std::mutex> hold(gatelock);
    lookups++;
    gatechanged.notify_all();
    gatechanged.wait(hold, [] { return gateopen; });
    host = 0;
    return false;
}

struct browsertest : nethosttest
{
    testgameclient client;
    void SetUp() override
    {
        // The base fixture sets gameclient to null and the clock to 0, so it has to run before the
        // two lines below.
        nethosttest::SetUp();
        gameclient = &client;
        realclock = 100;
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(gatelock);
            // A lookup still held in slowlookup would otherwise never return. The inner block
            // gives up gatelock before the base teardown, because the waiting thread needs the
            // lock to leave its wait.
            gateopen = true;
            gatechanged.notify_all();
        }
        nethosttest::TearDown();
    }
    // Adds an entry that already has an address, so no lookup is needed. testserver accepts a
    // listing only when its first attribute is 256; without one the entry counts as incompatible.
    static serverentry *entry(const char *host, int players, int ping, bool compatible)
    {
        serverentry *e = addserverentry(host, 0x0100007F, 1);
        e->players = players;
        e->pingms = ping;
        if(compatible) e->attributes.append(256);
        return e;
    }
    // Each name is followed by a space, the last one too, so expected strings end in a space.
    std::string hosts()
    {
        std::string out;
        for(serverentry *e : serverlist) out += std::string(e->host) + " ";
        return out;
    }
    // a UDP socket on a loopback address, as a server's information port
    static ENetSocket udpat(const char *address, int port, ENetAddress &bound)
    {
        enet_address_set_host_ip(&bound, address);
        bound.port = (enet_uint16)port;
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if(enet_socket_bind(s, &bound) < 0)
        {
            // The caller owns a socket only on success; a failed bind closes it here and the null
            // value is left for the caller to check.
            enet_socket_destroy(s);
            return ENET_SOCKET_NULL;
        }
        return s;
    }
    static int receivefrom(ENetSocket s, unsigned char *data, int size, ENetAddress &from)
    {
        // ENet uses this variable both ways: it holds the event to wait for and then what
        // happened. A timeout is not an error, so the flag must be tested as well as the return
        // value.
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(s, &events, 2000) < 0 || !(events & ENET_SOCKET_WAIT_RECEIVE)) return -1;
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = size;
        return enet_socket_receive(s, &from, &buf, 1);
    }
    static void sendto(ENetSocket s, const ENetAddress &to, const std::string &bytes)
    {
        ENetBuffer buf;
        buf.data = (void *)bytes.data();
        buf.dataLength = bytes.size();
        enet_socket_send(s, &to, &buf, 1);
    }
};
}

TEST_F(browsertest, sameentrynameaddsnothinganotherspellingaddsone)
{
    addserver("localhost");
    addserver("localhost");
    // Entries are told apart by spelling, not by the machine they lead to, so this second name for
    // the same host is kept.
    addserver("127.0.0.1");
    EXPECT_EQ(hosts(), "localhost 127.0.0.1 ");
    EXPECT_EQ(serverlist[0]->pingms, 999);
    EXPECT_EQ(serverlist[0]->players, 0);
    EXPECT_EQ(serverlist[0]->resolvestate, 0);
    EXPECT_EQ(serverlist[0]->address.port, server.iport);
}

TEST_F(browsertest, onlyhostnamesandaddressesareservers)
{
    // Accepted names end up as addserver lines in a file that is run as a script, so characters
    // with a meaning there, such as semicolons, brackets, quotes and $, must be refused.
    const struct { const char *name; bool ok; } cases[] = {
        { "localhost", true }, { "10.1.2.3", true }, { "a-b.example_net.org", true }, { "", false },
        { "a;quit", false }, { "a b", false }, { "[quit]", false }, { "\"x\"", false }, { "$x", false },
        { "@x", false }, { "x//y", false }, { "-opt", false }, { ".hidden", false }, { "a\nquit", false },
        { "\f3red", false }, { "caf\xc3\xa9", false },
    };
    for(const auto &c : cases) EXPECT_EQ(validservername(c.name), c.ok) << c.name;
    // The longest name allowed is 253 characters: 254 fail, and dropping one passes.
    std::string toolong(254, 'a');
    EXPECT_FALSE(validservername(toolong.c_str()));
    EXPECT_TRUE(validservername(toolong.substr(1).c_str()));

    // The brackets quote the argument, so the command receives a;b whole instead of the script
    // splitting it at the semicolon.
    runscript("addserver [a;b]");
    EXPECT_EQ(serverlist.length, 0);
    EXPECT_TRUE(hasline("not a server name: a;b"));
    runscript("addserver good.host");
    EXPECT_EQ(hosts(), "good.host ");
}

TEST_F(browsertest, compatiblefirstthenplayersthenpingthenname)
{
    entry("zed", 3, 50, true);
    entry("many", 9, 10, false);
    entry("beta", 3, 50, true);
    entry("alpha", 3, 50, true);
    entry("fast", 3, 20, true);
    entry("full", 8, 90, true);
    updateserverlist();
    // "many" has the most players but is incompatible, so it comes last. "full" leads with 8
    // players, "fast" wins among those with 3 by its ping of 20, and the three tied at 50 go by
    // name.
    EXPECT_EQ(hosts(), "full fast alpha beta zed many ");
}

TEST_F(browsertest, cellsshowwaitingunknownoradescription)
{
    serverentry *waiting = entry("waiting", 0, 999, true);
    serverentry *unknown = addserverentry("unknown", 0, 1);
    serverentry *known = entry("known", 1, 42, true);
    copyfixed(known->description, "a server");
    int ping = 0;
    EXPECT_STREQ(servercelltext(*waiting, ping), "[waiting for response]");
    // The placeholder texts come with a ping of -1 in place of the stored number, here 999.
    EXPECT_EQ(ping, -1);
    EXPECT_STREQ(servercelltext(*unknown, ping), "[unknown host]");
    EXPECT_EQ(ping, -1);
    EXPECT_STREQ(servercelltext(*known, ping), "a server");
    EXPECT_EQ(ping, 42);
}

TEST_F(browsertest, replyfillstheentryandmillionattributesstopatitsbytes)
{
    serverentry *e = entry("x", 0, 999, false);
    unsigned char data[64];
    bytebuffer b(data, sizeof(data));
    packint(b, 90);        // echoed time
    packint(b, 5);         // players
    packint(b, 1000000);   // attributes announced
    packint(b, 256);
    packint(b, 3);
    // The reader ends at the bytes written, not at the end of the array, so the announced million
    // runs out after two attributes and the strings that follow come out empty.
    bytebuffer p(data, b.length());
    parseinforeply(*e, p, 100);
    // The ping is the current clock less the echoed time: 100 - 90.
    EXPECT_EQ(e->pingms, 10);
    EXPECT_EQ(e->players, 5);
    ASSERT_EQ(e->attributes.length, 2);
    EXPECT_EQ(e->attributes[1], 3);
    EXPECT_STREQ(e->currentmap, "");

    bytebuffer c(data, sizeof(data));
    packint(c, 100);
    packint(c, 1);
    packint(c, 0);
    // The form feed goes together with the colour digit after it, but only the escape byte itself
    // is dropped, so its "[2J" stays as plain text.
    packstring("\f3red\x1b[2Jmap", c);
    packstring("line one\nline two", c);
    bytebuffer q(data, c.length());
    parseinforeply(*e, q, 100);
    EXPECT_TRUE(e->attributes.empty());
    EXPECT_STREQ(e->currentmap, "red[2Jmap");
    EXPECT_STREQ(e->description, "line one\nline two");
}

TEST_F(browsertest, pingsgoouttolistedserversandrepliesmatchbyaddress)
{
    ENetAddress serveraddr;
    ENetSocket fake = udpat(ip, server.iport, serveraddr);
    ASSERT_NE(fake, ENET_SOCKET_NULL);
    serverentry *e = addserverentry(ip, serveraddr.host, server.iport);
    realclock = 6000;
    updateserverlist(); // 5 s since the last ping: queries go out
    EXPECT_EQ(lastping, 6000);

    unsigned char data[5000];
    ENetAddress from;
    int n = receivefrom(fake, data, sizeof(data), from);
    ASSERT_GT(n, 0);
    bytebuffer query(data, n);
    EXPECT_EQ(unpackint(query), 6000);
    // The query holds the clock and nothing else; echoing it back is what lets the ping be worked
    // out.
    EXPECT_EQ(query.pos, n);

    // the reply echoes the query, then the fields the module writes
    std::string reply = std::string((const char *)data, n) + packed({ 4, 1, 256 });
    unsigned char tail[64];
    bytebuffer t(tail, sizeof(tail));
    packstring("complex", t);
    packstring("our server", t);
    reply += std::string((const char *)tail, t.length());
    sendto(fake, from, reply);

    // a server nobody listed: ignored without searchlan
    fixedstring otherip;
    formatfixed(otherip, "%s", ip);
    // Changes the last digit to get a different address of the same length: 9 becomes 8, any other
    // digit goes up by one.
    otherip[strlen(otherip) - 1] = otherip[strlen(otherip) - 1] == '9' ? '8' : otherip[strlen(otherip) - 1] + 1;
    ENetAddress otheraddr;
    ENetSocket other = udpat(otherip, server.iport, otheraddr);
    ASSERT_NE(other, ENET_SOCKET_NULL);
    // The same bytes go to the same browser socket, so only the sender's address sets this reply
    // apart.
    sendto(other, from, reply);
    SDL_Delay(50);
    realclock = 6020;
    updateserverlist();
    // The echoed clock was 6000 and the reply is read at 6020.
    EXPECT_EQ(e->pingms, 20);
    EXPECT_EQ(e->players, 4);
    EXPECT_STREQ(e->currentmap, "complex");
    EXPECT_STREQ(e->description, "our server");
    EXPECT_EQ(serverlist.length, 1);

    // with searchlan the stranger joins the list under its dotted address
    searchlan = 1;
    sendto(other, from, reply);
    SDL_Delay(50);
    realclock = 6030;
    updateserverlist();
    ASSERT_EQ(serverlist.length, 2);
    // The list is sorted during the update, so the new entry is not assumed to be second.
    serverentry *stranger = serverlist[0] == e ? serverlist[1] : serverlist[0];
    EXPECT_STREQ(stranger->host, otherip);
    EXPECT_EQ(stranger->resolvestate, 2);
    EXPECT_EQ(stranger->players, 4);
    enet_socket_destroy(fake);
    enet_socket_destroy(other);
}

TEST_F(browsertest, lookupover3sendsresolvedwithoutaddressandisnotqueuedagain)
{
    {
        // An earlier teardown leaves the gate open, so it is shut again before the slow resolver
        // is installed.
        std::lock_guard<std::mutex> hold(gatelock);
        gateopen = false;
        lookups = 0;
    }
    resolverlookup = slowlookup;
    addserver("slow.server");
    realclock = 1000;
    updateserverlist();
    EXPECT_EQ(serverlist[0]->resolvestate, 1);
    {
        std::unique_lock<std::mutex> hold(gatelock);
        // Waits until the lookup is truly running; otherwise the final count of one could not show
        // that it was started and never repeated.
        ASSERT_TRUE(gatechanged.wait_for(hold, std::chrono::seconds(10), [] { return lookups == 1; }));
    }
    // One millisecond past the three seconds a lookup is given, while slowlookup is still blocked.
    realclock = 1000 + 3001;
    updateserverlist();
    EXPECT_EQ(serverlist[0]->resolvestate, 2);
    EXPECT_EQ(serverlist[0]->address.host, (enet_uint32)ENET_HOST_ANY);
    int ping;
    EXPECT_STREQ(servercelltext(*serverlist[0], ping), "[unknown host]");
    for(int i = 0; i < 5; i++)
    {
        realclock += 1000;
        updateserverlist();
    }
    // The resolver thread may still be alive, so the count is read under the lock, which is
    // released before TearDown takes it.
    std::lock_guard<std::mutex> hold(gatelock);
    EXPECT_EQ(lookups, 1);
}

TEST_F(browsertest, savedlistreadsbackinitsorder)
{
    char dir[] = "/tmp/tmnetlistXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    sethomepath(dir);
    std::string file = std::string(dir) + "/servers.cfg";
    auto readlist = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    entry("A", 3, 10, true);
    entry("B", 2, 10, true);
    entry("C", 1, 10, true);
    addserverentry("bad;name", 0, 1); // only plain names are ever written
    saveserverlist();
    const std::string written = "// servers connected to are added here automatically\n\naddserver A\naddserver B\naddserver C\n";
    EXPECT_EQ(readlist(), written);
    // read back at the next start and written again at its end, nothing moves
    for(int round = 0; round < 2; round++)
    {
        // Emptying the list first means the order checked below can come only from the file.
        clearservers();
        ASSERT_TRUE(runscriptfile("servers.cfg"));
        EXPECT_EQ(hosts(), "A B C ");
        saveserverlist();
        EXPECT_EQ(readlist(), written) << round;
    }
    EXPECT_FALSE(pathexists((file + ".tmp").c_str()));
    // a write that cannot be made leaves the old list as it was
    ASSERT_EQ(mkdir((file + ".tmp").c_str(), 0755), 0);
    clearservers();
    entry("D", 1, 10, true);
    // The list now holds only D, so a save that went through would show up as a changed file.
    saveserverlist();
    EXPECT_EQ(readlist(), written);
    // The home path outlives the test, so it is reset before the directory is removed.
    sethomepath("");
    std::string cleanup = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

TEST_F(browsertest, pagesfollowthefirstcolumnandaclickreturnsitsentry)
{
    for(const char *h : { "a", "b", "c", "d", "e" }) entry(h, 0, 10, true);
    testgui gui;
    gui.client = &client;
    gui.perpage = 2;
    client.clickhost = "d";
    realclock = 200;
    serverentry *clicked = drawserverlist(&gui);
    ASSERT_NE(clicked, nullptr);
    EXPECT_STREQ(clicked->host, "d");
    // Five entries at two to a page make pages of 2, 2 and 1: three lists, with a tab between each
    // pair.
    EXPECT_EQ(gui.lists, 3);
    EXPECT_EQ(gui.tabs, 2);
    // Column 1 repeats exactly the entries column 0 had room for, and the click on d does not stop
    // e from being drawn.
    EXPECT_EQ(client.cells, (std::vector<std::string>{
        "0:a::10", "0:b::10", "1:a::10", "1:b::10", "0:c::10", "0:d::10", "1:c::10", "1:d::10", "0:e::10", "1:e::10" }));

    // a GUI whose every column is full cannot make the layout loop for ever
    gui.perpage = 0;
    client.cells.clear();
    // clickhost is still "d", so null also shows that its cell in column 1 was never drawn.
    EXPECT_EQ(drawserverlist(&gui), nullptr);
}
