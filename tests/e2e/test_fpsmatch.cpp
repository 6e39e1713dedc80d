// A match on the shooter's dedicated server between scripted peers: shots
// hurt and kill, forged ray counts do not, a suicide costs a frag, items come
// back, and every flush forwards the positions of the living to the others;
// arena rounds end and assassins hunt their targets. Peer A comes from 127.0.0.1 and starts the
// map by its vote, B from 127.0.0.2 joins it; both confirm their loadouts.
// Bytes are given in hex.
#include <gtest/gtest.h>
#include <algorithm>
#include "fpsserverrun.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::hex;

namespace
{
std::string byte(int v) { return hex(std::string(1, (char)v)); }

struct fpsmatch : fpsserverrun
{
    // A votes for map m1 in the mode and gets its loadout, B joins the running map; both confirm with the gun
    bool startmatch(const std::string &address, int mode, int gun, enetpeer &a, enetpeer &b, std::string *loadout = nullptr)
    {
        if(!start(address, { "-c8" }) || !join(a, "127.0.0.1")) return false;
        size_t seen = a.received.size();
        send(a, "15 6D 31 00 " + byte(mode));
        if(!waitbytes(a, "0E 01", seen)) return false;
        if(loadout) *loadout = messagesince(a, seen);
        if(!join(b, "127.0.0.2", { &a })) return false;
        send(a, "0F 01 " + byte(gun));
        send(b, "0F 01 " + byte(gun));
        return waitbytes(b, "55 00", 0, { &a }) && waitbytes(a, "55 01", 0, { &b });
    }
    // the message-channel packets since the index, joined
    static std::string messagesince(const enetpeer &p, size_t from)
    {
        std::string got;
        for(size_t i = from; i < p.received.size(); i++)
            if(p.received[i].channel == 1) got += (got.empty() ? "" : " ") + hex(p.received[i].bytes);
        return got;
    }
    static int positionpackets(const enetpeer &p, size_t from = 0)
    {
        int n = 0;
        for(size_t i = from; i < p.received.size(); i++) n += p.received[i].channel == 0;
        return n;
    }
};

// a position of the client with a mark in its first coordinate
std::string position(int cn, int mark) { return "02 " + byte(cn) + " " + byte(mark) + " 00 00 00 00 00 00 00 00 01 00"; }
}

TEST_F(fpsmatch, pistolshotshurtaftertheirdelayandasuicidecostsafrag)
{
    enetpeer a, b;
    std::string loadout;
    ASSERT_TRUE(startmatch("127.0.43.1", 0, 6, a, b, &loadout)) << server.text;
    EXPECT_NE(loadout.find("0E 01 64 64 00 00 06 00 00 00 00 01 28"), std::string::npos) << loadout;
    EXPECT_EQ(countreceived(b, "55 00 0D 0F 01 64 64 00 00 06 00 00 00 00 01 28"), 1);

    // a shot on B and one 100 ms of event time later in the same packet: only the first counts
    size_t seena = a.received.size(), seenb = b.received.size();
    send(a, "06 00 06 00 00 00 00 00 00 01 01 01 01 00 00 00 "
            "06 64 06 00 00 00 00 00 00 01 01 01 01 00 00 00");
    ASSERT_TRUE(waitbytes(b, "0A 01 00 19 00 4B", seenb, { &a }));
    ASSERT_TRUE(waitbytes(a, "0A 01 00 19 00 4B", seena, { &b }));
    settle({ &a, &b }, 300);
    EXPECT_EQ(countreceived(b, "0C 00 06 00 00 00 00 00 00", seenb), 1);
    EXPECT_EQ(countreceived(a, "0C 00", seena), 0);
    EXPECT_EQ(countreceived(b, "0A 01 00", seenb), 1);

    // 700 ms later it counts again, and the push reaches B alone
    seena = a.received.size();
    seenb = b.received.size();
    send(a, "06 80 BC 02 06 00 00 00 00 00 00 01 01 01 01 00 64 00");
    ASSERT_TRUE(waitbytes(b, "0A 01 00 19 00 32", seenb, { &a }));
    EXPECT_TRUE(waitbytes(b, "0B 06 19 00 64 00", seenb, { &a }));
    ASSERT_TRUE(waitbytes(a, "0A 01 00 19 00 32", seena, { &b }));
    settle({ &a, &b });
    EXPECT_EQ(countreceived(a, "0B", seena), 0);

    // a suicide without rules: minus one, told to everyone
    seena = a.received.size();
    seenb = b.received.size();
    send(a, "08");
    EXPECT_TRUE(waitbytes(a, "09 00 00 FF", seena, { &b }));
    EXPECT_TRUE(waitbytes(b, "09 00 00 FF", seenb, { &a }));
}

TEST_F(fpsmatch, instagibriflekillsandshotgunraysstopat20)
{
    enetpeer a, b;
    std::string loadout;
    ASSERT_TRUE(startmatch("127.0.43.2", 4, 4, a, b, &loadout)) << server.text;
    EXPECT_NE(loadout.find("0E 01 01 64 00 00 04 00 00 00 64 00 00"), std::string::npos) << loadout;
    size_t seenb = b.received.size();
    send(a, "06 00 04 00 00 00 00 00 00 01 01 01 01 00 00 00");
    ASSERT_TRUE(waitbytes(b, "0A 01 00 64 00 9D", seenb, { &a }));
    EXPECT_TRUE(waitbytes(b, "09 01 00 01", seenb, { &a }));
    EXPECT_LT(messagesince(b, seenb).find("0A 01 00 64 00 9D"), messagesince(b, seenb).find("09 01 00 01"));

    // efficiency: two shotgun records of 15 and 10 rays on B, only the first applies
    enetpeer c, d;
    server.stop();
    server.text.clear();
    ASSERT_TRUE(startmatch("127.0.43.3", 6, 1, c, d)) << server.text;
    size_t seen = d.received.size();
    send(c, "06 00 01 00 00 00 00 00 00 02 01 01 0F 00 00 00 01 01 0A 00 00 00");
    ASSERT_TRUE(waitbytes(d, "0A 01 00 80 96 00 19 19", seen, { &c }));
    settle({ &c, &d }, 300);
    EXPECT_EQ(countreceived(d, "0A 01 00", seen), 1);
}

TEST_F(fpsmatch, aforgedhitrecordofhugeraycountskillsnobody)
{
    enetpeer a, b;
    ASSERT_TRUE(startmatch("127.0.183.1", 0, 6, a, b)) << server.text;
    // one pistol bullet on B in three records of 2^31 - 1, 1 and 2^31 - 1 rays
    size_t seenb = b.received.size();
    send(a, "06 00 06 00 00 00 00 00 00 03 01 01 81 FF FF FF 7F 00 00 00 01 01 01 00 00 00 "
            "01 01 81 FF FF FF 7F 00 00 00");
    ASSERT_TRUE(waitbytes(b, "0C 00 06", seenb, { &a }));
    settle({ &a, &b }, 300);
    // the first count is past the cap: the shot hurts nobody
    EXPECT_EQ(countreceived(b, "0A 01 00", seenb), 0);
    EXPECT_EQ(countreceived(b, "09 01 00", seenb), 0);
}

TEST_F(fpsmatch, itemsaretakenandcomeback)
{
    enetpeer a, b;
    ASSERT_TRUE(startmatch("127.0.43.4", 0, 6, a, b)) << server.text;
    size_t seena = a.received.size(), seenb = b.received.size();
    send(a, "20 05 08 06 0E FF 17 05");
    ASSERT_TRUE(waitbytes(b, "1E 05 00", seenb, { &a }));
    unsigned int taken = testpeer::nowms();
    EXPECT_TRUE(waitbytes(a, "1E 05 00", seena, { &b }));
    // full health: the health item is not for A
    send(a, "17 06");
    // with two players the shells return after 16 s
    ASSERT_TRUE(waitbytes(b, "16 05", seenb, { &a }, 25000));
    unsigned int back = testpeer::nowms() - taken;
    EXPECT_GE(back, 15000u);
    EXPECT_LE(back, 20000u);
    EXPECT_EQ(countreceived(b, "1E 06", seenb), 0);
}

TEST_F(fpsmatch, positionsgototheothersofthelivingonly)
{
    enetpeer a, b;
    ASSERT_TRUE(startmatch("127.0.43.5", 0, 6, a, b)) << server.text;
    size_t seen = b.received.size();
    std::vector<std::string> sent;
    unsigned int begin = testpeer::nowms(), next = begin;
    // a little more often than the server flushes, so that every flush finds a new one
    while(testpeer::nowms() - begin < 2000)
    {
        if(testpeer::nowms() >= next)
        {
            sent.push_back(position(0, (int)sent.size() & 0x7F));
            send(a, sent.back(), 0, false);
            next += 25;
        }
        a.service(1);
        b.service(1);
    }
    unsigned int length = testpeer::nowms() - begin;
    settle({ &a, &b });
    int got = positionpackets(b, seen);
    EXPECT_GE(got, (int)(25 * length / 1000) - 1) << length;
    for(size_t i = seen; i < b.received.size(); i++)
    {
        const testpeer::packet &p = b.received[i];
        if(p.channel) continue;
        EXPECT_FALSE(p.reliable);
        EXPECT_NE(std::find(sent.begin(), sent.end(), hex(p.bytes)), sent.end()) << hex(p.bytes);
    }
    EXPECT_EQ(positionpackets(a), 0);

    // dead, A moves alone
    size_t seenb = b.received.size();
    send(a, "08");
    ASSERT_TRUE(waitbytes(b, "09 00 00 FF", seenb, { &a }));
    seen = b.received.size();
    for(int i = 0; i < 15; i++)
    {
        send(a, position(0, i), 0, false);
        settle({ &a, &b }, 33);
    }
    settle({ &a, &b });
    EXPECT_EQ(positionpackets(b, seen), 0);
}

TEST_F(fpsmatch, sixtyfourplayersmovingatonce)
{
    const int count = 64;
    ASSERT_TRUE(start("127.0.43.6", { "-c70" })) << server.text;
    enetpeer peers[count];
    ASSERT_TRUE(join(peers[0], "127.0.9.1"));
    size_t seen = peers[0].received.size();
    send(peers[0], "15 6D 31 00 00");
    ASSERT_TRUE(waitbytes(peers[0], "0E 01", seen));
    for(int i = 1; i < count; i++) ASSERT_TRUE(peers[i].open("127.0.9." + std::to_string(i + 1), ip)) << i;
    auto serviceall = [&] {
        for(enetpeer &p : peers) p.service(0);
    };
    unsigned int start = testpeer::nowms();
    for(int i = 1; i < count; i++)
        while(!firstmessage(peers[i]) && !peers[i].disconnected)
        {
            ASSERT_LT(testpeer::nowms() - start, 20000u) << i;
            serviceall();
            usleep(1000);
        }
    int cn[count];
    for(int i = 0; i < count; i++)
    {
        cn[i] = (unsigned char)firstmessage(peers[i])->bytes[1];
        send(peers[i], "0F 01 06");
    }
    size_t marks[count];
    for(int i = 0; i < count; i++) marks[i] = peers[i].received.size();
    unsigned int begin = testpeer::nowms(), next = begin;
    int round = 0;
    while(testpeer::nowms() - begin < 3000)
    {
        if(testpeer::nowms() >= next)
        {
            for(int i = 0; i < count; i++) send(peers[i], position(cn[i], round & 0x7F), 0, false);
            round++;
            next += 33;
        }
        serviceall();
        usleep(500);
    }
    unsigned int length = testpeer::nowms() - begin;
    for(int i = 0; i < count; i++)
    {
        EXPECT_FALSE(peers[i].disconnected) << i;
        EXPECT_GE(positionpackets(peers[i], marks[i]), (int)(25 * length / 1000)) << i << " in " << length << " ms";
    }
}

TEST_F(fpsmatch, arenaroundsendandeverybodylivesagain)
{
    enetpeer a, b, c;
    ASSERT_TRUE(startmatch("127.0.147.1", 8, 4, a, b)) << server.text;
    // C joins during the round: marked dead in its welcome, no life of its own
    size_t seena = a.received.size(), seenb = b.received.size();
    ASSERT_TRUE(join(c, "127.0.0.3", { &a, &b }));
    std::string welcome = hex(firstmessage(c)->bytes);
    EXPECT_EQ(countbytes(welcome, "10 02"), 1) << welcome;
    EXPECT_EQ(countbytes(welcome, "0E 01 01 64"), 0) << welcome;
    EXPECT_TRUE(waitbytes(a, "10 02", seena, { &b, &c }));
    EXPECT_TRUE(waitbytes(b, "10 02", seenb, { &a, &c }));

    // A's suicide leaves B the last one standing
    enetpeer *peers[] = { &a, &b, &c };
    size_t seen[3];
    for(int i = 0; i < 3; i++) seen[i] = peers[i]->received.size();
    unsigned int suicide = testpeer::nowms();
    send(a, "08");
    ASSERT_TRUE(waitbytes(a, "11 01", seen[0], { &b, &c }));
    EXPECT_TRUE(waitbytes(b, "11 01", seen[1], { &a, &c }));
    EXPECT_TRUE(waitbytes(c, "11 01", seen[2], { &a, &b }));
    // the next round's lives for all three: A and B in their second life, C in its first
    const char *lives[] = { "0E 02 01 64 00 00 04", "0E 02 01 64 00 00 04", "0E 01 01 64 00 00 04" };
    EXPECT_TRUE(waitbytes(a, lives[0], seen[0], { &b, &c }, 20000));
    // the server counts the 5 s from after the suicide reached it
    EXPECT_GE(testpeer::nowms() - suicide, 4900u);
    EXPECT_TRUE(waitbytes(b, lives[1], seen[1], { &a, &c }, 20000));
    EXPECT_TRUE(waitbytes(c, lives[2], seen[2], { &a, &b }, 20000));
    for(int i = 0; i < 3; i++) EXPECT_EQ(countreceived(*peers[i], "11", seen[i]), 1) << i;
}

TEST_F(fpsmatch, arenaalonediesandeveryonedied)
{
    enetpeer a;
    ASSERT_TRUE(start("127.0.147.2", { "-c8" }) && join(a, "127.0.0.1")) << server.text;
    send(a, "15 6D 31 00 08");
    ASSERT_TRUE(waitbytes(a, "0E 01", 0));
    size_t seen = a.received.size();
    send(a, "0F 01 04");
    send(a, "08");
    EXPECT_TRUE(waitbytes(a, "11 FF", seen));
    // and a new life comes all the same
    EXPECT_TRUE(waitbytes(a, "0E 02 01 64", seen, {}, 20000));
}

TEST_F(fpsmatch, assassinshuntoneanotherandaleaverisdropped)
{
    enetpeer a, b;
    ASSERT_TRUE(startmatch("127.0.147.3", 15, 6, a, b)) << server.text;
    // each is the other's only target and hunter
    EXPECT_TRUE(waitbytes(a, "42 01", 0, { &b }));
    EXPECT_TRUE(waitbytes(a, "44 01", 0, { &b }));
    EXPECT_TRUE(waitbytes(b, "42 00", 0, { &a }));
    EXPECT_TRUE(waitbytes(b, "44 00", 0, { &a }));

    // four pistol hits 700 ms apart kill B, A's target: one frag
    size_t seena = a.received.size();
    send(a, "06 00 06 00 00 00 00 00 00 01 01 01 01 00 00 00 "
            "06 80 BC 02 06 00 00 00 00 00 00 01 01 01 01 00 00 00 "
            "06 80 78 05 06 00 00 00 00 00 00 01 01 01 01 00 00 00 "
            "06 80 34 08 06 00 00 00 00 00 00 01 01 01 01 00 00 00");
    EXPECT_TRUE(waitbytes(a, "09 01 00 01", seena, { &b }, 15000)) << messagesince(a, seena);

    // B leaves: A's target and hunter go with it
    seena = a.received.size();
    b.leave();
    EXPECT_TRUE(waitbytes(a, "45 01", seena, { &b }));
    EXPECT_TRUE(waitbytes(a, "43 01", seena, { &b }));
    EXPECT_TRUE(waitbytes(a, "05 01", seena, { &b }));
    EXPECT_EQ(countreceived(a, "42", seena), 0);
}
