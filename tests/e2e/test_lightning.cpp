// Lightning on screen, on the fixed-function, assembly and GLSL paths: the
// game on the bundled map, the player before the brick wall and a bolt entity
// placed at the wall.  Outside edit mode a white bolt rises from the entity
// above the middle of the view, and nothing of it shows below; with
// lnjitterradius 0 it is a straight band.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "harness.h"
#include "renderpaths.h"

using namespace e2e;

namespace
{
    std::string walkto(const char *at) { return std::string("moveme ") + at + "; moveme " + at + "; "; }

    // brighter on every channel: white light added
    bool whiter(int br, int bg, int bb, int r, int g, int b) { return r > br + 40 && g > bg + 40 && b > bb + 40; }
    bool changed(int br, int bg, int bb, int r, int g, int b) { return abs(r - br) + abs(g - bg) + abs(b - bb) > 30; }

    void checkpath(int path)
    {
        std::string home = freshdir("tmlightning");
        const char *stand = "845 420 526";
        std::string script = "hidehud 1; entdrop 0; lnjitterradius 0; sleep 300 [" + walkto(stand) +
                             "]; sleep 1000 [screenshot plain.bmp; edittoggle; " + walkto("888 420 526") +
                             "newent particles 7 0 15 0xFFF; entcancel; " + walkto(stand) +
                             "edittoggle]; sleep 1600 [screenshot bolt.bmp]; sleep 1800 [quit]";
        runresult r = rungameonpath(path, script, home);
        const char *name = pathnames[path];
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not load texture")) << r.out;
        image plain = readbmp(home + "/plain.bmp"), bolt = readbmp(home + "/bolt.bmp");
        ASSERT_TRUE(plain.valid() && bolt.valid()) << name << " " << home;
        int w = plain.w, h = plain.h;

        // white above the middle, in a narrow column
        int above = countpixels(plain, bolt, w / 2 - 40, 0, w / 2 + 40, h / 2, whiter);
        EXPECT_GT(above, 100) << name << " " << home;
        EXPECT_EQ(countpixels(plain, bolt, 0, h / 2 + 10, w, h, changed), 0) << name;
        EXPECT_EQ(countpixels(plain, bolt, 0, 0, w / 2 - 40, h, changed), 0) << name;
        EXPECT_EQ(countpixels(plain, bolt, w / 2 + 40, 0, w, h, changed), 0) << name;

        // straight: every row of the band lies within a few pixels of the same columns
        int lo = w, hi = -1;
        for(int y = 0; y < h / 2; y++)
            for(int x = w / 2 - 40; x < w / 2 + 40; x++)
            {
                const unsigned char *a = plain.at(x, y), *b = bolt.at(x, y);
                if(!whiter(a[0], a[1], a[2], b[0], b[1], b[2])) continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        EXPECT_LE(hi - lo, 10) << name << " columns " << lo << ".." << hi;
    }
}

TEST(lightning, onthefixedfunctionpath) { checkpath(fixedpath); }
TEST(lightning, ontheassemblypath) { checkpath(assemblypath); }
TEST(lightning, ontheglslpath) { checkpath(glslpath); }
