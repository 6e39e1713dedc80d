// Grass on screen, on the fixed-function, assembly and GLSL paths: the
// bundled (baked) map with the floor slot of the first room given grass
// through the map's own configuration in the home directory.  With grass 1
// the floor in the lower half of the view is covered with green blades; they
// take the colour of the baked lightmap under them (doubled, times the
// picture), so they come out about as bright as the floor they stand on,
// which the same lightmap lights; grass 0 takes them away again. With the
// blades held still the frame is the picture stored from before the grass
// was made faster, pixel for pixel.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "harness.h"
#include "renderpaths.h"

using namespace e2e;

namespace
{
    // the map's own slots again, the first room's floor (slot 1) with grass
    const char *const slots = "texturereset\n"
                              "texture 0 \"textures/sky.png\"\n"
                              "texture 0 \"textures/floor.png\"\n"
                              "autograss \"textures/grassblades.png\"\n"
                              "texture 0 \"textures/wall.png\"\n"
                              "texture 0 \"textures/stone.png\"\n"
                              "texture 0 \"textures/wood.png\"\n"
                              "texture 0 \"textures/metal.png\"\n"
                              "texture 0 \"textures/grass.png\"\n"
                              "texture 0 \"textures/brick.png\"\n";

    bool changed(int br, int bg, int bb, int r, int g, int b) { return abs(r - br) + abs(g - bg) + abs(b - bb) > 24; }

    struct tally
    {
        long n = 0, green = 0, red = 0, blue = 0;
    };

    // a home whose bundled map gives the first room's floor grass
    bool grasshome(const std::string &home)
    {
        std::string cfg = readfile(sourcedir() + "/packages/base/metl4.cfg") + slots;
        return system(("mkdir -p " + home + "/packages/base").c_str()) == 0 && writefile(home + "/packages/base/metl4.cfg", cfg);
    }

    void checkpath(int path)
    {
        std::string home = freshdir("tmgrass");
        ASSERT_TRUE(grasshome(home));
        // on the floor at the first player start, looking along the room to the corridor
        std::string script = "hidehud 1; vertwater 0; waterreflect 0; waterrefract 0; "
                             "sleep 300 [moveme 400 300 526; moveme 400 300 526]; "
                             "sleep 1000 [screenshot bare.bmp; grass 1]; sleep 1500 [screenshot grass.bmp; grass 0]; "
                             "sleep 2000 [screenshot gone.bmp]; sleep 2200 [quit]";
        runresult r = rungameonpath(path, script, home);
        const char *name = pathnames[path];
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not load texture")) << r.out;
        EXPECT_FALSE(r.contains("ERROR (")) << r.out;
        image bare = readbmp(home + "/bare.bmp"), grassy = readbmp(home + "/grass.bmp"), gone = readbmp(home + "/gone.bmp");
        ASSERT_TRUE(bare.valid() && grassy.valid() && gone.valid()) << name << " " << home;
        int w = bare.w, h = bare.h;

        // blades over most of the floor below the middle
        int lower = countpixels(bare, grassy, 0, h / 2, w, h, changed);
        EXPECT_GT(lower, w * (h / 2) / 3) << name << " " << home;
        // green where they changed the floor; and the floor's own brightness
        tally blades, floor;
        for(int y = h / 2; y < h; y++)
            for(int x = 0; x < w; x++)
            {
                const unsigned char *a = bare.at(x, y), *b = grassy.at(x, y);
                floor.n++, floor.red += a[0], floor.green += a[1], floor.blue += a[2];
                if(!changed(a[0], a[1], a[2], b[0], b[1], b[2])) continue;
                blades.n++, blades.red += b[0], blades.green += b[1], blades.blue += b[2];
            }
        ASSERT_GT(blades.n, 0) << name;
        double g = double(blades.green) / blades.n, rr = double(blades.red) / blades.n, bb = double(blades.blue) / blades.n;
        double lit = double(floor.red + floor.green + floor.blue) / (3 * floor.n);
        printf("grass on the %s path: blades %.0f %.0f %.0f over %ld pixels, floor %.0f (%s)\n", name, rr, g, bb,
               blades.n, lit, home.c_str());
        EXPECT_GT(g, 1.3 * rr) << name;
        EXPECT_GT(g, 1.5 * bb) << name;
        // the floor's light: neither black nor the picture's own full colour
        double bright = (rr + g + bb) / 3;
        EXPECT_GT(bright, 0.4 * lit) << name;
        EXPECT_LT(bright, 2.5 * lit) << name;
        // grass 0: the floor as it was
        EXPECT_EQ(countpixels(bare, gone, 0, 0, w, h, changed), 0) << name;
    }
}

TEST(grass, onthefixedfunctionpath) { checkpath(fixedpath); }
TEST(grass, ontheassemblypath) { checkpath(assemblypath); }
TEST(grass, ontheglslpath) { checkpath(glslpath); }

namespace
{
    // The frame the script shoots on each path against the path's picture
    // stored under the prefix; home(path) makes the home the game runs in.
    template<class F> void expectstoredpictures(F home, const std::vector<std::string> &args, const std::string &script,
                                                const std::string &prefix)
    {
        for(int path : { fixedpath, assemblypath, glslpath })
        {
            std::string dir = home(path);
            ASSERT_FALSE(dir.empty());
            std::vector<std::string> pathargs = args, env;
            renderpathoptions(path, pathargs, env);
            runresult r = rungame(script, pathargs, dir, env);
            const char *name = pathnames[path];
            ASSERT_EQ(r.status, 0) << name << r.out;
            std::string shotname = dir + "/shot_" + name + ".bmp";
            rename((dir + "/shot.bmp").c_str(), shotname.c_str());
            image shot = readbmp(shotname), want = storedpicture(prefix + name, dir + "/want.bmp");
            ASSERT_TRUE(shot.valid() && want.valid()) << name << " " << dir;
            EXPECT_EQ(differingpixels(shot, want), 0) << name << ": " << shotname << " against the stored picture";
        }
    }
}

// Still blades (no wave) seen from the same spot at 320 x 240: the stored
// pictures were drawn by the code before the grass was made faster.
TEST(grass, drawsthestoredpictureoneverypath)
{
    auto home = [](int) {
        std::string dir = freshdir("tmgrasspicture");
        return grasshome(dir) ? dir : std::string();
    };
    expectstoredpictures(home, { "-w320", "-h240", "-t0" },
                         "hidehud 1; vertwater 0; waterreflect 0; waterrefract 0; grass 1; grassanimdist 0; "
                         "sleep 300 [moveme 400 300 526; moveme 400 300 526]; sleep 1000 [screenshot shot.bmp]; "
                         "sleep 1200 [quit]",
                         "grass_");
}

// Grass on the generated terrain, standing on its ground among the grass tops:
// more blades than the room holds, those at the edges of the view clipped.
// Each path draws the picture stored from before the grass was drawn in parts.
TEST(grass, drawsthestoredterrainpictureoneverypath)
{
    std::string dir = freshdir("tmgrassterrain");
    runresult made = generatemap(dir, "bench", "terrain", { "256" });
    ASSERT_EQ(made.status, 0) << made.out;
    // in edit mode the player floats where it is put, its eyes above the ground
    expectstoredpictures([&dir](int) { return dir; }, { "-lterrain", "-w320", "-h240", "-t0" },
                         "hidehud 1; grass 1; grassanimdist 0; edittoggle; "
                         "sleep 300 [moveme 1024 1024 2126; moveme 1024 1024 2126]; "
                         "sleep 1200 [screenshot shot.bmp]; sleep 1400 [quit]",
                         "grassterrain_");
}
