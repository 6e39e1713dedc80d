// Text on screen: the start-up screen's caption "initializing..." is drawn in
// the font "default"; its glyphs must show up where the font's own rectangles
// and the layout rules put them.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "harness.h"

using namespace e2e;

namespace
{
    struct fontdata
    {
        int spacewidth = 0, lineheight = 0;
        std::vector<int> widths; // of '!' upward
    };

    fontdata readfontcfg()
    {
        fontdata f;
        std::ifstream in(sourcedir() + "/data/font.cfg");
        std::string line;
        while(std::getline(in, line))
        {
            std::istringstream words(line);
            std::string cmd, name, picture;
            words >> cmd;
            if(cmd == "font")
            {
                words >> name >> picture >> f.spacewidth >> f.lineheight;
                f.widths.clear();
            }
            else if(cmd == "fontchar")
            {
                int x, y, w;
                words >> x >> y >> w;
                f.widths.push_back(w ? w : f.spacewidth);
            }
        }
        return f;
    }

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

    // The caption is drawn at (70, 2.5 line heights) of a space three times the
    // 1024 x 768 window: one virtual pixel is a third of a screen pixel.
    void checkcaption(const std::vector<std::string> &args)
    {
        // (on the shader paths the screen last drawn is the shaders' progress)
        fontdata f = readfontcfg();
        ASSERT_EQ(f.widths.size(), 94u);
        std::string home = freshdir("tmhome");
        runresult r = rungame("screenshot caption.bmp; quit", args, home);
        ASSERT_EQ(r.status, 0) << r.out;
        image img = readbmp(home + "/caption.bmp");
        ASSERT_TRUE(img.valid());
        ASSERT_EQ(img.w, 1024);

        const std::string text = "initializing...";
        const double left = 70, top = 2 * f.lineheight + f.lineheight / 2;
        auto px = [](double v) { return int(v / 3); };
        int y0 = px(top), y1 = px(top + f.lineheight), middle = px(top + f.lineheight * 0.55);
        double pen = 0;
        for(char c : text)
        {
            int w = f.widths[c - '!'];
            int x0 = px(left + pen), x1 = px(left + pen + w) + 1;
            if(c == '.')
            {
                // a dot sits on the baseline: ink low in its box, none high up
                EXPECT_GT(brightin(img, x0, middle, x1, y1), 0) << "dot at " << x0;
                EXPECT_EQ(brightin(img, x0, y0, x1, middle), 0) << "dot at " << x0;
            }
            else EXPECT_GT(brightin(img, x0, y0, x1, y1), 2) << c << " at " << x0;
            pen += w + 1;
        }
        // nothing beyond the measured end, above or below the line
        int end = px(left + pen);
        EXPECT_EQ(brightin(img, end + 2, y0, end + 60, y1), 0) << "right of " << end;
        EXPECT_EQ(brightin(img, 0, 0, 400, y0 - 1), 0);
        EXPECT_EQ(brightin(img, 0, y1 + 1, 400, y1 + 40), 0);
        EXPECT_EQ(brightin(img, 0, y0, px(left) - 2, y1), 0);
        // the ink reaches the last dot
        EXPECT_GT(brightin(img, end - 8, y0, end + 2, y1), 0);
    }
}

TEST(text, captionfixedfunction) { checkcaption({ "-w1024", "-h768", "-t0" }); }
