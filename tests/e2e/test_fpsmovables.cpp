// The single-player movables in the real game: on the generated map of
// movables the untagged (green) platform crosses the view along x from the
// start and "platform 0 0" turns it around; the tagged (blue) one stands
// until "platform 1 1" sends it off; pistol shots at the barrel in the line
// of sight set off the whole row, which leaves its scorch.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
// where the pixels of one of the platforms' colours lie on the screen
struct patch
{
    int count = 0;
    double x = 0, y = 0; // centre
};

patch findpatch(const image &im, bool green)
{
    patch p;
    for(int y = 0; y < im.h; y++)
        for(int x = 0; x < im.w; x++)
        {
            const unsigned char *c = im.at(x, y);
            int r = c[0], g = c[1], b = c[2];
            bool hit = green ? g > r + 40 && g > b + 40 : b > r + 40 && b > g + 20;
            if(!hit) continue;
            p.count++;
            p.x += x;
            p.y += y;
        }
    if(p.count)
    {
        p.x /= p.count;
        p.y /= p.count;
    }
    return p;
}

// pixels of a rectangle that pass a test of their colour
template<class F> int pixels(const image &im, int x0, int y0, int x1, int y1, F test)
{
    int n = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++)
        {
            const unsigned char *c = im.at(x, y);
            n += test(int(c[0]), int(c[1]), int(c[2])) ? 1 : 0;
        }
    return n;
}
}

TEST(fpsmovables, theplatformcommanddrivestheplatformsinlocalplay)
{
    std::string home = freshdir("tmmovables");
    // the frames are half a second of game time apart, as the platforms count time
    runresult r = rungame("mode -2; map spmovables; sleep 500 [screenshot a.bmp; sleep 500 [screenshot b.bmp; "
                          "platform 0 0; sleep 500 [screenshot c.bmp; platform 1 1; sleep 500 [screenshot d.bmp; quit]]]]",
                          { "-w320", "-h240" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("game mode is SP")) << r.out;
    EXPECT_FALSE(r.contains("unknown command")) << r.out;
    image a = readbmp(home + "/a.bmp"), b = readbmp(home + "/b.bmp"), c = readbmp(home + "/c.bmp"),
          d = readbmp(home + "/d.bmp");
    ASSERT_TRUE(a.valid() && b.valid() && c.valid() && d.valid()) << r.out;

    // the untagged platform moves at once, and back after the command
    patch ga = findpatch(a, true), gb = findpatch(b, true), gc = findpatch(c, true);
    ASSERT_GT(ga.count, 20);
    ASSERT_GT(gb.count, 20);
    ASSERT_GT(gc.count, 20);
    double before = gb.x - ga.x, after = gc.x - gb.x;
    EXPECT_GT(before > 0 ? before : -before, 3) << ga.x << " " << gb.x;
    EXPECT_LT(before * after, 0) << ga.x << " " << gb.x << " " << gc.x;

    // the tagged one stands until its tag is called, then comes toward the view
    patch ba = findpatch(a, false), bc = findpatch(c, false), bd = findpatch(d, false);
    ASSERT_GT(ba.count, 5);
    EXPECT_EQ(bc.count, ba.count);
    EXPECT_DOUBLE_EQ(bc.x, ba.x);
    EXPECT_GT(bd.x - bc.x > 0 ? bd.x - bc.x : bc.x - bd.x, 1) << bc.x << " " << bd.x;
}

TEST(fpsmovables, shotsatabarrelsetofftherow)
{
    std::string home = freshdir("tmbarrels");
    // the pistol fires at once and every half second: the second shot sets the
    // first barrel off, its blast the other two 200 ms later; debris lives 2 s
    runresult r = rungame("bind F9 attack; mode -2; map spmovables; sleep 500 [screenshot a.bmp; pushkeyevent 290 1 0; "
                          "sleep 1200 [pushkeyevent 290 0 0; sleep 2500 [screenshot b.bmp; quit]]]",
                          { "-w320", "-h240" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    image a = readbmp(home + "/a.bmp"), b = readbmp(home + "/b.bmp");
    ASSERT_TRUE(a.valid() && b.valid()) << r.out;
    // the barrels' dark red on the ledge ahead, and the scorch's grey
    auto barrel = [](int r, int g, int b) { return r >= 40 && r <= 130 && g * 2 < r && b * 2 < r; };
    auto scorch = [](int r, int g, int b) { return r < 90 && g < 90 && b < 90 && (r > g ? r - g : g - r) < 15; };
    EXPECT_GT(pixels(a, 100, 90, 220, 150, barrel), 100);
    EXPECT_EQ(pixels(b, 100, 90, 220, 150, barrel), 0);
    EXPECT_GT(pixels(b, 100, 90, 220, 150, scorch), pixels(a, 100, 90, 220, 150, scorch) + 10);
}
