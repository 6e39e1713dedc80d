// The world pass on screen: a map whose ground is brick on one side and grass
// on the other, loaded by the game and screenshot through its own frame on the
// fixed-function, assembly and GLSL paths and with a single texture unit; the
// caustics under water; and a glow layer in the lit pass and in the glow pass.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include "harness.h"
#include "mapscene.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"

using namespace e2e;

namespace
{
    const int ground = 512;
    // the player spawns facing yaw 270: along -x, with -y to the right of the screen
    const vec3 camerapos(700, 512, ground + 48);
    // the top of every cube of an empty map takes slot 7 (brick); slot 6 is grass
    const int grassslot = 6;
    const ivec3 watercorner(448, 448, ground), watersize(128, 128, 64);

    void settopfaces(cube *c, int slot)
    {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].subcubes) settopfaces(c[i].subcubes, slot);
            else c[i].facetex[5] = uint16_t(slot);
        }
    }

    // the ground of an empty map: the slot where y < 512, brick or the other slot
    // beyond; water above the middle when asked
    int writemapinchild(const std::string &home, const char *name, bool water, int slot = grassslot, int other = -1)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        for(int i = 0; i < 4; i++)
        {
            int s = i < 2 ? slot : other;
            if(s < 0) continue;
            if(octroot[i].subcubes) settopfaces(octroot[i].subcubes, s);
            else octroot[i].facetex[5] = uint16_t(s);
        }
        if(water)
            fillmaterial(watercorner, watersize, materialwater);
        validatecubes(octroot, worldspan / 2);
        return writemapfile(name, false) ? 0 : 11;
    }

    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";
    // the oldest cards: one texture unit and no buffer objects
    const std::string oneunit = "MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture -GL_ARB_vertex_buffer_object";
    // fixed-function combiners that cannot colour a glow
    const std::string nocombine = "MESA_EXTENSION_OVERRIDE=-GL_ATI_texture_env_combine3 -GL_NV_texture_env_combine4";

    enum { fixedpath, assemblypath, glslpath, oneunitpath, nocombinepath };

    image shootmap(const std::string &home, const char *map, int path, const vec3 &pos, const std::string &setup = "",
                   const std::string &shot = "")
    {
        std::string shotname = (shot.empty() ? std::string(map) : shot) + ".bmp";
        // moved twice, the player comes to rest there and falls to the ground
        std::string at = std::to_string(int(pos.x)) + " " + std::to_string(int(pos.y)) + " " + std::to_string(int(pos.z));
        std::string script = "hudgun 0; " + setup + "sleep 300 [moveme " + at + "; moveme " + at + "]; sleep 1200 [screenshot " + shotname +
                             "]; sleep 1400 [quit]";
        std::vector<std::string> args = {"-l" + std::string(map), "-w320", "-h240", "-t0"};
        if(path == assemblypath || path == glslpath) args.push_back("-f1");
        std::vector<std::string> env;
        if(path == assemblypath) env.push_back(noglsl);
        if(path == oneunitpath) env.push_back(oneunit);
        if(path == nocombinepath) env.push_back(nocombine);
        runresult r = rungame(script, args, home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        return readbmp(home + "/" + shotname);
    }

    struct regionstats
    {
        double mean[3] = {0, 0, 0}, spread = 0; // spread: mean absolute deviation of the brightness
    };
    regionstats measure(const image &img, int x0, int y0, int x1, int y1)
    {
        regionstats s;
        int n = 0;
        double lum = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = img.at(x, y);
                for(int k = 0; k < 3; k++) s.mean[k] += p[k];
                lum += p[0] + p[1] + p[2];
                n++;
            }
        for(double &m : s.mean) m /= n;
        lum /= n;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = img.at(x, y);
                s.spread += fabs(p[0] + p[1] + p[2] - lum);
            }
        s.spread /= n;
        return s;
    }

    bool worlddrawn(const image &img)
    {
        // without vertex arrays the bottom rows are the colour the frame was cleared to, like the top
        regionstats top = measure(img, 0, 0, img.w, 8), bottom = measure(img, 0, img.h - 8, img.w, img.h);
        return fabs(top.mean[0] - bottom.mean[0]) + fabs(top.mean[1] - bottom.mean[1]) + fabs(top.mean[2] - bottom.mean[2]) > 6;
    }

    const char *pathname(int path)
    {
        static const char *const names[] = { "fixed-function", "assembly", "GLSL", "single-unit", "no-combine3" };
        return names[path];
    }

    void checkground(int path)
    {
        std::string home = freshdir("tmworld");
        ASSERT_EQ(inchild([&] { return writemapinchild(home, "groundmap", false); }), 0);
        image img = shootmap(home, "groundmap", path, camerapos);
        ASSERT_TRUE(img.valid());
        printf("the ground on the %s path: %s/groundmap.bmp\n", pathname(path), home.c_str());
        ASSERT_TRUE(worlddrawn(img)) << "the world is not drawn";

        // below the horizon, left of the middle brick, right of it grass
        int w = img.w, h = img.h;
        regionstats brick = measure(img, 8, h * 3 / 4, w / 2 - 16, h - 8);
        regionstats grass = measure(img, w / 2 + 16, h * 3 / 4, w - 8, h - 8);
        EXPECT_GT(brick.mean[0], brick.mean[1] + 30) << "brick " << brick.mean[0] << " " << brick.mean[1] << " " << brick.mean[2];
        EXPECT_GT(brick.mean[0], brick.mean[2] + 30) << "brick " << brick.mean[0] << " " << brick.mean[1] << " " << brick.mean[2];
        EXPECT_GT(grass.mean[1], grass.mean[0] + 30) << "grass " << grass.mean[0] << " " << grass.mean[1] << " " << grass.mean[2];
        EXPECT_GT(grass.mean[1], grass.mean[2] + 30) << "grass " << grass.mean[0] << " " << grass.mean[1] << " " << grass.mean[2];
        // textured, not flat: the mortar lines and the grass noise vary the brightness
        EXPECT_GT(brick.spread, 8) << "brick";
        EXPECT_GT(grass.spread, 4) << "grass";
        // above the horizon no ground is drawn
        regionstats sky = measure(img, 8, 8, w - 8, h / 4);
        EXPECT_FALSE(sky.mean[1] > sky.mean[0] + 30 && sky.mean[1] > sky.mean[2] + 30) << "grass above the horizon";
        EXPECT_FALSE(sky.mean[0] > sky.mean[1] + 30 && sky.mean[0] > sky.mean[2] + 30) << "brick above the horizon";
    }

    // under water the caustics play over the ground: the same view differs with and without them
    void checkcaustics(int path)
    {
        std::string home = freshdir("tmcaustics");
        ASSERT_EQ(inchild([&] { return writemapinchild(home, "watermap", true); }), 0);
        const vec3 underwater(560, 512, ground + 24);
        image with = shootmap(home, "watermap", path, underwater, "caustics 1; ", "caustics");
        ASSERT_TRUE(with.valid());
        ASSERT_TRUE(worlddrawn(with)) << "the world is not drawn";
        image without = shootmap(home, "watermap", path, underwater, "caustics 0; ", "nocaustics");
        ASSERT_TRUE(without.valid());
        printf("caustics on the %s path: %s/caustics.bmp, without: nocaustics.bmp\n", pathname(path), home.c_str());
        int changed = 0;
        for(int y = with.h / 2; y < with.h; y++)
            for(int x = 0; x < with.w; x++)
            {
                const unsigned char *a = with.at(x, y), *b = without.at(x, y);
                if(abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 12) changed++;
            }
        EXPECT_GT(changed, with.w * with.h / 20);
    }

    // The floor (left) beside the floor with a glow picture (right): the glow adds
    // its colour, in the lit pass or, when the combiners cannot colour it, in the
    // glow pass.
    // the floor slot has the picture of the glow slot, at scale 1
    image shootglow(int path, const char *colour, const char *scale = "1")
    {
        std::string home = freshdir("tmglow");
        const int floorslot = 1, glowslot = 8; // slot 8 follows the eight slots every map starts with
        EXPECT_EQ(inchild([&] { return writemapinchild(home, "glowmap", false, glowslot, floorslot); }), 0);
        std::string cfg = home + "/packages/base/glowmap.cfg";
        FILE *f = fopen(cfg.c_str(), "w");
        if(!f) return image();
        fprintf(f, "setshader glowworld\nsetuniformparam glowscale %s\nsetpixelparam 0 %s\n"
                   "texture 0 \"textures/floor.png\" 0 0 0 %s\ntexture g \"textures/glass.png\"\n",
                colour, colour, scale);
        fclose(f);
        image img = shootmap(home, "glowmap", path, camerapos);
        printf("glow on the %s path: %s/glowmap.bmp\n", pathname(path), home.c_str());
        return img;
    }

    void checkglow(int path, const char *colour)
    {
        image img = shootglow(path, colour);
        ASSERT_TRUE(img.valid());
        ASSERT_TRUE(worlddrawn(img)) << "the world is not drawn";
        int w = img.w, h = img.h;
        regionstats plain = measure(img, 8, h * 3 / 4, w / 2 - 16, h - 8);
        regionstats glow = measure(img, w / 2 + 16, h * 3 / 4, w - 8, h - 8);
        float want[3];
        sscanf(colour, "%f %f %f", &want[0], &want[1], &want[2]);
        for(int k = 0; k < 3; k++)
        {
            double added = glow.mean[k] - plain.mean[k];
            // the floor is bright already: a channel near 255 has little room left
            if(want[k] > 0) EXPECT_GT(added, plain.mean[k] > 200 ? 10 : 40) << "channel " << k;
            else EXPECT_LT(fabs(added), 12) << "channel " << k;
        }
    }
}

TEST(worldpass, groundfixedfunction) { checkground(fixedpath); }
TEST(worldpass, groundassembly) { checkground(assemblypath); }
TEST(worldpass, groundglsl) { checkground(glslpath); }
TEST(worldpass, groundsingleunit) { checkground(oneunitpath); }
TEST(worldpass, causticsfixedfunction) { checkcaustics(fixedpath); }
TEST(worldpass, causticsassembly) { checkcaustics(assemblypath); }
TEST(worldpass, causticsglsl) { checkcaustics(glslpath); }
TEST(worldpass, glowwhitefixedfunction) { checkglow(fixedpath, "1 1 1"); }
TEST(worldpass, glowcolouredfixedfunction) { checkglow(fixedpath, "0 0 1"); }
TEST(worldpass, glowpasswithoutcombine3) { checkglow(nocombinepath, "0 0 1"); }
TEST(worldpass, glowglsl) { checkglow(glslpath, "0 0 1"); }

// A glow slot mapped unlike the slot drawn before it keeps its own mapping of the
// diffuse picture whether the combiners add the glow in the lit pass or the glow
// pass adds it: the two pictures match.
TEST(worldpass, glowslotkeepsitsmappinginthelitpass)
{
    image combined = shootglow(fixedpath, "0 0 1", "4"), separate = shootglow(nocombinepath, "0 0 1", "4");
    ASSERT_TRUE(combined.valid() && separate.valid());
    int differ = 0, total = 0;
    for(int y = combined.h * 3 / 4; y < combined.h - 8; y++)
        for(int x = combined.w / 2 + 16; x < combined.w - 8; x++, total++)
        {
            const unsigned char *a = combined.at(x, y), *b = separate.at(x, y);
            if(abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 24) differ++;
        }
    EXPECT_LT(differ, total / 20) << differ << " of " << total;
}

// The bundled start map: the player begins at one of its three player starts
// and sees the room around it.
TEST(worldpass, startmapfromaplayerstart)
{
    std::string home = freshdir("tmworld");
    runresult r = rungame("getpos; sleep 300 [screenshot start.bmp; quit]", {"-w320", "-h240", "-t0"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    // the start is where the feet go: the eye is the body's height above it
    EXPECT_TRUE(r.hasline("x:400 y:300 z:546 ") || r.hasline("x:200 y:450 z:546 ") || r.hasline("x:760 y:220 z:546 "))
        << r.out;
    image img = readbmp(home + "/start.bmp");
    ASSERT_TRUE(img.valid());
    EXPECT_TRUE(worlddrawn(img));
}
