// Demos on the server without a network: the info text of a stored demo,
// playback of records that share a time, and the gap between file requests.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include "serverfixture.h"
#include "engine/core/core.h"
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

namespace
{
using testpeer::wirehex;

// a forwarded block of the sender around the hex bytes, as hex
std::string forward(int sender, const std::string &inner)
{
    std::string bytes = testpeer::fromhex(inner);
    unsigned char buf[4096];
    bytebuffer p(buf, sizeof(buf));
    packforward(p, sender, (const unsigned char *)bytes.data(), (int)bytes.size());
    return testpeer::hex(std::string((char *)buf, p.length()));
}

std::string skiplines;
void takeskipline(int, const char *text) { skiplines += std::string(skiplines.empty() ? "" : "|") + text; }

// The server playing "d.dmo" from a home of its own to the local client.
struct demoplaytest : fpsservertest
{
    servertest::temphome home{"tmdemounit"};
    std::string path() const { return home.dir + "/d.dmo"; }
    // what the local client receives of the records due by then, before the
    // playback's end; the lines of skipped records go to skiplines
    std::vector<std::string> play(int until)
    {
        attachlocalclient();
        server.currentmode = -3;
        copyfixed(server.servermapname, "d");
        server.setupdemoplayback();
        takepackets();
        skiplines.clear();
        consolecapture = takeskipline;
        server.tick(until, until);
        consolecapture = nullptr;
        std::vector<std::string> sent = takepackets();
        detachlocalclient();
        // the end: the mode message, the text and the welcome
        sent.resize(sent.size() >= 3 ? sent.size() - 3 : 0);
        return sent;
    }
};

struct playedrecord
{
    int channel;
    std::string bytes; // hex
    const char *why;   // the reason of its refusal, null for a record that goes out
};
}

// Every message the server writes, at top level and relayed in a block, goes
// out; a record that any client's reader would refuse is skipped with a line
// saying why, and playback goes on with the next.
TEST_F(demoplaytest, playbackskipsrecordstheclientswouldrefuse)
{
    const std::string state = wirehex({ 1, 100, 100, 0, 0, 6, 0, 0, 0, 0, 0, 40 });
    const std::vector<playedrecord> records = {
        { 1, wirehex({ msghello, -1, 256, 1, msgloadmap }, { "m1" }) + " " + wirehex({ 0, 1, msgtimeleft, 5,
              msgmapitems, 0, 8, 1, 9, -1, msgplayerstates, 0, 0, 2, 0 }) + " " + state + " " +
              wirehex({ -1, msgsetteam, 0 }, { "good" }), nullptr },
        { 1, wirehex({ msgmarkdead, 0, msgloadout }) + " " + state + " " + wirehex({ msgspectator, 0, 1, msgmasterinfo, 0, 1,
              msgkilled, 0, 1, 3, msghurt, 0, 1, 25, 0, 75, msgknockback, 6, 25, 0, 0, 100, msgshoteffect, 0, 6, 1, 2, 3, 4, 5, 6,
              msgroundover, 0, msgitemappear, 0, msgitemtaken, 0, 1, msgitemwarning, 9, msgpingback, 100, msgasknextmap,
              msgreplaymode, 1, msgplayerleft, 1, msgdemolist, 1 }, { "t: ffa, m1, 1.00kB" }), nullptr },
        { 1, wirehex({ msgteamscore }, { "good" }) + " " + wirehex({ 3, msgbasestate, 0 }, { "good", "" }) + " " +
              wirehex({ 0, 100, msgbaselist, 1, 1 }, { "good", "evil" }) + " " + wirehex({ 4, 100, msgrepammo, 1, msgbaseheal,
              100, 50, 1, 20, msgtargetsclear, msghuntersclear, msgtargetadd, 0, msgtargetdrop, 0, msghunteradd, 0,
              msghunterdrop, 0, msgflagtake, 0, 0, msgflagreturn, 0, 0, msgflagreset, 0, msgflagdrop, 0, 0, 16, 16, 16,
              msgflagscore, 0, 0, 1, 1, msgflaglist, 2, 0, 0, 0, -1, 1, 16, 16, 16, msgteamchat, 0 }, { "hi" }) + " " +
              wirehex({ msgservertext }, { "from the demo" }), nullptr },
        { 1, forward(2, wirehex({ msgplayerinfo }, { "B", "good" }) + " " + wirehex({ msgrespawned }) + " " + state + " " +
              wirehex({ msgchat }, { "hi" }) + " " + wirehex({ msgweaponswitch, 3, msgtaunt, msgsound, 2, msgpingreport, 20,
              msgedittoggle, 1 })) + " " + forward(3, wirehex({ msgtaunt })), nullptr },
        { 0, wirehex({ msgposition, 2, 16, 16, 16, 90, 0, 0, 0, 0, 0, 1, 0 }), nullptr },
        { 2, wirehex({ msgdemofile, 1, 2, 3 }), nullptr },
        // the reader's fuzz case: a death makes a record, whose own block frees it
        { 1, "10 45 55 45 45 05 45 2E", "message 5 in the block of client 69" },
        { 1, forward(2, wirehex({ msghello, 2, 256, 0 })), "message 0 in the block of client 2" },
        { 1, forward(2, forward(2, wirehex({ msgtaunt }))), "message 85 in the block of client 2" },
        { 1, forward(2, wirehex({ msgentityedit, 0, 0, 0, 0, 3, 0, 0, 0, 0 })), "message 35 in the block of client 2" },
        { 1, wirehex({ msgkick, 1 }), "message 50" },
        { 1, wirehex({ 86 }), "message 86" },
        { 1, wirehex({ msgitemappear, 1, msgkilled, 0, 1 }), "message 9" },
        { 1, "1F 41 42", "message 31" },
        { 1, "13 55", "message 85" },
        { 1, forward(2, "03 41"), "message 3 in the block of client 2" },
        { 0, wirehex({ msgchat }, { "x" }), "message 3 among the positions" },
        { 1, wirehex({ msgservertext }, { "still playing" }), nullptr },
    };
    gzFile f = gzopen(path().c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    gzwrite(f, "TORMAQUELIN_DEMO\x01\0\0\0\0\x01\0\0", 24);
    std::vector<std::string> expected;
    std::string lines;
    for(size_t i = 0; i < records.size(); i++)
    {
        putrecord(f, int(i) * 100, records[i].channel, testpeer::fromhex(records[i].bytes));
        if(!records[i].why) expected.push_back(records[i].bytes);
        else
            lines += (lines.empty() ? "" : "|") + std::string("skipped a record of demo \"d.dmo\" at ") +
                     std::to_string(i * 100) + " ms: " + records[i].why;
    }
    gzclose(f);
    EXPECT_EQ(play(100 * (int)records.size()), expected);
    EXPECT_EQ(skiplines, lines);
}

// What a recording server writes of a match plays back whole.
TEST_F(demoplaytest, arecordedmatchplaysbackwhole)
{
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    receive(a, "01 " + str("A") + " " + str("good"));
    receive(b, "01 " + str("B") + " " + str("evil"));
    server.currentmode = 0;
    server.minutesremaining = 10;
    copyfixed(server.servermapname, "m1");
    receive(a, wirehex({ msgmapitems, 0, 8, 1, 9, -1 }));
    server.setupdemorecord();
    ASSERT_NE(server.demorecorder, nullptr);
    server.givespawn(record(a));
    receive(a, wirehex({ msgrespawned, record(a).lifenumber, 6, msgweaponswitch, 3, msgchat }, { "hi" }));
    receive(b, wirehex({ msgtaunt, msgpingreport, 30, msgplayerinfo }, { "Bee", "evil" }));
    server.buildbroadcast();
    server.broadcasttext("said");
    disconnect(b);
    server.enddemorecord();
    ASSERT_EQ(server.demostore.length, 1);
    // the stored demo is the file as clients download it
    std::string file((const char *)server.demostore[0].data, server.demostore[0].length);
    FILE *out = fopen(path().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
    // its records, as the local client is to receive them
    gzFile f = gzopen(path().c_str(), "rb");
    std::string bytes;
    char buf[4096];
    for(int n; (n = gzread(f, buf, sizeof(buf))) > 0;) bytes.append(buf, n);
    gzclose(f);
    std::vector<std::string> records;
    for(size_t at = 24; at + 12 <= bytes.size();)
    {
        int length = (unsigned char)bytes[at + 8] | (unsigned char)bytes[at + 9] << 8 | (unsigned char)bytes[at + 10] << 16;
        records.push_back(testpeer::hex(bytes.substr(at + 12, length)));
        at += 12 + length;
    }
    ASSERT_GE(records.size(), 6u); // the welcome, two names, a flush, a text, a leaving
    restart();
    EXPECT_EQ(play(1000), records);
    EXPECT_EQ(skiplines, "");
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
