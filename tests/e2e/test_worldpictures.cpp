// The world pass draws the pictures it drew before its occlusion queries,
// depth pre-pass and texture batches were made cheaper.  A child process on
// each render path loads the bundled map, a generated terrain and a generated
// grid of rooms and draws the world alone from fixed places as the frame
// driver does, some frames at each place, the camera still or turning; the
// last frame of each place equals the picture stored in
// tests/fixtures/screens/worldpass_PLACE_PATH.ppm.gz, pixel for pixel (the
// assembly and GLSL paths draw the same pictures, stored once as "shaders").
//   WORLDPICTURES_DUMP=folder   keeps this run's pictures there as PPM files
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "renderpaths.h"
#include "engine/core/core.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/world/map.h"
#include "engine/world/world.h"

using namespace e2e;

namespace
{
    const int shotw = 256, shoth = 192;
    typedef std::vector<unsigned char> pixels;

    // a place: the map, the eye, the view turning from yaw to endyaw over the frames
    struct place
    {
        const char *name, *map;
        vec3 eye;
        float yaw, endyaw, pitch;
        int frames;
    };
    const place places[] = {
        {"bundledstart", "metl4", vec3(0, 0, 0), -1, -1, 0, 6},         // the player start
        {"bundledhall", "metl4", vec3(150, 480, 620), 45, 45, -8, 6}, // the big room from a corner
        {"terrain", "terrain", vec3(600, 600, 2300), 135, 135, -20, 6},
        {"terrainturning", "terrain", vec3(900, 700, 2250), 40, 100, -12, 12},
        {"rooms", "rooms", vec3(0, 0, 0), -1, -1, 0, 6},
        {"roomsacross", "rooms", vec3(0, 0, 0), -1, 45, 0, 12}, // turning from down the row to across the grid
    };

    struct scene
    {
        leastmodule::engineentities ents;
        dynent camera;
    };

    bool playerstart(vec3 &pos, float &yaw)
    {
        for(const mapentity *e : mapentities())
            if(e->entkind == entplayerstart)
            {
                pos = e->entpos + vec3(0, 0, 14);
                yaw = float(e->entattrs[0]);
                return true;
            }
        return false;
    }

    // the world alone, as the frame driver draws it, with the map's fog
    pixels worldframe()
    {
        glViewport(0, 0, shotw, shoth);
        applyfog(materialair, 0, materialair);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        float fovy = 75, aspect = float(shotw) / shoth;
        float fovx = 2 * atanf(tanf(fovy * float(M_PI) / 360) * aspect) * 180 / float(M_PI);
        setperspective(fovy, aspect, float(2 * worldspan), false, false, false);
        setcameraview();
        pickviewcell(cameraent->pos);
        computevisibility(fovx, fovy);
        drawworldgeometry(0, false);
        pixels p(size_t(shotw) * shoth * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, shotw, shoth, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        SDL_GL_SwapBuffers();
        return p;
    }

    // the picture as a PPM, top row first
    std::string ppm(const pixels &p)
    {
        std::string out = "P6 " + std::to_string(shotw) + " " + std::to_string(shoth) + " 255\n";
        for(int y = shoth - 1; y >= 0; y--) out.append((const char *)&p[size_t(y) * shotw * 3], size_t(shotw) * 3);
        return out;
    }

    const char *const hides[3] = {nullptr, "-GL_ARB_vertex_shader -GL_ARB_fragment_shader", nullptr};

    // in the child: each place's last frame, reported as the folder and file it was kept in
    int drawplaces(int path, const std::string &home, const std::string &keep)
    {
        scene s;
        if(hides[path]) setenv("MESA_EXTENSION_OVERRIDE", hides[path], 1);
        sethomepath((home + "/").c_str());
        if(!openrenderer(shotw, shoth, path == fixedpath ? 0 : 1)) return 1;
        childput("path", renderpath);
        if(renderpath != path) return 1;
        consolecapture = [](int category, const char *text) {
            if(category & lineerror) childput("error", text);
        };
        gameentities = &s.ents;
        cameraent = playerent = &s.camera;
        gameclock = 1000;
        const char *loaded = "";
        for(const place &p : places)
        {
            if(strcmp(loaded, p.map))
            {
                if(!loadmap(p.map, nullptr)) return 2;
                loaded = p.map;
            }
            vec3 start;
            float startyaw = 0;
            playerstart(start, startyaw);
            s.camera.pos = p.eye.iszero() ? start : p.eye;
            float yaw = p.yaw < 0 ? startyaw : p.yaw, endyaw = p.endyaw < 0 ? yaw : (p.yaw < 0 ? startyaw + p.endyaw : p.endyaw);
            s.camera.pitch = p.pitch;
            pixels last;
            for(int f = 0; f < p.frames; f++)
            {
                s.camera.yaw = yaw + (endyaw - yaw) * f / (p.frames - 1);
                last = worldframe();
            }
            std::string file = keep + "/worldpass_" + p.name + "_" + (path == fixedpath ? "fixed" : "shaders") + ".ppm";
            writefile(file, ppm(last));
            childput("picture", file);
        }
        return 0;
    }

    void checkpath(int path)
    {
        std::string home = freshdir("tmworldpictures");
        ASSERT_EQ(generatemap(home, "bench", "terrain", {"256"}).status, 0);
        ASSERT_EQ(generatemap(home, "rooms", "rooms", {"12", "3"}).status, 0);
        const char *dump = getenv("WORLDPICTURES_DUMP");
        std::string keep = dump ? dump : home;
        childreport r = runglchild([&] { return drawplaces(path, home, keep); });
        ASSERT_EQ(r.status, 0) << r.text();
        EXPECT_EQ(r["error"], "(none)") << r.text();
        std::vector<std::string> files;
        for(const auto &l : r.lines)
            if(l.first == "picture") files.push_back(l.second);
        ASSERT_EQ(files.size(), sizeof(places) / sizeof(places[0])) << r.text();
        for(const std::string &file : files)
        {
            std::string name = file.substr(file.rfind('/') + 1);
            std::string want = gunzip(sourcedir() + "/tests/fixtures/screens/" + name + ".gz"), got = readfile(file);
            ASSERT_FALSE(want.empty()) << name;
            ASSERT_EQ(got.size(), want.size()) << name;
            long differing = 0;
            for(size_t i = got.find('\n') + 1; i + 3 <= got.size(); i += 3)
                if(got.compare(i, 3, want, i, 3)) differing++;
            EXPECT_EQ(differing, 0) << file << " against the stored " << name;
        }
    }
}

TEST(worldpictures, fixedfunction) { checkpath(fixedpath); }
TEST(worldpictures, assembly) { checkpath(assemblypath); }
TEST(worldpictures, glsl) { checkpath(glslpath); }
