// Planet property files: the line rules (comments, the first '=', trailing
// bytes, the empty key, the long line), a later line winning and lookups
// with the planet prefix.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "engine/planet/planet.h"

namespace
{
    // The stream covers just the bytes of the text, without its terminating null, so a last line
    // with no newline reaches load as it would from a file. The stream is closed here, so load
    // must leave it open.
    void loadtext(propertymap &map, const std::string &text)
    {
        FILE *f = fmemopen((void *)text.data(), text.size(), "r");
        ASSERT_NE(f, nullptr);
        map.load(f);
        fclose(f);
    }

    // The brackets make leading and trailing blanks show in a failed comparison, and keep a stored
    // value apart from a null result, which gives "(none)".
    std::string value(const propertymap &map, const char *key)
    {
        const char *v = map.get(key);
        return v ? std::string("[") + v + "]" : "(none)";
    }
}

TEST(planetproperties, linerules)
{
    propertymap map;
    loadtext(map, "radius=400 # the ground\n"
                  "=empty key\n"
                  "novalue=\n"
                  "blankvalue=   # nothing but blanks\n"
                  "#commented=1\n"
                  "half#comment=2\n"
                  "no equals here\n"
                  "key = spaced\n"
                  "dos=1.5\r\n"
                  "high=7\xa0\xff\n"
                  "first=a=b\n"
                  "\n"
                  "twice=1\n"
                  "twice=2\n"
                  "tabs=\t3\t\n"
                  "last=no line end");
    // Only the end of a value is trimmed: "key = spaced" is found under "key " with its blank and
    // keeps the one before "spaced", while the carriage return, the last tab and the bytes a0 and
    // ff go.
    const struct { const char *key, *expected; } cases[] = {
        {"radius", "[400]"},       {"", "[empty key]"},      {"novalue", "(none)"},    {"blankvalue", "(none)"},
        {"#commented", "(none)"},  {"half#comment", "(none)"}, {"half", "(none)"},    {"key", "(none)"},
        {"key ", "[ spaced]"},     {"dos", "[1.5]"},         {"high", "[7]"},          {"first", "[a=b]"},
        {"twice", "[2]"},          {"tabs", "[\t3]"},        {"last", "[no line end]"},
    };
    for(const auto &c : cases) EXPECT_EQ(value(map, c.key), c.expected) << "key \"" << c.key << "\"";
    // Nine keys remain: the two lines for "twice" count once, and a line whose value is empty
    // after trimming adds none.
    EXPECT_EQ(map.count(), 9);
}

TEST(planetproperties, prefixlookup)
{
    propertymap map;
    loadtext(map, "planet.1.radius=400\nplanet.2.radius=20\nradius=1\n");
    map.setprefix("planet.1.");
    EXPECT_EQ(value(map, "radius"), "[400]");
    EXPECT_EQ(value(map, "planet.1.radius"), "[400]"); // not prefixed twice
    // a key of another prefix gets this one put in front, and is not found
    EXPECT_EQ(value(map, "planet.2.radius"), "(none)");
    // The prefix acts at lookup, so it can change after loading. The file's bare "radius=1" does
    // not stand in for the missing "planet.3.radius".
    map.setprefix("planet.3.");
    EXPECT_EQ(value(map, "radius"), "(none)");
    map.setprefix("");
    EXPECT_EQ(value(map, "radius"), "[1]");
    EXPECT_EQ(map.get("nothing", "fallback"), std::string("fallback"));
}

TEST(planetproperties, loadingwithaprefixcompleteskeys)
{
    propertymap map;
    map.setprefix("planet.1.");
    loadtext(map, "radius=5\nplanet.1.max.height=6\n");
    // With the prefix cleared, the lookups show the keys as stored: "radius" gained the prefix at
    // loading, the second key already had it.
    map.setprefix("");
    EXPECT_EQ(value(map, "planet.1.radius"), "[5]");
    EXPECT_EQ(value(map, "planet.1.max.height"), "[6]");
}

TEST(planetproperties, longlinesendthereading)
{
    // 8191 characters fit; a line of 8192 stops the reading, lines before it stay
    std::string fits = "a=" + std::string(8189, 'x');
    std::string toolong = "b=" + std::string(8190, 'y');
    propertymap map;
    loadtext(map, "first=1\n" + fits + "\n" + toolong + "\nafter=2\n");
    EXPECT_EQ(value(map, "first"), "[1]");
    // This must stop the test on null, since strlen below would read through it.
    ASSERT_NE(map.get("a"), nullptr);
    EXPECT_EQ(strlen(map.get("a")), 8189u);
    EXPECT_EQ(map.get("b"), nullptr);
    EXPECT_EQ(map.get("after"), nullptr);
}

TEST(planetproperties, missingstreamleavesitempty)
{
    propertymap map;
    map.load(nullptr);
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.get("planet.1.position"), nullptr);
}
