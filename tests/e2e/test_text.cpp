// Text on screen: the caption of the start-up background is drawn in the font
// "default"; its glyphs must show up where the font's own rectangles and the
// layout rules put them.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
    bool bright(const image &img, int x, int y)
    {
        const unsigned char *p = img.at(x, y);
        return p[0] > 110 && p[1] > 110 && p[2] > 110;
    }

    int brightin(const image &img, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++) if(bright(img, x, y)) n++;
        return n;
    }

    // The background screen's caption is drawn at (70, 2.5 line heights) of a
    // space three times the 1024 x 768 window: a virtual pixel is a third of a
    // screen pixel.  True when every glyph of the text shows where it belongs.
    bool captionmatches(const image &img, const fontmetrics &f, const std::string &text, std::string &why)
    {
        const double left = 70, top = 2 * f.lineheight + f.lineheight / 2;
        auto px = [](double v) { return int(v / 3); };
        int y0 = px(top), y1 = px(top + f.lineheight), middle = px(top + f.lineheight * 0.55);
        double pen = 0;
        for(char c : text)
        {
            if(c == ' ')
            {
                pen += f.spacewidth;
                continue;
            }
            int w = f.widths[c - '!'];
            int x0 = px(left + pen), x1 = px(left + pen + w) + 1;
            // a dot sits on the baseline: ink low in its box, none high up
            bool ok = c == '.' ? brightin(img, x0, middle, x1, y1) > 0 && brightin(img, x0, y0, x1, middle) == 0
                               : brightin(img, x0, y0, x1, y1) > 2;
            if(!ok)
            {
                why = text + ": no '" + std::string(1, c) + "' at x " + std::to_string(x0);
                return false;
            }
            pen += w + 1;
        }
        int end = px(left + pen);
        // the ink reaches the measured end and stops there; nothing above, below or before
        if(!brightin(img, end - 8, y0, end + 2, y1)) why = text + ": no ink at the end " + std::to_string(end);
        else if(brightin(img, end + 2, y0, end + 60, y1)) why = text + ": ink right of " + std::to_string(end);
        else if(brightin(img, 0, 0, 400, y0 - 1)) why = text + ": ink above the line";
        else if(brightin(img, 0, y1 + 1, 400, y1 + 40)) why = text + ": ink below the line";
        else if(brightin(img, 0, y0, px(left) - 2, y1)) why = text + ": ink left of the text";
        else return true;
        return false;
    }
}

// Which background the start-up script sees last depends on how far start-up
// goes (a map may be loaded), so the caption is one of the shell's; exactly one
// of them must be found, glyph by glyph.
TEST(text, captionglyphswheremeasured)
{
    fontmetrics f = readfontcfg();
    ASSERT_EQ(f.widths.size(), 94u);
    std::string home = freshdir("tmhome");
    runresult r = rungame("screenshot caption.bmp; quit", { "-w1024", "-h768", "-t0" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    image img = readbmp(home + "/caption.bmp");
    ASSERT_TRUE(img.valid());
    ASSERT_EQ(img.w, 1024);
    int found = 0;
    std::string report;
    for(const char *caption : { "initializing...", "loading...", "resetting OpenGL" })
    {
        std::string why;
        if(captionmatches(img, f, caption, why)) found++;
        else report += why + "\n";
    }
    EXPECT_EQ(found, 1) << report;
}
