// The sky and the glare in the real game: the error lines of missing and
// refused pictures; the sky box above the horizon of an open map in the editor
// on every render path, another set replacing it, and a world without sky
// faces showing it only in the editor; the glare brightening the horizon on
// the shader paths and nothing on the fixed-function path, its debug view,
// the picture stored from before the glare was made faster, the same picture
// with the blur and the blend kept to what the glare scene lit, and the target
// sizes and blur the settings hand to it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/fx/skyinternal.h"
#include "engine/physics/physics.h"

using namespace e2e;

namespace
{
    const int shotw = 320, shoth = 240;
    const int fogr = 128, fogg = 153, fogb = 179; // the default fog colour

    struct mean
    {
        double r = 0, g = 0, b = 0;
        double bright() const { return r + g + b; }
    };
    mean meanof(const image &img, int x0, int y0, int x1, int y1)
    {
        mean m;
        int n = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
        {
            const unsigned char *p = img.at(x, y);
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
            n++;
        }
        m.r /= n;
        m.g /= n;
        m.b /= n;
        return m;
    }
    int differing(const image &a, const image &b, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++) if(!a.near(x, y, b.at(x, y)[0], b.at(x, y)[1], b.at(x, y)[2], 0)) n++;
        return n;
    }

    // the lines strictly between two marker lines of the output
    std::vector<std::string> between(const runresult &r, const std::string &from, const std::string &to)
    {
        std::vector<std::string> lines = r.lines(), out;
        bool in = false;
        for(const std::string &l : lines)
        {
            if(l == from) in = true;
            else if(l == to) break;
            else if(in) out.push_back(l);
        }
        return out;
    }

    std::vector<std::string> sidelines(const std::string &what, const std::string &name)
    {
        std::vector<std::string> v;
        for(const char *s : { "lf", "rt", "ft", "bk", "dn", "up" }) v.push_back("could not load " + what + " packages/" + name + "_" + s);
        return v;
    }

    enum { fixedpath, assemblypath, glslpath };
    const char *const pathnames[] = { "fixed-function", "assembly", "GLSL" };
    void pathoptions(int path, std::vector<std::string> &args, std::vector<std::string> &env)
    {
        if(path != fixedpath) args.push_back("-f1");
        if(path == assemblypath) env.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader");
    }

    // Runs a script that takes screenshots named 0.bmp, 1.bmp, ... and returns them.
    std::vector<image> shoot(const std::string &script, int path, int count, const std::string &home,
                             const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> args = { "-w" + std::to_string(shotw), "-h" + std::to_string(shoth), "-t0" }, env;
        args.insert(args.end(), extra.begin(), extra.end());
        pathoptions(path, args, env);
        runresult r = rungame(script, args, home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.contains(std::string("Rendering using the OpenGL 1.5 ") + pathnames[path])) << r.out;
        EXPECT_FALSE(r.contains("could not load")) << r.out;
        std::vector<image> shots;
        for(int i = 0; i < count; i++) shots.push_back(readbmp(home + "/" + std::to_string(i) + ".bmp"));
        return shots;
    }

    // The day sky above the horizon: blue, paling from the top toward the horizon.
    void expectdaysky(const image &img, const std::string &what)
    {
        mean top = meanof(img, 0, 0, img.w, 20), low = meanof(img, 0, img.h / 2 - 30, img.w, img.h / 2 - 10);
        EXPECT_GT(top.b, top.r + 60) << what << ": blue at the top " << top.r << " " << top.g << " " << top.b;
        EXPECT_GT(low.r, top.r + 30) << what << ": paler toward the horizon " << low.r << " against " << top.r;
        EXPECT_LT(img.coverage(0, 0, img.w, img.h / 2 - 10, fogr, fogg, fogb, 3), 0.05) << what << ": not the fog colour";
    }
}

TEST(sky, missingandrefusedpicturesprinttheirlines)
{
    std::string home = freshdir("tmsky");
    // a real set outside every data folder, where a name with ".." could reach
    std::string outside = freshdir("tmskyout");
    for(const char *s : { "lf", "rt", "ft", "bk", "dn", "up" })
        ASSERT_TRUE(writefile(outside + "/cubetest_" + s + ".png",
                              readfile(sourcedir() + "/packages/skybox/cubetest_" + s + ".png")));
    std::string escape = "../.." + outside.substr(outside.rfind('/')) + "/cubetest";
    runresult r = rungame("echo one; skybox nosuch; echo two; cloudbox nosuch; echo three; cloudlayer nosuch; echo four; "
                          "skybox \"\"; cloudbox \"\"; cloudlayer \"\"; echo five; skybox " + escape + "; echo six; "
                          "cloudlayer ../nosuch; echo seven; skybox skybox/cubetest; cloudbox skybox/dayclouds; "
                          "cloudlayer skybox/cloudlayer; echo eight; quit",
                          { "-w320", "-h240", "-t0" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(between(r, "one", "two"), sidelines("sky texture", "nosuch")) << r.out;
    EXPECT_EQ(between(r, "two", "three"), sidelines("sky texture", "nosuch")) << r.out;
    EXPECT_EQ(between(r, "three", "four"), std::vector<std::string>{ "could not load sky overlay texture packages/nosuch" });
    EXPECT_EQ(between(r, "four", "five"), std::vector<std::string>{}) << "an empty name loads nothing";
    // refused at the first side, though the pictures are there to be read
    EXPECT_EQ(between(r, "five", "six"), std::vector<std::string>{ "could not load sky texture packages/" + escape + "_lf" });
    EXPECT_EQ(between(r, "six", "seven"), std::vector<std::string>{ "could not load sky overlay texture packages/../nosuch" });
    EXPECT_EQ(between(r, "seven", "eight"), std::vector<std::string>{}) << "the bundled sets load, png after jpg";
    EXPECT_FALSE(r.contains("could not load texture")) << "the loader's own warning stays quiet\n" << r.out;
}

// In the editor on a new map (an open floor under the whole sky), on every
// path: the sky box above the horizon, replaced when skybox names another set.
TEST(sky, skyboxabovethehorizononeverypath)
{
    for(int path : { fixedpath, assemblypath, glslpath })
    {
        std::string home = freshdir("tmskybox");
        std::vector<image> shots = shoot("hidehud 1; edittoggle; newmap; sleep 300 [screenshot 0.bmp; skybox skybox/cubetest; "
                                         "sleep 300 [screenshot 1.bmp; quit]]", path, 2, home);
        const char *name = pathnames[path];
        ASSERT_TRUE(shots[0].valid() && shots[1].valid()) << name;
        expectdaysky(shots[0], name);
        // the test set is six flat colours, none of them the day sky's
        int h = shoth / 2 - 10;
        EXPECT_GT(differing(shots[0], shots[1], 0, 0, shotw, h), shotw * h * 9 / 10) << name;
        mean m = meanof(shots[1], 40, 20, shotw - 40, h);
        double spread = std::max(std::max(m.r, m.g), m.b) - std::min(std::min(m.r, m.g), m.b);
        EXPECT_GT(spread, 60) << name << ": a flat test colour " << m.r << " " << m.g << " " << m.b;
        // below the horizon the floor is drawn alike
        EXPECT_EQ(differing(shots[0], shots[1], 0, shoth / 2 + 10, shotw, shoth), 0) << name;
    }
}

// A world of solid rock has no sky face: the sky shows in the editor only.
TEST(sky, noskyfacesnoskyoutsidetheeditor)
{
    for(int path : { fixedpath, glslpath })
    {
        std::string home = freshdir("tmskyrock");
        ASSERT_TRUE(installfixturemap(home, "rock"));
        std::vector<image> shots = shoot("hidehud 1; hudgun 0; moveme 512 512 700; moveme 512 512 700; edittoggle; sleep 300 [screenshot 0.bmp; "
                                         "edittoggle; sleep 300 [screenshot 1.bmp; quit]]", path, 2, home, { "-lrock" });
        const char *name = pathnames[path];
        ASSERT_TRUE(shots[0].valid() && shots[1].valid()) << name;
        expectdaysky(shots[0], name);
        EXPECT_GT(shots[1].coverage(0, 0, shotw, shoth, fogr, fogg, fogb, 2), 0.99) << name << ": only the fog colour";
    }
}

// Glare adds the blurred glow of the sky over the frame on the shader paths;
// its debug view shows the target, where the world is black, top left.
TEST(sky, glarebrightensthehorizononshaderpaths)
{
    const std::string script = "hidehud 1; edittoggle; newmap; sleep 300 [screenshot 0.bmp; glare 1; sleep 300 [screenshot 1.bmp; "
                               "debugglare 1; sleep 300 [screenshot 2.bmp; quit]]]";
    // the debug view is 120 x 90 in the HUD's 640 x 480 units: 60 x 45 pixels of a 320 x 240 frame
    const int debugw = 60, debugh = 45;
    for(int path : { fixedpath, assemblypath, glslpath })
    {
        std::string home = freshdir("tmglare");
        std::vector<image> shots = shoot(script, path, 3, home);
        const char *name = pathnames[path];
        ASSERT_TRUE(shots[0].valid() && shots[1].valid() && shots[2].valid()) << name;
        if(path == fixedpath)
        {
            EXPECT_EQ(differing(shots[0], shots[1], 0, 0, shotw, shoth), 0) << "no glare without shaders";
            EXPECT_EQ(differing(shots[1], shots[2], 0, 0, shotw, shoth), 0) << "nor its debug view";
            continue;
        }
        int y0 = shoth / 2 - 30, y1 = shoth / 2 + 30;
        mean plain = meanof(shots[0], 0, y0, shotw, y1), glared = meanof(shots[1], 0, y0, shotw, y1);
        EXPECT_GT(glared.bright(), plain.bright() + 30) << name << ": " << plain.bright() << " to " << glared.bright();
        // the sky glows in the debug view's upper half, the floor not at all in its lower
        mean sky = meanof(shots[2], 5, 5, debugw - 5, debugh / 2 - 5);
        mean floor = meanof(shots[2], 5, debugh / 2 + 5, debugw - 5, debugh - 3);
        mean frame = meanof(shots[1], 5, debugh / 2 + 5, debugw - 5, debugh - 3);
        EXPECT_GT(sky.bright(), 150) << name;
        EXPECT_LT(floor.bright(), 60) << name;
        EXPECT_GT(frame.bright(), 300) << name << ": the frame's own sky there";
        EXPECT_EQ(differing(shots[1], shots[2], debugw + 2, 0, shotw, shoth), 0) << name << ": the rest of the frame";
    }
}

// The glaring horizon is the picture the code drew before the glare was made
// faster, pixel for pixel, on both shader paths.
TEST(sky, glaredrawsthestoredpictureontheshaderpaths)
{
    for(int path : { assemblypath, glslpath })
    {
        std::string home = freshdir("tmglarepicture");
        std::vector<image> shots = shoot("hidehud 1; edittoggle; newmap; glare 1; sleep 300 [screenshot 0.bmp; quit]", path, 1, home);
        // the two paths drew the same picture
        std::string name = pathnames[path];
        image want = storedpicture("glare_shaders", home + "/want.bmp");
        ASSERT_TRUE(shots[0].valid() && want.valid()) << name << " " << home;
        EXPECT_EQ(differingpixels(shots[0], want), 0) << name << ": " << home << "/0.bmp against the stored picture";
    }
}

// Keeping the blur and the blend to the texels the glare scene lit draws the
// picture whole passes draw, pixel for pixel: at the horizon, with the widest
// blur on the largest target, unblurred, and with nothing lit at all.
TEST(sky, glarekepttoitslittexelsdrawsthepictureofwholepasses)
{
    const char *settings[] = { "", "blurglare 7; glaresize 10", "blurglare 4; glaresize 8; skyboxglare 0", "skyboxglare 1; blurglare 0" };
    const int count = sizeof(settings) / sizeof(settings[0]);
    std::string script = "quit";
    for(int i = count - 1; i >= 0; i--)
        script = std::string(settings[i]) + "; glarebounds 0; sleep 200 [screenshot " + std::to_string(2 * i) +
                 ".bmp; glarebounds 1; sleep 200 [screenshot " + std::to_string(2 * i + 1) + ".bmp; " + script + "]]";
    for(int path : { assemblypath, glslpath })
    {
        std::string home = freshdir("tmglarebounds");
        std::vector<image> shots = shoot("hidehud 1; edittoggle; newmap; glare 1; sleep 300 [" + script + "]", path, 2 * count, home);
        const char *name = pathnames[path];
        for(int i = 0; i < count; i++)
        {
            ASSERT_TRUE(shots[2 * i].valid() && shots[2 * i + 1].valid()) << name << " " << home;
            EXPECT_EQ(differingpixels(shots[2 * i], shots[2 * i + 1]), 0) << name << " '" << settings[i] << "': " << home;
        }
    }
}

namespace
{
    // in the child: glare on, a capture, and the target's sizes and blur
    void putglare(const std::string &k)
    {
        childput(k + ".size", std::to_string(glaretarget.texturew) + "x" + std::to_string(glaretarget.textureh));
        childput(k + ".sigma", std::to_string(glaretarget.blursigma));
        childput(k + ".blur", glaretarget.blursize);
    }
    childreport glaretargets(bool fbo)
    {
        return runglchild([fbo] {
            consolecapture = [](int category, const char *text) {
                if(category & lineerror) childput("error", text);
            };
            if(!openrenderer(640, 480, 1) || renderpath != pathglsl) return 1;
            if(!fbo) capfbo = false;
            static dynent camera;
            camera.pos = vec3(512, 512, 512);
            cameraent = &camera;
            skyboxglare = 0;
            runscriptint("glare 1; glaresize 6");
            captureglare();
            putglare("six");
            runscriptint("glaresize 10");
            childput("changed.texture", glaretarget.rendertex);
            captureglare();
            putglare("ten");
            runscriptint("blurglare 0; glaresize 8");
            captureglare();
            putglare("unblurred");
            runscriptint("glare 0; glaresize 9");
            captureglare();
            putglare("off");
            renderpath = pathfixed;
            runscriptint("glare 1");
            captureglare();
            putglare("fixed");
            return 0;
        });
    }
}

TEST(glare, targetsizesandblurfromthesettings)
{
    for(bool fbo : { true, false })
    {
        childreport r = glaretargets(fbo);
        ASSERT_EQ(r.status, 0) << r.text();
        EXPECT_EQ(r.all("error"), "");
        EXPECT_EQ(r["six.size"], "64x64");
        EXPECT_EQ(r["six.sigma"], "0.500000") << "blurglaresigma 50 hands 0.5 to the blur";
        EXPECT_EQ(r["six.blur"], "4");
        EXPECT_EQ(r["changed.texture"], "0") << "a new glaresize frees the target";
        // without framebuffers the target is drawn in the 640 x 480 window
        EXPECT_EQ(r["ten.size"], fbo ? "1024x1024" : "512x256");
        EXPECT_EQ(r["unblurred.size"], "256x256");
        EXPECT_EQ(r["unblurred.blur"], "0");
        EXPECT_EQ(r["off.size"], "0x0") << "glare 0 captures nothing";
        EXPECT_EQ(r["fixed.size"], "0x0") << "nor the fixed-function path";
    }
}
