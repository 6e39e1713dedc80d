// The model registry through the real program: the map-model slot commands,
// and a generated map whose script declares slots, loaded with model folders
// of a fresh home (missing ones, one without a skin, one borrowing its parent
// folder's files) and cleared again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "harness.h"

using namespace e2e;

TEST(models, slotcommands)
{
    std::string longname(300, 'x');
    runresult r = rungame("mapmodelreset; mmodel a; mmodel b; echo count (nummapmodels) one (mapmodelname 1) "
                          "five (concatword \"[\" (mapmodelname 5) \"]\"); mmodel " + longname +
                          "; echo long (strcmp (mapmodelname 2) " + std::string(259, 'x') + "); mapmodel 1 2 3 c d; echo four (mapmodelname 3); "
                          "mapmodelreset; echo reset (nummapmodels); clearmodel nosuch; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("count 2 one b five []")) << r.out;
    EXPECT_TRUE(r.hasline("long 1")) << r.out;
    EXPECT_TRUE(r.hasline("four c")) << r.out;
    EXPECT_TRUE(r.hasline("reset 0")) << r.out;
    EXPECT_TRUE(r.hasline("model nosuch is not loaded")) << r.out;
}

static void copyfile(const std::string &from, const std::string &to)
{
    std::string bytes = readfile(from);
    FILE *f = fopen(to.c_str(), "wb");
    ASSERT_TRUE(f) << to;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

static void makedirs(const std::string &home, const std::vector<std::string> &dirs)
{
    for(const std::string &d : dirs) mkdir((home + "/" + d).c_str(), 0755);
}

TEST(models, mapmodelslotsload)
{
    std::string home = freshdir("tmmodels");
    makedirs(home, { "packages", "packages/base", "packages/models", "packages/models/noskin", "packages/models/a",
                     "packages/models/a/b", "packages/models/broken" });
    std::string crate = sourcedir() + "/packages/models/crate/";
    copyfile(crate + "tris.md2", home + "/packages/models/noskin/tris.md2");
    copyfile(crate + "tris.md2", home + "/packages/models/a/tris.md2");
    copyfile(crate + "skin.png", home + "/packages/models/a/skin.png");
    // a model file that does not fit itself: its vertex count reaches past the frames
    std::string bad = readfile(crate + "tris.md2");
    bad[24] = char(0x7F);
    FILE *f = fopen((home + "/packages/models/broken/tris.md2").c_str(), "wb");
    fwrite(bad.data(), 1, bad.size(), f);
    fclose(f);

    // the yaw comes from the camera, the slot first: two entities on slots 0 and 2, one
    // on each other slot and one on a slot the script never declares
    runresult w = rungame("edittoggle; newent mapmodel 0; newent mapmodel 0; newent mapmodel 1; newent mapmodel 2; "
                          "newent mapmodel 2; newent mapmodel 3; newent mapmodel 4; newent mapmodel 9; "
                          "savemap mm; quit", {emptyworld}, home);
    ASSERT_EQ(w.status, 0) << w.out;
    f = fopen((home + "/packages/base/mm.cfg").c_str(), "w");
    fputs("mapmodelreset\nmmodel crate\nmmodel nosuchfolder\nmmodel noskin\nmmodel a/b\nmmodel broken\n", f);
    fclose(f);

    const std::string skinline = "could not load model skin for packages/models/noskin/tris.md2";
    runresult r = rungame("echo loaded; edittoggle; newent mapmodel 2; echo again; clearmodel noskin; newent mapmodel 2; "
                          "clearmodel crate; clearmodel crate; clearmodel a/b; quit", {"-lmm"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("could not find map model: 9"), 1) << r.out;
    EXPECT_EQ(r.countlines("could not load model: nosuchfolder"), 1) << r.out;
    // a load that failed leaves nothing behind, so every later question about the slot tries again
    EXPECT_GE(r.countlines("md2: corrupted file packages/models/broken/tris.md2"), 1) << r.out;
    EXPECT_EQ(r.countlines("could not load model: broken"), 1) << r.out;
    EXPECT_FALSE(r.contains("could not load model: crate")) << r.out;
    EXPECT_FALSE(r.contains("could not load model: a/b")) << r.out;
    EXPECT_FALSE(r.contains("model skin for packages/models/a/b")) << r.out;
    // once per slot however many entities use it, and again after the model was cleared
    EXPECT_EQ(r.countlines(skinline), 2) << r.out;
    EXPECT_TRUE(r.inorder({ skinline, "loaded", "again", "cleared model noskin", skinline, "cleared model crate",
                            "model crate is not loaded", "cleared model a/b" })) << r.out;
}

TEST(models, unsafenamesnevercleave)
{
    std::string home = freshdir("tmmodels");
    makedirs(home, { "packages", "packages/base", "packages/models" });
    runresult w = rungame("edittoggle; newent mapmodel 0; newent mapmodel 1; savemap mm; quit", {emptyworld}, home);
    ASSERT_EQ(w.status, 0) << w.out;
    FILE *f = fopen((home + "/packages/base/mm.cfg").c_str(), "w");
    fputs("mapmodelreset\nmmodel ../../data\nmmodel /etc\n", f);
    fclose(f);
    runresult r = rungame("quit", {"-lmm"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("could not load model: ../../data"), 1) << r.out;
    EXPECT_EQ(r.countlines("could not load model: /etc"), 1) << r.out;
}

// the model shaders of the shader table, each with its glare version, and the two of geometry alone
TEST(models, shadersonallpaths)
{
    const std::string names = "stdmodel nospecmodel masksmodel masksnospecmodel envmapmodel envmapnospecmodel bumpmodel "
                              "bumpnospecmodel bumpmasksmodel bumpmasksnospecmodel bumpenvmapmodel bumpenvmapnospecmodel";
    const std::string script = "l = \"" + names + "\"; n = 0; g = 0; loop i (listlen $l) [n = (+ $n (isshaderdefined (at $l $i))); "
                               "g = (+ $g (isshaderdefined (concatword \"<variant:0,2>\" (at $l $i))))]; "
                               "echo models $n glare $g caster (isshaderdefined shadowmapcaster) (isshaderdefined dynshadow); quit";
    struct { const char *name; std::vector<std::string> args, env; bool glare; } paths[] = {
        { "fixed", {}, {}, false },
        { "assembly", { "-f1" }, { "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader" }, true },
        { "glsl", { "-f1" }, {}, true },
    };
    for(auto &p : paths)
    {
        runresult r = rungame(script, p.args, "", p.env);
        EXPECT_EQ(r.status, 0) << p.name << r.out;
        EXPECT_TRUE(r.hasline(p.glare ? "models 12 glare 12 caster 1 1" : "models 12 glare 0 caster 1 1")) << p.name << r.out;
        EXPECT_FALSE(r.contains("GLSL ERROR") || r.contains("COMPILE ERROR")) << p.name << r.out;
    }
}
