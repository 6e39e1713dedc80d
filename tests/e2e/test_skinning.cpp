// Skinned models through the real program: a generated map with the md5
// character standing twice as a map model, one holding the wind-up of its
// attack (a triggered map model holds the first frame) and one playing its
// idle loop.  On the fixed-function, assembly and GLSL paths, and without
// buffer objects, it is shot with
// the vertex program blending the bones as matrices, then as dual quaternions
// (toggled while drawn), then skinned on the CPU both ways, then with glare
// by the GPU and the CPU, and last without its slot: the held pose looks the same by the GPU and the CPU, its outline
// is the same on every path, and the idle one moves.
#include <gtest/gtest.h>
#include <stdio.h>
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
    enum { gpumat, gpudq, cpudq, cpumat, glaregpu, glarecpu, empty, shotcount };
    const char *const shots[shotcount] = { "gpumat", "gpudq", "cpudq", "cpumat", "glaregpu", "glarecpu", "empty" };
    // what each shot's script changes after it is taken
    const char *const after[shotcount] = { "matskel 0", "gpuskel 0", "matskel 1", "glare 1; gpuskel 1", "gpuskel 0",
                                           "mapmodelreset", "" };

    int writeskinmap(const std::string &home)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        // facing the camera at x 700: the held one to its right, the idle one to its left
        mapentities().append(newentity(false, vec3(680, 505, ground), entmapmodel, 180, 0, 1, 0));
        mapentities().append(newentity(false, vec3(680, 519, ground), entmapmodel, 180, 0, 0, 0));
        validatecubes(octroot, worldspan / 2);
        if(!writemapfile("skinmap", false)) return 11;
        std::string cfg = home + "/packages/base/skinmap.cfg";
        FILE *f = fopen(cfg.c_str(), "w");
        if(!f) return 12;
        fputs("mapmodelreset\nmmodel kasra\n", f);
        return fclose(f) == 0 ? 0 : 13;
    }

    struct pathshots
    {
        image img[shotcount];
    };

    bool shootpath(const std::string &home, int path, pathshots &out)
    {
        std::string script = "gpuskel 1; matskel 1; sleep 300 [moveme 700 512 540; moveme 700 512 540]";
        for(int i = 0; i < shotcount; i++)
            script += "; sleep " + std::to_string(1200 + 300 * i) + " [screenshot " + pathnames[path] + shots[i] + ".bmp; " +
                      after[i] + "]";
        script += "; sleep " + std::to_string(1200 + 300 * shotcount) + " [quit]";
        std::vector<std::string> args = {"-lskinmap", "-w320", "-h240", "-t0"}, env;
        renderpathoptions(path, args, env);
        runresult r = rungame(script, args, home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not") || r.contains("ERROR")) << r.out;
        for(int i = 0; i < shotcount; i++) out.img[i] = readbmp(home + "/" + pathnames[path] + shots[i] + ".bmp");
        for(const image &i : out.img) if(!i.valid()) return false;
        return true;
    }

    // pixels of a column range below the console lines that differ by more than a little
    long differing(const image &a, const image &b, int x0, int x1)
    {
        long n = 0;
        for(int y = a.h / 3; y < a.h; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = a.at(x, y), *q = b.at(x, y);
                if(abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) > 48) n++;
            }
        return n;
    }

}

TEST(skinning, gpuandcpuagreeoneverypath)
{
    std::string home = freshdir("tmskinning");
    ASSERT_EQ(inchild([&] { return writeskinmap(home); }), 0);
    enum { pathcount = 4 };
    pathshots shot[pathcount];
    const int paths[pathcount] = { fixedpath, assemblypath, glslpath, novbopath };
    for(int k = 0; k < pathcount; k++)
    {
        SCOPED_TRACE(pathnames[paths[k]]);
        ASSERT_TRUE(shootpath(home, paths[k], shot[k]));
        printf("the skinned character on the %s path: %s/%s*.bmp\n", pathnames[paths[k]], home.c_str(), pathnames[paths[k]]);
    }
    long outline[pathcount];
    for(int k = 0; k < pathcount; k++)
    {
        SCOPED_TRACE(pathnames[paths[k]]);
        const image *img = shot[k].img;
        int w = img[0].w, half = w / 2;
        // the held pose stands on the right, the idle one on the left
        long held = differing(img[cpumat], img[empty], half, w);
        outline[k] = held;
        EXPECT_GT(held, 1500);
        EXPECT_LT(differing(img[gpumat], img[cpumat], half, w), held / 20);
        EXPECT_LT(differing(img[gpudq], img[cpudq], half, w), held / 20);
        // dual quaternions bend blended vertices a little otherwise than matrices
        EXPECT_LT(differing(img[cpudq], img[cpumat], half, w), held / 6);
        EXPECT_GT(differing(img[cpumat], img[empty], 0, half), 1500);
        for(int i = gpudq; i <= cpumat; i++) EXPECT_GT(differing(img[i], img[i - 1], 0, half), 40) << shots[i];
        // the glare pass: the glowing emblem follows the bones both ways
        EXPECT_LT(differing(img[glaregpu], img[glarecpu], half, w), held / 20);
    }
    // every path draws the same outline (the light differs between them)
    for(int k = 1; k < pathcount; k++) EXPECT_NEAR(outline[k], outline[0], outline[0] / 10) << pathnames[paths[k]];
}

// The bundled map's skeletal lamp in its second room: drawn, and its shade swings
TEST(skinning, thebundledmapslampswings)
{
    std::string home = freshdir("tmskinlamp");
    runresult r = rungame("sleep 300 [moveme 662 420 535; moveme 662 420 535]; sleep 900 [screenshot a.bmp]; "
                          "sleep 1300 [screenshot b.bmp; mapmodelreset]; sleep 1600 [screenshot none.bmp; quit]",
                          {"-w320", "-h240", "-t0", "-f1"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.contains("could not")) << r.out;
    image a = readbmp(home + "/a.bmp"), b = readbmp(home + "/b.bmp"), none = readbmp(home + "/none.bmp");
    ASSERT_TRUE(a.valid() && b.valid() && none.valid());
    EXPECT_GT(differing(a, none, 0, a.w), 400) << home;
    EXPECT_GT(differing(a, b, 0, a.w), 20) << home;
}
