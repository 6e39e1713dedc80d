// The screenshot's row copy: GL's rows bottom-up into a surface's rows.
#include <gtest/gtest.h>
#include <string.h>
#include "engine/driver/driver.h"

TEST(screenshot, flippedrowskeeppitch)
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
