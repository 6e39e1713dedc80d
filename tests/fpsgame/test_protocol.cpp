// The shooter's wire: the size table, the scaling of floats, the compact
// unsigned integers, the position message and the shared records.
#include <gtest/gtest.h>
#include <string>
#include "fpsgame/protocol.h"
#include "engine/physics/physics.h"
#include "engine/editor/editor.h"

using namespace fps;

// Takes the bytes by count, so a zero byte inside a message does not cut the text short.
static std::string written(const bytebuffer &b) { return std::string((const char *)b.data, b.length()); }

TEST(protocol, sizetablelookups)
{
    // 77..83 are stored out of order, the lookup does not care
    struct { int type, size; } cases[] = {
        { 77, 2 }, { 81, 6 }, { 82, 5 }, { 79, 3 }, { 78, 2 }, { 80, 2 }, { 83, 6 },
        { msghello, 4 }, { msgloadout, 13 }, { msgeditface, 16 }, { msgforward, 0 }, { msgtaunt, 1 },
        { 86, -1 }, { -1, -1 }, { 127, -1 }, { -128, -1 }, { 1000, -1 },
    };
    for(const auto &c : cases) EXPECT_EQ(messagesize(c.type), c.size) << c.type;
    // A type added to the enumeration without a size in the table fails here.
    for(int t = 0; t < msgtypecount; t++) EXPECT_GE(messagesize(t), 0) << t;
    // The table holds two numbers per type, so the closing -1 sits right after msgtypecount pairs.
    EXPECT_EQ(msgsizetable[msgtypecount * 2], -1);
}

TEST(protocol, floatsaretruncatedtowardzero)
{
    // Coordinates are scaled by 16 and directions by 100 before the fraction is cut. 100.99 * 16
    // is 1615.84, so 1615 goes out; the negative gives -1615, where rounding down would give
    // -1616.
    EXPECT_EQ(wirecoord(100.99f), 1615);
    EXPECT_EQ(wirecoord(-100.99f), -1615);
    EXPECT_EQ(wiredir(-0.999f), -99);
    dynent d;
    d.velocity = vec3(-3.7f, 3.7f, 0);
    positionmsg m = makeposition(d, 0, 0);
    EXPECT_EQ(m.velocity[0], -3);
    EXPECT_EQ(m.velocity[1], 3);
}

TEST(protocol, unsignedintegersofnegativevaluestakefourbytes)
{
    // The values go in as unsigned and must come back with their sign, however small they are:
    // even -1 takes the four bytes.
    for(int v : { -1, -2, -16, -1615, -(1 << 27) })
    {
        unsigned char data[16];
        bytebuffer b(data, sizeof(data));
        packuint(b, (unsigned int)v);
        EXPECT_EQ(b.length(), 4) << v;
        // The reader is limited to the bytes written, so it cannot draw on the unused rest of the
        // array.
        bytebuffer r(data, b.length());
        EXPECT_EQ(unpackuint(r), v);
    }
}

TEST(protocol, positionroundtripwitheachgravitybit)
{
    // Gravity that is zero costs no bytes. Its z part adds one and the x and y parts travel
    // together as two, so all three add 3.
    struct { vec3 gravity; int bits; int bytesmore; } cases[] = {
        { vec3(0, 0, 0), 0, 0 },
        { vec3(0, 0, -20.5f), posflaggravityz, 1 },
        { vec3(3, 0, 0), posflaggravityxy, 2 },
        { vec3(0, -4, 7), posflaggravityxy | posflaggravityz, 3 },
        { vec3(0.5f, 0, 0), posflaggravityxy, 2 }, // not zero, though it truncates to 0 on the wire
    };
    // Taken from the first row, which therefore has to stay the one without gravity.
    int plainlength = -1;
    for(const auto &c : cases)
    {
        dynent d;
        // On the wire these become 512.5 * 16 = 8200, -3.25 * 16 = -52 and 526.99 * 16 = 8431.84,
        // cut to 8431.
        d.pos = vec3(512.5f, -3.25f, 526.99f);
        d.yaw = 359.9f;
        d.pitch = -45.5f;
        d.roll = 3;
        d.velocity = vec3(100.4f, -80, -3.7f);
        d.gravityvel = c.gravity;
        d.motionstate = motionfloor;
        d.fwdmove = -1;
        d.sidemove = 1;
        positionmsg sent = makeposition(d, 5, 3);
        EXPECT_EQ(sent.flags & (posflaggravityxy | posflaggravityz), c.bits);
        EXPECT_EQ(sent.flags & posflagmotion, motionfloor);
        EXPECT_TRUE(sent.flags & posflaglifebit);
        unsigned char data[100];
        bytebuffer b(data, sizeof(data));
        packposition(b, sent);
        if(plainlength < 0) plainlength = b.length();
        EXPECT_EQ(b.length(), plainlength + c.bytesmore);

        bytebuffer r(data, b.length());
        // The message type is read first, since unpackposition expects to start right behind it.
        ASSERT_EQ(unpackint(r), msgposition);
        positionmsg got = unpackposition(r);
        // Reader and writer must agree on the optional gravity bytes: a wrong flag would leave the
        // position short of the end or past it.
        EXPECT_EQ(r.pos, b.length());
        EXPECT_FALSE(r.overread());
        EXPECT_EQ(got.clientnum, 5);
        EXPECT_EQ(got.pos[0], 8200);
        EXPECT_EQ(got.pos[1], -52);
        EXPECT_EQ(got.pos[2], 8431);
        EXPECT_EQ(got.yaw, 359);
        EXPECT_EQ(got.pitch, -45);
        EXPECT_EQ(got.roll, 3);
        EXPECT_EQ(got.velocity[0], 100);
        EXPECT_EQ(got.velocity[2], -3);
        EXPECT_EQ(got.flags, sent.flags);
        const float gravity[3] = { c.gravity.x, c.gravity.y, c.gravity.z };
        // Parts left out of the message come back as 0, and those sent lose their fraction, so
        // -20.5 arrives as -20.
        for(int i = 0; i < 3; i++) EXPECT_EQ(got.gravity[i], (int)gravity[i]) << i;
        EXPECT_EQ(got.fwdmove, -1);
        EXPECT_EQ(got.sidemove, 1);
    }
}

TEST(protocol, stateblocksandhitrecordsroundtrip)
{
    playerstate s;
    s.health = 1000;
    s.armour = 200;
    s.armourkind = 2;
    s.selectedgun = gunrocket;
    // A different amount for each gun, 40 to 240, so that swapped slots would show. The block's
    // ammo starts at the shotgun, hence (i + 1) * 40 below.
    for(int g = gunshotgun; g <= gunpistol; g++) s.ammo[g] = g * 40;
    unsigned char data[256];
    bytebuffer b(data, sizeof(data));
    packresumedstate(b, { 5, -3, 30000, makestateblock(7, s) });
    hitrecord h = { 3, 2, 1615, { -100, 0, 99 } };
    // Packed right behind the state, so it reads back correctly only if the state's reader stops
    // at the right byte.
    packhitrecord(b, h);

    bytebuffer r(data, b.length());
    resumedstate got = unpackresumedstate(r);
    EXPECT_EQ(got.lifestate, 5);
    EXPECT_EQ(got.fragcount, -3);
    EXPECT_EQ(got.quadtimeleft, 30000);
    EXPECT_EQ(got.state.lifenumber, 7);
    EXPECT_EQ(got.state.health, 1000);
    // Never set above, so this is the default limit travelling with the state.
    EXPECT_EQ(got.state.healthlimit, 100);
    EXPECT_EQ(got.state.armour, 200);
    EXPECT_EQ(got.state.armourkind, 2);
    EXPECT_EQ(got.state.selectedgun, gunrocket);
    for(int i = 0; i < 6; i++) EXPECT_EQ(got.state.ammo[i], (i + 1) * 40);
    hitrecord gh = unpackhitrecord(r);
    EXPECT_EQ(memcmp(&gh, &h, sizeof(h)), 0);
    EXPECT_EQ(r.pos, b.length());
}

TEST(protocol, selectiontravelsinwireorder)
{
    selection sel;
    // The fields are numbered by their place on the wire, 1 for the origin's x up to 13 for the
    // corner, so entry i must hold i + 1. A field that moves breaks the match.
    sel.pickcorner = 13;
    sel.subx = 9;
    sel.subxsize = 10;
    sel.suby = 11;
    sel.subysize = 12;
    sel.boxorigin = ivec3(1, 2, 3);
    sel.boxextent = ivec3(4, 5, 6);
    sel.boxgrid = 7;
    sel.boxfacing = 8;
    int wire[selectionints];
    selectiontowire(sel, wire);
    for(int i = 0; i < selectionints; i++) EXPECT_EQ(wire[i], i + 1);
    selection back;
    selectionfromwire(wire, back);
    EXPECT_EQ(memcmp(&back, &sel, sizeof(sel)), 0);
}

TEST(protocol, forwardblockiscuttothepacket)
{
    unsigned char data[64];
    bytebuffer b(data, sizeof(data));
    const unsigned char relayed[] = { msgtaunt, msgsound, 4 };
    packforward(b, 300, relayed, 3);
    // The sender 300 takes three bytes, 80 2c 01, followed by the length 3 and the relayed bytes
    // unchanged.
    EXPECT_EQ(written(b), std::string("\x55\x80\x2c\x01\x03\x13\x04\x04", 8));
    // The block gets the smaller of the claimed length and what is left: 200 claimed with 3 left
    // gives 3. With 5 left and 3 claimed, two bytes remain for the next message.
    struct { int length; int left; int blocklength; } cases[] = {
        { 3, 3, 3 },  // whole
        { 3, 5, 3 },  // more after it
        { 200, 3, 3 }, // claims more than the packet holds
        { 3, 1, 1 },
    };
    for(const auto &c : cases)
    {
        unsigned char packet[300];
        bytebuffer w(packet, sizeof(packet));
        packint(w, 7);
        packuint(w, (unsigned int)c.length);
        // Measured because the length itself varies in size.
        int header = w.length();
        // The filler counts up from 1, so a first byte of 1 shows that the block begins right
        // after the header.
        for(int i = 0; i < c.left; i++) w.put((unsigned char)(i + 1));
        bytebuffer r(packet, w.length());
        int sender = -1;
        bytebuffer block = unpackforward(r, sender);
        EXPECT_EQ(sender, 7);
        EXPECT_EQ(block.limit, c.blocklength) << c.length << "/" << c.left;
        EXPECT_EQ(block.data[0], 1);
        EXPECT_EQ(r.pos, header + c.blocklength);
        EXPECT_FALSE(r.overread());
    }
}
