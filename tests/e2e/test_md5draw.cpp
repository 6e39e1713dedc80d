// An md5 model drawn by the engine's own code on Mesa's software renderer: a
// child process opens a GL window on the test display, loads a small
// two-bone md5 model from a fresh home through the default part and draws it
// on the fixed-function, assembly and GLSL paths, with bones held as
// matrices and as dual quaternions, with and without gpuskel, and after a
// matskel toggle while it is drawn; the pictures must agree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/models/models.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"

namespace
{
    const int shotw = 320, shoth = 240;
    typedef std::vector<unsigned char> pixels;

    // a 12 × 16 quad standing up, its top half on the second bone, which the animation turns
    const char *slabmesh =
        "MD5Version 10\nnumJoints 2\nnumMeshes 1\njoints {\n"
        "\t\"origin\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"top\" 0 ( 0 0 8 ) ( 0 0 0 )\n}\n"
        "mesh {\n\tnumverts 6\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 1 0 ) 1 1\n\tvert 2 ( 0 0.5 ) 2 2\n"
        "\tvert 3 ( 1 0.5 ) 4 2\n\tvert 4 ( 0 1 ) 6 1\n\tvert 5 ( 1 1 ) 7 1\n"
        "\tnumtris 4\n\ttri 0 0 2 1\n\ttri 1 1 2 3\n\ttri 2 2 4 3\n\ttri 3 3 4 5\n\tnumweights 8\n"
        "\tweight 0 0 1 ( 0 -6 0 )\n\tweight 1 0 1 ( 0 6 0 )\n"
        "\tweight 2 0 0.5 ( 0 -6 8 )\n\tweight 3 1 0.5 ( 0 -6 0 )\n"
        "\tweight 4 0 0.5 ( 0 6 8 )\n\tweight 5 1 0.5 ( 0 6 0 )\n"
        "\tweight 6 1 1 ( 0 -6 8 )\n\tweight 7 1 1 ( 0 6 8 )\n}\n";
    // Neither frame is the bind pose: 0.05 turns the top bone by about 6 degrees and 0.5 by 60, so
    // a path that ignored the bones would give another picture.
    const char *slabanim =
        "MD5Version 10\nnumFrames 2\nnumJoints 2\nframeRate 10\nnumAnimatedComponents 1\n"
        "hierarchy {\n\t\"origin\" -1 0 0\n\t\"top\" 0 8 0\n}\n"
        "baseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t( 0 0 8 ) ( 0 0 0 )\n}\n"
        "frame 0 {\n\t0.05\n}\nframe 1 {\n\t0.5\n}\n";

    void put(const std::string &key, long value) { e2e::childput(key, value); }

    // A null hide leaves the extensions alone; path is the renderpath the engine must end up with
    // for the run to count.
    struct setup
    {
        const char *name;
        int shaders;
        const char *hide;
        int path;
    };
    const setup setups[] = {
        { "fixed", 0, nullptr, pathfixed },
        { "assembly", 1, "-GL_ARB_vertex_shader -GL_ARB_fragment_shader", pathassembly },
        { "glsl", 1, nullptr, pathglsl },
    };

    // Each call moves gameclock on by 16, so the fourth picture is taken 48 after the first. The
    // two are still required to be identical, so the picture must not depend on that step.
    pixels draw(model *m, dynent &camera)
    {
        gameclock += 16;
        glViewport(0, 0, shotw, shoth);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glFogf(GL_FOG_START, 5000);
        glFogf(GL_FOG_END, 10000);
        // This global keeps the address of the caller's camera, which therefore has to outlive the
        // drawing.
        cameraent = &camera;
        setperspective(60, float(shotw) / shoth, 1000, false, false, false);
        setcameraview();
        m->beginrender();
        m->draw(animloop, 0, 0, vec3(0, 0, 0), 0, 0, nullptr, nullptr, vec3(1, 1, 1), vec3(0.8f, 0, 0.6f));
        m->finishrender();
        pixels p(size_t(shotw) * shoth * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Read before the swap, since the back buffer's contents are undefined after it. With a
        // pack alignment of 1 the rows have no padding, which matches the size of p.
        glReadPixels(0, 0, shotw, shoth, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        SDL_GL_SwapBuffers();
        return p;
    }

    // Counts pixels whose channels sum to more than 30; the black background sums to 0.
    long lit(const pixels &p)
    {
        long n = 0;
        for(size_t i = 0; i < p.size(); i += 3) if(p[i] + p[i + 1] + p[i + 2] > 30) n++;
        return n;
    }

    // A pixel differs when one channel is off by more than 8, which lets small rounding
    // differences pass. Both pictures must have the same size, as b is indexed by the length of a.
    long differing(const pixels &a, const pixels &b)
    {
        long n = 0;
        for(size_t i = 0; i < a.size(); i += 3)
            if(abs(a[i] - b[i]) > 8 || abs(a[i + 1] - b[i + 1]) > 8 || abs(a[i + 2] - b[i + 2]) > 8) n++;
        return n;
    }

    // Runs in the child process; returning 1 reaches the test as a non-zero status, with the
    // values put so far there to explain it.
    int body(const setup &s)
    {
        std::string home = e2e::freshdir("tmmd5draw");
        for(const char *d : { "packages", "packages/models", "packages/models/slab" }) mkdir((home + "/" + d).c_str(), 0755);
        e2e::writefile(home + "/packages/models/slab/slab.md5mesh", slabmesh);
        e2e::writefile(home + "/packages/models/slab/slab.md5anim", slabanim);
        sethomepath(home.c_str());
        // Mesa reads this when the context is made, so it has to be set before openrenderer.
        if(s.hide) setenv("MESA_EXTENSION_OVERRIDE", s.hide, 1);
        if(!e2e::openrenderer(shotw, shoth, s.shaders)) return 1;
        put("path", renderpath);
        if(renderpath != s.path) return 1;
        model *m = fetchmodel("slab");
        put("loaded", m != nullptr);
        if(!m) return 1;
        dynent camera;
        // The quad lies in the plane x = 0, from y -6 to 6 and z 0 to 16 in the bind pose, so the
        // camera faces it from 10 units away.
        camera.pos = vec3(-10, 0, 2);
        dirtoyawpitch(vec3(1, 0, 0), camera.yaw, camera.pitch);
        gpuskel = 1;
        matskel = 1;
        // Matrices with gpuskel on: the reference for the three later pictures.
        pixels first = draw(m, camera);
        put("lit", lit(first));
        matskel = 0; // toggled while drawn: the next draw rebuilds
        put("dualquats", differing(first, draw(m, camera)));
        gpuskel = 0;
        put("nogpuskel", differing(first, draw(m, camera)));
        // gpuskel is still 0 here, so this compares matrices without it to matrices with it, and
        // the test allows no differing pixel.
        matskel = 1;
        put("backtomatrices", differing(first, draw(m, camera)));
        return 0;
    }
}

TEST(md5draw, everypathandposeform)
{
    long firstlit = -1;
    for(const setup &s : setups)
    {
        // A child for each setup keeps the environment override, the GL context and the engine's
        // globals from reaching the next one.
        e2e::childreport r = e2e::runglchild([&s] { return body(s); });
        SCOPED_TRACE(s.name);
        ASSERT_EQ(r.status, 0) << r.text();
        EXPECT_EQ(r.num("loaded"), 1) << r.text();
        EXPECT_GT(r.num("lit"), 2000) << r.text();
        EXPECT_LT(r.num("dualquats"), 40) << r.text();
        EXPECT_LT(r.num("nogpuskel"), 40) << r.text();
        EXPECT_EQ(r.num("backtomatrices"), 0) << r.text();
        // The first setup's count becomes the measure for the others, within a twentieth: 3000 lit
        // pixels would allow 150 either way.
        if(firstlit < 0) firstlit = r.num("lit");
        else EXPECT_NEAR(r.num("lit"), firstlit, firstlit / 20) << r.text();
    }
}
