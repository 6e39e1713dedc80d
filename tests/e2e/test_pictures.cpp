// Pictures of 16 bits a pixel (RGB555 TGA, RGB565 BMP) draw in their colours:
// one is loaded as the crosshair, which adds its colour to the background in
// the middle of the screen.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include "harness.h"
#include "tests/fixtures/filebytes.h"

using namespace e2e;
using namespace filebytes;

namespace
{
    const int side = 8;

    std::string tga555(unsigned pixel)
    {
        std::string t = std::string("\0\0\2", 3) + std::string(9, '\0');
        put16(t, side);
        put16(t, side);
        t += char(16);
        t += char(0x20); // rows from the top, no alpha bits
        for(int i = 0; i < side * side; i++) put16(t, pixel);
        return t;
    }

    std::string bmp565(unsigned pixel)
    {
        std::string pixels;
        for(int i = 0; i < side * side; i++) put16(pixels, pixel);
        std::string info;
        put32(info, 40);
        put32(info, side);
        put32(info, side);
        put16(info, 1);
        put16(info, 16);
        put32(info, 3); // bit fields follow the header
        put32(info, uint32_t(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, 0);
        put32(info, 0);
        for(uint32_t mask : { 0xF800u, 0x07E0u, 0x001Fu }) put32(info, mask);
        std::string b = "BM";
        put32(b, uint32_t(14 + info.size() + pixels.size()));
        put32(b, 0);
        put32(b, uint32_t(14 + info.size()));
        return b + info + pixels;
    }

}

TEST(picturescreen, sixteenbitcolourdrawsitscolours)
{
    std::string home = freshdir("tmpic16");
    ASSERT_TRUE(writefile(home + "/red555.tga", tga555(8 << 10)));   // red 8 of 31: 65
    ASSERT_TRUE(writefile(home + "/green565.bmp", bmp565(16 << 5))); // green 16 of 63: 64
    ASSERT_TRUE(installfixturemap(home, "rock"));
    // inside a world of solid rock only the background and the HUD show (from
    // outside the world the whole sky would)
    runresult r = rungame("crosshairfx 0; moveme 512 512 700; moveme 512 512 700; loadcrosshair red555.tga 0;"
                          "sleep 300 [screenshot red.bmp; loadcrosshair green565.bmp 0; sleep 300 [screenshot green.bmp; quit]]",
                          { "-lrock", "-w1024", "-h768", "-t0" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.contains("could not load texture")) << r.out;
    const int fogr = 128, fogg = 153, fogb = 179; // the clear colour the crosshair adds to
    const struct { const char *shot; int r, g, b; } cases[] = {
        { "red.bmp", fogr + 65, fogg, fogb },
        { "green.bmp", fogr, fogg + 64, fogb },
    };
    for(const auto &c : cases)
    {
        image img = readbmp(home + "/" + c.shot);
        ASSERT_TRUE(img.valid()) << c.shot << "\n" << r.out;
        const unsigned char *p = img.at(512, 384);
        EXPECT_TRUE(img.near(512, 384, c.r, c.g, c.b, 4))
            << c.shot << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        EXPECT_TRUE(img.near(300, 300, fogr, fogg, fogb, 3)) << c.shot << ": the background elsewhere";
    }
}

// A map's configuration names a picture whose modifier would make it wider than
// a picture can be: the game refuses it with a line, falls back to its own
// crosshair and goes on.
TEST(picturescreen, apicturethatcannotbemadeisrefused)
{
    std::string home = freshdir("tmpictall");
    ASSERT_TRUE(installfixturemap(home, "rock"));
    ASSERT_TRUE(writefile(home + "/packages/base/tall.bmp", bmp24(1, 20000, 96, 96, 96)));
    ASSERT_TRUE(writefile(home + "/packages/base/rock.cfg",
                          "loadcrosshair \"<rotate:1>packages/base/tall.bmp\" 0\necho the map goes on\n"));
    runresult r = rungame("crosshairfx 0; moveme 512 512 700; moveme 512 512 700; "
                          "sleep 300 [screenshot after.bmp; echo still here; quit]",
                          { "-lrock", "-w1024", "-h768", "-t0" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "could not load texture packages/base/tall.bmp", "the map goes on", "still here" })) << r.out;
    image img = readbmp(home + "/after.bmp");
    ASSERT_TRUE(img.valid()) << r.out;
    const int fogr = 128, fogg = 153, fogb = 179;
    EXPECT_TRUE(img.near(300, 300, fogr, fogg, fogb, 3)) << "the background";
    EXPECT_GT(img.coverage(492, 364, 532, 404, 255, 255, 255, 40), 0.02) << "the game's own crosshair in the middle";
}
