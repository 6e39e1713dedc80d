// The world pass draws the pictures it drew before its occlusion queries,
// depth pre-pass and texture batches were made cheaper.  A child process on
// each render path loads the bundled map, a generated terrain and a generated
// grid of rooms and draws the world alone from fixed places as the frame
// driver does, some frames at each place, the camera turning first at some;
// the last frame of each place, six frames after the camera came to rest,
// equals the picture stored in
// tests/fixtures/screens/worldpass_PLACE_PATH.ppm.gz, pixel for pixel with the
// depth pre-pass (the assembly and GLSL paths draw the same pictures, stored
// once as "shaders"), and but for a tie or two with the pre-pass drawn lit.
//   WORLDPICTURES_DUMP=folder   keeps this run's pictures there as PPM files
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "renderpaths.h"
#include "worldview.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/driver/driver.h"

using namespace e2e;

namespace
{
    const int shotw = 256, shoth = 192;
    typedef std::vector<unsigned char> pixels;

    // a place: the map, the eye (the player start when zero), the view turning
    // from yaw to endyaw over the frames of the turn (yaw -1: the start's,
    // endyaw then added to it), then still for six frames
    struct place
    {
        const char *name, *map;
        vec3 eye;
        float yaw, endyaw, pitch;
        int turn;
    };
    const place places[] = {
        {"bundledstart", "metl4", vec3(0, 0, 0), -1, 0, 0, 0},
        {"bundledhall", "metl4", vec3(150, 480, 620), 45, 45, -8, 0}, // the big room from a corner
        {"terrain", "terrain", vec3(600, 600, 2300), 135, 135, -20, 0},
        {"terrainturning", "terrain", vec3(900, 700, 2250), 40, 100, -12, 12},
        {"rooms", "rooms", vec3(0, 0, 0), -1, 0, 0, 0},
        {"roomsacross", "rooms", vec3(0, 0, 0), -1, 45, 0, 12}, // from down the row to across the grid
    };

    // the picture as a PPM, top row first
    std::string ppm(const pixels &p)
    {
        std::string out = "P6 " + std::to_string(shotw) + " " + std::to_string(shoth) + " 255\n";
        for(int y = shoth - 1; y >= 0; y--) out.append((const char *)&p[size_t(y) * shotw * 3], size_t(shotw) * 3);
        return out;
    }

    const char *const hides[3] = {nullptr, "-GL_ARB_vertex_shader -GL_ARB_fragment_shader", nullptr};

    // in the child: each place's last frame, reported as the folder and file it was kept in
    // The two ways of the pre-pass: a depth pass before the lit one draws the
    // stored pictures exactly; drawn lit array by array near to far, equal
    // depths where faces of two arrays meet go to the array drawn last, which
    // the lit pass after a depth pass orders by texture: a pixel or two may
    // take the other face's colour.
    struct prepassway
    {
        const char *name, *settings;
        int tiedpixels;
    };
    const prepassway prepassways[] = {{"depth", "zpasslit 0", 0}, {"lit", "zpasslit 1", 2}};

    // in the child: each place's last frame in each way, reported as the way and the file it was kept in
    int drawplaces(int path, const std::string &home, const std::string &keep)
    {
        worldscene s;
        if(hides[path]) setenv("MESA_EXTENSION_OVERRIDE", hides[path], 1);
        sethomepath((home + "/").c_str());
        if(!openrenderer(shotw, shoth, path == fixedpath ? 0 : 1)) return 1;
        childput("path", renderpath);
        if(renderpath != path) return 1;
        consolecapture = [](int category, const char *text) {
            if(category & lineerror) childput("error", text);
        };
        s.open();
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
            for(const prepassway &way : prepassways)
            {
                runscript(way.settings);
                s.camera.pos = p.eye.iszero() ? start : p.eye;
                float yaw = p.yaw < 0 ? startyaw : p.yaw, endyaw = p.yaw < 0 ? startyaw + p.endyaw : p.endyaw;
                s.camera.pitch = p.pitch;
                pixels last;
                for(int f = 0; f < p.turn + 6; f++)
                {
                    s.camera.yaw = f < p.turn ? yaw + (endyaw - yaw) * f / p.turn : endyaw;
                    last = worldframe(shotw, shoth);
                }
                std::string file = keep + "/" + way.name + "/worldpass_" + p.name + "_" + (path == fixedpath ? "fixed" : "shaders") + ".ppm";
                writefile(file, ppm(last));
                childput(way.name, file);
            }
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
        for(const prepassway &way : prepassways) mkdir((keep + "/" + way.name).c_str(), 0755);
        childreport r = runglchild([&] { return drawplaces(path, home, keep); });
        ASSERT_EQ(r.status, 0) << r.text();
        EXPECT_EQ(r["error"], "(none)") << r.text();
        for(const prepassway &way : prepassways)
        {
            std::vector<std::string> files;
            for(const auto &l : r.lines)
                if(l.first == way.name) files.push_back(l.second);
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
                EXPECT_LE(differing, way.tiedpixels) << file << " against the stored " << name;
            }
        }
    }
}

TEST(worldpictures, fixedfunction) { checkpath(fixedpath); }
TEST(worldpictures, assembly) { checkpath(assemblypath); }
TEST(worldpictures, glsl) { checkpath(glslpath); }
