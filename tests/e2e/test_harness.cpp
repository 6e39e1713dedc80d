// Proves the harness itself on the tiny GL program: output, exit status and
// read-back pixels under Xvfb with Mesa's software renderer.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

static std::string gltoy() { return binarydir() + "/gltoy"; }

TEST(harness, collectsoutputandstatus)
{
    runresult r = run({ gltoy(), "-w64", "-h48", "-e3" });
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(r.contains("gltoy: renderer ")) << r.out;
    EXPECT_TRUE(r.contains("gltoy: exit 3")) << r.out;
}

TEST(harness, screenshotpixels)
{
    std::string dir = freshdir("tmshot");
    // an odd width checks that rows are read tightly packed and written with the surface pitch
    std::string shot = dir + "/shot.bmp";
    runresult r = run({ gltoy(), "-w203", "-h150", "-c255,0,0", "-s" + shot });
    ASSERT_EQ(r.status, 0) << r.out;
    image img = readbmp(shot);
    ASSERT_TRUE(img.valid());
    EXPECT_EQ(img.w, 203);
    EXPECT_EQ(img.h, 150);
    // corners show the clear colour, the middle the yellow triangle
    EXPECT_TRUE(img.near(0, 0, 255, 0, 0));
    EXPECT_TRUE(img.near(202, 149, 255, 0, 0));
    EXPECT_TRUE(img.near(101, 75, 255, 255, 0));
    // the triangle's tip is up: the top centre row is background, the bottom centre is triangle
    EXPECT_TRUE(img.near(101, 20, 255, 0, 0));
    EXPECT_TRUE(img.near(101, 110, 255, 255, 0));
    EXPECT_GT(img.coverage(85, 80, 118, 110, 255, 255, 0), 0.9);
}

TEST(harness, timeoutkills)
{
    runresult r = run({ "/bin/sleep", "30" }, {}, 500);
    EXPECT_TRUE(r.timedout);
    EXPECT_EQ(r.status, -1);
}
