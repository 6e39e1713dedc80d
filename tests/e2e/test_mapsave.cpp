// Saving and loading maps with the real program.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string.h>
#include "harness.h"

using namespace e2e;

TEST(mapsave, savemapwritesunderthehome)
{
    std::string home = freshdir("tmmap");
    // a first map that cannot load leaves the empty map of the start-up
    runresult r = rungame("savemap e2emap; quit", {"-lnosuchmap"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("wrote map file packages/base/e2emap.ogz")) << r.out;
    std::string b = gunzip(home + "/packages/base/e2emap.ogz");
    // header, "fps" game data, no texture order, an empty map's 8 root nodes
    ASSERT_EQ(b.size(), size_t(196 + 5 + 4 + 2 + 8 * 14)) << r.out;
    EXPECT_EQ(b.compare(0, 4, "OCTA"), 0);
    EXPECT_EQ(le32(b, 4), 27);
    EXPECT_EQ(le32(b, 8), 196);
    EXPECT_EQ(le32(b, 12), 1024);
    EXPECT_STREQ(b.c_str() + 197, "fps");
    EXPECT_FALSE(fileexists(home + "/packages/base/e2emap.ogz.tmp"));
}

TEST(mapsave, unsafenamesarerefused)
{
    std::string home = freshdir("tmmap");
    runresult r = rungame("savemap ../../escape; quit", {}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("could not write map to ../../escape")) << r.out;
    EXPECT_FALSE(fileexists(home + "/escape.ogz"));
}

// The first map comes through the game module's map request.
TEST(mapsave, firstmapfromthecommandline)
{
    std::string home = freshdir("tmmap");
    runresult w = rungame("savemap e2emap; quit", {"-lnosuchmap"}, home);
    ASSERT_EQ(w.status, 0) << w.out;
    runresult r = rungame("quit", {"-le2emap"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/e2emap.ogz (")) << r.out;
    EXPECT_TRUE(r.contains("Untitled Map by Unknown")) << r.out;
}
