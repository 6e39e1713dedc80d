// The capture and capture-the-flag modes on the shooter's dedicated server,
// played by scripted peers: A from 127.0.0.1 and B from 127.0.0.2 vote the
// mode together, report the map's bases or flags as a client does after
// loading it, and stand in bases and at flags by their position messages.
// Bytes are given in hex.
#include <gtest/gtest.h>
#include "fpsserverrun.h"
#include "util/bytebuffer.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::hex;

namespace
{
std::string byte(int v) { return hex(std::string(1, (char)v)); }
std::string text(const std::string &t) { return hex(t + std::string(1, '\0')); }

// a point in 1/16 units, as lists of bases and flags carry it
std::string point(float x, float y, float z) { return testpeer::wirehex({ int(x * 16), int(y * 16), int(z * 16) }); }

// a position message of the client with its eye at the point, standing
// still; sent reliably on the position channel, for a peer that sends one
// where a client sends thirty a second may not lose it (ENet drops unreliable
// packets when round trips vary, as they do on a loaded machine)
std::string position(int cn, float x, float y, float z)
{
    unsigned char data[64];
    bytebuffer p(data, sizeof(data));
    packint(p, 2);
    packint(p, cn);
    for(float v : { x, y, z }) packuint(p, (unsigned int)(v * 16));
    return hex(std::string((const char *)data, p.length())) + " 00 00 00 00 00 00 01 00";
}

struct fpscapture : fpsserverrun
{
    enetpeer a, b;

    // both peers on the server, the mode voted by both on map m1, both alive with their loadout
    bool startmode(const std::string &address, int mode)
    {
        if(!start(address, { "-c8" }) || !join(a, "127.0.0.1") || !join(b, "127.0.0.2", { &a })) return false;
        size_t seena = a.received.size(), seenb = b.received.size();
        send(a, "15 6D 31 00 " + byte(mode));
        send(b, "15 6D 31 00 " + byte(mode));
        if(!waitbytes(a, "0E 01", seena, { &b }) || !waitbytes(b, "0E 01", seenb, { &a })) return false;
        send(a, "0F 01 06");
        send(b, "0F 01 06");
        // each sees the other's confirmation: both are alive
        return waitbytes(a, "55 01", seena, { &b }) && waitbytes(b, "55 00", seenb, { &a });
    }
    // seconds from begin, taken before sending what starts the interval on
    // the server's clock, until the bytes reached the peer; -1 when not within
    // the bound. However late the peers see a message, the time the server
    // measured lies within.
    double secondsuntil(enetpeer &p, const std::string &bytes, size_t from, unsigned int begin, int boundms)
    {
        if(!waitbytes(p, bytes, from, { p.peer == a.peer ? &b : &a }, boundms)) return -1;
        return (testpeer::nowms() - begin) / 1000.0;
    }
    static std::string messagesince(const enetpeer &p, size_t from)
    {
        std::string got;
        for(size_t i = from; i < p.received.size(); i++)
            if(p.received[i].channel == 1) got += (got.empty() ? "" : " | ") + hex(p.received[i].bytes);
        return got;
    }
};
}

TEST_F(fpscapture, standinginthebasetakesitandallbaseswinthematch)
{
    ASSERT_TRUE(startmode("127.0.46.1", 12)) << server.text;
    // the map change put A on "good" and B on "evil", told to everyone
    EXPECT_EQ(countreceived(a, "37 00 " + text("good")), 1);
    EXPECT_EQ(countreceived(b, "37 00 " + text("good")), 1);
    EXPECT_EQ(countreceived(a, "37 01 " + text("evil")), 1);
    EXPECT_EQ(countreceived(b, "37 01 " + text("evil")), 1);

    // one base of a random type at (100, 100, 0)
    size_t seena = a.received.size(), seenb = b.received.size();
    send(a, "39 01 00 " + point(100, 100, 0));
    ASSERT_TRUE(waitbytes(b, "39 01", seenb, { &a })) << messagesince(b, seenb);
    std::string list = messagesince(b, seenb);
    size_t at = list.find("39 01 0");
    ASSERT_NE(at, std::string::npos);
    int type = list[at + 7] - '0';
    EXPECT_GE(type, 1);
    EXPECT_LE(type, 5);
    EXPECT_EQ(list.substr(at + 8, 13), " 00 00 00 00") << list;

    // A's eye 6 above it: the conversion starts at once and takes 7 seconds
    seena = a.received.size();
    seenb = b.received.size();
    unsigned int entered = testpeer::nowms();
    send(a, position(0, 100, 100, 6), 0);
    ASSERT_TRUE(waitbytes(b, "3A 00 00 " + text("good") + " 00 00", seenb, { &a }, 2000));
    double took = secondsuntil(b, "3B " + text("good") + " 01", seenb, entered, 30000);
    EXPECT_GE(took, 5.9);
    EXPECT_LE(took, 14);
    // with every base its own the team has 10000 and the match ends
    EXPECT_TRUE(waitbytes(b, "3B " + text("good") + " 80 10 27", seenb, { &a }, 3000)) << messagesince(b, seenb);
    EXPECT_TRUE(waitbytes(b, "1C 00", seenb, { &a }, 3000));
    EXPECT_TRUE(waitbytes(a, "1C 00", seena, { &b }, 3000));
}

TEST_F(fpscapture, instagibcapturesfasterandanownedbasefallsafter14seconds)
{
    ASSERT_TRUE(startmode("127.0.46.2", 13)) << server.text;
    // two bases: (100, 100, 0) of shotgun shells and (1000, 1000, 0) of bullets
    size_t seenb = b.received.size();
    send(a, "39 02 01 " + point(100, 100, 0) + " 02 " + point(1000, 1000, 0));
    ASSERT_TRUE(waitbytes(b, "39 02 01 00 00 00 00 02", seenb, { &a })) << messagesince(b, seenb);
    seenb = b.received.size();
    unsigned int entered = testpeer::nowms();
    send(a, position(0, 100, 100, 6), 0);
    double took = secondsuntil(b, "3B " + text("good") + " 01", seenb, entered, 30000);
    EXPECT_GE(took, 2.9);
    EXPECT_LE(took, 9);
    // B comes in beside A: with a defender inside the base holds
    size_t seena = a.received.size();
    send(b, position(1, 110, 100, 6), 0);
    ASSERT_TRUE(waitbytes(a, "3A 00 " + text("good") + " " + text("evil"), seena, { &b }, 3000));
    settle({ &a, &b }, 2500);
    EXPECT_EQ(countreceived(a, "3A 00 00 " + text("evil"), seena), 0) << messagesince(a, seena);
    // A leaves: 7 whole seconds at 30 a second and it is nobody's
    seena = a.received.size();
    unsigned int left = testpeer::nowms();
    send(a, position(0, 500, 500, 6), 0);
    took = secondsuntil(a, "3A 00 00 " + text("evil"), seena, left, 30000);
    EXPECT_GE(took, 5.9);
    EXPECT_LE(took, 14);
}

TEST_F(fpscapture, anownedbaseturnsneutralafter14seconds)
{
    ASSERT_TRUE(startmode("127.0.46.3", 12)) << server.text;
    size_t seenb = b.received.size();
    send(a, "39 02 01 " + point(100, 100, 0) + " 02 " + point(1000, 1000, 0));
    ASSERT_TRUE(waitbytes(b, "39 02", seenb, { &a }));
    send(a, position(0, 100, 100, 6), 0);
    ASSERT_TRUE(waitbytes(b, "3B " + text("good") + " 01", seenb, { &a }, 30000));
    // a second base list for the map changes nothing
    size_t seena = a.received.size();
    send(b, "39 01 01 " + point(100, 100, 0));
    unsigned int swapped = testpeer::nowms();
    send(a, position(0, 500, 500, 6), 0);
    send(b, position(1, 100, 100, 6), 0);
    ASSERT_TRUE(waitbytes(a, "3A 00 " + text("good") + " " + text("evil") + " 00", seena, { &b }, 3000));
    double took = secondsuntil(a, "3A 00 00 " + text("evil"), seena, swapped, 40000);
    EXPECT_GE(took, 12.9);
    EXPECT_LE(took, 24);
    EXPECT_EQ(countreceived(a, "39 01 01", seena), 0);

    // the team-score reply: "good" with its point and no base left, "evil" with neither
    std::vector<std::string> reply = ask(ip, "00 02");
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].substr(0, 18), "00 02 FF 67 00 0C ") << reply[0];
    EXPECT_NE(reply[0].find(text("good") + " 01 00"), std::string::npos) << reply[0];
    EXPECT_NE(reply[0].find(text("evil") + " 00 00"), std::string::npos) << reply[0];
}

TEST_F(fpscapture, flagsaretakenscoreddroppedandgohome)
{
    ASSERT_TRUE(startmode("127.0.46.4", 17)) << server.text;
    // good's flag at (100, 100, 0), evil's at (1000, 1000, 0)
    send(a, "53 02 01 " + point(100, 100, 0) + " 02 " + point(1000, 1000, 0));
    size_t seena = a.received.size(), seenb = b.received.size();
    send(a, "4E 01");
    ASSERT_TRUE(waitbytes(b, "4E 00 01", seenb, { &a }));
    EXPECT_TRUE(waitbytes(a, "4E 00 01", seena, { &b }));
    // A's feet at its own flag at home: a capture
    seenb = b.received.size();
    send(a, position(0, 100, 100, 14), 0);
    ASSERT_TRUE(waitbytes(b, "52 00 01 00 01", seenb, { &a })) << messagesince(b, seenb);

    // B takes good's flag and kills itself: the flag lies where B stood and goes home 10 s later
    send(b, position(1, 2, 3, 1), 0);
    seena = a.received.size();
    send(b, "4E 00");
    ASSERT_TRUE(waitbytes(a, "4E 01 00", seena, { &b }));
    unsigned int dropped = testpeer::nowms();
    send(b, "08");
    ASSERT_TRUE(waitbytes(a, "51 01 00 20 30 10", seena, { &b })) << messagesince(a, seena);
    double took = secondsuntil(a, "50 00", seena, dropped, 30000);
    EXPECT_GE(took, 9);
    EXPECT_LE(took, 17);
}

TEST_F(fpscapture, onlygoodandeviltakeflagsandthereplylistsflagteams)
{
    ASSERT_TRUE(startmode("127.0.46.5", 17)) << server.text;
    // both flags evil's
    send(a, "53 02 02 " + point(100, 100, 0) + " 02 " + point(1000, 1000, 0));
    // B asks for a team of its own: refused, it stays on "evil", and takes no flag of its own team
    size_t seena = a.received.size();
    send(b, "01 " + text("B") + " " + text("red"));
    send(b, "4E 00");
    settle({ &a, &b }, 500);
    EXPECT_EQ(countreceived(a, "4E 01", seena), 0) << messagesince(a, seena);
    std::vector<std::string> reply = ask(ip, "00 02");
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0], "00 02 FF 67 00 11 0A " + text("evil") + " 00 FF");
    // A takes one
    send(a, "4E 01");
    EXPECT_TRUE(waitbytes(a, "4E 00 01", seena, { &b }));
}
