// Particles on screen, on the fixed-function, assembly and GLSL paths: the
// game on the bundled map, the player before the brick wall, each picture
// compared region by region with the same view before.  In edit mode a light
// placed at the wall shows its green label and blue sparks; outside it a fire
// entity shows warm added particles and an unknown effect its blue label;
// debugparticles lists the twenty renderers on the left.  And a renderer's
// 4000 quads go to GL in one draw call.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "engine/fx/varendererinternal.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"

using namespace e2e;

namespace
{
    enum { fixedpath, assemblypath, glslpath };
    const char *const pathnames[] = { "fixed-function", "assembly", "GLSL" };

    struct shots
    {
        std::string home;
        image plain, listing, editplain, editlight, fire;
    };

    // The player stands 31 units before the east wall of the brick room,
    // facing it.  Entities are put where the player stands (entdrop 0), so it
    // walks there, places one and walks back; moved twice it is at rest.
    std::string walkto(const char *at) { return std::string("moveme ") + at + "; moveme " + at + "; "; }

    shots shoot(int path)
    {
        shots s;
        s.home = freshdir("tmparticles");
        const char *stand = "865 420 526";
        std::string script = "hidehud 1; entdrop 0; sleep 300 [" + walkto(stand) +
                             "]; sleep 1000 [screenshot plain.bmp; debugparticles 1]; "
                             "sleep 1300 [screenshot listing.bmp; debugparticles 0; edittoggle]; "
                             "sleep 1700 [screenshot editplain.bmp; " + walkto("890 420 526") +
                             "newent light 0 255 0 0; entcancel; " + walkto(stand) +
                             "]; sleep 2200 [screenshot editlight.bmp; " + walkto("890 410 526") + "newent particles 0; " +
                             walkto("890 430 526") + "newent particles 12; entcancel; " + walkto(stand) +
                             "edittoggle]; sleep 2900 [screenshot fire.bmp]; sleep 3100 [quit]";
        std::vector<std::string> args = { "-w640", "-h480", "-t0" };
        if(path != fixedpath) args.push_back("-f1");
        std::vector<std::string> env;
        if(path == assemblypath) env.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader");
        runresult r = rungame(script, args, s.home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not load texture")) << r.out;
        s.plain = readbmp(s.home + "/plain.bmp");
        s.listing = readbmp(s.home + "/listing.bmp");
        s.editplain = readbmp(s.home + "/editplain.bmp");
        s.editlight = readbmp(s.home + "/editlight.bmp");
        s.fire = readbmp(s.home + "/fire.bmp");
        return s;
    }

    void checkpath(int path)
    {
        shots s = shoot(path);
        const char *name = pathnames[path];
        ASSERT_TRUE(s.plain.valid() && s.listing.valid() && s.editplain.valid() && s.editlight.valid() && s.fire.valid())
            << name << " " << s.home;
        int w = s.plain.w, h = s.plain.h;
        printf("particles on the %s path: %s\n", name, s.home.c_str());

        // the light's label in green at the middle, where the wall was
        int green = countpixels(s.editplain, s.editlight, w / 2 - 60, h / 2 - 40, w / 2 + 60, h / 2 + 40,
                          [](int br, int bg, int bb, int r, int g, int b) { return g > r + 20 && g > b + 20 && g > bg + 30; });
        EXPECT_GT(green, 40) << name;
        // blue sparks around it, added over the brick
        int sparks = countpixels(s.editplain, s.editlight, w / 2 - 100, h / 2 - 100, w / 2 + 100, h / 2 + 100,
                           [](int br, int bg, int bb, int r, int g, int b) { return b > bb + 40; });
        EXPECT_GT(sparks, 20) << name;
        // nothing else of the view changed
        int elsewhere = countpixels(s.editplain, s.editlight, 0, 0, w, h / 4, [](int br, int bg, int bb, int r, int g, int b) {
            return abs(r - br) + abs(g - bg) + abs(b - bb) > 30;
        });
        EXPECT_EQ(elsewhere, 0) << name;

        // outside edit mode: the fire on the left of the middle, warm and brighter than the wall
        int warm = countpixels(s.plain, s.fire, 0, h / 4, w / 2, h * 3 / 4, [](int br, int bg, int bb, int r, int g, int b) {
            return r + g + b > br + bg + bb + 90 && r >= g && g >= b;
        });
        EXPECT_GT(warm, 2000) << name;
        // and the label of the unknown effect in blue on the right
        int blue = countpixels(s.plain, s.fire, w / 2, h / 2 - 30, w, h / 2 + 30,
                         [](int br, int bg, int bb, int r, int g, int b) { return b > r + 30 && b > bb + 40; });
        EXPECT_GT(blue, 80) << name;
        // no label of the light outside edit mode
        int green2 = countpixels(s.plain, s.fire, w / 2 - 60, h / 2 - 40, w / 2 + 60, h / 2 + 40,
                           [](int br, int bg, int bb, int r, int g, int b) { return g > r + 20 && g > b + 20; });
        EXPECT_EQ(green2, 0) << name;

        // the listing: new white text in each of twenty lines on the left, one line height
        // apart from ten down; nothing above them.  Small white text over red brick
        // shows as pixels much greener and bluer than the wall.
        auto white = [](int br, int bg, int bb, int r, int g, int b) { return g > bg + 50 && b > bb + 50; };
        for(int i = 0; i < 20; i++)
        {
            int top = h * (10 + i) / 40, bottom = h * (11 + i) / 40;
            EXPECT_GT(countpixels(s.plain, s.listing, 0, top, w / 2, bottom, white), 100) << name << " line " << i;
            EXPECT_EQ(countpixels(s.plain, s.listing, w * 3 / 4, top, w, bottom, white), 0) << name << " line " << i;
        }
        EXPECT_EQ(countpixels(s.plain, s.listing, 0, 0, w, h * 9 / 40, white), 0) << name;
    }
}

TEST(particles, onthefixedfunctionpath) { checkpath(fixedpath); }
TEST(particles, ontheassemblypath) { checkpath(assemblypath); }
TEST(particles, ontheglslpath) { checkpath(glslpath); }

// ---------------------------------------------------------------------------
// One draw call for a full renderer

namespace
{
    const int shotw = 320, shoth = 240;

    e2e::childreport drawfullrenderer(int shaderswanted, const char *hide)
    {
        return e2e::runglchild([=] {
            if(hide) setenv("MESA_EXTENSION_OVERRIDE", hide, 1);
            if(!e2e::openrenderer(shotw, shoth, shaderswanted)) return 1;
            e2e::childput("path", renderpath);
            static dynent camera;
            camera.pos = vec3(0, 0, 0);
            camera.yaw = 90; // along +x
            cameraent = &camera;
            maxparticles = 4000;
            setupparticles();
            gameclock = 1000;
            // 4000 sparks in a square before the camera
            partrenderer &sparks = *partrenderers[1];
            for(int i = 0; i < 4000; i++)
                sparks.spawnpart(vec3(100, float(i % 80) * 2 - 80, float(i / 80) * 2 - 50), vec3(0, 0, 0), 10000, 0xFFFFFF, 1.5f);
            // the frame's view vectors, as the camera makes them
            yawpitchdir(camera.yaw, 0, 0, -1, viewside);
            yawpitchdir(camera.yaw, 90, 1, 0, viewup);
            glViewport(0, 0, shotw, shoth);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_TEXTURE_2D);
            glFogf(GL_FOG_START, 5000);
            glFogf(GL_FOG_END, 10000);
            setperspective(90, float(shotw) / shoth, 1000, false, false, false);
            setcameraview();
            drawcallcount = extravertcount = 0;
            drawparticles(0);
            e2e::childput("calls", drawcallcount);
            e2e::childput("vertices", extravertcount);
            e2e::childput("glerror", glGetError());
            std::vector<unsigned char> p(size_t(shotw) * shoth * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, shotw, shoth, GL_RGB, GL_UNSIGNED_BYTE, p.data());
            long lit = 0;
            for(size_t i = 0; i < p.size(); i += 3) lit += p[i] + p[i + 1] + p[i + 2] > 60;
            e2e::childput("lit", lit);
            return 0;
        });
    }
}

TEST(particles, afullrendererdrawsinonecall)
{
    struct setup
    {
        int shaders;
        const char *hide;
        int path;
    } const setups[] = {
        { 0, nullptr, pathfixed },
        { 1, "-GL_ARB_vertex_shader -GL_ARB_fragment_shader", pathassembly },
        { 1, nullptr, pathglsl },
    };
    for(const setup &s : setups)
    {
        e2e::childreport r = drawfullrenderer(s.shaders, s.hide);
        ASSERT_EQ(r.status, 0) << r.text();
        EXPECT_EQ(r.num("path"), s.path) << r.text();
        EXPECT_EQ(r.num("calls"), 1) << r.text();
        EXPECT_EQ(r.num("vertices"), 16000) << r.text();
        EXPECT_EQ(r.num("glerror"), 0) << r.text();
        EXPECT_GT(r.num("lit"), shotw * shoth / 4) << r.text();
    }
}
