// Explosion balls on screen, on the fixed-function, assembly and GLSL paths:
// the game on the bundled map, the player before the brick wall and a
// standing orange explosion placed half into the wall.  The ball shows over
// the middle of the view; on the shader paths its edge fades where it meets
// the wall, which depthfx 0 leaves hard; with explosion2d the shader paths
// draw the dome instead; debugdepthfx shows the depth target, white where no
// depth was drawn, with the outline of its drawn area in the top-left corner
// on the shader paths and nothing on the fixed one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "harness.h"
#include "renderpaths.h"

using namespace e2e;

namespace
{
    struct shots
    {
        std::string home;
        image plain, ball, hard, dome, debug;
    };

    std::string walkto(const char *at) { return std::string("moveme ") + at + "; moveme " + at + "; "; }

    // settings: run before anything else, "" for the defaults
    shots shoot(int path, const std::string &settings = "")
    {
        shots s;
        s.home = freshdir("tmexplosions");
        const char *stand = "845 420 526"; // far enough that the ball leaves the edges
        // each step sets the next going, so that frames are drawn between any
        // two however far a slow frame moves the game clock (200 ms at most);
        // the ball spins with the game clock, so the two shots that are
        // compared are taken 20 game milliseconds apart with the clock slowed
        // to a tenth: a slow frame moves it 20 at most, and the ball turns a
        // few degrees between them
        std::string script = settings + "; hidehud 1; entdrop 0; sleep 300 [" + walkto(stand) +
                             "sleep 700 [screenshot plain.bmp; edittoggle; " + walkto("897 420 526") +
                             "newent particles 3 10 0xF80; entcancel; " + walkto(stand) +
                             "edittoggle; sleep 500 [gamespeed 10; sleep 10 [screenshot ball.bmp; depthfx 0; "
                             "sleep 20 [screenshot hard.bmp; gamespeed 100; depthfx 1; explosion2d 1; "
                             "sleep 300 [screenshot dome.bmp; explosion2d 0; debugdepthfx 1; "
                             "sleep 300 [screenshot debug.bmp; debugdepthfx 0; sleep 200 [quit]]]]]]]]";
        std::vector<std::string> args = { "-w640", "-h480", "-t0" }, env;
        renderpathoptions(path, args, env);
        runresult r = rungame(script, args, s.home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not load texture")) << r.out;
        // every explosion shader compiled on its path
        EXPECT_FALSE(r.contains("ERROR (")) << r.out;
        EXPECT_FALSE(r.contains("no such shader: explosion")) << r.out;
        s.plain = readbmp(s.home + "/plain.bmp");
        s.ball = readbmp(s.home + "/ball.bmp");
        s.hard = readbmp(s.home + "/hard.bmp");
        s.dome = readbmp(s.home + "/dome.bmp");
        s.debug = readbmp(s.home + "/debug.bmp");
        return s;
    }

    // added orange: red and green rise, red the most, blue hardly
    bool orange(int br, int bg, int bb, int r, int g, int b) { return r + g > br + bg + 60 && r > b + 40 && g - bg > b - bb + 10; }
    bool changed(int br, int bg, int bb, int r, int g, int b) { return abs(r - br) + abs(g - bg) + abs(b - bb) > 30; }
    bool green(int br, int bg, int bb, int r, int g, int b) { return g > 150 && r < 100 && b < 100; }
    bool white(int, int, int, int r, int g, int b) { return r > 220 && g > 220 && b > 220; }
    // the second picture's red and green well below the first's
    bool dimmer(int br, int bg, int, int r, int g, int) { return r + g < br + bg - 30; }
    bool brighter(int br, int bg, int, int r, int g, int) { return r + g > br + bg + 30; }

    // the orange added over the middle 120 x 120 pixels
    int middleorange(const image &before, const image &after)
    {
        int w = before.w, h = before.h;
        return countpixels(before, after, w / 2 - 60, h / 2 - 60, w / 2 + 60, h / 2 + 60, orange);
    }

    // Against the hard ball of depthfx 0 the rim where the ball meets the wall
    // fades, nothing of it grows stronger, and its middle still shows.
    void expectsoftedge(const shots &s, const std::string &name)
    {
        ASSERT_TRUE(s.plain.valid() && s.ball.valid() && s.hard.valid()) << name << " " << s.home;
        int w = s.ball.w, h = s.ball.h;
        EXPECT_GT(middleorange(s.plain, s.ball), 120 * 120 / 3) << name << " " << s.home;
        int x0 = w / 2 - 100, y0 = h / 2 - 100, x1 = w / 2 + 100, y1 = h / 2 + 100;
        int faded = countpixels(s.hard, s.ball, x0, y0, x1, y1, dimmer);
        EXPECT_GT(faded, 2500) << name << " " << s.home;
        EXPECT_LT(countpixels(s.hard, s.ball, x0, y0, x1, y1, brighter) * 10, faded) << name << " " << s.home;
    }

    void checkpath(int path)
    {
        shots s = shoot(path);
        const char *name = pathnames[path];
        ASSERT_TRUE(s.plain.valid() && s.ball.valid() && s.hard.valid() && s.dome.valid() && s.debug.valid()) << name << " " << s.home;
        int w = s.plain.w, h = s.plain.h;
        printf("explosions on the %s path: %s\n", name, s.home.c_str());

        // the ball over the middle, with the soft edge on the shader paths (the
        // fixed path has no depth effect, and its wobbling dome differs every
        // frame); nothing of it in the top rows
        if(path == fixedpath) { EXPECT_GT(middleorange(s.plain, s.ball), 120 * 120 / 3) << name; }
        else expectsoftedge(s, name);
        EXPECT_EQ(countpixels(s.plain, s.ball, 0, 0, w, h / 10, changed), 0) << name;

        // the dome form: still orange in the middle, a different picture on the shader paths
        EXPECT_GT(middleorange(s.plain, s.dome), 120 * 120 / 3) << name;
        int domed = countpixels(s.ball, s.dome, 0, 0, w, h, changed);
        if(path != fixedpath) { EXPECT_GT(domed, 500) << name; }

        // the depth target in the top-left corner (c by a) in place of the
        // wall, mostly white, the far value, with the green outline of the
        // area drawn into it this frame
        int c = (w < h ? w : h) / 2, a = c * h / w;
        int cornerchanged = countpixels(s.ball, s.debug, 0, 0, w / 4, h / 4, changed);
        int outline = countpixels(s.ball, s.debug, 0, 0, w * 3 / 8, h * 3 / 8, green);
        int far = countpixels(s.ball, s.debug, 0, 0, c, a, white);
        if(path == fixedpath) { EXPECT_EQ(cornerchanged, 0) << name; }
        else
        {
            EXPECT_GT(cornerchanged, w / 4 * h / 4 / 2) << name;
            EXPECT_GT(outline, 100) << name;
            EXPECT_GT(far, c * a / 2) << name;
        }
        // and nothing of it below and right of the corner
        EXPECT_EQ(countpixels(s.ball, s.debug, w / 2, h * 3 / 4, w, h, changed), 0) << name;
    }
}

TEST(explosions, onthefixedfunctionpath) { checkpath(fixedpath); }
TEST(explosions, ontheassemblypath) { checkpath(assemblypath); }
TEST(explosions, ontheglslpath) { checkpath(glslpath); }

// each form of the soft shaders and of the obstacle drawing, on both shader paths
TEST(explosions, softedgesineverytargetform)
{
    const char *const forms[] = {
        "depthfxprecision 1", // 16 bits a channel: the "soft" forms
        "depthfxrect 1",      // a rectangle texture: the "rect" forms
        "depthfxfilter 0",    // 8 bits with the depth split over the channels
    };
    for(int path : { assemblypath, glslpath })
        for(const char *form : forms) expectsoftedge(shoot(path, form), std::string(pathnames[path]) + ", " + form);
}
