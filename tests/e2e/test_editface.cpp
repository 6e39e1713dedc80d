// Face pushing and undo in the real game on the bundled map: once the player
// has landed, the cursor cell is (896, 296, 520) on the brick wall's -x face
// at grid 8.  Maps saved between the edits are read back and their leaves
// compared: the wall may be one large baked leaf that the edits subdivide.
#include <gtest/gtest.h>
#include <memory>
#include "harness.h"
#include "savedtree.h"

using namespace e2e;

namespace
{
    const ivec3 wallcell(896, 296, 520), infront(888, 296, 520);

    // the game in edit mode once landed, running the script; the maps it saved by name
    struct editrun
    {
        runresult r;
        savedmaps maps;

        editrun(const std::string &script, const std::vector<const char *> &names)
        {
            std::string home = freshdir("tmeditface");
            r = rungame("sleep 1000 [edittoggle; sleep 300 [" + script + "]]", {"-t0", "-w320", "-h240"}, home);
            maps.load(home, names);
        }
        bool ok() const { return maps.allread() && r.status == 0; }
        const savedtree &operator[](int i) const { return maps[i]; }
    };

    // the x edge bytes of a leaf, all four
    bool xedges(const cube *c, int byte)
    {
        for(int i = 0; i < 4; i++)
            if(c->edgebytes[i] != byte) return false;
        return true;
    }
    bool solidacross(const cube *c, int d)
    {
        for(int i = 0; i < 4; i++)
            if(c->edgebytes[4 * d + i] != 0x80) return false;
        return true;
    }
}

TEST(editface, afillpushedinoneframeundoneandredone)
{
    editrun run("savemap before; editface -1 1; editface 1 0; savemap pushed; sleep 100 [undo; savemap undone; "
                "undo; sleep 100 [redo; savemap redone; quit]]",
                {"before", "pushed", "undone", "redone"});
    const runresult &r = run.r;
    ASSERT_TRUE(run.ok()) << r.out;
    const savedtree &before = run[0], &pushed = run[1], &undone = run[2], &redone = run[3];

    int size = 0;
    ivec3 origin;
    const cube *wall = before.leafat(wallcell, &origin, &size);
    ASSERT_TRUE(wall && !wall->isempty()) << "the wall under the cursor";
    ASSERT_EQ(wall->facetex[0], 7) << "the brick slot on its -x face";
    // the air in front lies in a larger baked leaf (the ceiling's)
    before.leafat(infront, &origin, &size);
    EXPECT_GT(size, 8);

    const cube *filled = pushed.leafat(infront, &origin, &size);
    ASSERT_TRUE(filled);
    EXPECT_EQ(origin, infront);
    EXPECT_EQ(size, 8);
    EXPECT_TRUE(xedges(filled, 0x81)) << "the new face pushed one eighth";
    EXPECT_TRUE(solidacross(filled, 1) && solidacross(filled, 2));
    for(int o = 0; o < 6; o++) EXPECT_EQ(filled->facetex[o], wall->facetex[o]) << "the wall's slots, face " << o;

    EXPECT_TRUE(undone.leaves() == before.leaves()) << "one undo takes both edits";
    EXPECT_EQ(r.countlines("nothing more to undo"), 1) << r.out;
    EXPECT_TRUE(redone.leaves() == pushed.leaves());
}

TEST(editface, pushesofoneselectionmakeonerecord)
{
    editrun run("savemap before; editface 1 0; sleep 50 [editface 1 0; sleep 50 [editface 1 0; sleep 50 [savemap pushed; "
                "undo; savemap undone; sleep 50 [undo; sleep 50 [redo; sleep 50 [undo; sleep 50 [editface 1 1; "
                "savemap emptied; redo; quit]]]]]]]",
                {"before", "pushed", "undone", "emptied"});
    const runresult &r = run.r;
    ASSERT_TRUE(run.ok()) << r.out;
    const savedtree &before = run[0], &pushed = run[1], &undone = run[2], &emptied = run[3];

    int size = 0;
    ivec3 origin;
    const cube *face = pushed.leafat(wallcell, &origin, &size);
    ASSERT_TRUE(face);
    EXPECT_EQ(origin, wallcell);
    EXPECT_EQ(size, 8);
    EXPECT_TRUE(xedges(face, 0x83)) << std::hex << int(face->edgebytes[0]);

    EXPECT_TRUE(undone.leaves() == before.leaves()) << "one record for the three pushes";
    EXPECT_EQ(r.countlines("nothing more to undo"), 1) << r.out;
    EXPECT_EQ(r.countlines("nothing more to redo"), 1) << "the new edit dropped the redo: " << r.out;

    const cube *wall = before.leafat(wallcell);
    const cube *gone = emptied.leafat(wallcell, &origin, &size);
    ASSERT_TRUE(wall && gone);
    EXPECT_EQ(size, 8);
    EXPECT_TRUE(gone->isempty());
    for(int o = 0; o < 6; o++) EXPECT_EQ(gone->facetex[o], wall->facetex[o]) << "face " << o;
}

TEST(editface, refusalsandnobudget)
{
    runresult r = rungame("sleep 1000 [undo; redo; editface 1 0; edittoggle; undomegs 0; sleep 300 [editface 1 0; "
                          "sleep 50 [undo; quit]]]",
                          {"-t0", "-w320", "-h240"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("operation only allowed in edit mode"), 3) << r.out;
    EXPECT_EQ(r.countlines("nothing more to undo"), 1) << r.out;
}
