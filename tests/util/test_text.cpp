/*
 * Pins the text helpers at their limits: copies, formats and appends that cut to fit a buffer and
 * stay terminated, heap copies, and the filter that drops escapes and unwanted bytes. Some buffers
 * are filled with 'x' first, so that a missing terminator or an unzeroed tail shows up.
 */
#include <gtest/gtest.h>
#include "util/text.h"
#include <string.h>
#include <string>

namespace {

// every byte past the text up to the end must be zero
void expectzerotail(const char *buf, int from, int size)
{
    for(int i = from; i < size; i++) EXPECT_EQ(buf[i], 0) << "byte " << i;
}

TEST(fixedstring, copyfixedcutsat259)
{
    std::string longtext(300, 'q');
    longtext[258] = 'L';
    fixedstring s;
    // Compares addresses, not text: copyfixed returns its destination.
    EXPECT_EQ(copyfixed(s, longtext.c_str()), s);
    EXPECT_EQ(strlen(s), 259u);
    EXPECT_EQ(s[258], 'L');

    memset(s, 'x', sizeof(s));
    copyfixed(s, "short");
    EXPECT_STREQ(s, "short");
    expectzerotail(s, 5, fixedstringsize);
}

TEST(fixedstring, copybounded)
{
    char buf[8];
    memset(buf, 'x', sizeof(buf));
    // The size counts the terminator, so 4 leaves room for three letters.
    copybounded(buf, "abcdefghijk", 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'x'); // nothing past n bytes
    copybounded(buf, "ab", 8);
    EXPECT_STREQ(buf, "ab");
    expectzerotail(buf, 2, 8);
}

TEST(fixedstring, formatfixedcuts)
{
    std::string longtext(300, 'w');
    fixedstring s;
    // The return value is the length before cutting: 300 letters and two brackets.
    EXPECT_EQ(formatfixed(s, "<%s>", longtext.c_str()), 302);
    EXPECT_EQ(strlen(s), 259u);
    EXPECT_EQ(s[0], '<');
    EXPECT_EQ(s[258], 'w');
    formatfixed(s, "data/game_%s.cfg", "fps");
    EXPECT_STREQ(s, "data/game_fps.cfg");
}

TEST(fixedstring, appendfixed)
{
    fixedstring s;
    copyfixed(s, "data/game_");
    appendfixed(s, "rpg");
    appendfixed(s, ".cfg");
    EXPECT_STREQ(s, "data/game_rpg.cfg");

    std::string full(259, 'f');
    copyfixed(s, full.c_str());
    appendfixed(s, "more");
    EXPECT_EQ(std::string(s), full);

    // After 257 characters only two more fit before the terminator, so "abcd" is cut to "ab".
    copyfixed(s, std::string(257, 'g').c_str());
    appendfixed(s, "abcd");
    EXPECT_EQ(strlen(s), 259u);
    EXPECT_EQ(s[257], 'a');
    EXPECT_EQ(s[258], 'b');
}

TEST(heapstrings, dupstringanddupstringn)
{
    char *d = dupstring("hello");
    EXPECT_STREQ(d, "hello");
    delete[] d;

    // The length may exceed the text: bytes 3 to 5, after "abc", must then be zero. The caller
    // frees the copy with delete[].
    char *n = dupstringn("abc", 5);
    EXPECT_STREQ(n, "abc");
    expectzerotail(n, 3, 6);
    delete[] n;

    char *cut = dupstringn("abcdef", 2);
    EXPECT_STREQ(cut, "ab");
    delete[] cut;
}

TEST(sanitizetext, cases)
{
    struct sanitizecase { const char *source; bool keepwhitespace; int m; const char *want; };
    // m bounds the characters kept and leaves out the terminator, so the output needs room for m +
    // 1 bytes.
    const sanitizecase cases[] = {
        {"\f3Bob the\f7 Great", false, 100, "BobtheGreat"},
        {"\f3Bob the\f7 Great", true, 100, "Bob the Great"},
        {"abc\f", true, 100, "abc"},
        {"abcdef", true, 3, "abc"},
        {"a\tb\nc\x01\x7F", true, 100, "a\tb\nc"},
        {"na\xE9me\x80!", false, 100, "name!"},
        {"\f\fab", true, 100, "ab"}, // an escape swallows the escape after it
        {"", true, 10, ""},
        {"   ", false, 10, ""},
    };
    for(const sanitizecase &c : cases)
    {
        char out[128];
        memset(out, 'x', sizeof(out));
        sanitizetext(out, c.source, c.keepwhitespace, c.m);
        EXPECT_STREQ(out, c.want) << "source \"" << c.source << "\" keep " << c.keepwhitespace;
    }
}

TEST(sanitizetext, inplace)
{
    // Source and destination may be the same buffer, since dropping bytes keeps the write position
    // at or behind the read position.
    char text[] = "\f2red \f1blue";
    sanitizetext(text, text, true, sizeof(text) - 1);
    EXPECT_STREQ(text, "red blue");
}

} // namespace
