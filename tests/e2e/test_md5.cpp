// md5 models through the real program: a model folder holding only
// <base>.md5mesh and <base>.md5anim loads through the default part, an empty
// mesh block is reported and left out, and a mesh file naming a vertex it
// does not have keeps the model from loading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "harness.h"

using namespace e2e;

// In the bind pose both weights of vertex 2 give the same point: joint 1 stands at z 8 with offset
// 0, joint 0 at z 0 with offset 8, so half of each makes ( 0 0 8 ). The second mesh, with no
// vertices or triangles, is the one reported as empty.
static const char *gobmesh =
    "MD5Version 10\nnumJoints 2\nnumMeshes 2\njoints {\n"
    "\t\"origin\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"top\" 0 ( 0 0 8 ) ( 0 0 0 )\n}\n"
    "mesh {\n\tshader \"../../../data/nosuch.png\"\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 1 0 ) 1 1\n"
    "\tvert 2 ( 0 1 ) 2 2\n\tnumtris 1\n\ttri 0 0 1 2\n\tnumweights 4\n"
    "\tweight 0 0 1 ( 4 0 0 )\n\tweight 1 0 1 ( -4 0 0 )\n\tweight 2 1 0.5 ( 0 0 0 )\n\tweight 3 0 0.5 ( 0 0 8 )\n}\n"
    "mesh {\n\tnumverts 0\n\tnumtris 0\n}\n";

// Flag 8 on "top" makes the one number in each frame replace the x of that joint's orientation.
// Frame 0 leaves the joint straight; in frame 1, 0.5 is the sine of half the angle, so it turns by
// 60 degrees about x.
static const char *gobanim =
    "MD5Version 10\nnumFrames 2\nnumJoints 2\nframeRate 10\nnumAnimatedComponents 1\n"
    "hierarchy {\n\t\"origin\" -1 0 0\n\t\"top\" 0 8 0\n}\n"
    "baseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t( 0 0 8 ) ( 0 0 0 )\n}\n"
    "frame 0 {\n\t0\n}\nframe 1 {\n\t0.5\n}\n";

TEST(md5, defaultpartandrefusedmesh)
{
    std::string home = freshdir("tmmd5");
    for(const char *d : { "packages", "packages/base", "packages/models", "packages/models/monsters",
                          "packages/models/monsters/gob", "packages/models/bad" })
        mkdir((home + "/" + d).c_str(), 0755);
    ASSERT_TRUE(writefile(home + "/packages/models/monsters/gob/gob.md5mesh", gobmesh));
    ASSERT_TRUE(writefile(home + "/packages/models/monsters/gob/gob.md5anim", gobanim));
    std::string bad = gobmesh;
    // 11 is the length of the searched text. If gobmesh no longer holds that triangle, find gives
    // npos and replace throws. Vertex 7 is out of range because the mesh has only vertices 0 to 2.
    bad.replace(bad.find("tri 0 0 1 2"), 11, "tri 0 0 1 7");
    ASSERT_TRUE(writefile(home + "/packages/models/bad/bad.md5mesh", bad));

    // This run only makes the map. Its mapmodels 0 and 1 stand for the first and second mmodel
    // lines of md.cfg, so loading the map from the same home asks for both models.
    runresult w = rungame("edittoggle; newent mapmodel 0; newent mapmodel 1; savemap md; quit", {emptyworld}, home);
    ASSERT_EQ(w.status, 0) << w.out;
    ASSERT_TRUE(writefile(home + "/packages/base/md.cfg", "mapmodelreset\nmmodel monsters/gob\nmmodel bad\n"));
    runresult r = rungame("echo loaded; quit", {"-lmd"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("empty mesh in packages/models/monsters/gob/gob.md5mesh"), 1) << r.out;
    EXPECT_FALSE(r.contains("could not load model: monsters/gob")) << r.out;
    EXPECT_EQ(r.countlines("could not load model: bad"), 1) << r.out;
    EXPECT_FALSE(r.contains("nosuch.png")) << r.out; // a texture outside the folder is never asked for
}

TEST(md5, commandsoutsideandinsideaload)
{
    const char *commands[] = { "md5load a.md5mesh", "md5anim idle a.md5anim 10 0", "md5animpart top", "md5tag top t",
                               "md5pitch top 1 0 0 0", "md5link 0 1 t", "md5skin body a.png", "md5bumpmap body n.png" };
    std::string script;
    for(const char *c : commands) script += std::string(c) + "; ";
    runresult outside = rungame(script + "quit");
    EXPECT_EQ(outside.status, 0) << outside.out;
    // One refusal for each entry of commands; adding a command there changes this count.
    EXPECT_EQ(outside.countlines("not loading an md5"), 8) << outside.out;

    std::string home = freshdir("tmmd5");
    for(const char *d : { "packages", "packages/base", "packages/models", "packages/models/cfgd" })
        mkdir((home + "/" + d).c_str(), 0755);
    ASSERT_TRUE(writefile(home + "/packages/models/cfgd/body.md5mesh", gobmesh));
    ASSERT_TRUE(writefile(home + "/packages/models/cfgd/body.md5anim", gobanim));
    // md5load comes first because the later lines name bones of its mesh. The second md5anim path
    // is taken from the model's own folder, so "../" leads to packages/models/body.md5anim, which
    // does not exist.
    ASSERT_TRUE(writefile(home + "/packages/models/cfgd/md5.cfg",
                          "md5load body.md5mesh\nmd5tag nosuchbone tag_x\nmd5tag top tag_weapon\n"
                          "md5pitch nosuchbone 1 0 0 0\nmd5pitch top 1 0 -30 30\n"
                          "md5animpart nosuch\nmd5animpart top\nmd5animpart origin\n"
                          "md5anim idle body.md5anim 10 0\nmd5anim idle ../body.md5anim 10 0\n"
                          "md5link 0 0 nosuchtag\necho cfg done\n"));
    runresult w = rungame("edittoggle; newent mapmodel 0; savemap mc; quit", {emptyworld}, home);
    ASSERT_EQ(w.status, 0) << w.out;
    ASSERT_TRUE(writefile(home + "/packages/base/mc.cfg", "mapmodelreset\nmmodel cfgd\n"));
    runresult r = rungame("quit", {"-lmc"}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    // The messages follow the order of the lines in md5.cfg, and the closing echo shows that a
    // failed command does not stop the script.
    EXPECT_TRUE(r.inorder({ "could not find bone nosuchbone for tag tag_x", "could not find bone nosuchbone to pitch",
                            "could not find bone nosuch for anim part mask [nosuch]", "too many animation parts",
                            "could not load md5anim file packages/models/body.md5anim",
                            "could not link model cfgd", "cfg done" })) << r.out;
    EXPECT_EQ(r.countlines("too many animation parts"), 1) << r.out;
    EXPECT_FALSE(r.contains("could not load model: cfgd")) << r.out;
}
