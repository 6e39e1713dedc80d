// Copy, paste, rotate, flip and delete in the real game on the bundled map:
// the player lands looking along +x at the brick wall, the cursor cell at
// (896, 296, 520) at grid 8; one corner cell is pushed so that the block is
// not symmetric, a 1 × 3 × 3 box is dragged while the player moves, and the
// maps saved between the edits are read back.  The wall is one baked leaf of
// 128 that the edits subdivide, so states are compared cell by cell.
#include <gtest/gtest.h>
#include <memory>
#include <stdlib.h>
#include <string.h>
#include "harness.h"
#include "savedtree.h"

using namespace e2e;

namespace
{
    const ivec3 corner(896, 296, 520);

    struct blockrun
    {
        runresult r;
        savedmaps maps;

        // the corner pushed, the box dragged to (896, 312, 536), then the script
        blockrun(const std::string &prelude, const std::string &script, const std::vector<const char *> &names)
        {
            std::string home = freshdir("tmblockedits");
            r = rungame("sleep 1000 [edittoggle; sleep 300 [" + prelude +
                            "editface 1 0; dragging 1; moveme 400 316 542; moveme 400 316 542; "
                            "sleep 150 [dragging 0; sleep 50 [" + script + "]]]]",
                        {"-t0", "-w320", "-h240"}, home);
            maps.load(home, names);
        }
        bool ok() const { return maps.allread() && r.status == 0; }
        const savedtree &operator[](int i) const { return maps[i]; }
    };

    bool sameleaf(const cube *a, const cube *b)
    {
        return a && b && !memcmp(a->edgebytes, b->edgebytes, sizeof(a->edgebytes)) &&
               !memcmp(a->facetex, b->facetex, sizeof(a->facetex)) && cubematerial(*a) == cubematerial(*b);
    }
    // the 8-cells around the box hold the same leaves, whatever their sizes
    bool samecells(const savedtree &a, const savedtree &b)
    {
        for(int x = 880; x < 920; x += 8)
            for(int y = 256; y < 352; y += 8)
                for(int z = 504; z < 568; z += 8)
                    if(!sameleaf(a.leafat(ivec3(x, y, z)), b.leafat(ivec3(x, y, z)))) return false;
        return true;
    }
    // the box's cells of one map, offset along y, against another's
    bool boxcellsmatch(const savedtree &a, int ay, const savedtree &b, int by, bool sized)
    {
        for(int y = 0; y < 24; y += 8)
            for(int z = 0; z < 24; z += 8)
            {
                int size = 0;
                const cube *c = a.leafat(ivec3(896, ay + y, 520 + z), nullptr, &size);
                if(!sameleaf(c, b.leafat(ivec3(896, by + y, 520 + z))) || (sized && size != 8)) return false;
            }
        return true;
    }
}

TEST(blockedits, turnsandmirrorscomebackanddeletionkeepstheslots)
{
    blockrun run("savemap before; echo startpaste; paste; pastehilite; echo endpaste; savemap fresh; ",
                 "savemap pushed; rotate 1; rotate 1; rotate 1; rotate 1; savemap four; rotate 1; savemap one; "
                 "rotate -1; savemap back; flip; savemap flipped; flip; savemap flipback; delcube; savemap deleted; "
                 "quit",
                 {"before", "fresh", "pushed", "four", "one", "back", "flipped", "flipback", "deleted"});
    ASSERT_TRUE(run.ok()) << run.r.out;
    const savedtree &before = run[0], &fresh = run[1], &pushed = run[2], &four = run[3], &one = run[4],
                    &back = run[5], &flipped = run[6], &flipback = run[7], &deleted = run[8];

    // nothing to paste at a fresh start: no line, no change
    EXPECT_TRUE(fresh.leaves() == before.leaves());
    size_t from = run.r.out.find("startpaste\n"), to = run.r.out.find("endpaste");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << run.r.out;
    EXPECT_EQ(run.r.out.substr(from + 11, to - from - 11), "");

    const cube *pushedcorner = pushed.leafat(corner);
    ASSERT_TRUE(pushedcorner && !pushedcorner->issolid()) << "the corner pushed";
    EXPECT_TRUE(samecells(four, pushed)) << "four turns";
    EXPECT_FALSE(samecells(one, pushed)) << "one turn";
    EXPECT_FALSE(one.leafat(corner)->isempty() || !one.leafat(corner)->issolid()) << "the corner turned away";
    EXPECT_TRUE(samecells(back, pushed));
    EXPECT_TRUE(back.leaves() == four.leaves());
    EXPECT_FALSE(samecells(flipped, pushed));
    EXPECT_TRUE(flipback.leaves() == four.leaves()) << "two mirrors";

    for(int y = 296; y < 320; y += 8)
        for(int z = 520; z < 544; z += 8)
        {
            const cube *c = deleted.leafat(ivec3(896, y, z)), *was = pushed.leafat(ivec3(896, y, z));
            ASSERT_TRUE(c && was);
            EXPECT_TRUE(c->isempty()) << y << " " << z;
            for(int o = 0; o < 6; o++) EXPECT_EQ(c->facetex[o], was->facetex[o]) << "slots kept, face " << o;
        }
    EXPECT_TRUE(deleted.leafat(ivec3(904, 296, 520))->issolid()) << "the wall behind stays";
}

TEST(blockedits, copychangesnothingandpastereproducestheblock)
{
    blockrun run("", "savemap pushed; copy; savemap copied; cancelsel; moveme 400 324 526; moveme 400 324 526; "
                     "sleep 150 [paste; savemap pasted; quit]",
                 {"pushed", "copied", "pasted"});
    ASSERT_TRUE(run.ok()) << run.r.out;
    const savedtree &pushed = run[0], &copied = run[1], &pasted = run[2];
    EXPECT_TRUE(copied.leaves() == pushed.leaves()) << "copy changes nothing";
    // the block next to itself along the wall, at y 320..344, each cell a leaf of 8
    EXPECT_TRUE(boxcellsmatch(pasted, 320, pushed, 296, true));
    EXPECT_FALSE(pasted.leafat(ivec3(896, 320, 520))->issolid()) << "the pushed corner among them";
    EXPECT_TRUE(copied.leafat(ivec3(896, 320, 520))->issolid());
    EXPECT_TRUE(boxcellsmatch(pasted, 296, pushed, 296, false)) << "the block itself stays";
}

// One heightmap stroke on the wall (its facing -x is the heightmap's up): a
// point brush of full depth lowers the cursor's corner; only cells within 64
// units of the cursor cell change, and one undo gives the saved map back.
// A larger shaped leaf (the ceiling's slab) that the stroke's lookups split
// holds children unlike itself, so only cells of uniform leaves are compared.
TEST(blockedits, aheightmapstrokestaysnearthecursorandundoes)
{
    std::string home = freshdir("tmheightmap");
    runresult r = rungame("sleep 1000 [edittoggle; sleep 300 [savemap before; hmapedit 1; clearbrush; "
                          "brushvert 32 32 8; sleep 100 [editface 1 1; savemap stroke; undo; savemap undone; quit]]]",
                          {"-t0", "-w320", "-h240"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    savedtree before(home + "/packages/base/before.ogz"), stroke(home + "/packages/base/stroke.ogz"),
        undone(home + "/packages/base/undone.ogz");
    ASSERT_TRUE(before.ok && stroke.ok && undone.ok) << r.out;
    int changed = 0, far = 0;
    for(int x = 768; x < 1024; x += 8)
        for(int y = 168; y < 424; y += 8)
            for(int z = 392; z < 648; z += 8)
            {
                ivec3 p(x, y, z);
                int size = 0;
                const cube *was = before.leafat(p, nullptr, &size);
                if(!was || (size > 8 && !was->issolid() && !was->isempty())) continue;
                if(sameleaf(was, stroke.leafat(p))) continue;
                changed++;
                ivec3 off = p - corner;
                if(abs(off.x) > 64 || abs(off.y) > 64 || abs(off.z) > 64) far++;
            }
    EXPECT_GT(changed, 0) << "the stroke changed the wall";
    EXPECT_EQ(far, 0);
    EXPECT_TRUE(undone.leaves() == before.leaves()) << "one undo";
}
