/*
 * Pins the packed form of ints, unsigned ints and strings byte by byte and checks how a bytebuffer
 * behaves at its limit. The tests wrap a small stack array in a bytebuffer, so the array itself
 * shows what was written. Reading back uses a second bytebuffer over the same storage, limited to
 * the length the writer reached. An overflow leaves pos at the limit and sets a flag, which the
 * tests check after the whole value.
 */
#include <gtest/gtest.h>
#include "util/bytebuffer.h"
#include <limits.h>

namespace {

enum packkind { pint, puint, pstring };

struct packcase
{
    packkind kind;
    int value;             // for pint and puint
    const char *text;      // for pstring
    int decoded;           // what unpacking yields (pint/puint)
    int nbytes;
    unsigned char bytes[8];
};

// the wire format is shared with other instances, so every byte is pinned
const packcase packcases[] = {
    {pint, 0, nullptr, 0, 1, {0x00}},
    {pint, 127, nullptr, 127, 1, {0x7F}},
    {pint, -126, nullptr, -126, 1, {0x82}},
    {pint, -127, nullptr, -127, 3, {0x80, 0x81, 0xFF}},
    {pint, -128, nullptr, -128, 3, {0x80, 0x80, 0xFF}},
    {pint, 128, nullptr, 128, 3, {0x80, 0x80, 0x00}},
    {pint, -32768, nullptr, -32768, 3, {0x80, 0x00, 0x80}},
    {pint, 32767, nullptr, 32767, 3, {0x80, 0xFF, 0x7F}},
    {pint, 32768, nullptr, 32768, 5, {0x81, 0x00, 0x80, 0x00, 0x00}},
    {pint, -32769, nullptr, -32769, 5, {0x81, 0xFF, 0x7F, 0xFF, 0xFF}},
    {pint, INT_MIN, nullptr, INT_MIN, 5, {0x81, 0x00, 0x00, 0x00, 0x80}},
    {puint, 127, nullptr, 127, 1, {0x7F}},
    {puint, 128, nullptr, 128, 2, {0x80, 0x01}},
    {puint, 16383, nullptr, 16383, 2, {0xFF, 0x7F}},
    {puint, 16384, nullptr, 16384, 3, {0x80, 0x80, 0x01}},
    {puint, 2097152, nullptr, 2097152, 4, {0x80, 0x80, 0x80, 0x01}},
    {puint, (1 << 28) - 1, nullptr, (1 << 28) - 1, 4, {0xFF, 0xFF, 0xFF, 0x7F}},
    {puint, -(1 << 28), nullptr, -(1 << 28), 4, {0x80, 0x80, 0x80, 0x80}},
    {puint, -1, nullptr, -1, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
    {puint, 1 << 29, nullptr, 0, 4, {0x80, 0x80, 0x80, 0x00}}, // only 29 bits travel
    {pstring, 0, "", 0, 1, {0x00}},
    {pstring, 0, "ab", 0, 3, {0x61, 0x62, 0x00}},
    {pstring, 0, "\x80\x81\x82", 0, 8, {0x80, 0x80, 0xFF, 0x80, 0x81, 0xFF, 0x82, 0x00}},
};

TEST(bytebuffer, packedbytesandreadback)
{
    for(const packcase &c : packcases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        unsigned char storage[16];
        // No row expects 0xEE, so a byte that packing skipped cannot pass for a written zero.
        memset(storage, 0xEE, sizeof(storage));
        bytebuffer out(storage, sizeof(storage));
        // Small ints travel as one signed byte. 0x80 and 0x81 are taken as markers for two or four
        // bytes to follow, lowest first, so -128 and -127, whose single bytes would be those
        // markers, need the three-byte form.
        if(c.kind == pint) packint(out, c.value);
        else if(c.kind == puint) packuint(out, (unsigned int)c.value);
        else packstring(c.text, out);
        ASSERT_EQ(out.length(), c.nbytes);
        EXPECT_EQ(0, memcmp(storage, c.bytes, c.nbytes));
        EXPECT_EQ(out.flags, 0);

        bytebuffer in(storage, out.length());
        if(c.kind == pint) EXPECT_EQ(unpackint(in), c.decoded);
        else if(c.kind == puint) EXPECT_EQ(unpackuint(in), c.decoded);
        else
        {
            char text[16];
            // Characters travel as signed ints: \x80 is -128 and takes three bytes, \x82 is -126
            // and takes one.
            unpackstring(text, in, sizeof(text));
            EXPECT_STREQ(text, c.text);
        }
        EXPECT_EQ(in.pos, in.limit);
        EXPECT_EQ(in.flags, 0);
    }
}

// The size limits what is stored, not what is read: text gets three letters and a terminator,
// while pos passes five letters and the zero.
TEST(bytebuffer, unpackstringcutsattargetsizeandreadsthewholetext)
{
    unsigned char storage[16];
    bytebuffer out(storage, sizeof(storage));
    packstring("abcde", out);
    packint(out, 42);
    bytebuffer in(storage, out.length());
    char text[4];
    unpackstring(text, in, sizeof(text));
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(in.pos, 6); // after the terminator
    EXPECT_EQ(unpackint(in), 42) << "the text's tail is not read as what follows";
    EXPECT_EQ(in.flags, 0);
}

// The read past the end yields 0, which ends the text and sets the flag. With size 2 the text is
// full after one letter, yet reading goes on to that same end.
TEST(bytebuffer, unpackstringwithoutterminatoroverreads)
{
    struct
    {
        int size;
        const char *expected;
    } cases[] = { { 8, "hi" }, { 2, "h" } };
    for(auto &c : cases)
    {
        unsigned char storage[] = {'h', 'i'};
        bytebuffer in(storage, sizeof(storage));
        char text[8];
        unpackstring(text, in, c.size);
        EXPECT_STREQ(text, c.expected) << c.size;
        EXPECT_EQ(in.pos, 2) << c.size;
        EXPECT_TRUE(in.overread()) << c.size;
    }
}

// Missing bytes count as zero: 0x81 0x05 lacks the three upper bytes of its value and gives 5. The
// caller learns of the cut from the flag alone, since the value looks normal.
TEST(bytebuffer, truncatedvaluesreadzerosandflag)
{
    struct { int n; unsigned char bytes[4]; int value; } cases[] = {
        {1, {0x80}, 0},
        {2, {0x81, 0x05}, 5},
        {2, {0x80, 0x34}, 0x34},
    };
    for(auto &c : cases)
    {
        bytebuffer in(c.bytes, c.n);
        EXPECT_EQ(unpackint(in), c.value);
        EXPECT_EQ(in.flags, (int)bytebuffer::readoverflow);
        EXPECT_EQ(in.pos, c.n);
    }
}

TEST(bytebuffer, readpastendstaysandsticks)
{
    unsigned char storage[] = {7};
    bytebuffer in(storage, 1);
    EXPECT_EQ(in.readnext(), 7);
    EXPECT_EQ(in.readnext(), 0);
    EXPECT_EQ(in.pos, 1);
    EXPECT_TRUE(in.overread());
    EXPECT_FALSE(in.overwrote());
}

TEST(bytebuffer, putatlimitonlysetsflag)
{
    unsigned char storage[3] = {1, 2, 3};
    bytebuffer out(storage, 2);
    out.pos = 2;
    out.put(9);
    EXPECT_EQ(out.pos, 2);
    EXPECT_EQ(out.flags, (int)bytebuffer::writeoverflow);
    EXPECT_EQ(storage[0], 1);
    EXPECT_EQ(storage[1], 2);
    EXPECT_EQ(storage[2], 3);
}

// Copies what fits between pos and limit. With limit 4 and pos 1, three of the five bytes go in
// and pos ends at 4; an exact fit, limit 6, sets no flag.
TEST(bytebuffer, bulkputcopieswhatfitsandflagsthecut)
{
    const unsigned char src[] = {1, 2, 3, 4, 5};
    struct { int limit, pos, n, endpos, flags; } cases[] = {
        {8, 1, 5, 6, 0},
        {6, 1, 5, 6, 0},
        {4, 1, 5, 4, bytebuffer::writeoverflow},
        {4, 4, 5, 4, bytebuffer::writeoverflow},
    };
    for(auto &c : cases)
    {
        unsigned char storage[8] = {0};
        bytebuffer out(storage, c.limit);
        out.pos = c.pos;
        out.put(src, c.n);
        EXPECT_EQ(out.pos, c.endpos);
        EXPECT_EQ(out.flags, c.flags);
        EXPECT_EQ(0, memcmp(storage + c.pos, src, c.endpos - c.pos));
        for(int i = c.limit; i < 8; i++) EXPECT_EQ(storage[i], 0); // nothing beyond the limit
    }
}

// packint needs five bytes here and has room for two. The marker and the lowest byte stay in the
// buffer, so a cut value is not taken back.
TEST(bytebuffer, partlywrittenvalueatlimit)
{
    unsigned char storage[2];
    bytebuffer out(storage, sizeof(storage));
    packint(out, 32768);
    EXPECT_EQ(out.pos, 2);
    EXPECT_EQ(storage[0], 0x81);
    EXPECT_EQ(storage[1], 0x00);
    EXPECT_TRUE(out.overwrote());
}

} // namespace
