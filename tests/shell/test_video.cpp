// Screen arithmetic of the shell: the text space of the screens drawn outside
// a frame.
#include <gtest/gtest.h>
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
