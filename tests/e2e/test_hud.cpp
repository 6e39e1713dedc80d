// The HUD on screen: console lines from the top left, the frame rate at the
// bottom right and the crosshair in the middle, all found by their pixels in
// a 1024 x 768 screenshot (the frame-rate digits are not looked at).
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
    const int fogr = 128, fogg = 153, fogb = 179; // the default fog colour, which the frame clears to

    // pixels of a rectangle that are not the background
    int inkin(const image &img, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++) if(!img.near(x, y, fogr, fogg, fogb, 3)) n++;
        return n;
    }

    bool bright(const image &img, int x, int y) { return img.at(x, y)[0] > 200 && img.at(x, y)[2] > 200; }

    image hudshot(const std::string &settings, std::string &out)
    {
        std::string home = freshdir("tmhome");
        EXPECT_TRUE(installfixturemap(home, "rock"));
        // the camera sits at rest inside a world of solid rock, where no face and no
        // sky shows (from outside the world the whole sky would), so only the HUD
        // draws; lines never fade, however long the window waited for its turn at
        // the input grab
        runresult r = rungame(settings + "confade 0; moveme 512 512 700; moveme 512 512 700; echo hudone; echo hudtwo; "
                              "sleep 300 [screenshot hud.bmp; quit]",
                              { "-lrock", "-w1024", "-h768", "-t0" }, home);
        out = r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        return readbmp(home + "/hud.bmp");
    }
}

TEST(hudscreen, consoleframerateandcrosshair)
{
    fontmetrics f = readfontcfg();
    ASSERT_EQ(f.widths.size(), 94u);
    std::string out;
    image img = hudshot("", out);
    ASSERT_TRUE(img.valid()) << out;
    ASSERT_EQ(img.w, 1024);

    // Text lives in a space three times the screen: F / 3 screen pixels a line.
    const int F = f.lineheight, B = F / 3;
    auto px = [](double v) { return int(v / 3); };

    // five console lines from (2B, 2B) down, nothing below them
    for(int row = 0; row < 5; row++)
    {
        int y0 = px(2 * B + row * F), y1 = px(2 * B + (row + 1) * F);
        EXPECT_GT(inkin(img, px(2 * B), y0, 400, y1), 20) << "console row " << row;
        EXPECT_EQ(inkin(img, 0, y0, px(2 * B) - 1, y1), 0) << "left of console row " << row;
    }
    EXPECT_EQ(inkin(img, 0, px(2 * B + 5 * F) + 1, 1024, 300), 0) << "below the console";

    // "fps " at (3w - 5F, 3h - 100); the digits after it are masked
    const double fx = 3 * 1024 - 5 * F, fy = 3 * 768 - 100;
    int y0 = px(fy), y1 = px(fy + F) + 1;
    int letters = px(fx + f.width("fps"));
    EXPECT_GT(inkin(img, px(fx), y0, letters, y1), 30) << "fps letters";
    EXPECT_EQ(inkin(img, px(fx) - 40, y0 - 10, px(fx) - 1, y1 + 10), 0) << "left of the frame rate";
    int digitsend = px(fx + f.width("fps ") + 4 * (f.width("0") + 1)); // at most 1000 frames a second
    EXPECT_EQ(inkin(img, digitsend + 4, y0, 1024, y1), 0) << "right of the frame rate";
    EXPECT_EQ(inkin(img, px(fx) - 40, y1 + 1, 1024, 768), 0) << "below the frame rate";

    // the crosshair: 1024 x 15 / 300 = 51 units (17 pixels) square around the middle
    EXPECT_TRUE(bright(img, 511, 383) || bright(img, 512, 384)) << "centre dot";
    EXPECT_TRUE(bright(img, 506, 383) && bright(img, 517, 384)) << "arms across";
    EXPECT_TRUE(bright(img, 511, 378) && bright(img, 512, 389)) << "arms up and down";
    EXPECT_EQ(inkin(img, 503, 375, 508, 380), 0) << "corner between the arms";
    EXPECT_EQ(inkin(img, 515, 387, 521, 393), 0) << "corner between the arms";
    EXPECT_EQ(inkin(img, 420, 300, 500, 470), 0) << "left of the crosshair";
    EXPECT_EQ(inkin(img, 524, 300, 600, 470), 0) << "right of the crosshair";
    EXPECT_EQ(inkin(img, 500, 330, 524, 373), 0) << "above the crosshair";
    EXPECT_EQ(inkin(img, 500, 395, 524, 440), 0) << "below the crosshair";
}

TEST(hudscreen, hiddenhudleavesthebackground)
{
    std::string out;
    image img = hudshot("hidehud 1; hudgun 0; ", out);
    ASSERT_TRUE(img.valid()) << out;
    EXPECT_EQ(inkin(img, 0, 0, img.w, img.h), 0);
}
