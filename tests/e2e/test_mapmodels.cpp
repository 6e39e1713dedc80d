// Map models through the real program: a generated map with the character
// standing as a map model in front of the camera, on the fixed-function,
// assembly and GLSL paths and without buffer objects, with and without its
// slot and with the bounding boxes shown; and the bundled map's own models
// from its first player start.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "harness.h"
#include "renderpaths.h"
#include "engine/world/map.h"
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
