// Texture and material edits in the real game on the bundled map, with the
// cursor on the brick wall at the end of the corridor: the reports and
// refusals, the maps saved after each edit read back by the map reader,
// and the browser window and the texture strip on each render path.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "harness.h"
#include "renderpaths.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/shell/leastmodule.h"

using namespace e2e;

namespace
{
    // the grid-8 cell under the cursor; the baked map holds it inside a larger leaf
    const ivec3 wallcell(896, 296, 520);
    const int brick = 7;
    const char *const materialsteps[][2] = {{"water", "1"}, {"clip", "17"}, {"noclip", "9"}, {"air", "0"},
                                            {"lava", "34"}, {"glass", "19"}, {"water", "1"}, {"death", "33"}};

    struct mapfacts
    {
        bool loaded = false;
        int cellsize = 0, material = -1;
        int facetex[6] = {-1, -1, -1, -1, -1, -1};
        long long faces[2] = {0, 0}; // faces of slot 1 and of brick on every solid leaf of the world
    };

    void countfaces(const cube *c, long long faces[2])
    {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].subcubes)
            {
                countfaces(c[i].subcubes, faces);
                continue;
            }
            if(c[i].isempty()) continue;
            for(int o = 0; o < 6; o++)
            {
                faces[0] += c[i].facetex[o] == 1;
                faces[1] += c[i].facetex[o] == brick;
            }
        }
    }

    // the leaf of the octree that holds a point, whatever its size
    const cube &leafat(const cube *c, int span, const ivec3 &p, int &size)
    {
        for(size = span / 2;; size /= 2)
        {
            const cube &n = c[(p.x & size ? 1 : 0) | (p.y & size ? 2 : 0) | (p.z & size ? 4 : 0)];
            if(!n.subcubes || size <= 1) return n;
            c = n.subcubes;
        }
    }

    // a saved map read back by the engine's map reader, which leaves the world alone
    mapfacts readmap(const std::string &path)
    {
        mapfacts m;
        std::string bytes = gunzip(path);
        mapreader r;
        r.usememory(bytes.data(), bytes.size());
        stagedmap s;
        if(bytes.empty() || readmapstream(r, s, path.c_str()) != mapread || !s.root) return m;
        const cube &c = leafat(s.root, s.hdr.worldspan, wallcell, m.cellsize);
        m.material = c.extinfo ? c.extinfo->matid : 0;
        for(int o = 0; o < 6; o++) m.facetex[o] = c.facetex[o];
        countfaces(s.root, m.faces);
        m.loaded = true;
        return m;
    }
}

TEST(texedit, texturesandmaterialsonthewall)
{
    std::string home = freshdir("tmtexedit");
    std::string materials;
    for(int i = 0; i < 8; i++)
        materials += std::string("editmat ") + materialsteps[i][0] + "; savemap mat" + std::to_string(i) + "; ";
    runresult r = rungame("echo (getcurtex); showtexgui 1; sleep 1000 [edittoggle; sleep 200 [echo cur (getcurtex); "
                          "replace; edittex 1; edittex 1; echo cur (getcurtex); echo sel (getseltex); savemap painted; "
                          "replace; savemap replaced; allfaces 1; edittex 1; replace; allfaces 0; editmat bogus; " +
                              materials + "quit]]",
                          {"-t0", "-w320", "-h240"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    // the map stores no texture order: the list starts at slot 0
    EXPECT_TRUE(r.inorder({"cur 0", "can only replace after a texture edit", "cur 1", "sel 1",
                           "can only replace after a texture edit", "unknown material \"bogus\""}))
        << r.out;
    EXPECT_EQ(r.countlines("operation only allowed in edit mode"), 2) << r.out;
    EXPECT_EQ(r.countlines("can only replace after a texture edit"), 2) << r.out;

    std::vector<std::string> names = {"painted", "replaced"};
    for(int i = 0; i < 8; i++) names.push_back("mat" + std::to_string(i));
    std::vector<mapfacts> maps;
    for(const std::string &n : names) maps.push_back(readmap(home + "/packages/base/" + n + ".ogz"));
    const mapfacts &painted = maps[0], &replaced = maps[1];
    // the bundled map: the wall's leaf of 128 shows brick on -x (and -z), stone elsewhere
    const mapfacts bundled = readmap(sourcedir() + "/packages/base/metl4.ogz");
    ASSERT_TRUE(bundled.loaded);
    EXPECT_GT(bundled.cellsize, 8);
    ASSERT_EQ(bundled.facetex[0], brick);
    ASSERT_TRUE(painted.loaded && replaced.loaded) << r.out;
    // the edit at grid 8 cut the cell out of its larger leaf
    EXPECT_EQ(painted.cellsize, 8);
    EXPECT_EQ(painted.facetex[0], 1) << "the -x face";
    for(int o = 1; o < 6; o++) EXPECT_EQ(painted.facetex[o], bundled.facetex[o]) << o;
    // replace: every brick face of the world is slot 1 now
    EXPECT_GT(painted.faces[1], 100);
    EXPECT_EQ(replaced.faces[1], 0);
    EXPECT_EQ(replaced.faces[0], painted.faces[0] + painted.faces[1]);
    for(int o = 0; o < 6; o++) EXPECT_EQ(replaced.facetex[o], bundled.facetex[o] == brick ? 1 : bundled.facetex[o]) << o;
    for(int i = 0; i < 8; i++)
    {
        const mapfacts &m = maps[2 + i];
        ASSERT_TRUE(m.loaded) << names[2 + i];
        EXPECT_EQ(m.cellsize, 8);
        EXPECT_EQ(std::to_string(m.material), materialsteps[i][1]) << "after " << materialsteps[i][0] << ", step " << i;
    }
}

namespace
{
    const int w = 320, h = 240;

    // pixels of a rectangle with a channel moved by more than 40
    int changedpixels(const image &a, const image &b, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = a.at(x, y), *q = b.at(x, y);
                n += abs(p[0] - q[0]) > 40 || abs(p[1] - q[1]) > 40 || abs(p[2] - q[2]) > 40;
            }
        return n;
    }
}

// The strip lies in a projection 1800 high: on 320 x 240 its current place
// (285 at 50 + 3 x 230 from the top, 50 from the right) covers x 276..313,
// y 99..136; the next one (220) starts at x 284.
TEST(texedit, browserandstriponeachpath)
{
    for(int path : {fixedpath, assemblypath, glslpath})
    {
        std::string home = freshdir("tmtexgui");
        std::vector<std::string> args = {"-t0", "-w320", "-h240"}, env;
        renderpathoptions(path, args, env);
        // full bright: the edit that shows the strip leaves the light of the world as it was;
        // confade 0 keeps the console lines of the start from ageing out between two shots
        runresult r = rungame("confade 0; sleep 1000 [edittoggle; fullbright 1; sleep 300 [screenshot before.bmp; showtexgui 1; "
                              "sleep 500 [screenshot browser.bmp; showtexgui 0; sleep 300 [screenshot closed.bmp; "
                              "edittex 1; sleep 300 [screenshot strip.bmp; quit]]]]]",
                              args, home, env);
        const char *name = pathnames[path];
        ASSERT_EQ(r.status, 0) << name << r.out;
        image before = readbmp(home + "/before.bmp"), browser = readbmp(home + "/browser.bmp"),
              closed = readbmp(home + "/closed.bmp"), strip = readbmp(home + "/strip.bmp");
        ASSERT_TRUE(before.valid() && browser.valid() && closed.valid() && strip.valid()) << name << r.out;
        ASSERT_EQ(before.w, w);

        // the browser's window over the screen centre, the left edge as it was
        EXPECT_GT(changedpixels(before, browser, 100, 70, 220, 170), 120 * 100 / 2) << name << " " << home;
        EXPECT_LT(difference(before, browser, 0, 120, 40, 190), 1.0) << name;
        // its previews: a row of opaque pictures near its top
        EXPECT_GT(changedpixels(before, browser, 70, 60, 230, 90), 1500) << name << " " << home;
        // closed again
        EXPECT_LT(difference(before, closed, 60, 30, 260, 110), 1.0) << name;

        // the strip: the current place changed, wider than the one below it
        EXPECT_GT(changedpixels(closed, strip, 277, 100, 313, 136), 36 * 36 * 9 / 10) << name << " " << home;
        EXPECT_LT(changedpixels(closed, strip, 277, 140, 282, 166), 5 * 26 / 10) << name;
        // three empty places above it, and the world left of it as it was
        EXPECT_LT(difference(closed, strip, 270, 2, 320, 96), 1.0) << name;
        EXPECT_LT(difference(closed, strip, 0, 0, 260, 100), 1.0) << name;
        EXPECT_FALSE(r.contains("GLSL ERROR") || r.contains("COMPILE ERROR")) << name << r.out;
    }
}
