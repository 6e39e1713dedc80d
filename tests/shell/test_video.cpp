// Screen arithmetic of the shell: the screens' text space, the screenshot's
// row copy and how often the progress screen is redrawn.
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

TEST(video, progressredrawsatmostthirtytimesasecond)
{
    int last = noprogressyet, drawn = 0;
    // a report every millisecond for two seconds
    for(int now = 1000; now < 3000; now++) if(progressredrawdue(now, last)) drawn++;
    EXPECT_EQ(drawn, (2000 + progressinterval - 1) / progressinterval);
    EXPECT_LE(drawn, 61);
    struct duecase
    {
        int last, now;
        bool due;
    } cases[] = {
        {noprogressyet, 0, true},   // the first report always shows
        {100, 100, false},
        {100, 100 + progressinterval - 1, false},
        {100, 100 + progressinterval, true},
        {100, 50, true},            // a clock that went back does not freeze the screen
    };
    for(const duecase &c : cases)
    {
        int l = c.last;
        EXPECT_EQ(progressredrawdue(c.now, l), c.due) << c.last << " " << c.now;
        EXPECT_EQ(l, c.due ? c.now : c.last);
    }
}
