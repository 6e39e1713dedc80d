// Screen arithmetic of the shell: the screens' text space and the screenshot's
// row copy.
#include <gtest/gtest.h>
#include <string.h>
#include "engine/shell/shell.h"

TEST(video, textspace)
{
    struct spacecase
    {
        int w, h, tw, th;
    } cases[] = {
        { 1024, 768, 1024, 768 },
        { 640, 480, 1024, 768 },
        { 320, 240, 1024, 768 },
        { 1600, 1200, 1600, 1200 },
        { 1280, 400, 2458, 768 }, // only the short side scales
        { 800, 200, 3072, 768 },
        { 322, 241, 1027, 768 }, // the scaled side rounds up
    };
    for(const spacecase &c : cases)
    {
        int tw = 0, th = 0;
        screentextspace(c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    }
}

TEST(video, flippedrowskeeppitch)
{
    // 5 pixels of 3 bytes make 15-byte rows; a surface pads them to 16
    const int w = 5, h = 3, pitch = 16;
    unsigned char src[w * h * 3];
    for(int i = 0; i < w * h * 3; i++) src[i] = (unsigned char)i;
    unsigned char dst[pitch * h];
    memset(dst, 0xEE, sizeof(dst));
    flippixelrows(src, w, h, dst, pitch);
    for(int y = 0; y < h; y++)
    {
        EXPECT_EQ(memcmp(dst + y * pitch, src + (h - 1 - y) * w * 3, w * 3), 0) << "row " << y;
        EXPECT_EQ(dst[y * pitch + w * 3], 0xEE) << "padding of row " << y;
    }
}
