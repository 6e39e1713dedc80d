// The shooter's dedicated server reading what peers send: refused types,
// positions, pings and relays, map votes, privileges, master modes, kicks,
// bans and spectators, and peers that misbehave on purpose. Peer A comes
// from 127.0.0.1, B from 127.0.0.2; bytes are given in hex.
#include <gtest/gtest.h>
#include <functional>
#include "fpsserverrun.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::fromhex;
using testpeer::hex;
using testpeer::serviceuntil;

namespace
{
// a text on the wire: its characters, then 0
std::string str(const std::string &t) { return hex(t + std::string(1, '\0')); }
std::string servertext(const std::string &t) { return "1F " + str(t); }
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for(int i = 0; i < n; i++) out += s;
    return out;
}

struct fpsdispatch : fpsserverrun
{
    // the server on the address, with A from 127.0.0.1 and then B from 127.0.0.2 in it
    bool startwith(const std::string &address, const std::vector<std::string> &options, enetpeer &a, enetpeer &b)
    {
        return start(address, options) && join(a, "127.0.0.1") && join(b, "127.0.0.2", { &a });
    }
    // the peer is gone with the reason
    bool droppedwith(enetpeer &p, unsigned int reason, std::initializer_list<enetpeer *> others = {})
    {
        return serveuntil(p, others, [&] { return p.disconnected; }) && p.disconnectdata == reason;
    }
    // B's answer to a ping proves it is still served
    bool answers(enetpeer &b, int stamp, std::initializer_list<enetpeer *> others = {})
    {
        size_t seen = b.received.size();
        std::string ping = "19 " + hex(std::string(1, (char)stamp));
        send(b, ping, 1, false);
        return waitbytes(b, "1A " + hex(std::string(1, (char)stamp)), seen, others);
    }
};
}

TEST_F(fpsdispatch, forbiddentypesdroptheirsender)
{
    ASSERT_TRUE(start("127.0.42.1", { "-c6" })) << server.text;
    enetpeer b;
    ASSERT_TRUE(join(b, "127.0.0.2"));
    const char *packets[] = { "56", "00", "18", "50", "23 00 00 00 00 00 00 00 00 00" };
    for(const char *bytes : packets)
    {
        enetpeer a;
        ASSERT_TRUE(join(a, "127.0.0.1", { &b }));
        std::string cn = hex(std::string(1, firstmessage(a)->bytes[1]));
        size_t seen = b.received.size();
        server.text.clear();
        send(a, bytes);
        EXPECT_TRUE(droppedwith(a, 4, { &b })) << bytes;
        EXPECT_TRUE(server.waitfor("client (127.0.0.1) disconnected because: tag type\n")) << bytes << server.text;
        EXPECT_TRUE(waitbytes(b, "05 " + cn, seen)) << bytes;
        EXPECT_TRUE(waitbytes(b, servertext("client (127.0.0.1) disconnected because: tag type\n"), seen)) << bytes;
    }

    // edit mode outside cooperative editing is ignored: the sender stays, nothing goes on
    enetpeer a;
    ASSERT_TRUE(join(a, "127.0.0.1", { &b }));
    size_t seen = b.received.size();
    send(a, "22 01 03 " + str("ok"));
    ASSERT_TRUE(waitbytes(b, "03 " + str("ok"), seen, { &a }));
    EXPECT_EQ(countreceived(b, "22 01", seen), 0);
    EXPECT_FALSE(a.disconnected);
}

TEST_F(fpsdispatch, positionspingsandrelays)
{
    enetpeer a, b;
    ASSERT_TRUE(startwith("127.0.42.2", { "-c6" }, a, b)) << server.text;

    // the ping comes back on the message channel, unreliable
    size_t seen = a.received.size();
    send(a, "19 80 D2 04", 1, false);
    ASSERT_TRUE(waitbytes(a, "1A 80 D2 04", seen, { &b }));
    for(size_t i = seen; i < a.received.size(); i++)
    {
        if(hex(a.received[i].bytes) != "1A 80 D2 04") continue;
        EXPECT_FALSE(a.received[i].reliable);
    }

    // a name and a chat reach B inside the forward message, reliably; A gets nothing of its own
    size_t seenb = b.received.size(), seena = a.received.size();
    send(a, "01 41 00 00");
    ASSERT_TRUE(waitbytes(b, "55 00 04 01 41 00 00", seenb, { &a }));
    send(a, "03 68 69 00");
    ASSERT_TRUE(waitbytes(b, "55 00 04 03 68 69 00", seenb, { &a }));
    for(size_t i = seenb; i < b.received.size(); i++)
    {
        if(!countbytes(hex(b.received[i].bytes), "55 00 04 03 68 69 00")) continue;
        EXPECT_TRUE(b.received[i].reliable);
    }
    settle({ &a, &b });
    EXPECT_EQ(countreceived(a, "55 00", seena), 0);

    // a position naming A's number drops B with client num
    send(b, "02 00 00 00 00 00 00 00 00 00 00 00 00", 0, false);
    EXPECT_TRUE(droppedwith(b, 2, { &a }));
    // a message cut short: end of packet
    send(a, "17");
    EXPECT_TRUE(droppedwith(a, 1));
    EXPECT_TRUE(server.waitfor("client (127.0.0.1) disconnected because: end of packet\n")) << server.text;
}

TEST_F(fpsdispatch, mapvotes)
{
    ASSERT_TRUE(start("127.0.42.3", { "-c6" })) << server.text;
    enetpeer a;
    ASSERT_TRUE(join(a, "127.0.0.1"));
    send(a, "01 41 00 00");
    size_t seen = a.received.size();
    send(a, "15 6D 31 00 00");
    const std::string expected = servertext("A suggests ffa/default on map m1 (select map to vote)") + " " +
                                 servertext("vote passed by majority") + " 14 6D 31 00 00 01 1C 0A " +
                                 "0E 01 64 64 00 00 06 00 00 00 00 01 28";
    ASSERT_TRUE(waitbytes(a, "0E 01 64 64", seen));
    std::string got;
    for(size_t i = seen; i < a.received.size(); i++)
        if(a.received[i].channel == 1) got += (got.empty() ? "" : " ") + hex(a.received[i].bytes);
    EXPECT_EQ(got, expected);
    // the information reply names the map and the minutes left
    std::vector<std::string> info = ask(ip, "01");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].substr(0, 23), "01 01 05 80 00 01 00 0A");
    EXPECT_EQ(countbytes(info[0], "6D 31 00"), 1) << info[0];

    // with B there A's vote alone passes nothing; B's identical one does. Mode 19 is ffa.
    enetpeer b;
    ASSERT_TRUE(join(b, "127.0.0.2", { &a }));
    send(b, "01 42 00 00");
    seen = a.received.size();
    send(a, "15 6D 32 00 13");
    ASSERT_TRUE(waitbytes(a, servertext("A suggests ffa/default on map m2 (select map to vote)"), seen, { &b }));
    settle({ &a, &b });
    EXPECT_EQ(countreceived(a, "14 6D 32", seen), 0);
    send(b, "15 6D 32 00 00");
    EXPECT_TRUE(waitbytes(a, servertext("vote passed by majority") , seen, { &b }));
    EXPECT_TRUE(waitbytes(a, "14 6D 32 00 00 01", seen, { &b }));

    // a name every client would read as a path outside the maps is never announced
    seen = a.received.size();
    send(b, "15 " + str("../x") + " 00");
    settle({ &a, &b });
    EXPECT_EQ(countreceived(a, "2E 2E 2F 78", seen), 0);
}

TEST_F(fpsdispatch, masterclaimsandapprovals)
{
    enetpeer a, b;
    ASSERT_TRUE(startwith("127.0.42.4", { "-c6" }, a, b)) << server.text;
    send(a, "01 41 00 00");
    size_t seen = b.received.size();
    send(a, "36 01 00");
    EXPECT_TRUE(waitbytes(b, servertext("A claimed master"), seen, { &a }));
    EXPECT_TRUE(waitbytes(b, "34 00 01", seen, { &a }));
    EXPECT_TRUE(waitbytes(a, "34 00 01", 0, { &b }));

    // a master's kick bans the address until the bans are cleared
    send(a, "32 01");
    EXPECT_TRUE(droppedwith(b, 3, { &a }));
    enetpeer again;
    EXPECT_FALSE(join(again, "127.0.0.2", { &a }));
    EXPECT_EQ(again.disconnectdata, 5u);
    seen = a.received.size();
    send(a, "33");
    EXPECT_TRUE(waitbytes(a, servertext("cleared all bans"), seen));
    enetpeer back;
    ASSERT_TRUE(join(back, "127.0.0.2", { &a }));

    // spectating oneself is heard by all; coming back alone is not allowed
    std::string cn = hex(std::string(1, firstmessage(back)->bytes[1]));
    seen = a.received.size();
    send(back, "35 " + cn + " 01");
    EXPECT_TRUE(waitbytes(a, "35 " + cn + " 01", seen, { &back }));
    EXPECT_TRUE(waitbytes(back, "35 " + cn + " 01", 0, { &a }));
    seen = a.received.size();
    send(back, "35 " + cn + " 00");
    settle({ &a, &back });
    EXPECT_EQ(countreceived(a, "35 " + cn + " 00", seen), 0);
}

TEST_F(fpsdispatch, approvalonalimitedserver)
{
    enetpeer a, b;
    ASSERT_TRUE(startwith("127.0.42.5", { "-c6", "-o1" }, a, b)) << server.text;
    send(a, "01 41 00 00");
    size_t seen = b.received.size();
    send(a, "36 01 00");
    EXPECT_TRUE(waitbytes(b, servertext("A wants master. Type \"/approve 0\" to approve."), seen, { &a }));
    send(b, "38 00");
    EXPECT_TRUE(waitbytes(b, servertext("A approved for master"), seen, { &a }));
    EXPECT_TRUE(waitbytes(b, "34 00 01", seen, { &a }));
    // a master of this server may not lock it
    seen = a.received.size();
    send(a, "31 02");
    EXPECT_TRUE(waitbytes(a, servertext("mastermode 2 is disabled on this server"), seen, { &b }));
}

TEST_F(fpsdispatch, adminpasswordandlockedmode)
{
    enetpeer a, b;
    ASSERT_TRUE(startwith("127.0.42.6", { "-c6", "-psecret" }, a, b)) << server.text;
    send(a, "01 41 00 00");
    send(b, "01 42 00 00");
    // unprivileged, the master mode stays
    size_t seen = a.received.size();
    send(a, "31 02");
    settle({ &a, &b });
    EXPECT_EQ(countreceived(a, "6D 61 73 74 65 72 6D 6F 64 65", seen), 0);

    // five wrong passwords from B's address: the right one is not heard for a while
    for(int i = 0; i < 5; i++) send(b, "36 01 " + str("guess"));
    settle({ &a, &b });
    seen = a.received.size();
    send(b, "36 01 73 65 63 72 65 74 00");
    settle({ &a, &b }, 300);
    EXPECT_EQ(countreceived(a, servertext("B claimed admin"), seen), 0);
    EXPECT_EQ(countreceived(a, "34 01 02", seen), 0);

    // A's address never guessed
    send(a, "36 01 73 65 63 72 65 74 00");
    EXPECT_TRUE(waitbytes(a, servertext("A claimed admin"), seen, { &b }));
    EXPECT_TRUE(waitbytes(a, "34 00 02", seen, { &b }));
    send(a, "31 02");
    EXPECT_TRUE(waitbytes(b, servertext("mastermode is now locked (2)"), seen, { &a }));
    // a newcomer watches: it is a spectator and gets no life
    enetpeer c;
    ASSERT_TRUE(join(c, "127.0.0.3", { &a, &b }));
    std::string welcome = hex(firstmessage(c)->bytes);
    EXPECT_EQ(countbytes(welcome, "35 02 01"), 1) << welcome;
    EXPECT_EQ(countbytes(welcome, "0E"), 0) << welcome;
    // the password is never shown
    server.stop();
    EXPECT_EQ(server.text.find("secret"), std::string::npos) << server.text;
}

TEST_F(fpsdispatch, hostiletextsvotesandcounts)
{
    enetpeer a, b;
    ASSERT_TRUE(startwith("127.0.42.7", { "-c6" }, a, b)) << server.text;
    size_t seen = b.received.size();
    send(a, "01 " + str(repeat("n", 4000)) + " 00");
    EXPECT_TRUE(waitbytes(b, "01 " + str(repeat("n", 15)) + " 00", seen, { &a }));
    send(a, "03 " + str(repeat("c", 4000)));
    EXPECT_TRUE(waitbytes(b, "03 " + str(repeat("c", 259)), seen, { &a }));
    send(a, "15 " + str("../x") + " 00");
    settle({ &a, &b });
    EXPECT_EQ(countreceived(b, "2E 2E 2F 78", seen), 0);
    EXPECT_TRUE(answers(b, 1, { &a }));

    // an index of 2^31 reads negative and ends the list; a billion hits end with the packet
    send(a, "20 81 00 00 00 80");
    settle({ &a, &b });
    EXPECT_FALSE(a.disconnected);
    send(a, "06 00 00 00 00 00 00 00 00 81 00 CA 9A 3B 01 00 01 00 00 00");
    EXPECT_TRUE(droppedwith(a, 1, { &b }));
    EXPECT_TRUE(answers(b, 2));

    // 2000 chats in a second: B hears a burst and the budget, A stays
    enetpeer c;
    ASSERT_TRUE(join(c, "127.0.0.3", { &b }));
    seen = b.received.size();
    unsigned int begin = testpeer::nowms();
    for(int i = 0; i < 20; i++)
    {
        send(c, repeat("03 7A 71 00 ", 100));
        serviceuntil({ &b, &c }, [] { return false; }, 50);
    }
    unsigned int seconds = (testpeer::nowms() - begin) / 1000 + 1;
    settle({ &b, &c }, 300);
    int heard = countreceived(b, "03 7A 71 00", seen);
    EXPECT_GE(heard, 20);
    EXPECT_LE(heard, 20 + 10 * (int)seconds);
    EXPECT_FALSE(c.disconnected);
    EXPECT_FALSE(b.disconnected);
}

TEST_F(fpsdispatch, asilentpeertimesoutandfreedslotsadmitnewpeers)
{
    ASSERT_TRUE(start("127.0.42.8", { "-c6" })) << server.text;
    enetpeer b, silent;
    ASSERT_TRUE(join(b, "127.0.0.2"));
    ASSERT_TRUE(join(silent, "127.0.0.3", { &b }));
    // from here the silent peer acknowledges nothing; B keeps getting answers
    unsigned int start = testpeer::nowms();
    int stamp = 0;
    while(server.text.find("disconnected client (127.0.0.3)") == std::string::npos)
    {
        ASSERT_LT(testpeer::nowms() - start, 40000u) << server.text;
        ASSERT_TRUE(answers(b, ++stamp & 0x7F)) << stamp;
        server.waitfor("disconnected client (127.0.0.3)", 250);
    }
    EXPECT_TRUE(answers(b, 100));

    // the five free slots take five newcomers
    enetpeer more[5];
    for(int i = 0; i < 5; i++) EXPECT_TRUE(join(more[i], "127.0.1." + std::to_string(i + 1), { &b })) << i;
    EXPECT_FALSE(b.disconnected);
}
