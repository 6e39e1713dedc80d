// Whole frames on the fixed-function and the GLSL path: where neither the
// world nor the sky draws, the frame keeps the fog colour it was cleared to;
// the third-person camera and the zoom run through their frames without harm.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
    void checkfogclear(const std::vector<std::string> &pathargs)
    {
        std::string home = freshdir("tmhome");
        ASSERT_TRUE(installfixturemap(home, "rock"));
        std::vector<std::string> args = { "-lrock", "-w640", "-h480", "-t0" };
        args.insert(args.end(), pathargs.begin(), pathargs.end());
        // inside a world of solid rock no face and no sky shows (from outside the
        // world the whole sky would), so the frame is what it was cleared to
        runresult r = rungame("fogcolour 0x204060; moveme 512 512 700; moveme 512 512 700; thirdperson 1; zoom 1; "
                              "sleep 300 [screenshot frame.bmp; quit]", args, home);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not load texture")) << r.out;
        image img = readbmp(home + "/frame.bmp");
        ASSERT_TRUE(img.valid()) << r.out;
        // the player's own body stands in the middle of the third-person view, the
        // HUD's numbers along the bottom
        EXPECT_GT(img.coverage(0, 150, 160, 420, 0x20, 0x40, 0x60), 0.95) << "the fog colour";
        EXPECT_GT(img.coverage(480, 150, 640, 420, 0x20, 0x40, 0x60), 0.95) << "the fog colour";
        EXPECT_TRUE(img.near(100, 300, 0x20, 0x40, 0x60)) << int(img.at(100, 300)[0]);
        // the HUD is drawn over it: the crosshair in the middle
        EXPECT_LT(img.coverage(310, 230, 330, 250, 0x20, 0x40, 0x60), 0.9);
    }
}

TEST(frame, clearstothefogcolourfixedfunction) { checkfogclear({}); }

TEST(frame, clearstothefogcolourglsl) { checkfogclear({ "-f1" }); }
