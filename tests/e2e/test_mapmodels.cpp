// Map models through the real program: a generated map with the character
// standing as a map model in front of the camera, on the fixed-function,
// assembly and GLSL paths and without buffer objects, with and without its
// slot and with the bounding boxes shown; the bundled map's own models from
// its first player start, lit by the light of their places; and a model
// placed in a new world.
#include <gtest/gtest.h>
#include <stdio.h>
#include <algorithm>
#include <vector>
#include <stdlib.h>
#include <unistd.h>
#include "harness.h"
#include "renderpaths.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/core/core.h"

using namespace e2e;

namespace
{
    const int ground = 512;

    // an empty map with the character 40 units in front of where the test
    // stands (at x 700 facing -x, as the player spawns), turned toward it, and
    // the map's script naming its slot
    int writemodelmap(const std::string &home)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        mapentities().append(newentity(false, vec3(660, 512, ground), entmapmodel, 180, 0, 0, 0));
        validatecubes(octroot, worldspan / 2);
        if(!writemapfile("modelmap", false)) return 11;
        std::string cfg = home + "/packages/base/modelmap.cfg";
        FILE *f = fopen(cfg.c_str(), "w");
        if(!f) return 12;
        fputs("mapmodelreset\nmmodel torma\n", f);
        return fclose(f) == 0 ? 0 : 13;
    }

    // two screenshots of the map: before and after the script between them
    bool shootmodelmap(const std::string &home, int path, const std::string &between, image &first, image &second)
    {
        std::string a = std::string(pathnames[path]) + ".bmp", b = std::string(pathnames[path]) + "2.bmp";
        std::string script = "sleep 300 [moveme 700 512 540; moveme 700 512 540]; sleep 1200 [screenshot " + a + "; " +
                             between + "]; sleep 1600 [screenshot " + b + "]; sleep 1800 [quit]";
        std::vector<std::string> args = {"-lmodelmap", "-w320", "-h240", "-t0"}, env;
        renderpathoptions(path, args, env);
        runresult r = rungame(script, args, home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not load model")) << r.out;
        first = readbmp(home + "/" + a);
        second = readbmp(home + "/" + b);
        return first.valid() && second.valid();
    }

    // the character's torso, lit from above and dark in front: blue over twice the
    // red and well above the green (the sky is a greyer blue), in the lower two thirds
    long bluepixels(const image &img)
    {
        long n = 0;
        for(int y = img.h / 3; y < img.h; y++)
            for(int x = 0; x < img.w; x++)
            {
                const unsigned char *p = img.at(x, y);
                if(p[2] >= 2 * p[0] && p[2] > p[0] + 8 && p[2] > p[1] + 6) n++;
            }
        return n;
    }

    // pure white pixels of b that are not white in a, below the console lines
    long newwhite(const image &a, const image &b)
    {
        long n = 0;
        for(int y = b.h / 3; y < b.h; y++)
            for(int x = 0; x < b.w; x++)
                if(b.near(x, y, 255, 255, 255, 8) && !a.near(x, y, 255, 255, 255, 8)) n++;
        return n;
    }

    // below the console lines
    long differing(const image &a, const image &b)
    {
        long n = 0;
        for(int y = a.h / 3; y < a.h; y++)
            for(int x = 0; x < a.w; x++)
            {
                const unsigned char *p = a.at(x, y), *q = b.at(x, y);
                if(abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) > 24) n++;
            }
        return n;
    }
}

TEST(mapmodels, theskinwherethemodelstands)
{
    std::string home = freshdir("tmmapmodel");
    ASSERT_EQ(inchild([&] { return writemodelmap(home); }), 0);
    for(int path : { fixedpath, assemblypath, glslpath, novbopath })
    {
        SCOPED_TRACE(pathnames[path]);
        image with, without;
        // without its slot the same view has no character
        ASSERT_TRUE(shootmodelmap(home, path, "mapmodelreset", with, without));
        printf("the map model on the %s path: %s/%s.bmp, without its slot: %s2.bmp\n", pathnames[path], home.c_str(),
               pathnames[path], pathnames[path]);
        EXPECT_GT(bluepixels(with), 100);
        EXPECT_EQ(bluepixels(without), 0);
    }
}

TEST(mapmodels, boundingboxoutlines)
{
    std::string home = freshdir("tmmapmodelbox");
    ASSERT_EQ(inchild([&] { return writemodelmap(home); }), 0);
    image plain, boxed;
    ASSERT_TRUE(shootmodelmap(home, fixedpath, "showboundingbox 2", plain, boxed));
    printf("the bounding box: %s/fixed2.bmp\n", home.c_str());
    EXPECT_GT(newwhite(plain, boxed), 60);
    EXPECT_GT(bluepixels(boxed), 100); // the model is still drawn inside it
}

// The bundled map from its first start: its models are in view
TEST(mapmodels, thebundledmapshowsitsmodels)
{
    std::string home = freshdir("tmmapmodelmetl");
    runresult r = rungame("getpos; sleep 800 [screenshot with.bmp; mapmodelreset; sleep 300 [screenshot without.bmp; quit]]",
                          {"-w320", "-h240", "-t0"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("x:400 y:300 z:546 ")) << r.out;
    EXPECT_FALSE(r.contains("could not")) << r.out;
    image with = readbmp(home + "/with.bmp"), without = readbmp(home + "/without.bmp");
    ASSERT_TRUE(with.valid() && without.valid());
    EXPECT_GT(differing(with, without), 300) << home;
}

namespace
{
    // the mean of one channel over a rectangle
    double meanchannel(const image &img, int x0, int y0, int x1, int y1, int c)
    {
        double sum = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++) sum += img.at(x, y)[c];
        return sum / ((x1 - x0) * (y1 - y0));
    }

    // the crates' faces in a rectangle: the red of their brown (more than twice
    // its blue) that a tenth of them pass, their panels' on the sides in view
    int cratered(const image &img, int x0, int y0, int x1, int y1)
    {
        std::vector<int> reds;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = img.at(x, y);
                if(p[0] > 2 * p[2]) reds.push_back(p[0]);
            }
        if(reds.empty()) return 0;
        std::sort(reds.begin(), reds.end());
        return reds[reds.size() * 9 / 10];
    }
}

// The stacked crates beside the first start stand where the room's lights do
// not reach (out of the spotlight's cone, in a pillar's shadow): the ambient
// light of the place lights them from every side as it lights the wall behind
// them. Each side's light is its shot over the same view made bright (edit
// mode's fullbright shows the wall's own texture); the crates' face panels
// are (160, 110, 60) in their skin.
TEST(mapmodels, thebundledcratesarelitlikethewallbesidethem)
{
    for(int path : { fixedpath, assemblypath, glslpath })
    {
        SCOPED_TRACE(pathnames[path]);
        std::string home = freshdir("tmcrates");
        runresult r = rungameonpath(path, "hudgun 0; hidehud 1; sleep 800 [screenshot lit.bmp; edittoggle; fullbright 1; "
                                          "sleep 300 [screenshot bright.bmp; quit]]", home);
        ASSERT_EQ(r.status, 0) << r.out;
        image lit = readbmp(home + "/lit.bmp"), bright = readbmp(home + "/bright.bmp");
        ASSERT_TRUE(lit.valid() && bright.valid());
        double wall = meanchannel(lit, 480, 150, 540, 230, 0) / meanchannel(bright, 480, 150, 540, 230, 0);
        double crate = cratered(lit, 555, 228, 625, 300) / 160.0;
        printf("the crates on the %s path: %s/lit.bmp, light %.3f of their skin beside the wall's %.3f\n", pathnames[path],
               home.c_str(), crate, wall);
        EXPECT_GT(wall, 0.1);
        // models take the light at half the lightmaps' scale, the fixed path lifting dim light by half again
        EXPECT_GT(crate, 0.4 * wall);
    }
}

// Spotlights shape the light the models are drawn with from the load on: a
// relight (any change of fullbright) leaves the fan on the ledge, outside the
// spotlight's cone, as it was.
TEST(mapmodels, amodelslightafteraloadiswhatarelightgives)
{
    std::string home = freshdir("tmrelight");
    runresult r = rungameonpath(fixedpath, "hudgun 0; hidehud 1; moveme 265 190 600; moveme 265 190 600; "
                                           "sleep 800 [screenshot loaded.bmp; fullbright 0; sleep 300 [screenshot relit.bmp; quit]]",
                                home);
    ASSERT_EQ(r.status, 0) << r.out;
    image loaded = readbmp(home + "/loaded.bmp"), relit = readbmp(home + "/relit.bmp");
    ASSERT_TRUE(loaded.valid() && relit.valid());
    // the brightest of the fan: its blades turn, their light does not change
    auto brightest = [](const image &img) {
        int most = 0;
        for(int y = 120; y < 420; y++)
            for(int x = 240; x < 400; x++)
            {
                const unsigned char *p = img.at(x, y);
                most = std::max(most, p[0] + p[1] + p[2]);
            }
        return most;
    };
    printf("the fan after the load: %s/loaded.bmp, relit: relit.bmp\n", home.c_str());
    EXPECT_NEAR(brightest(loaded), brightest(relit), 0.1 * brightest(relit));
}

// A model placed in a new world shows at once, with its box, as it does once
// the world is saved and loaded again (the camera steps back to see it: it
// stands at the player's feet, below the view)
TEST(mapmodels, amodelplacedinanewworldshowsatonce)
{
    std::string home = freshdir("tmnewworld");
    const std::string stepback = "moveme 544 512 530; moveme 544 512 530";
    runresult r = rungame("hudgun 0; hidehud 1; edittoggle; newmap 10; entdrop 1; mmodel crate; newent mapmodel 0 0 0 0; "
                          "sleep 200 [" + stepback + "]; sleep 700 [screenshot placed.bmp; showboundingbox 2; "
                          "sleep 300 [screenshot boxed.bmp; savemap newcrate; map newcrate; cleargui 0; sleep 300 [" +
                              stepback + "]; sleep 1000 [screenshot loaded.bmp; quit]]]",
                          { emptyworld, "-w320", "-h240", "-t0" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    image placed = readbmp(home + "/placed.bmp"), boxed = readbmp(home + "/boxed.bmp"), loaded = readbmp(home + "/loaded.bmp");
    ASSERT_TRUE(placed.valid() && boxed.valid() && loaded.valid());
    // the crate's dark wood against the red floor and the blue sky
    auto wood = [](const image &img) {
        long n = 0;
        for(int y = img.h / 3; y < img.h; y++)
            for(int x = 0; x < img.w; x++) n += img.at(x, y)[0] < 120 && img.at(x, y)[1] < 100;
        return n;
    };
    printf("a model in a new world: %s/placed.bmp, boxed.bmp, loaded.bmp\n", home.c_str());
    EXPECT_GT(wood(placed), 300);
    EXPECT_GT(newwhite(placed, boxed), 60);
    // loaded, the player stands on the floor: a little lower, a little nearer the crate
    EXPECT_NEAR(wood(boxed), wood(loaded), 0.5 * wood(loaded));
    EXPECT_GT(newwhite(placed, loaded), 60);
}
