// The master server: its address text, the exact HTTP/1.0 requests, the
// registration of a dedicated server and the list fetched into the browser,
// against a real HTTP server process on loopback port 80.
#include "tests/net/nettest.h"
#include "tests/net/fakemaster.h"

using namespace nettest;

namespace
{
// Points the master text at the loopback address, where fakemaster answers with whatever header
// and body the test has set.
struct mastertest : nethosttest
{
    fakemaster master;
    // dotted addresses only: the listed names need no name service
    static bool dottedonly(const char *name, unsigned int &host)
    {
        ENetAddress a;
        bool ok = enet_address_set_host_ip(&a, name) >= 0;
        host = ok ? a.host : 0;
        return ok;
    }
    void SetUp() override
    {
        nethosttest::SetUp();
        resolverlookup = dottedonly;
        realclock = 100; // the browser refreshes once per clock value
    }
    // Stops the server process first, which frees port 80 for the next test.
    void TearDown() override
    {
        master.stop();
        nethosttest::TearDown();
    }
    // The path is joined directly to the address, so it must start with a slash; without one the
    // whole text would count as path.
    void usemaster(const char *path)
    {
        fixedstring text;
        formatfixed(text, "%s%s", ip, path);
        setmasterserver(text);
    }
    // Writes a space after each host, the last one included, so the expected strings end in a
    // space.
    std::string listhosts()
    {
        std::string out;
        for(serverentry *e : serverlist) out += std::string(e->host) + " ";
        return out;
    }
};
}

TEST_F(mastertest, mastertextsplitsatitsfirstslash)
{
    // The slash belongs to the path: "host/a/b/" gives "host" and "/a/b/". With no slash at all
    // the host is empty and the whole text is the path.
    const struct { const char *text, *host, *path; } cases[] = {
        { "master.example/masterserver/", "master.example", "/masterserver/" },
        { "host/a/b/", "host", "/a/b/" },
        { "nopath", "", "nopath" },
        { "/rooted/", "", "/rooted/" },
        { "", "", "" },
    };
    for(const auto &c : cases)
    {
        setmasterserver(c.text);
        EXPECT_STREQ(masterhost, c.host) << c.text;
        EXPECT_STREQ(masterpath, c.path) << c.text;
    }
}

TEST_F(mastertest, requesttextisexactandnevercut)
{
    // The request is allocated with new[] and belongs to the caller, so each one is deleted before
    // the pointer is used again.
    char *r = formathttpget("master.example", "/masterserver/register.do?action=add", "tormaquelinserver", "tormaquelinserver");
    EXPECT_STREQ(r, "GET /masterserver/register.do?action=add HTTP/1.0\nHost: master.example\n"
                    "Referer: tormaquelinserver\nUser-Agent: tormaquelinserver\n\n");
    delete[] r;
    // a master text without a slash: empty host, the whole text as the path
    setmasterserver("justtext");
    r = formathttpget(masterhost, "justtextregister.do?action=add", "id", "id");
    EXPECT_STREQ(r, "GET justtextregister.do?action=add HTTP/1.0\nHost: \nReferer: id\nUser-Agent: id\n\n");
    delete[] r;
    // 424 characters of path, to show that the buffer grows with its input instead of cutting it.
    std::string longpath = "/" + std::string(400, 'p') + "/register.do?action=add";
    r = formathttpget("h", longpath.c_str(), "id", "id");
    EXPECT_EQ(std::string(r), "GET " + longpath + " HTTP/1.0\nHost: h\nReferer: id\nUser-Agent: id\n\n");
    delete[] r;
}

TEST_F(mastertest, headerisskippedatitsemptyline)
{
    // The result points at the first newline of the separator, not at the body: "HTTP/1.0 200 OK"
    // and its \r take 0 to 15, so the answer is 16. With two separators the last one counts, and
    // with none the text is returned from its start.
    const struct { const char *text; int at; } cases[] = {
        { "HTTP/1.0 200 OK\r\n\r\nbody", 16 }, { "a\n\nb", 1 }, { "no separator", 0 },
        { "x\n\ny\n\r\nz", 4 }, { "", 0 },
    };
    for(const auto &c : cases) EXPECT_EQ(skiphttpheader(c.text) - c.text, c.at) << c.text;
}

TEST_F(mastertest, dedicatedserverregistersatstartandhourly)
{
    // The master has to listen before openhost(), which starts the registration.
    ASSERT_TRUE(master.start(ip));
    usemaster("/masterserver/");
    ::testing::internal::CaptureStdout();
    openhost();
    std::string request = master.nextrequest();
    EXPECT_EQ(request, std::string("GET /masterserver/register.do?action=add HTTP/1.0\nHost: ") + ip +
                           "\nReferer: tormaquelinserver\nUser-Agent: tormaquelinserver\n\n");
    // The request runs in the background of the server's ticks; the socket goes back to null when
    // the reply has been read.
    ASSERT_TRUE(pumpuntil([] { return mastersocket == ENET_SOCKET_NULL; }, {}));
    std::string out = ::testing::internal::GetCapturedStdout();
    // The printed text starts at the newline where the header skip stops, which is why \n\r\n
    // comes before the body.
    EXPECT_NE(out.find("masterserver reply: \n\r\nregistered\n\n"), std::string::npos) << out;
    EXPECT_FALSE(hasline("masterserver")); // standard output only, not the console

    // nothing more within the hour, once more after it
    enet_time_set(60 * 60 * 1000 - 10);
    // Setting ENet's clock replaces an hour of waiting. Ten milliseconds short of the hour a tick
    // must send nothing, and ten past it must send one more request.
    servertick(0);
    EXPECT_EQ(master.nextrequest(300), "");
    enet_time_set(60 * 60 * 1000 + 10);
    servertick(0);
    EXPECT_NE(master.nextrequest().find("GET /masterserver/register.do?action=add HTTP/1.0\n"), std::string::npos);
}

TEST_F(mastertest, listreplyisreadasdataneverrun)
{
    // Mixes valid lines with ones that would do something if run as script: a variable assignment,
    // commands after a semicolon, a bracketed command and a variable lookup.
    master.listbody = "addserver a.example\n"
                      "addserver 10.0.0.1\r\n"
                      "   addserver   \"quoted.host\"  \n"
                      "searchlan 1\n"
                      "echo hacked\n"
                      "addserver x;echo hacked\n"
                      "addserver [echo hacked]\n"
                      "addserver $searchlan\n"
                      "addserverz nothere\n"
                      "addserver b.example; echo hacked\n"
                      "addserver c.example extra words\n";
    ASSERT_TRUE(master.start(ip));
    usemaster("/ms/");
    // Present before the fetch and absent from the result, since a valid reply replaces the old
    // list.
    addserver("old.entry");
    updatefrommaster();
    EXPECT_EQ(master.nextrequest(), std::string("GET /ms/retrieve.do?item=list HTTP/1.0\nHost: ") + ip +
                                        "\nReferer: tormaquelinserver\nUser-Agent: tormaquelinserver\n\n");
    // Lines holding a semicolon, bracket or dollar are dropped whole, so b.example is missing too.
    // Quotes and the \r are stripped, and words after the first argument are ignored.
    EXPECT_EQ(listhosts(), "10.0.0.1 a.example c.example quoted.host ");
    EXPECT_EQ(searchlan, 0);
    EXPECT_FALSE(hasline("hacked"));
    EXPECT_NE(masteraddress.host, (enet_uint32)ENET_HOST_ANY); // kept for the next request
}

TEST_F(mastertest, htmlreplyleavesthelistuntouched)
{
    // Lower and upper case, since either spelling must mark the reply as a web page and not a
    // list.
    for(const char *body : { "<html><body>addserver other.host</body></html>\n", "<HTML>\naddserver other.host\n" })
    {
        // The previous round's process still holds the port, and the new body must be set before
        // the next one starts.
        master.stop();
        master.listbody = body;
        ASSERT_TRUE(master.start(ip));
        usemaster("/ms/");
        // Forgets the address kept from the previous round, so each round looks the master up
        // afresh.
        masteraddress.host = ENET_HOST_ANY;
        clearservers();
        addserver("keep.me");
        consolelines().clear();
        updatefrommaster();
        EXPECT_EQ(listhosts(), "keep.me ") << body;
        EXPECT_TRUE(hasline("master server not replying")) << body;
    }
}

TEST_F(mastertest, replywithoutemptylineisreadfromitsfirstbyte)
{
    // Without a header there is no separator to find, so reading starts at byte 0 and the first
    // entry is not lost.
    master.header = "";
    master.listbody = "addserver first.host\naddserver second.host\n";
    ASSERT_TRUE(master.start(ip));
    usemaster("/ms/");
    updatefrommaster();
    EXPECT_EQ(listhosts(), "first.host second.host ");
}

TEST_F(mastertest, escapeduringthefetchreturnsnothingandcloses)
{
    // a master that takes the connection and never answers
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(80);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    ASSERT_EQ(bind(listener, (sockaddr *)&addr, sizeof(addr)), 0);
    // The system completes connections to a listening socket by itself, so the client connects
    // although nothing here accepts until later.
    ASSERT_EQ(listen(listener, 4), 0);
    usemaster("/ms/");
    static char buffer[32000];
    // Queued beforehand because the fetch blocks this thread, leaving no later chance to press it.
    ASSERT_TRUE(pushescape());
    char *reply = fetchserverlist(buffer, sizeof(buffer));
    // An abandoned fetch gives an empty string rather than null.
    EXPECT_STREQ(reply, "");
    // our end is closed: the master reads the request, then the end of it
    int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    char got[4096];
    size_t n = 0;
    // recv returns 0 only after the client has closed its end; if it had not, this loop would
    // block.
    for(ssize_t r; (r = recv(conn, got + n, sizeof(got) - n, 0)) > 0;) n += (size_t)r;
    EXPECT_EQ(std::string(got, n).find("GET /ms/retrieve.do?item=list HTTP/1.0\n"), 0u);
    close(conn);
    close(listener);
}

TEST_F(mastertest, unreachablemasterisnotreplying)
{
    usemaster("/ms/"); // nobody listens there
    addserver("keep.me");
    // A failed connection must leave the list as it was, just like a reply that is no list.
    updatefrommaster();
    EXPECT_TRUE(hasline("master server not replying"));
    EXPECT_EQ(listhosts(), "keep.me ");
}
