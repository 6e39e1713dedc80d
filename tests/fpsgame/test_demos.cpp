// Demos on the server without a network: the info text of a stored demo,
// playback of records that share a time, and the gap between file requests.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "util/files.h"

using namespace fps;
using servertest::fpsservertest;
using servertest::str;

TEST(demoinfo, sizesinkilobytesuptoamegabyte)
{
    const struct
    {
        int length;
        const char *text;
    } cases[] = {
        { 1536, "t: ffa/default, m1, 1.50kB" },
        { 1048576, "t: ffa/default, m1, 1024.00kB" },
        { 1048577, "t: ffa/default, m1, 1.00MB" },
        { 3 * 1048576, "t: ffa/default, m1, 3.00MB" },
    };
    for(const auto &c : cases)
    {
        fixedstring info;
        demoinfotext(info, "t", "ffa/default", "m1", c.length);
        EXPECT_STREQ(info, c.text) << c.length;
    }
}

namespace
{
void putrecord(gzFile f, int time, int channel, const std::string &bytes)
{
    for(int v : { time, channel, (int)bytes.size() }) servertest::gzputint32(f, v);
    gzwrite(f, bytes.data(), (unsigned)bytes.size());
}
}

TEST_F(fpsservertest, recordssharingatimegooutinoneupdate)
{
    servertest::temphome home("tmdemounit");
    ASSERT_FALSE(home.dir.empty());
    gzFile f = gzopen((home.dir + "/d.dmo").c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    gzwrite(f, "TORMAQUELIN_DEMO\x01\0\0\0\0\x01\0\0", 24);
    putrecord(f, 100, 1, testpeer::fromhex("1F " + str("one")));
    putrecord(f, 100, 1, testpeer::fromhex("1F " + str("two")));
    putrecord(f, 200, 1, testpeer::fromhex("1F " + str("three")));
    gzclose(f);

    attachlocalclient();
    server.currentmode = -3;
    copyfixed(server.servermapname, "d");
    takepackets(); // the welcome
    server.setupdemoplayback();
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "1F " + str("playing demo \"d.dmo\""), "4A 01" }));
    server.tick(99, 99);
    EXPECT_TRUE(takepackets().empty());
    server.tick(100, 100);
    EXPECT_EQ(takepackets(), (std::vector<std::string>{ "1F " + str("one"), "1F " + str("two") }));
    server.tick(250, 250);
    std::vector<std::string> last = takepackets();
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last[0], "1F " + str("three"));
    EXPECT_EQ(last[1], "4A 00");
    EXPECT_EQ(last[2], "1F " + str("demo playback finished"));
    EXPECT_EQ(server.demoplayer, nullptr);
    detachlocalclient();
}

TEST_F(fpsservertest, anewslotholdsnofileofwhateverthememoryheldbefore)
{
    // a freed block of a slot's size full of pointers to a file still on its way
    static ENetPacket onitsway;
    onitsway.referenceCount = 2;
    ENetPacket *held = &onitsway;
    void *block = operator new(sizeof(clientslot));
    for(size_t at = 0; at + sizeof(held) <= sizeof(clientslot); at += sizeof(held)) memcpy((char *)block + at, &held, sizeof(held));
    operator delete(block);
    int a = connect("127.0.0.1");
    EXPECT_FALSE(filetransferpending(a));
    server.lastrealclock = 1000;
    EXPECT_TRUE(server.mayrequestfile(record(a)));
}

TEST_F(fpsservertest, aremoteclientasksforafileeveryfiveseconds)
{
    attachlocalclient();
    int a = connect("127.0.0.1");
    const struct
    {
        int clock, client;
        bool granted;
    } cases[] = { { 1000, a, true }, { 3000, a, false }, { 5999, a, false }, { 6000, a, true },
                  { 6000, 0, true }, { 6001, 0, true } };
    for(const auto &c : cases)
    {
        server.lastrealclock = c.clock;
        EXPECT_EQ(server.mayrequestfile(record(c.client)), c.granted) << c.clock << " " << c.client;
    }
    detachlocalclient();
}
