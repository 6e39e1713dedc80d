// The capability probe and the three render paths on Mesa's software
// renderer: fixed function by the vendor rules, GLSL with -f1, and the
// assembly path once the GLSL extensions are hidden from Mesa.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

namespace
{
    // hiding these two makes Mesa drop the whole GLSL family but keep the ARB programs
    // (hiding all four at once also loses the oldest extensions from Mesa's string)
    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";

    bool haslinestarting(const runresult &r, const std::string &prefix)
    {
        for(const std::string &l : r.lines()) if(l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
}

TEST(renderpaths, fixedfunctionbydefault)
{
    runresult r = rungame("echo path $renderpath avoid $avoidshaders tex $maxtexsize; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(haslinestarting(r, "Renderer: llvmpipe")) << r.out;
    EXPECT_TRUE(r.contains("(Mesa")) << r.out;
    EXPECT_TRUE(haslinestarting(r, "Driver: ")) << r.out;
    EXPECT_TRUE(r.inorder({ "init: gl", "Rendering using the OpenGL 1.5 fixed-function path.", "init: console",
                            "path 0 avoid 1 tex 256" }))
        << r.out;
    // Mesa has float textures: shaders are left off without a word
    EXPECT_FALSE(r.contains("WARNING: Disabling shaders")) << r.out;
    EXPECT_FALSE(r.contains("WARNING: No shader support")) << r.out;
}

TEST(renderpaths, glslwithshaderswitch)
{
    runresult r = rungame("echo path $renderpath; quit", { "-f1" });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "init: gl", "Rendering using the OpenGL 1.5 GLSL shader path.", "init: console", "path 2" }))
        << r.out;
}

TEST(renderpaths, assemblywithoutglsl)
{
    runresult r = rungame("echo path $renderpath glsl (glext GL_ARB_vertex_shader) arb (glext GL_ARB_fragment_program); quit",
                          { "-f1" }, "", { noglsl });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "init: gl", "Rendering using the OpenGL 1.5 assembly shader path.", "init: console",
                            "path 1 glsl 0 arb 1" }))
        << r.out;
    // off again: the same card on the fixed path
    r = rungame("echo path $renderpath; quit", { "-f0" }, "", { noglsl });
    EXPECT_TRUE(r.inorder({ "Rendering using the OpenGL 1.5 fixed-function path.", "path 0" })) << r.out;
}

TEST(renderpaths, probedvariables)
{
    runresult r = rungame("echo ext (glext GL_ARB_multi) (glext GL_NO_such_thing); echo tmus $maxtmus; echo hw (> $hwtexsize 255); "
                          "renderpath 1; echo path $renderpath; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("ext 1 0\n")) << r.out;
    EXPECT_TRUE(r.contains("tmus 8\n")) << r.out;
    EXPECT_TRUE(r.contains("hw 1\n")) << r.out;
    EXPECT_TRUE(r.contains("variable renderpath is read-only\n")) << r.out;
    EXPECT_TRUE(r.contains("path 0\n")) << r.out;
}

TEST(renderpaths, pathfollowsresetgl)
{
    // the probe runs once, the path is chosen again at every reset
    runresult r = rungame("shaders 1; resetgl; echo path $renderpath; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    int probes = 0;
    for(const std::string &l : r.lines()) if(l.compare(0, 10, "Renderer: ") == 0) probes++;
    EXPECT_EQ(probes, 1) << r.out;
    EXPECT_TRUE(r.inorder({ "Rendering using the OpenGL 1.5 fixed-function path.",
                            "Rendering using the OpenGL 1.5 GLSL shader path.", "path 2" }))
        << r.out;
}

TEST(renderpaths, missingpictures)
{
    std::string home = freshdir("tmhome");
    runresult r = rungame("font broken \"data/nosuch.png\" 10 20 0 0 0 0; reloadtex data/nosuch.png; "
                          "reloadtex \"<mad:1>data/notexture.png\"; reloadtex data/notexture.png; echo reloaded; quit",
                          {}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("could not load texture data/nosuch.png\n")) << r.out;
    // the placeholder stood in: the missing picture was never registered
    EXPECT_TRUE(r.contains("texture data/nosuch.png is not loaded\n")) << r.out;
    EXPECT_TRUE(r.contains("texture <mad:1>data/notexture.png is not loaded\n")) << r.out;
    EXPECT_FALSE(r.contains("failed to reload texture")) << r.out;
    EXPECT_TRUE(r.contains("reloaded\n")) << r.out;
}

TEST(renderpaths, modifiersstaybounded)
{
    // without S3TC a compression factor scales the picture down, never below 1 x 1
    runresult r = rungame("font a \"<compress:1000>data/notexture.png\" 1 1 0 0 0 0; "
                          "font b \"<dup:0,9><dup:-3,1><offset:-9,99999999999><rotate:-4><reorient:9,9,9>data/notexture.png\" 1 1 0 0 0 0; "
                          "font c \"<compress:3><mad:1e30,nan>data/font.png\" 1 1 0 0 0 0; echo survived; quit",
                          {}, "", { "MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_compression_s3tc" });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("survived\n")) << r.out;
    EXPECT_FALSE(r.contains("could not")) << r.out;
}
