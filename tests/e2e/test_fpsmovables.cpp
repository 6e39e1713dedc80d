// The single-player movables in the real game: on the generated map of
// movables the untagged (green) platform crosses the view along x from the
// start and "platform 0 0" turns it around; the tagged (blue) one stands
// until "platform 1 1" sends it off; pistol shots at the barrel in the line
// of sight set off the whole row, which leaves its scorch.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "harness.h"

using namespace e2e;

namespace
{
// the pixels of a rectangle whose colour passes a test, and their centre
struct patch
{
    int count = 0;
    double x = 0, y = 0;
};

template<class F> patch findpatch(const image &im, int x0, int y0, int x1, int y1, F test)
{
    patch p;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++)
        {
            const unsigned char *c = im.at(x, y);
            if(!test(int(c[0]), int(c[1]), int(c[2]))) continue;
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

bool green(int r, int g, int b) { return g > r + 40 && g > b + 40; }
bool blue(int r, int g, int b) { return b > r + 40 && b > g + 20; }
template<class F> patch wholescreen(const image &im, F test) { return findpatch(im, 0, 0, im.w, im.h, test); }

// the game in single player on the map of movables at 320 x 240, with the
// screenshots its script takes read back; none when one is missing
std::vector<image> playmovables(const std::string &script, const std::vector<std::string> &shots, runresult &r)
{
    std::string home = freshdir("tmmovables");
    r = rungame("mode -2; map spmovables; " + script, { "-w320", "-h240" }, home);
    std::vector<image> out;
    for(const std::string &s : shots)
    {
        out.push_back(readbmp(home + "/" + s + ".bmp"));
        if(!out.back().valid()) return {};
    }
    return out;
}
}

TEST(fpsmovables, theplatformcommanddrivestheplatformsinlocalplay)
{
    // the frames are half a second of game time apart, as the platforms count time
    runresult r;
    std::vector<image> shots = playmovables("sleep 500 [screenshot a.bmp; sleep 500 [screenshot b.bmp; platform 0 0; "
                                            "sleep 500 [screenshot c.bmp; platform 1 1; sleep 500 [screenshot d.bmp; quit]]]]",
                                            { "a", "b", "c", "d" }, r);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(shots.size(), 4u) << r.out;
    EXPECT_TRUE(r.hasline("game mode is SP")) << r.out;
    EXPECT_FALSE(r.contains("unknown command")) << r.out;

    // the untagged platform moves at once, and back after the command
    patch ga = wholescreen(shots[0], green), gb = wholescreen(shots[1], green), gc = wholescreen(shots[2], green);
    ASSERT_GT(ga.count, 20);
    ASSERT_GT(gb.count, 20);
    ASSERT_GT(gc.count, 20);
    double before = gb.x - ga.x, after = gc.x - gb.x;
    EXPECT_GT(before > 0 ? before : -before, 3) << ga.x << " " << gb.x;
    EXPECT_LT(before * after, 0) << ga.x << " " << gb.x << " " << gc.x;

    // the tagged one stands until its tag is called, then comes toward the view
    patch ba = wholescreen(shots[0], blue), bc = wholescreen(shots[2], blue), bd = wholescreen(shots[3], blue);
    ASSERT_GT(ba.count, 5);
    EXPECT_EQ(bc.count, ba.count);
    EXPECT_DOUBLE_EQ(bc.x, ba.x);
    EXPECT_GT(bd.x - bc.x > 0 ? bd.x - bc.x : bc.x - bd.x, 1) << bc.x << " " << bd.x;
}

TEST(fpsmovables, shotsatabarrelsetofftherow)
{
    // the pistol fires at once and every half second: the second shot sets the
    // first barrel off, its blast the other two 200 ms later; debris lives 2 s
    runresult r;
    std::vector<image> shots = playmovables("bind F9 attack; sleep 500 [screenshot a.bmp; pushkeyevent 290 1 0; "
                                            "sleep 1200 [pushkeyevent 290 0 0; sleep 2500 [screenshot b.bmp; quit]]]",
                                            { "a", "b" }, r);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(shots.size(), 2u) << r.out;
    // the barrels' dark red on the ledge ahead, and the scorch's grey
    auto barrel = [](int r, int g, int b) { return r >= 40 && r <= 130 && g * 2 < r && b * 2 < r; };
    auto scorch = [](int r, int g, int b) { return r < 90 && g < 90 && b < 90 && (r > g ? r - g : g - r) < 15; };
    EXPECT_GT(findpatch(shots[0], 100, 90, 220, 150, barrel).count, 100);
    EXPECT_EQ(findpatch(shots[1], 100, 90, 220, 150, barrel).count, 0);
    EXPECT_GT(findpatch(shots[1], 100, 90, 220, 150, scorch).count, findpatch(shots[0], 100, 90, 220, 150, scorch).count + 10);
}
