// The editor's wireframe outline over the world of the default map: none for
// colour 0, drawn in the chosen colour otherwise, and through what stands in
// front when it is not depth-tested.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
    bool isgreen(const image &img, int x, int y) { return img.near(x, y, 0, 255, 0, 8); }

    void checkoutline(bool glsl)
    {
        std::string home = freshdir("tmoutline");
        std::vector<std::string> args = {"-w320", "-h240", "-t0"};
        if(glsl) args.push_back("-f1");
        runresult r = rungame("sleep 300 [moveme 512 512 1000; moveme 512 512 1000; edittoggle]; sleep 1000 [screenshot none.bmp; outline 0x00FF00]; "
                              "sleep 1400 [screenshot tested.bmp; dtoutline 0]; sleep 1800 [screenshot through.bmp; quit]",
                              args, home);
        ASSERT_EQ(r.status, 0) << r.out;
        image none = readbmp(home + "/none.bmp"), tested = readbmp(home + "/tested.bmp"),
              through = readbmp(home + "/through.bmp");
        ASSERT_TRUE(none.valid() && tested.valid() && through.valid()) << r.out;
        EXPECT_EQ(none.coverage(0, 0, none.w, none.h, 0, 255, 0, 8), 0);
        EXPECT_GT(tested.coverage(0, tested.h / 2, tested.w, tested.h, 0, 255, 0, 8), 0.05);
        // edges behind the pillars only show without the depth test
        int hiddenedges = 0;
        for(int y = 0; y < through.h; y++)
            for(int x = 0; x < through.w; x++)
                if(isgreen(through, x, y) && !isgreen(tested, x, y)) hiddenedges++;
        EXPECT_GT(hiddenedges, 100) << home;
    }
}

TEST(outline, wireframeoverthefixedfunctionworld) { checkoutline(false); }

TEST(outline, wireframeovertheglslworld) { checkoutline(true); }
