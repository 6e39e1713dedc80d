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
    runresult r = rungame("savemap e2emap; quit", {emptyworld}, home);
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
    runresult w = rungame("savemap e2emap; quit", {emptyworld}, home);
    ASSERT_EQ(w.status, 0) << w.out;
    runresult r = rungame("quit", {"-le2emap"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/e2emap.ogz (")) << r.out;
    EXPECT_TRUE(r.contains("Untitled Map by Unknown")) << r.out;
}

// Both modules answer with the map they loaded: its name, its script's name,
// and the names savecurrentmap and dumplms write under the home.
TEST(mapsave, thecurrentmapisthemaploaded)
{
    for(const char *module : { "fps", "rpg" })
    {
        std::string home = freshdir("tmmap");
        std::string copy = "mkdir -p " + home + "/packages/fx && cp " + sourcedir() + "/tests/fixtures/maps/lit.ogz " +
                           home + "/packages/fx/";
        ASSERT_EQ(system(copy.c_str()), 0);
        runresult r = rungame("echo name (mapname); echo cfg (mapcfgname); savecurrentmap; dumplms; quit",
                              { "-lfx/lit", std::string("-g") + module }, home);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.hasline("name fx/lit")) << module << "\n" << r.out;
        EXPECT_TRUE(r.hasline("cfg packages/fx/lit.cfg")) << module;
        EXPECT_TRUE(r.contains("wrote map file packages/fx/lit.ogz")) << module;
        for(const char *dump : { "/lightmap_lit_0.bmp", "/lightmap_lit_1.bmp" })
        {
            EXPECT_TRUE(fileexists(home + dump)) << module << dump;
            EXPECT_FALSE(fileexists(sourcedir() + dump)) << "nothing in the working directory";
        }
    }
}

namespace
{
    // a 24-bit BMP of one colour; the texture loader knows a picture by its bytes, not its name
    void writeonecolourbmp(const std::string &path, int w, int h, unsigned char r, unsigned char g, unsigned char b)
    {
        int row = (w * 3 + 3) & ~3, size = 54 + row * h;
        std::string bytes(size, '\0');
        auto put32 = [&](int at, int v) {
            for(int i = 0; i < 4; i++) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(2, size);
        put32(10, 54);
        put32(14, 40);
        put32(18, w);
        put32(22, h);
        bytes[26] = 1;
        bytes[28] = 24;
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
            {
                int at = 54 + y * row + x * 3;
                bytes[at] = char(b);
                bytes[at + 1] = char(g);
                bytes[at + 2] = char(r);
            }
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

// The loading screen shows the picture beside the map; the script runs before
// any frame is drawn, so its screenshot still holds that screen.
TEST(mapsave, theloadingscreenshowsthemapspicture)
{
    for(bool withpicture : { false, true })
    {
        std::string home = freshdir("tmmap");
        std::string copy = "mkdir -p " + home + "/packages/fx && cp " + sourcedir() + "/tests/fixtures/maps/lit.ogz " +
                           home + "/packages/fx/";
        ASSERT_EQ(system(copy.c_str()), 0);
        if(withpicture) writeonecolourbmp(home + "/packages/fx/lit.jpg", 64, 64, 255, 0, 255);
        runresult r = rungame("screenshot loading.bmp; quit", { "-lfx/lit", "-w1024", "-h768", "-t0" }, home);
        ASSERT_EQ(r.status, 0) << r.out;
        image img = readbmp(home + "/loading.bmp");
        ASSERT_TRUE(img.valid()) << r.out;
        // the picture is a 256 x 256 square in the middle of the lower half
        double shown = img.coverage(384, 384, 640, 640, 255, 0, 255, 8);
        if(withpicture) EXPECT_GT(shown, 0.9);
        else EXPECT_EQ(img.coverage(0, 0, img.w, img.h, 255, 0, 255, 8), 0);
    }
}

// A corrupt map named by -l or by map is refused with its problem and the game
// goes on: at start-up in the empty world, later in the world it had.
TEST(mapsave, corruptmapsarerefusedandthegamegoeson)
{
    std::string home = freshdir("tmmap");
    for(const char *m : { "truncated_octree", "garbage_type5", "rooms" }) ASSERT_TRUE(installfixturemap(home, m));
    runresult r = rungame("echo first (mapname) (mapsize); map rooms; sleep 100 [echo second (mapname) (mapsize); "
                          "map garbage_type5; sleep 100 [echo third (mapname) (mapsize); screenshot after.bmp; quit]]",
                          { "-ltruncated_octree" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "could not read map packages/base/truncated_octree.ogz: garbage in map (its octree ends early)",
                            "first  10", "second rooms 10",
                            "could not read map packages/base/garbage_type5.ogz: garbage in map (its octree has a node of an unknown type)",
                            "third rooms 10" }))
        << r.out;
    EXPECT_TRUE(readbmp(home + "/after.bmp").valid()) << r.out;
}
