// Baking lightmaps in the real game: the range and edit-mode refusals, the
// sky colour command, a light over a floor with a pillar baked at two
// qualities, saved, loaded back and looked at from above; a map without
// light; patchlight keeping what calclight baked; and Escape ending a bake.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "harness.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/core/core.h"

using namespace e2e;

namespace
{
    const int ground = 512;
    // the light, 88 above the floor with a radius of 300; the pillar beside it
    // shadows the floor at behindat
    const vec3 lightpos(520, 512, 600), nearat(500, 512, ground), farat(900, 512, ground), behindat(600, 512, ground);
    // a lone cube out of the light's reach, for patchlight
    const vec3 lonecube(300, 300, ground);

    std::string at(const vec3 &v) { return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z); }

    int writemapinchild(const std::string &home, const char *name, bool lit, bool blocks = false)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        for(int z = ground; z < ground + 128; z += 16)
            for(int y = 496; y < 528; y += 16) findcubeat(560, y, z, 16).setshape(cubesolidword);
        findcubeat(int(lonecube.x), int(lonecube.y), ground, 16).setshape(cubesolidword);
        // rows of blocks under the light: many faces to bake
        if(blocks)
            for(int y = 384; y < 640; y += 32)
                for(int x = 384; x < 544; x += 32) findcubeat(x, y, ground, 16).setshape(cubesolidword);
        if(lit)
        {
            mapentity *e = new mapentity;
            e->entkind = entlight;
            e->entpos = lightpos;
            e->entattrs[0] = 300;
            e->entattrs[1] = e->entattrs[2] = e->entattrs[3] = 255;
            mapentities().append(e);
        }
        validatecubes(octroot, worldspan / 2);
        return writemapfile(name, false) ? 0 : 11;
    }

    // in the test module, which holds the camera where fxcamera puts it, or in the shooter
    runresult runbake(const std::string &home, const std::string &map, const std::string &script, bool shooter = false)
    {
        std::vector<std::string> argv = {shooter ? gamebinary() : binarydir() + "/fxgame", "-q" + home, "-l" + map, "-w320", "-h240",
                                         "-t0"};
        if(!shooter) argv.push_back("-gfxtest");
        argv.push_back("-xhidehud 1; cleargui 0; " + script);
        return run(argv, {}, gametimeoutms, sourcedir());
    }

    // looking straight down at a floor point from 28 above
    std::string lookat(const vec3 &p) { return "fxcamera " + at(p + vec3(0, 0, 28)) + " " + at(p + vec3(0.5f, 0, 0)); }

    // the steps one after another, far enough apart that a short bake does not run into the next
    std::string steps(const std::vector<std::string> &list)
    {
        std::string s;
        for(size_t i = 0; i < list.size(); i++) s += "sleep " + std::to_string(200 + 700 * i) + " [" + list[i] + "]; ";
        return s;
    }

    double brightness(const image &img)
    {
        double sum = 0;
        int n = 0;
        for(int y = img.h / 2 - 20; y < img.h / 2 + 20; y++)
            for(int x = img.w / 2 - 20; x < img.w / 2 + 20; x++, n++) sum += img.at(x, y)[0] + img.at(x, y)[1] + img.at(x, y)[2];
        return sum / n;
    }

    // the page count of a saved map's header
    int savedpages(const std::string &path)
    {
        std::string b = gunzip(path);
        return b.size() > 28 ? le32(b, 24) : -1;
    }

    int numberafter(const runresult &r, const std::string &prefix)
    {
        for(const std::string &l : r.lines())
            if(l.compare(0, prefix.size(), prefix) == 0) return atoi(l.c_str() + prefix.size());
        return -1;
    }
}

TEST(lightbake, refusalsandtheskycolour)
{
    std::string home = freshdir("tmbake");
    ASSERT_EQ(inchild([&] { return writemapinchild(home, "dark", false); }), 0);
    runresult r = runbake(home, "dark",
                          "calclight 4; calclight -3; savemap before; patchlight 1; edittoggle; patchlight 7; "
                          "edittoggle; skylight 0x10; echo sky (skylight); skylight 1 2; echo sky (skylight); "
                          "skylight 0 0 0; calclight 1; quit");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("valid range for calclight quality is -2..3"), 2) << r.out;
    EXPECT_TRUE(r.inorder({"operation only allowed in edit mode", "valid range for patchlight quality is -2..3", "sky 16 16 16",
                           "sky 1 2 2"}))
        << r.out;
    EXPECT_FALSE(r.contains("patched ")) << r.out;
    // the refused bakes left the map as it was: no pages
    EXPECT_EQ(savedpages(home + "/packages/base/before.ogz"), 0);
    // no light and a sky no brighter than the ambient level: nothing to bake
    EXPECT_TRUE(r.contains("generated 0 lightmaps using 0% of 0 textures (")) << r.out;
}

TEST(lightbake, lightandshadowonthefloor)
{
    std::string home = freshdir("tmbake");
    ASSERT_EQ(inchild([&] { return writemapinchild(home, "pillar", true); }), 0);
    runresult bake = runbake(home, "pillar",
                             steps({"calclight -2; " + lookat(behindat), "screenshot unshadowed.bmp", "calclight 1; savemap litpillar",
                                    "quit"}));
    ASSERT_EQ(bake.status, 0) << bake.out;
    EXPECT_EQ(bake.countlines("generated 0 lightmaps using 0% of 0 textures (0.0 seconds)"), 0);
    EXPECT_GT(numberafter(bake, "generated "), 0) << bake.out;
    int pages = savedpages(home + "/packages/base/litpillar.ogz");
    EXPECT_GT(pages, 0);

    // loaded back from the file
    runresult look = runbake(home, "litpillar",
                             steps({lookat(nearat), "screenshot near.bmp; " + lookat(farat), "screenshot far.bmp; " + lookat(behindat),
                                    "screenshot behind.bmp", "quit"}));
    ASSERT_EQ(look.status, 0) << look.out;
    EXPECT_TRUE(look.contains("read map packages/base/litpillar.ogz")) << look.out;
    image nearimg = readbmp(home + "/near.bmp"), farimg = readbmp(home + "/far.bmp"), behind = readbmp(home + "/behind.bmp"),
          unshadowed = readbmp(home + "/unshadowed.bmp");
    ASSERT_TRUE(nearimg.valid() && farimg.valid() && behind.valid() && unshadowed.valid());
    double n = brightness(nearimg), f = brightness(farimg), b = brightness(behind), u = brightness(unshadowed);
    EXPECT_GT(n, 3 * f) << "bright near the light: " << n << " against " << f;
    EXPECT_LT(b, 0.7 * u) << "the pillar's shadow at quality 1: " << b << ", without shadows " << u;
    EXPECT_GT(b, 0.8 * f) << "in the shadow the floor keeps the ambient level";
}

TEST(lightbake, patchlightkeepswhatwasbaked)
{
    std::string home = freshdir("tmbake");
    ASSERT_EQ(inchild([&] { return writemapinchild(home, "pillar", true); }), 0);
    // the lone cube is dark after calclight; a new light beside it is only taken by patchlight
    // a new light stays where the player is (entdrop 1): the player floats in edit mode
    std::string view = "moveme " + at(nearat + vec3(0, 0, 40)) + "; moveme " + at(nearat + vec3(0, 0, 40));
    runresult r = runbake(home, "pillar",
                          steps({"edittoggle; calclight 1; " + view, "screenshot before.bmp",
                                 "moveme " + at(lonecube + vec3(8, 8, 48)) + "; entdrop 1; newent light 64 255 0 0; " + view + "; patchlight 1",
                                 "screenshot after.bmp", "quit"}),
                          true);
    ASSERT_EQ(r.status, 0) << r.out;
    int generated = numberafter(r, "generated "), patched = numberafter(r, "patched ");
    EXPECT_GT(generated, 5) << r.out;
    // the lone cube's faces at most; the floor and pillar keep theirs
    EXPECT_GE(patched, 1) << r.out;
    EXPECT_LE(patched, 5) << r.out;
    image before = readbmp(home + "/before.bmp"), after = readbmp(home + "/after.bmp");
    ASSERT_TRUE(before.valid() && after.valid());
    EXPECT_LT(difference(before, after, 0, 0, before.w, before.h), 0.5);
}

TEST(lightbake, escapeendsalongbake)
{
    std::string home = freshdir("tmbake");
    ASSERT_EQ(inchild([&] { return writemapinchild(home, "pillar", true, true); }), 0);
    // fine lumels make the bake outlast the first tick of its timer
    runresult r = runbake(home, "pillar",
                          steps({"lightprecision 1; " + lookat(nearat) + "; pushkeyevent 27 1 0; calclight 3; savemap aborted",
                                 "screenshot aborted.bmp", "quit"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("calclight aborted")) << r.out;
    EXPECT_FALSE(r.contains("generated ")) << r.out;
    image img = readbmp(home + "/aborted.bmp");
    ASSERT_TRUE(img.valid());
    EXPECT_GT(brightness(img), 30) << "the world is drawn";
}
