// Models drawn by the engine's own code on Mesa's software renderer, before
// the game draws any: a child process opens a GL window on the test display,
// sets the renderer up as start-up does (on the fixed-function, assembly or
// GLSL path, with or without buffer objects), loads the generated character
// and draws it through model::draw in front of a camera, then reads the
// pixels back.  The child reports "key value" lines.
#include <gtest/gtest.h>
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

    void put(const std::string &key, long value) { e2e::childput(key, value); }

    struct setup
    {
        const char *name;
        int shaders;
        const char *hide; // extensions hidden from Mesa
        int path;
        bool vbo;
        // Hiding buffer objects from this Mesa empties its whole group of always-on
        // extensions (multitexture and combiners too), so they are forgotten after the probe
        bool clearvbo;
    };
    const setup setups[] = {
        { "fixed", 0, nullptr, pathfixed, true, false },
        { "assembly", 1, "-GL_ARB_vertex_shader -GL_ARB_fragment_shader", pathassembly, true, false },
        { "glsl", 1, nullptr, pathglsl, true, false },
        { "fixednovbo", 0, nullptr, pathfixed, false, true },
        { "glslnovbo", 1, nullptr, pathglsl, false, true },
    };

    typedef std::vector<unsigned char> pixels;

    struct scene
    {
        dynent camera;
        model *m = nullptr;
    };

    bool opengl(const setup &s, scene &sc)
    {
        if(s.hide) setenv("MESA_EXTENSION_OVERRIDE", s.hide, 1);
        if(!e2e::openrenderer(shotw, shoth, s.shaders)) return false;
        if(s.clearvbo) capvbo = false;
        put("path", renderpath);
        put("vbo", capvbo);
        if(renderpath != s.path || capvbo != s.vbo) return false;
        // the camera 20 units in front of the character's chest, looking at it
        sc.camera.pos = vec3(20, 0, 8);
        dirtoyawpitch(vec3(-1, 0, 0), sc.camera.yaw, sc.camera.pitch);
        cameraent = &sc.camera;
        sc.m = fetchmodel("torma");
        return sc.m != nullptr;
    }

    struct drawing
    {
        int anim = 2 | animloop, basetime = 0, clock = 1000;
        dynent *d = nullptr;
        vec3 light = vec3(1, 1, 1);
        float yaw = 0;
    };

    pixels draw(scene &sc, const drawing &dr)
    {
        gameclock = dr.clock;
        glViewport(0, 0, shotw, shoth);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D); // as the frame has it
        glFogf(GL_FOG_START, 5000);
        glFogf(GL_FOG_END, 10000);
        setperspective(60, float(shotw) / shoth, 1000, false, false, false);
        setcameraview();
        sc.m->beginrender();
        // the light comes from the camera's side
        sc.m->draw(dr.anim, 0, dr.basetime, vec3(0, 0, 0), dr.yaw, 0, dr.d, nullptr, dr.light, vec3(0.8f, 0, 0.6f));
        sc.m->finishrender();
        pixels p(size_t(shotw) * shoth * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, shotw, shoth, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        SDL_GL_SwapBuffers();
        return p;
    }

    // pixels of the character's colours: torso blue, emblem yellow, arms red, legs green
    enum { blue, yellow, red, green, lit, classes };
    void classify(const pixels &p, long counts[classes])
    {
        for(int i = 0; i < classes; i++) counts[i] = 0;
        for(size_t i = 0; i < p.size(); i += 3)
        {
            int r = p[i], g = p[i + 1], b = p[i + 2];
            if(r + g + b > 30) counts[lit]++;
            if(b > r + 40 && b > g + 20) counts[blue]++;
            if(r > b + 60 && g > b + 60) counts[yellow]++;
            if(r > g + 60 && r > b + 60) counts[red]++;
            if(g > r + 30 && g > b + 30) counts[green]++;
        }
    }

    long differing(const pixels &a, const pixels &b)
    {
        long n = 0;
        for(size_t i = 0; i < a.size(); i += 3)
            if(abs(a[i] - b[i]) > 8 || abs(a[i + 1] - b[i + 1]) > 8 || abs(a[i + 2] - b[i + 2]) > 8) n++;
        return n;
    }

    void reportclasses(const char *prefix, const pixels &p)
    {
        long counts[classes];
        classify(p, counts);
        static const char *const names[classes] = { "blue", "yellow", "red", "green", "lit" };
        for(int i = 0; i < classes; i++) put(std::string(prefix) + names[i], counts[i]);
    }

    // MODELDRAW_DUMP=folder keeps pictures to look at
    void dump(const char *name, const pixels &p)
    {
        e2e::dumpppm("MODELDRAW_DUMP", name + std::to_string(renderpath) + (capvbo ? "" : "novbo"), shotw, shoth, p);
    }

    void body(scene &sc)
    {
        drawing still;
        pixels first = draw(sc, still);
        dump("still", first);
        reportclasses("skin.", first);

        // a running animation moves between frames 100 ms apart
        drawing run;
        run.anim = 3 | animloop;
        run.clock = 2000;
        pixels a = draw(sc, run);
        run.clock = 2100;
        put("run.differing", differing(a, draw(sc, run)));

        // a switch from idle to the attack blends: halfway it is neither
        dynent d;
        drawing blend;
        blend.d = &d;
        blend.clock = 3000;
        draw(sc, blend);
        blend.clock = 3100;
        draw(sc, blend);
        blend.anim = 8;
        blend.basetime = 3200;
        blend.clock = 3200;
        draw(sc, blend);
        blend.clock = 3240;
        pixels mixed = draw(sc, blend);
        drawing idle = blend, attack = blend;
        idle.d = attack.d = nullptr;
        idle.anim = 2 | animloop;
        idle.basetime = 0;
        put("blend.fromidle", differing(mixed, draw(sc, idle)));
        put("blend.fromattack", differing(mixed, draw(sc, attack)));
        blend.clock = 3400;
        put("blend.done", differing(draw(sc, blend), [&] { attack.clock = 3400; return draw(sc, attack); }()));

        // in the dark only the masks' glow stays bright
        drawing dark;
        dark.light = vec3(0.05f, 0.05f, 0.05f);
        pixels glowing = draw(sc, dark);
        dump("dark", glowing);
        reportclasses("dark.", glowing);
        glowmodels = 0;
        reportclasses("noglow.", draw(sc, dark));
        glowmodels = 1;

        // the GL objects come back the same after a release
        releasemodelsgl();
        put("released.differing", differing(first, draw(sc, still)));
        put("turned.differing", differing(first, [&] { drawing t = still; t.yaw = 90; return draw(sc, t); }()));
    }

    e2e::childreport drawon(const setup &s)
    {
        return e2e::runglchild([&s] {
            scene sc;
            if(!opengl(s, sc))
            {
                put("setup", 0);
                return 1;
            }
            body(sc);
            put("done", 1);
            return 0;
        });
    }
}

TEST(modeldraw, everypath)
{
    for(const setup &s : setups)
    {
        e2e::childreport r = drawon(s);
        SCOPED_TRACE(s.name);
        ASSERT_EQ(r.status, 0) << r.text();
        // the skin's colours where the character stands, and black around it
        EXPECT_GT(r.num("skin.blue"), 1000) << r.text();
        EXPECT_GT(r.num("skin.yellow"), 250) << r.text();
        EXPECT_GT(r.num("skin.red"), 1000) << r.text();
        EXPECT_GT(r.num("skin.green"), 1000) << r.text();
        EXPECT_LT(r.num("skin.lit"), shotw * shoth / 3) << r.text();
        EXPECT_GT(r.num("run.differing"), 50) << r.text();
        EXPECT_GT(r.num("blend.fromidle"), 20) << r.text();
        EXPECT_GT(r.num("blend.fromattack"), 20) << r.text();
        EXPECT_EQ(r.num("blend.done"), 0) << r.text();
        // the emblem glows in the dark, the rest of the skin does not
        EXPECT_GT(r.num("dark.yellow"), 250) << r.text();
        EXPECT_LT(r.num("dark.blue"), 200) << r.text();
        EXPECT_EQ(r.num("dark.red") + r.num("dark.green"), 0) << r.text();
        // the shaders keep lit masks whatever glowmodels says; the combiners drop them
        if(s.path == pathfixed)
        {
            EXPECT_LT(r.num("noglow.yellow"), 50) << r.text();
        }
        EXPECT_EQ(r.num("released.differing"), 0) << r.text();
        EXPECT_GT(r.num("turned.differing"), 100) << r.text();
    }
}
