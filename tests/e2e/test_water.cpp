// Water in the game's own frames: the bundled map's pool seen from its edge,
// looking along +x over it, on the fixed-function, assembly and GLSL paths.
// A red water colour must redden the pool and leave the wall above it alone;
// waves must move the pool between two frames and not the wall; the water
// colours must land in the saved map header.  In the generated liquids map
// lava scrolls, and blue water mirrors the brick room while it reflects and
// shows only its tint with reflection and refraction off.
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>
#include "harness.h"

using namespace e2e;

namespace
{
    enum { fixedpath, assemblypath, glslpath };
    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";
    // the pool's far part and the wall above it, in a 320 x 240 shot
    const int pool[4] = {100, 180, 220, 230}, wall[4] = {100, 20, 220, 80};

    // the test module's game on a map, its camera held at the pool's edge
    runresult runwater(const std::string &home, int path, const std::string &map, const std::string &script)
    {
        std::vector<std::string> argv = {binarydir() + "/fxgame", "-q" + home, "-gfxtest", "-l" + map, "-w320", "-h240", "-t0"};
        if(path != fixedpath) argv.push_back("-f1");
        argv.push_back("-xhidehud 1; applydialog 0; " + script);
        std::vector<std::string> env;
        if(path == assemblypath) env.push_back(noglsl);
        return run(argv, env, gametimeoutms, sourcedir());
    }
    runresult runpool(const std::string &home, int path, const std::string &script)
    {
        // caustics off, so that only the water moves
        return runwater(home, path, "metl4", "caustics 0; fxcamera 690 320 545 896 320 515; " + script);
    }

    double meanred(const image &img, const int *r)
    {
        double sum = 0;
        for(int y = r[1]; y < r[3]; y++)
            for(int x = r[0]; x < r[2]; x++) sum += img.at(x, y)[0];
        return sum / ((r[2] - r[0]) * (r[3] - r[1]));
    }
    double changed(const image &a, const image &b, const int *r) { return difference(a, b, r[0], r[1], r[2], r[3]); }

    // settings: the fixed path tints through its combiner with refractfog 0,
    // through the fog of the refraction view with the default 1
    void checkpool(int path, const std::string &settings = "", double tint = 3)
    {
        std::string home = freshdir("tmwater");
        runresult r = runpool(home, path,
                              // after a drawn frame (the clock runs at most 200 ms a frame and
                              // the first two are not drawn), each step a frame after the last
                              settings + "vertwater 0; sleep 700 [screenshot base.bmp; watercolour 255 0 0]; "
                              "sleep 1000 [screenshot red.bmp; watercolour 0 0 0; vertwater 1]; "
                              "sleep 1300 [screenshot wave1.bmp]; sleep 1550 [screenshot wave2.bmp; quit]");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("COMPILE ERROR") || r.contains("GLSL ERROR") || r.contains("no such shader")) << r.out;
        image base = readbmp(home + "/base.bmp"), red = readbmp(home + "/red.bmp");
        image wave1 = readbmp(home + "/wave1.bmp"), wave2 = readbmp(home + "/wave2.bmp");
        ASSERT_TRUE(base.valid() && red.valid() && wave1.valid() && wave2.valid()) << home;
        printf("water: %s/base.bmp red.bmp wave1.bmp wave2.bmp\n", home.c_str());

        EXPECT_GT(meanred(red, pool), meanred(base, pool) + tint) << home;
        EXPECT_LT(changed(base, red, wall), 0.5) << home;
        EXPECT_GT(changed(wave1, wave2, pool), 0.3) << home;
        EXPECT_LT(changed(wave1, wave2, wall), 0.3) << home;
    }
}

namespace
{
    struct colour
    {
        double c[3];
        double distance(const colour &o) const { return fabs(c[0] - o.c[0]) + fabs(c[1] - o.c[1]) + fabs(c[2] - o.c[2]); }
    };
    colour meanof(const image &img, const int *r)
    {
        colour m = {{0, 0, 0}};
        int n = (r[2] - r[0]) * (r[3] - r[1]);
        for(int y = r[1]; y < r[3]; y++)
            for(int x = r[0]; x < r[2]; x++)
                for(int k = 0; k < 3; k++) m.c[k] += img.at(x, y)[k] / double(n);
        return m;
    }

    // looking along +y from the south wall: lava on the left, water on the right
    const int lwater[4] = {210, 125, 290, 175}, llava[4] = {20, 130, 120, 175}, lwall[4] = {60, 20, 260, 80};

    void checkliquids(int path)
    {
        std::string home = freshdir("tmliquids");
        ASSERT_EQ(mkdir((home + "/packages").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((home + "/packages/base").c_str(), 0755), 0);
        ASSERT_TRUE(writefile(home + "/packages/base/liquids.ogz", readfile(sourcedir() + "/tests/fixtures/maps/liquids.ogz")));
        runresult r = runwater(home, path, "liquids",
                               "caustics 0; vertwater 0; watercolour 0 0 255; fxcamera 256 140 560 256 384 490; waterrefract 0; "
                               "sleep 400 [screenshot mirror1.bmp]; sleep 1000 [screenshot mirror2.bmp; waterreflect 0; waterenvmap 0]; "
                               "sleep 1300 [screenshot tint.bmp; quit]");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("COMPILE ERROR") || r.contains("GLSL ERROR")) << r.out;
        image m1 = readbmp(home + "/mirror1.bmp"), m2 = readbmp(home + "/mirror2.bmp"), tint = readbmp(home + "/tint.bmp");
        ASSERT_TRUE(m1.valid() && m2.valid() && tint.valid()) << home;
        printf("liquids: %s/mirror1.bmp mirror2.bmp tint.bmp\n", home.c_str());

        // the lava scrolls; the wall stays
        EXPECT_GT(changed(m1, m2, llava), 2) << home;
        EXPECT_LT(changed(m1, m2, lwall), 0.5) << home;
        EXPECT_LT(changed(m1, tint, lwall), 0.5) << home;
        // the brick wall shows in the reflecting water, not in the tinted one
        colour wall = meanof(m1, lwall), mirrored = meanof(m1, lwater), tinted = meanof(tint, lwater);
        EXPECT_GT(mirrored.c[0], tinted.c[0] + 25) << home;
        EXPECT_LT(mirrored.distance(wall), tinted.distance(wall)) << home;
        EXPECT_GT(tinted.c[2], tinted.c[0] + 50) << home;
    }
}

TEST(water, liquidsonthefixedpath) { checkliquids(fixedpath); }
TEST(water, liquidsontheassemblypath) { checkliquids(assemblypath); }
TEST(water, liquidsontheglslpath) { checkliquids(glslpath); }

TEST(water, poolonthefixedpath) { checkpool(fixedpath, "refractfog 0; "); }
// the pool's far floor lies 32 below the surface, a fifth of the fog distance:
// the fog's tint grows from the surface down, so it shows there
TEST(water, poolonthefixedpathwithitsrefractionfogged) { checkpool(fixedpath, "", 20); }
TEST(water, poolontheassemblypath) { checkpool(assemblypath); }
TEST(water, poolontheglslpath) { checkpool(glslpath); }

// The colour commands keep the low 8 bits in the header: water at 41, the
// waterfall at 55, lava at 52; three zeros store zeros.
TEST(water, colourslandinthemapheader)
{
    std::string home = freshdir("tmwatercol");
    runresult r = rungame("watercolour 300 0 0; waterfallcolour 4 5 6; lavacolour 257 2 3; savemap coloured; "
                          "watercolour 0 0 0; savemap cleared; quit",
                          {emptyworld}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string a = gunzip(home + "/packages/base/coloured.ogz"), b = gunzip(home + "/packages/base/cleared.ogz");
    ASSERT_GT(a.size(), 60u) << r.out;
    ASSERT_GT(b.size(), 60u) << r.out;
    const struct
    {
        size_t at;
        int bytes[3];
    } expected[] = {{41, {44, 0, 0}}, {55, {4, 5, 6}}, {52, {1, 2, 3}}};
    for(const auto &e : expected)
        for(int k = 0; k < 3; k++) EXPECT_EQ((unsigned char)a[e.at + k], e.bytes[k]) << "offset " << e.at + k;
    for(int k = 0; k < 3; k++) EXPECT_EQ((unsigned char)b[41 + k], 0);
}
