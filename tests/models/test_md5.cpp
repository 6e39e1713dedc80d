// The md5mesh and md5anim readers on texts in memory: the y mirror, the
// completed w, names in quotes, weights placing vertices, indexes outside
// their lists, and every file the readers must refuse rather than trust.
#include <gtest/gtest.h>
#include <vector>
#include "engine/core/core.h"
#include "skelfiles.h"

using namespace skelfiles;

// Holds the console lines that hear collects while consolecapture points at it. It outlives a
// single test, so a test clears it before installing the hook.
static std::vector<std::string> heard;
static void hear(int, const char *text) { heard.push_back(text); }

static void expectnear(const vec3 &v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// The translation is twice the vector part of dual times the conjugate of real. That holds only
// while real has unit length; w is dropped.
static vec3 dqtranslation(const dualquaternion &d)
{
    quaternion t = quatmul(d.dual, quatconj(d.real)) * 2;
    return vec3(t.x, t.y, t.z);
}

// The caller owns the group that group() returns, so each test deletes it itself.
TEST(md5mesh, jointsverticesandmirror)
{
    skelmeshgroup *g = group(chainmesh);
    ASSERT_TRUE(g);
    skelrig &r = *g->rig;
    ASSERT_EQ(r.bonecount, 3);
    EXPECT_STREQ(r.bones[0].name, "origin");
    EXPECT_EQ(r.bones[0].parent, -1);
    // The text stores three quaternion components, and w is completed as the negative root: for (
    // 0 0 0 ) it is -sqrt(1 - 0) = -1.
    EXPECT_EQ(r.bones[0].bindpose.real.w, -1);
    EXPECT_EQ(r.bones[2].parent, 1);
    EXPECT_EQ(r.bones[1].firstchild, 2);
    ASSERT_EQ(g->meshlist.length, 1);
    skelmesh &m = *static_cast<skelmesh *>(g->meshlist[0]);
    EXPECT_STREQ(m.meshname, "body");
    ASSERT_EQ(m.vertcount, 4);
    expectnear(m.verts[0].pos, 1, -2, 3); // the weight's offset mirrored
    expectnear(m.verts[1].pos, 1, 0, 1);
    expectnear(m.verts[2].pos, 0, 0, 1.5f);
    expectnear(m.verts[3].pos, 0, -1, 2);
    EXPECT_EQ(m.mostweights, 2);
    EXPECT_EQ(g->blends.length, 4);
    EXPECT_EQ(g->blends[m.verts[2].blend].weights[1], 0.5f); // the two-weight blend sorted first
    // Blends are ordered by weight count, not by vertex number, so the third vertex, with two
    // weights, owns blend 0.
    EXPECT_EQ(m.verts[2].blend, 0);
    EXPECT_NEAR(m.verts[0].normal.length(), 1, 1e-5f);
    delete g;
}

TEST(md5mesh, editedfiles)
{
    // Each row replaces the text `from` by `to` in chainmesh, then checks the position and u of
    // vertex `vert`. Moving the head joint from ( 0 0 2 ) to ( 1 0 0 ) carries vertex 3 from (0,
    // -1, 2) to (1, -1, 0), since its offset from the joint stays (0, -1, 0). Verts 4 and -1 lie
    // outside the 4 declared, so vertex 3 must keep its own u of 1 rather than take 9.
    struct row
    {
        const char *what, *from, *to;
        int vert;
        vec3 pos;
        float u;
    } rows[] = {
        { "one weight on a moved joint", "( 0 0 2 ) ( 0 0 0 )", "( 1 0 0 ) ( 0 0 0 )", 3, vec3(1, -1, 0), 1 },
        { "vert numbered past its count", "\tnumtris 2", "\tvert 4 ( 9 9 ) 0 1\n\tvert -1 ( 9 9 ) 0 1\n\tnumtris 2", 3,
          vec3(0, -1, 2), 1 },
    };
    for(const row &c : rows)
    {
        skelmeshgroup *g = group(edit(chainmesh, c.from, c.to));
        ASSERT_TRUE(g) << c.what;
        const skelvert &v = static_cast<skelmesh *>(g->meshlist[0])->verts[c.vert];
        expectnear(v.pos, c.pos.x, c.pos.y, c.pos.z);
        EXPECT_EQ(v.u, c.u) << c.what;
        delete g;
    }
    // a quaternion whose w would be the root of a negative number gets 0
    skelmeshgroup *g = group(edit(chainmesh, "( 0 0 1 ) ( 0 0 0 )", "( 0 0 1 ) ( 0.6 0.8 0.1 )"));
    ASSERT_TRUE(g);
    // 0.36 + 0.64 + 0.01 is 1.01, which leaves -0.01 under the root. The y mirror negates x and z
    // and keeps y.
    EXPECT_EQ(g->rig->bones[1].bindpose.real, quaternion(-0.6f, 0.8f, -0.1f, 0));
    delete g;
}

TEST(md5mesh, emptymeshleftout)
{
    heard.clear();
    consolecapture = hear;
    std::string text = std::string(chainmesh) + "mesh {\n\tnumverts 0\n\tnumtris 0\n}\n";
    skelmeshgroup *g = group(text);
    // The hook is removed before the first ASSERT, because a failing ASSERT leaves the test at
    // once and would keep it installed for later tests.
    consolecapture = nullptr;
    ASSERT_TRUE(g);
    EXPECT_EQ(g->meshlist.length, 1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], "empty mesh in packages/models/t/t.md5mesh");
    delete g;
}

// Each row breaks one rule of a file that otherwise loads. Several sit just past a limit: joint 3
// where the joints are 0 to 2, vertex 4 where the vertices are 0 to 3, and a vertex that starts at
// weight 4 and asks for two.
TEST(md5mesh, refusedfiles)
{
    std::string longname(300, 'x');
    struct row
    {
        const char *what;
        std::string text;
    } rows[] = {
        { "version", edit(chainmesh, "MD5Version 10", "MD5Version 11") },
        { "no joints", edit(chainmesh, "numJoints 3", "numJoints 0") },
        { "too many joints", edit(chainmesh, "numJoints 3", "numJoints 257") },
        { "parent listed later", edit(chainmesh, "\"spine\" 0", "\"spine\" 1") },
        { "parent below -1", edit(chainmesh, "\"spine\" 0", "\"spine\" -2") },
        { "joint count differs", edit(chainmesh, "\t\"head\" 1 ( 0 0 2 ) ( 0 0 0 )\n", "") },
        { "weight names no joint", edit(chainmesh, "weight 4 2 1", "weight 4 3 1") },
        { "weights run past the list", edit(chainmesh, "vert 3 ( 1 1 ) 4 1", "vert 3 ( 1 1 ) 4 2") },
        { "triangle names no vertex", edit(chainmesh, "tri 1 0 2 3", "tri 1 0 2 4") },
        { "over-long name", edit(chainmesh, "\"head\"", longname) },
        { "vertex count beyond 16 bits", edit(chainmesh, "numverts 4", "numverts 70000") },
    };
    for(const row &c : rows)
    {
        skelmeshgroup *g = group(c.text);
        EXPECT_FALSE(g) << c.what;
        // For a refused file g is null and this does nothing; it only frees a group that was
        // wrongly accepted.
        delete g;
    }
    // a refused file leaves a shared rig free for the next file's skeleton
    skelmeshgroup *bad = group(edit(chainmesh, "tri 1 0 2 3", "tri 1 0 2 9"), "md5refused");
    EXPECT_FALSE(bad);
    // This passes the same rig name as the refused call, so bones left over from that attempt
    // would show up here.
    skelmeshgroup *good = group(chainmesh, "md5refused");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->rig->bonecount, 3);
    delete good;
}

// A ".." is refused only as a whole path component, so "a..b.png" passes. A prefix in angle
// brackets is set aside first: its colon and slashes are allowed, but the path after it obeys the
// same rules.
TEST(md5mesh, shaderpaths)
{
    struct row
    {
        const char *name;
        bool ok;
    } rows[] = {
        { "skin.png", true }, { "sub/skin.png", true }, { "<mad:0/0/0>skin.png", true }, { "a..b.png", true },
        { "../skin.png", false }, { "sub/../../x.png", false }, { "/etc/x.png", false }, { "\\x.png", false },
        { "c:/x.png", false }, { "<mad:0/0/0>../x.png", false }, { "", false },
    };
    for(const row &c : rows) EXPECT_EQ(md5shaderpathok(c.name), c.ok) << c.name;
}

TEST(md5anim, framesandflags)
{
    skelmeshgroup *g = group(chainmesh);
    ASSERT_TRUE(g);
    skelclip *c = readanim(*g, chainanim);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->firstframe, 0);
    EXPECT_EQ(c->framecount, 2);
    EXPECT_EQ(g->rig->framecount, 2);
    // read once: the same file again is the same clip
    EXPECT_EQ(readanim(*g, chainanim), c);
    EXPECT_EQ(g->rig->clips.length, 1);
    EXPECT_EQ(g->rig->framecount, 2);
    // framedata holds one pose per bone, frame after frame, so frame f, bone b is at f * 3 + b;
    // this is entry 4.
    const dualquaternion &spine1 = g->rig->framedata[1 * 3 + 1];
    // Flag 16 takes orientation y from the joint's first value, here number 0 of frame 1. The
    // mirror leaves y of a quaternion alone, so 0.3 keeps its sign.
    EXPECT_NEAR(spine1.real.y, 0.3f, 1e-6f);
    expectnear(dqtranslation(spine1), 0, 0, 1);
    delete g;

    // flags 2 + 8 take position y and orientation x from values 4 and 5, both mirrored
    std::string anim = edit(chainanim, "numAnimatedComponents 2", "numAnimatedComponents 6");
    anim = edit(anim, "\"spine\" 0 16 0", "\"spine\" 0 10 4");
    // Frame 1 now holds the six values 0, 0.4, 0, 0, 7, 0.6. The spine starts at value 4 and takes
    // them in flag order: position y becomes -7, orientation x becomes -0.6, and w is -sqrt(1 -
    // 0.36) = -0.8. The head still reads value 1.
    anim = edit(anim, "\t0.3 0.4\n", "\t0 0.4 0 0\n\t7 0.6\n");
    g = group(chainmesh);
    ASSERT_TRUE(readanim(*g, anim));
    const dualquaternion &s = g->rig->framedata[1 * 3 + 1];
    EXPECT_NEAR(s.real.x, -0.6f, 1e-6f);
    EXPECT_NEAR(s.real.w, -0.8f, 1e-6f);
    expectnear(dqtranslation(s), 0, -7, 1);
    delete g;

    // flags above the six take no value, so a file without components poses its base frame
    anim = edit(chainanim, "numAnimatedComponents 2\n", "");
    anim = edit(anim, "\"spine\" 0 16 0", "\"spine\" 0 64 0");
    anim = edit(anim, "\"head\" 1 16 1", "\"head\" 1 64 0");
    g = group(chainmesh);
    ASSERT_TRUE(readanim(*g, anim));
    expectnear(dqtranslation(g->rig->framedata[1 * 3 + 1]), 0, 0, 1);
    // The absolute value is compared because the completed w is negative, and w of 1 or -1 is the
    // same rotation.
    EXPECT_NEAR(fabsf(g->rig->framedata[1 * 3 + 2].real.w), 1, 1e-6f); // no turn
    delete g;
}

// The clip column tells refusal from tolerance: a frame numbered outside 0 to 1 is skipped and the
// file still gives a clip of two frames. Flags 48 ask for two values starting at value 1, but only
// values 0 and 1 exist.
TEST(md5anim, refusedandignored)
{
    struct row
    {
        const char *what;
        std::string text;
        bool clip;
    } rows[] = {
        { "version", edit(chainanim, "MD5Version 10", "MD5Version 9"), false },
        { "joint count", edit(chainanim, "numJoints 3", "numJoints 2"), false },
        { "no frames", edit(chainanim, "numFrames 2", "numFrames 0"), false },
        { "no components", edit(chainanim, "numAnimatedComponents 2", "numAnimatedComponents 0"), false },
        { "short hierarchy", edit(chainanim, "\t\"head\" 1 16 1\n", ""), false },
        { "flags past the components", edit(chainanim, "\"head\" 1 16 1", "\"head\" 1 48 1"), false },
        { "negative first value", edit(chainanim, "\"head\" 1 16 1", "\"head\" 1 16 -1"), false },
        { "short base frame", edit(chainanim, "\t( 0 0 1 ) ( 0 0 0 )\n}", "}"), false },
        { "frames beyond every bound", edit(chainanim, "numFrames 2", "numFrames 100000000"), false },
        { "frame numbered past the count", edit(chainanim, "frame 1 {", "frame 2 {"), true },
        { "frame numbered negative", edit(chainanim, "frame 1 {", "frame -1 {"), true },
        { "no component count", edit(chainanim, "numAnimatedComponents 2\n", ""), false },
    };
    for(const row &c : rows)
    {
        skelmeshgroup *g = group(chainmesh);
        ASSERT_TRUE(g);
        skelclip *clip = readanim(*g, c.text);
        EXPECT_EQ(clip != nullptr, c.clip) << c.what;
        // A refused animation must also leave the shared rig without added frames, not just return
        // null.
        EXPECT_EQ(g->rig->framecount, c.clip ? 2 : 0) << c.what;
        delete g;
    }
}
