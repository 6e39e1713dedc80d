// The shader system in the real program on Mesa's software renderer: the
// standard set on all three render paths, error reports, the script
// commands' messages, generated versions compiled by the driver, a GL reset
// and a full-screen shader seen in a screenshot.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
    // hiding these two makes Mesa drop the GLSL family but keep the assembly programs
    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";

    // One way to start the game. args and env steer it onto a render path, and pathline is the
    // line it must print there, so a test can tell that the path was really taken.
    struct renderpath
    {
        // Used only in failure messages, to tell which turn of a loop failed.
        const char *name;
        std::vector<std::string> args, env;
        const char *pathline;
    };
    // The order counts: the references below take elements 1 and 2, and commandmessages takes
    // element 0 for the fixed-function path.
    const renderpath paths[] = {
        { "fixed", {}, {}, "Rendering using the OpenGL 1.5 fixed-function path." },
        { "assembly", { "-f1" }, { noglsl }, "Rendering using the OpenGL 1.5 assembly shader path." },
        { "glsl", { "-f1" }, {}, "Rendering using the OpenGL 1.5 GLSL shader path." },
    };
    // References, not copies, so that &assembly and &glsl are the addresses of the table's own
    // rows; glresetrecompiles compares such an address to choose its source.
    const renderpath &assembly = paths[1], &glsl = paths[2];

    // Starts one game process with the path's arguments and environment. Only a test that reads
    // files back, as the screenshot test does, passes a home directory.
    runresult runon(const renderpath &p, const std::string &script, const std::string &home = "")
    {
        return rungame(script, p.args, home, p.env);
    }

    // True if the output holds any of three error texts, wherever they stand in a line. Tests that
    // load good shaders expect false, so an error from any shader loaded in the run fails them,
    // not just one from the shaders they ask about.
    bool compileerrors(const runresult &r)
    {
        return r.contains("GLSL ERROR") || r.contains("COMPILE ERROR") || r.contains("EXCEEDED NATIVE LIMITS");
    }

    // a shader with all three pragmas in each language
    const char *const pragmaglsl =
        "shader 4 pragmas [\n"
        "uniform vec4 fogselect;\n"
        "void main(void)\n{\n"
        "    gl_Position = ftransform();\n"
        "#pragma KVAD2_dynlight\n#pragma KVAD2_shadowmap\n#pragma KVAD2_water\n"
        "}\n] [\n"
        "void main(void)\n{\n"
        "    vec4 lm = vec4(0.5);\n"
        "#pragma KVAD2_shadowmap lm\n#pragma KVAD2_dynlight lm\n"
        "    gl_FragColor = lm;\n"
        "#pragma KVAD2_water\n"
        "}\n]\n";
    const char *const pragmaasm =
        "shader 0 pragmas [\n"
        "!!ARBvp1.0\nOPTION ARB_position_invariant;\n"
        "MOV result.texcoord[0].xy, vertex.texcoord[0];\n"
        "#pragma KVAD2_dynlight\n#pragma KVAD2_shadowmap\n#pragma KVAD2_water\n"
        "END\n] [\n"
        "!!ARBfp1.0\nTEMP lm;\nTEX lm, fragment.texcoord[0], texture[0], 2D;\n"
        "#pragma KVAD2_shadowmap lm\n#pragma KVAD2_dynlight lm\n"
        "MOV result.color, lm;\n"
        "#pragma KVAD2_water\n"
        "END\n]\n";

    // the 23 versions of "pragmas", each echoed with whether it is defined
    std::string echoversions()
    {
        std::string names;
        for(int k = 1; k <= 5; k++) names += " \"<dynlight " + std::to_string(k) + ">pragmas\"";
        names += " \"<shadowmap>pragmas\" \"<water>pragmas\" \"<water><shadowmap>pragmas\"";
        for(int k = 1; k <= 5; k++)
        {
            std::string n = std::to_string(k);
            // In a combined name water comes first, then dynlight, then shadowmap. The string is
            // the key the shader is asked for by, so the order must stay.
            names += " \"<dynlight " + n + "><shadowmap>pragmas\" \"<water><dynlight " + n + ">pragmas\" \"<water><dynlight " + n + "><shadowmap>pragmas\"";
        }
        // Adds up the 0 or 1 that isshaderdefined gives for each name. One missing version makes
        // the printed sum 22, which fails the test but does not say which one is missing.
        return "versions = [" + names + "]; found = 0; loop i (listlen $versions) [found = (+ $found (isshaderdefined (at $versions $i)))]; echo versions $found; ";
    }
}

TEST(shaders, standardsetonallpaths)
{
    for(const renderpath &p : paths)
    {
        runresult r = runon(p, "echo std (isshaderdefined default) (isshaderdefined stdworld) (isshaderdefined rect) "
                               "(isshaderdefined blury7rect) (isshaderdefined bumpglowworld) (isshaderdefined glass); quit");
        EXPECT_EQ(r.status, 0) << p.name << r.out;
        // Without this check a run that landed on another path could still pass the checks below.
        EXPECT_TRUE(r.hasline(p.pathline)) << p.name << r.out;
        EXPECT_TRUE(r.hasline("init: gl: effects")) << p.name << r.out;
        EXPECT_TRUE(r.hasline("std 1 1 1 1 1 1")) << p.name << r.out;
        EXPECT_FALSE(compileerrors(r)) << p.name << r.out;
    }
}

// the passes that draw world geometry into render targets name these shaders
TEST(shaders, geometrypassshaderscompileonbothshaderpaths)
{
    // Pointers, because an initializer list of plain renderpath values would copy them.
    for(const renderpath *p : { &assembly, &glsl })
    {
        runresult r = runon(*p, "echo passes (isshaderdefined shadowmapreceiver) (isshaderdefined depthfxworld) "
                                "(isshaderdefined depthfxsplitworld); quit");
        EXPECT_EQ(r.status, 0) << p->name << r.out;
        EXPECT_TRUE(r.hasline(p->pathline)) << p->name << r.out;
        EXPECT_TRUE(r.hasline("passes 1 1 1")) << p->name << r.out;
        EXPECT_FALSE(compileerrors(r)) << p->name << r.out;
    }
}

TEST(shaders, brokenshaderisreported)
{
    // Only the vertex half is broken, so the report has to name VS.
    runresult r = runon(glsl, "shader 4 broken [void main(void) { nonsense; }] [void main(void) { gl_FragColor = vec4(1.0); }]; "
                              "echo defined (isshaderdefined broken); quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("GLSL ERROR (VS:broken)")) << r.out;
    EXPECT_TRUE(r.contains("nonsense")) << r.out; // the driver's log follows
    EXPECT_TRUE(r.hasline("defined 0")) << r.out;

    r = runon(assembly, "shader 0 brokenasm [!!ARBvp1.0\nMOV result.position, nonsense;\nEND\n] [!!ARBfp1.0\nMOV result.color, 1;\nEND\n]; "
                        "echo defined (isshaderdefined brokenasm); quit");
    EXPECT_EQ(r.status, 0) << r.out;
    bool reported = false;
    // The prefix is 29 characters long, with its closing space. The rest of the line is left open,
    // which is why whole lines are not compared here.
    for(const std::string &l : r.lines()) if(l.compare(0, 29, "COMPILE ERROR (VS:brokenasm) ") == 0) reported = true;
    EXPECT_TRUE(reported) << r.out;
    EXPECT_TRUE(r.contains(" <<HERE>> ")) << r.out;
    EXPECT_TRUE(r.hasline("defined 0")) << r.out;
}

TEST(shaders, commandmessages)
{
    // Index 8 is one past the allowed range and 7 is its last value. The closing echo shows that
    // the script went on after each refused command.
    runresult r = runon(glsl, "echo known (isshaderdefined default) (isshaderdefined nosuchshader); setshader nosuchshader; "
                              "setfullscreenshader nosuchshader; setfullscreenshader invert 1 2 3 4; setfullscreenshader \"\"; "
                              "setvertexparam 8 1 1 1 1; setpixelparam 7 1 1 1 1; echo done; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("known 1 0")) << r.out;
    EXPECT_TRUE(r.hasline("no such shader: nosuchshader")) << r.out;
    EXPECT_TRUE(r.hasline("no such fullscreen shader: nosuchshader")) << r.out;
    EXPECT_TRUE(r.hasline("now rendering with: invert")) << r.out;
    EXPECT_TRUE(r.hasline("shader param index must be 0..7")) << r.out;
    EXPECT_TRUE(r.hasline("done")) << r.out;
    // the fixed-function path keeps quiet about shaders it would not use
    r = runon(paths[0], "setshader nosuchshader; echo done; quit");
    EXPECT_FALSE(r.contains("no such shader")) << r.out;
}

TEST(shaders, generatedversionscompile)
{
    // Pairs each path with the source written in its language.
    struct { const renderpath &path; const char *definition; } rows[] = { { glsl, pragmaglsl }, { assembly, pragmaasm } };
    for(auto &row : rows)
    {
        runresult r = runon(row.path, std::string("dbgshader 1\n") + row.definition + echoversions() + "quit");
        EXPECT_EQ(r.status, 0) << row.path.name << r.out;
        EXPECT_TRUE(r.hasline("versions 23")) << row.path.name << r.out;
        EXPECT_FALSE(compileerrors(r)) << row.path.name << r.out;
    }
}

TEST(shaders, glresetrecompiles)
{
    for(const renderpath *p : { &assembly, &glsl })
    {
        // The shader is defined before resetgl, so the queries cover a standard shader and a
        // script's own, each with a generated version, after the reset.
        runresult r = runon(*p, std::string(p == &glsl ? pragmaglsl : pragmaasm) +
                                    "resetgl; echo after (isshaderdefined stdworld) (isshaderdefined \"<dynlight 1>stdworld\") "
                                    "(isshaderdefined pragmas) (isshaderdefined \"<water><dynlight 5><shadowmap>pragmas\"); quit");
        EXPECT_EQ(r.status, 0) << p->name << r.out;
        EXPECT_TRUE(r.hasline("after 1 1 1 1")) << p->name << r.out;
        EXPECT_FALSE(compileerrors(r)) << p->name << r.out;
    }
}

// The shader applied to the frame: a shot without it, then one with it, compared
// pixel by pixel (the HUD is drawn after the shader, so a few pixels may differ).
TEST(shaders, fullscreenshaderscreenshot)
{
    struct row
    {
        const char *shader;
        // Gives the value expected in one channel (0 red, 1 green, 2 blue) from the plain shot's
        // pixel. For the tint, a channel of 100 becomes (12700 + 32640 + 127) / 255 = 178 in green
        // and (12700 + 127) / 255 = 50 in the others; the 127 added rounds to the nearest.
        // Greyscale ignores the channel, as all three come out equal.
        int (*expect)(int channel, const unsigned char *plain);
    } rows[] = {
        { "tint 0 255 0 128", [](int c, const unsigned char *p) { return c == 1 ? (p[c] * 127 + 255 * 128 + 127) / 255 : (p[c] * 127 + 127) / 255; } },
        { "invert", [](int c, const unsigned char *p) { return 255 - p[c]; } },
        { "greyscale", [](int, const unsigned char *p) { return int(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5); } },
    };
    for(const renderpath *p : { &assembly, &glsl })
        for(const row &c : rows)
        {
            std::string home = freshdir("tmshader");
            // The second sleep is nested in the first, so the plain shot is requested before the
            // shader is set, and the other one 300 ms later.
            runresult r = runon(*p, std::string("sleep 1500 [screenshot plain.bmp; setfullscreenshader ") + c.shader +
                                        "; sleep 300 [screenshot shot.bmp; quit]]", home);
            ASSERT_EQ(r.status, 0) << p->name << r.out;
            image plain = readbmp(home + "/plain.bmp"), shot = readbmp(home + "/shot.bmp");
            ASSERT_TRUE(plain.valid() && shot.valid()) << p->name << " " << c.shader;
            // The loop below takes its bounds from shot but also reads plain, so both sizes must
            // agree first.
            ASSERT_EQ(plain.w, shot.w);
            ASSERT_EQ(plain.h, shot.h);
            int matching = 0;
            for(int y = 0; y < shot.h; y++)
                for(int x = 0; x < shot.w; x++)
                {
                    const unsigned char *a = plain.at(x, y);
                    // A pixel counts only if all three channels lie near the expected values; the
                    // 3 leaves room for rounding in the renderer.
                    if(shot.near(x, y, c.expect(0, a), c.expect(1, a), c.expect(2, a), 3)) matching++;
                }
            // For a 640 x 480 shot, more than 291840 of the 307200 pixels must match.
            EXPECT_GT(matching, 0.95 * shot.w * shot.h) << p->name << " " << c.shader;
        }
}
