// A large generated map (about 450 thousand cubes, made by tool_mapgen during
// the test) loads with -l and draws its first frames as it did before its
// geometry build was made faster: the screenshot equals the stored picture,
// on the fixed-function and the GLSL path, and the world's OBJ export (every
// vertex and triangle, t-joints included) is the same file byte for byte.
#include <gtest/gtest.h>
#include <stdio.h>
#include "harness.h"

using namespace e2e;

namespace
{
    struct pathcase
    {
        const char *name, *reference, *option;
    };

    uint64_t fnv1a(const std::string &bytes)
    {
        uint64_t h = 0xcbf29ce484222325ULL;
        for(unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
        return h;
    }
}

TEST(largemap, loadsanddrawsthesameframeasbefore)
{
    std::string home = freshdir("tmlarge");
    runresult made = generatemap(home, "bench", "terrain", {"256"});
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(made.contains("452488 cubes")) << made.out;
    const pathcase paths[] = {{"fixed-function", "terrain256_fixed", nullptr}, {"GLSL", "terrain256_glsl", "-f1"}};
    for(const pathcase &p : paths)
    {
        std::vector<std::string> args = {"-lterrain", "-w320", "-h240", "-t0"};
        if(p.option) args.push_back(p.option);
        bool obj = !p.option;
        // in edit mode the player floats where it is put; the second moveme leaves it at rest
        std::string script = "hidehud 1; edittoggle; sleep 300 [moveme 600 600 2300; moveme 600 600 2300]; "
                             "sleep 1200 [screenshot shot.bmp]; sleep 1400 [";
        script += obj ? "writeobj terrain; quit]" : "quit]";
        runresult r = rungame(script, args, home);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.hasline("Benchmark terrain")) << r.out;
        image shot = readbmp(home + "/shot.bmp");
        image want = storedpicture(p.reference, home + "/reference.bmp");
        ASSERT_TRUE(shot.valid()) << p.name;
        ASSERT_TRUE(want.valid()) << p.name;
        ASSERT_EQ(shot.w, want.w);
        ASSERT_EQ(shot.h, want.h);
        int differing = differingpixels(shot, want);
        // the geometry is checked exactly by the export below.  The picture may differ
        // in a few pixels: an array on the horizon that shows under oqfrags samples is
        // drawn or left out after the move by what the frames before it answered, and
        // how many frames those are follows the machine's load (9 to 11 pixels seen)
        EXPECT_LE(differing, 16) << p.name << ": " << home << "/shot.bmp against the stored picture";
        printf("the terrain on the %s path: %s/shot.bmp\n", p.name, home.c_str());
        if(obj)
        {
            // the same export made before the change: 13937039 bytes, 317917 vertices, 541721 triangles
            std::string exported = readfile(home + "/terrain.obj");
            EXPECT_EQ(exported.size(), 13937039u);
            EXPECT_EQ(fnv1a(exported), 0x16af8d106f2724b2ULL);
            remove((home + "/terrain.obj").c_str());
        }
        remove((home + "/shot.bmp").c_str());
    }
}

// A grid of rooms seen down its doorways: the arrays behind the walls are
// left out by their occlusion queries, whose boxes come from one static
// buffer; what is drawn equals the picture from before.
TEST(largemap, roomsbehindwallsstayhiddenasbefore)
{
    std::string home = freshdir("tmrooms");
    runresult made = generatemap(home, "rooms", "rooms", {"12", "3"});
    ASSERT_EQ(made.status, 0) << made.out;
    // edit mode labels the entities and sparks them at each emission tick: no
    // labels here, and the first tick comes after the picture
    runresult r = rungame("hidehud 1; particletext 0; emitmillis 1000; edittoggle; sleep 600 [screenshot shot.bmp]; sleep 1400 [quit]",
                          {"-lrooms", "-w320", "-h240", "-t0"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    image shot = readbmp(home + "/shot.bmp");
    image want = storedpicture("rooms12_fixed", home + "/reference.bmp");
    ASSERT_TRUE(shot.valid());
    ASSERT_TRUE(want.valid());
    ASSERT_EQ(shot.rgb.size(), want.rgb.size());
    EXPECT_EQ(differingpixels(shot, want), 0) << home << "/shot.bmp against the stored picture";
}
