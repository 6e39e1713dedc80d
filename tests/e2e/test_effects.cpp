// Decals and dynamic lights in the game's own frames.  No engine emitter makes
// them yet, so the test module of tests/e2e/fxgame does it on command: a
// scorch of radius 20 on the floor in front of the camera, a bullet hole and
// a light of radius 64 near a wall; screenshots before and after are compared
// region by region on the fixed-function, assembly and GLSL paths.  The
// settings, their ranges and what the saved configuration keeps are checked
// through the game itself.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include "harness.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/core/core.h"

using namespace e2e;

namespace
{
    const int shotw = 320, shoth = 240;
    const vec3 eye(600, 512, 576), lookat(470, 512, 512);
    const vec3 scorchat(500, 512, 512), bulletat(416, 548, 560), lightat(430, 470, 570);
    const vec3 litwall(416, 470, 570); // the wall's point nearest the light
    // a second, red light higher up: on GLSL each light's position reaches its own stage
    const vec3 redat(430, 590, 610), redwall(416, 590, 610);

    // the ground of an empty map and a wall across the view, its face at x 416
    int writemapinchild(const std::string &home)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        for(int z = 512; z < 640; z += 16)
            for(int y = 384; y < 640; y += 16)
                for(int x = 384; x < 416; x += 16) findcubeat(x, y, z, 16).setshape(cubesolidword);
        validatecubes(octroot, worldspan / 2);
        return writemapfile("fxmap", false) ? 0 : 11;
    }

    enum { fixedpath, assemblypath, glslpath };
    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";

    std::string at(const vec3 &v) { return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z); }

    // where a world point lands in a shot: the view's right is up x forward
    struct pixel
    {
        int x, y;
    };
    pixel project(const vec3 &p)
    {
        vec3 f = lookat - eye;
        f.makeunit();
        vec3 right = vec3(0, 0, 1).cross(f);
        right.makeunit();
        vec3 up = f.cross(right), d = p - eye;
        float tx = tanf(50 * float(M_PI) / 180), ty = tx * shoth / shotw;
        float depth = d.dot(f);
        return {int(shotw / 2 + d.dot(right) / depth / tx * shotw / 2), int(shoth / 2 - d.dot(up) / depth / ty * shoth / 2)};
    }

    struct region
    {
        double mean[3] = {0, 0, 0};
        int darker = 0, brighter = 0; // pixels 40 below or above the other shot
    };
    // the square of half-size r about p, and how it differs from the same square of another shot
    region measure(const image &img, const image &other, const pixel &p, int r)
    {
        region g;
        int n = 0;
        for(int y = p.y - r; y <= p.y + r; y++)
            for(int x = p.x - r; x <= p.x + r; x++, n++)
            {
                const unsigned char *a = img.at(x, y), *b = other.at(x, y);
                int la = a[0] + a[1] + a[2], lb = b[0] + b[1] + b[2];
                for(int k = 0; k < 3; k++) g.mean[k] += a[k];
                g.darker += la < lb - 120;
                g.brighter += la > lb + 120;
            }
        for(double &m : g.mean) m /= n;
        return g;
    }
    double brightness(const region &g) { return g.mean[0] + g.mean[1] + g.mean[2]; }
    double unchanged(const image &a, const image &b, const pixel &p, int r)
    {
        return difference(a, b, p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
    }

    int numberafter(const runresult &r, const std::string &prefix, int which)
    {
        int seen = 0;
        for(const std::string &l : r.lines())
            if(l.compare(0, prefix.size(), prefix) == 0 && seen++ == which) return atoi(l.c_str() + prefix.size());
        return -1;
    }

    runresult runfx(const std::string &home, int path, const std::string &script)
    {
        std::vector<std::string> argv = {binarydir() + "/fxgame", "-q" + home, "-gfxtest", "-lfxmap", "-w320", "-h240", "-t0"};
        if(path != fixedpath) argv.push_back("-f1");
        argv.push_back("-xhidehud 1; fxcamera " + at(eye) + " " + at(lookat) + "; " + script);
        std::vector<std::string> env;
        if(path == assemblypath) env.push_back(noglsl);
        return run(argv, env, gametimeoutms, sourcedir());
    }

    // One run per path: the frame before, the decals and the lights, the lights
    // switched off for the world, and the rings rebuilt by a new maxdecaltris.
    void checkeffects(int path)
    {
        std::string home = freshdir("tmfx");
        ASSERT_EQ(inchild([&] { return writemapinchild(home); }), 0);
        std::string spawn = "dbgdec 1; fxdecal 0 " + at(scorchat) + " 0 0 1 20; fxdecal 2 " + at(bulletat) + " 1 0 0 12; fxlight " +
                            at(lightat) + " 64 0.2 0.2 1; fxlight " + at(redat) + " 40 1 0.2 0.2";
        // The game clock runs at most 200 ms a frame and the first two frames are
        // not drawn: on a loaded machine a shot at 300 could come before any
        // frame. Each later step is set going by the one before, so frames are
        // drawn between them; the scorch fades in over 500 ms, so its shot comes
        // 700 after it, when the frame it reads shows it whole.
        runresult r = runfx(home, path,
                            "sleep 700 [screenshot before.bmp; fxstats; " + spawn + "; sleep 700 [screenshot after.bmp; fxstats; fxlightat " +
                                at(litwall) + "; maxdynlights 0; sleep 300 [screenshot unlit.bmp; fxlightat " + at(litwall) +
                                "; maxdecaltris 64; sleep 300 [screenshot cleared.bmp; sleep 100 [quit]]]]]");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("GLSL ERROR") || r.contains("COMPILE ERROR") || r.contains("no such shader")) << r.out;
        EXPECT_FALSE(r.contains("could not load texture")) << r.out;
        // the debug line of each spawn: the scorch and the bullet each cut some triangles
        EXPECT_GT(numberafter(r, "tris = ", 0), 0) << r.out;
        EXPECT_GT(numberafter(r, "tris = ", 1), 0) << r.out;
        int verts = 0;
        for(const std::string &l : r.lines())
        {
            int t, v, total;
            if(sscanf(l.c_str(), "tris = %d, verts = %d, total tris = %d", &t, &v, &total) == 3) verts += v;
        }
        // the decals' vertices count as extra vertex-array vertices
        EXPECT_EQ(numberafter(r, "eva ", 1) - numberafter(r, "eva ", 0), verts) << r.out;

        image before = readbmp(home + "/before.bmp"), after = readbmp(home + "/after.bmp");
        image unlit = readbmp(home + "/unlit.bmp"), cleared = readbmp(home + "/cleared.bmp");
        ASSERT_TRUE(before.valid() && after.valid() && unlit.valid() && cleared.valid()) << home;
        printf("effects: %s/before.bmp, after.bmp, unlit.bmp, cleared.bmp\n", home.c_str());

        region scorch = measure(after, before, project(scorchat), 5), floor = measure(before, before, project(scorchat), 5);
        EXPECT_LT(brightness(scorch), brightness(floor) * 0.6) << "the scorch darkens the floor";

        region bullet = measure(after, before, project(bulletat), 9);
        EXPECT_GT(bullet.darker, 3) << "the hole";
        EXPECT_GT(bullet.brighter, 3) << "the bright rim of an overbright mark";

        region lit = measure(after, before, project(litwall), 8), wall = measure(before, before, project(litwall), 8);
        if(path == fixedpath) EXPECT_LT(unchanged(after, before, project(litwall), 8), 1) << "no dynamic light without shaders";
        else EXPECT_GT(lit.mean[2], wall.mean[2] + 30) << "the light brightens the wall";
        region second = measure(after, before, project(redwall), 6), plain = measure(before, before, project(redwall), 6);
        if(path == fixedpath) EXPECT_LT(unchanged(after, before, project(redwall), 6), 1);
        else EXPECT_GT(second.mean[0], plain.mean[0] + 30) << "the second light";

        // models are lit all the same: the light at the wall is a fraction of its colour
        float red = 0, green = 0, blue = 0;
        int answers = 0;
        for(const std::string &l : r.lines())
            if(sscanf(l.c_str(), "light at: %f %f %f", &red, &green, &blue) == 3)
            {
                answers++;
                if(path == fixedpath) EXPECT_EQ(blue, 0) << l;
                else EXPECT_NEAR(blue, 1 * (1 - 14.0f / 64), 0.01f) << l;
            }
        EXPECT_EQ(answers, 2) << r.out;

        EXPECT_LT(unchanged(unlit, before, project(litwall), 8), 1) << "maxdynlights 0: the wall is unlit";
        EXPECT_LT(brightness(measure(unlit, before, project(scorchat), 5)), brightness(floor) * 0.6) << "the decals stay";
        EXPECT_LT(unchanged(cleared, before, project(scorchat), 5), 1) << "new rings: the decals are gone";
        EXPECT_LT(unchanged(cleared, before, project(bulletat), 9), 1) << "new rings: the decals are gone";
    }
}

TEST(effects, decalsandlightsfixedfunction) { checkeffects(fixedpath); }
TEST(effects, decalsandlightsassembly) { checkeffects(assemblypath); }
TEST(effects, decalsandlightsglsl) { checkeffects(glslpath); }

// The settings through the game: defaults, ranges, and which of them the
// saved configuration keeps.
TEST(effects, settingsrangesandtheconfiguration)
{
    std::string home = freshdir("tmfxcfg");
    runresult r = rungame("echo $maxdecaltris $decalfade $dbgdec $decals $maxdecaldistance $maxdynlights $dynlightdist; "
                          "maxdecaltris 0; maxdecaltris 16385; decalfade 999; decalfade 60001; dbgdec 2; decals 2; "
                          "maxdecaldistance 0; maxdecaldistance 10001; maxdynlights 6; dynlightdist -1; dynlightdist 10001; "
                          "maxdecaltris 16384; decalfade 60000; decals 0; maxdecaldistance 10000; maxdynlights 5; "
                          "dynlightdist 10000; dbgdec 1; quit",
                          {"-w320", "-h240", "-t0"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("1024 10000 0 1 512 3 1024")) << r.out;
    const char *const ranges[] = {"maxdecaltris is 1..16384", "decalfade is 1000..60000", "dbgdec is 0..1", "decals is 0..1",
                                  "maxdecaldistance is 1..10000", "maxdynlights is 0..5", "dynlightdist is 0..10000"};
    for(const char *range : ranges) EXPECT_TRUE(r.contains(std::string("valid range for ") + range)) << range << r.out;
    std::string cfg = readfile(home + "/config.cfg");
    const char *const kept[] = {"maxdecaltris 16384", "decalfade 60000", "decals 0", "maxdecaldistance 10000", "maxdynlights 5",
                                "dynlightdist 10000"};
    for(const char *line : kept) EXPECT_NE(cfg.find(std::string(line) + "\n"), std::string::npos) << line << cfg;
    EXPECT_EQ(cfg.find("dbgdec"), std::string::npos) << cfg;
}
