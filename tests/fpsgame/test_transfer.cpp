// The client's half of map and demo transfer without a network: the
// commands outside cooperative editing, and the files that downloads leave.
#include <stdlib.h>
#include <string>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "fpsgame/protocol.h"
#include "util/files.h"

using namespace fps;

namespace
{
// Gives each test an empty temporary home directory, play mode 0 and an empty outgoing queue. The
// tests then run script commands or hand packets straight to receivegamefile, and judge the result
// by the printed lines, the queue and the files under home.
struct transfertest : scripttest
{
    fixedstring oldhome;
    std::string home;
    void SetUp() override
    {
        scripttest::SetUp();
        // Saved before anything can fail: a failed assertion in SetUp skips the test body, but
        // TearDown still runs and restores this path.
        copyfixed(oldhome, homepath);
        // A writable array, since mkdtemp replaces the six X in place.
        char dir[] = "/tmp/tmtransferXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        home = dir;
        sethomepath(dir);
        client().playmode = 0;
        client().com.outqueue.shrink(0);
    }
    void TearDown() override
    {
        sethomepath(oldhome);
        client().com.outqueue.shrink(0);
        scripttest::TearDown();
    }
    static std::string fileat(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "rb");
        if(!f) return "<none>";
        std::string s;
        char buf[256];
        for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) s.append(buf, n);
        fclose(f);
        return s;
    }
};
}

TEST_F(transfertest, mapcommandsonlyworkincoopedit)
{
    const struct
    {
        const char *command, *line;
    } cases[] = {
        { "getmap", "\"getmap\" only works in coopedit mode" },
        { "sendmap", "\"sendmap\" only works in coopedit mode" },
    };
    for(const auto &c : cases)
    {
        // Discards earlier output, so the next call returns only what this command printed.
        takelines();
        run(c.command);
        EXPECT_STREQ(takelines(), c.line) << c.command;
        EXPECT_EQ(client().com.outqueue.length, 0) << c.command;
    }
    // nothing was saved for the refused upload
    EXPECT_NE(system(("ls " + home + "/packages/base 2>/dev/null | grep -q sendmap_").c_str()), 0);
}

TEST_F(transfertest, demosarefilesnamedbythegametimeandmapsonlycomeincoopedit)
{
    fpsclient &c = client();
    const struct
    {
        int time;
        std::string bytes;
    } demos[] = { { 1200, "first" }, { 3400, "second" } };
    for(const auto &d : demos)
    {
        c.clienttime = d.time;
        // The first byte is the message type and the rest is the file's content.
        std::string packet = std::string(1, (char)msgdemofile) + d.bytes;
        takelines();
        c.receivegamefile((const unsigned char *)packet.data(), (int)packet.size());
        EXPECT_EQ(std::string(takelines()), "received demo \"" + std::to_string(d.time) + ".dmo\"");
    }
    // Read back only after both downloads, which also shows that the second did not overwrite the
    // first.
    for(const auto &d : demos) EXPECT_EQ(fileat(home + "/" + std::to_string(d.time) + ".dmo"), d.bytes);

    // a map outside coop edit is dropped without a word or a file
    std::string map = std::string(1, (char)msgmapfile) + "OCTA";
    takelines();
    c.receivegamefile((const unsigned char *)map.data(), (int)map.size());
    EXPECT_STREQ(takelines(), "");
    // clienttime is still 3400 from the last demo, hence the number in this name.
    EXPECT_EQ(fileat(home + "/packages/base/getmap_3400.ogz"), "<none>");
}
