// Remipping a whole world from the editor: uniform and mixed groups fold
// back, half-solid and sloped groups, textures from the children, leaves above
// the block size, mipvis, and merging before another remip.
#include "tests/world/remipfixture.h"
#include "engine/editor/editor.h"
#include "engine/geometry/geometry.h"

// Each test builds an octree with makeworld, carves it with place or solidgroup, runs
// remipworld(true) and then looks cells up again to see which subdivisions survived. The lookups
// have to come after the remip, because a merge replaces eight children by one leaf. Most tests
// work on the 32-unit group at (512, 512, 512) with children of 16, where child index bit 0 is +x,
// bit 1 +y and bit 2 +z. The last test compares recorded trees instead of single cells.
TEST_F(remiptest, uniformsubdividedworldsfoldbacktotheirrootcubes)
{
    for(uint32_t shape : {cubesolidword, cubeemptyword})
    {
        makeworld(10, shape);
        int arrays = cubearrays;
        // The two points lie in different root cubes of 512, the first and the last, so folding
        // has to work through more than one root.
        place(100, 200, 300, 4);
        place(900, 900, 900, 8);
        // Without this check the equality below would also hold if place had subdivided nothing.
        ASSERT_GT(cubearrays, arrays);
        remipworld(true);
        EXPECT_EQ(cubearrays, arrays);
        for(int i = 0; i < 8; i++)
        {
            EXPECT_EQ(octroot[i].subcubes, nullptr);
            EXPECT_EQ(octroot[i].edgeword(0), shape);
            for(int o = 0; o < 6; o++) EXPECT_EQ(octroot[i].facetex[o], 2 + o);
        }
    }
}

TEST_F(remiptest, groupsthatmergeandgroupsthatdonot)
{
    struct
    {
        const char *what;
        void (*build)(cube &group);
        bool merged;
    } cases[] = {
        {"8 solid children", [](cube &) {}, true},
        {"solid below, empty above", [](cube &g) { for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword); }, true},
        {"a visible face with another texture", [](cube &g) {
             // Emptying the upper half exposes the top of child 0, so its slot 9 differs from the
             // 7 on its three neighbours. In the next case the odd slot is on child 0's +x face,
             // pressed against solid child 1, and does not count.
             for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
             g.subcubes[0].facetex[5] = 9;
         }, false},
        {"a hidden face with another texture", [](cube &g) { g.subcubes[0].facetex[1] = 9; }, true},
        {"water and air mixed", [](cube &g) { worldtest::setmaterial(g.subcubes[3], materialwater); }, false},
        {"all water", [](cube &g) { for(int i = 0; i < 8; i++) worldtest::setmaterial(g.subcubes[i], materialwater); }, true},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubesolidword);
        cube &g = solidgroup();
        t.build(g);
        remipworld(true);
        // a merged group may fold further into its solid surroundings
        int size;
        leafat(512, 512, 512, nullptr, &size);
        EXPECT_EQ(size >= 32, t.merged) << t.what;
    }
}

TEST_F(remiptest, halfsolidgroupbecomesahalfheightleaf)
{
    makeworld(10, cubesolidword);
    cube &g = solidgroup();
    for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
    for(int i = 0; i < 8; i++) setmaterial(g.subcubes[i], materialwater);
    remipworld(true);
    cube &c = findcubeat(512, 512, 512, -32);
    ASSERT_EQ(c.subcubes, nullptr);
    EXPECT_EQ(c.edgeword(0), cubesolidword);
    EXPECT_EQ(c.edgeword(1), cubesolidword);
    // The high digit of each byte is the top end of a z edge and the low digit the bottom end, so
    // 0x40 runs from 0 to 4 of 8: 16 of the group's 32 units.
    EXPECT_EQ(c.edgeword(2), 0x40404040u);
    EXPECT_EQ(cubematerial(c), materialwater);
    EXPECT_EQ(c.extinfo->lightsurfs, brightsurfaces);
}

TEST_F(remiptest, asubdividedslopefoldsbackintoitself)
{
    makeworld(10, cubesolidword);
    cube &c = place(512, 512, 512, 32, cubesolidword);
    c.setedgeword(2, 0x40804080u); // top falls from 8 at x = 0 to 4 at x = 8
    ASSERT_TRUE(subdividecube(c, true, true));
    // Halfway along x the slope is at 6 of 8, which is 2 above the child's floor at 4, or 4 in the
    // child's own eighths; at x = 8 it meets that floor at 0. The mask keeps only the top ends.
    EXPECT_EQ(c.subcubes[5].edgeword(2) & 0xF0F0F0F0u, 0x00400040u); // upper +x children fall from 4 to 0
    remipworld(true);
    ivec3 o;
    int size;
    cube &leaf = leafat(512, 512, 512, &o, &size);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(leaf.edgeword(2), 0x40804080u);
    EXPECT_EQ(leaf.edgeword(0), cubesolidword);
}

TEST_F(remiptest, unmergedparentisstillsolidwithtexturesfromitschildren)
{
    makeworld(10, cubesolidword);
    cube &g = solidgroup();
    for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
    g.subcubes[0].facetex[5] = 9;
    remipworld(true);
    cube &c = findcubeat(512, 512, 512, -32);
    ASSERT_NE(c.subcubes, nullptr);
    // The parent keeps a shape of its own although its children stay.
    EXPECT_TRUE(c.issolid());
    EXPECT_EQ(c.facetex[5], 7); // 9 once, 7 three times: the repeated one wins
    EXPECT_EQ(c.facetex[0], 2);
}

TEST_F(remiptest, leavesabovetheblocksizesplitandstaysplit)
{
    makeworld(14, cubesolidword); // root cubes of 8192
    remipworld(true);
    for(int i = 0; i < 8; i++)
    {
        ASSERT_NE(octroot[i].subcubes, nullptr);
        for(int j = 0; j < 8; j++) EXPECT_EQ(octroot[i].subcubes[j].subcubes, nullptr);
    }
    // Size 0 descends to the leaf, and the call leaves that leaf's size in lastfoundsize, so it
    // must come first.
    findcubeat(100, 100, 100, 0);
    EXPECT_EQ(lastfoundsize, 4096);
}

TEST_F(remiptest, mipvisneedsallornoneofasideshown)
{
    for(int vis : {0, 1})
    {
        makeworld(10, cubesolidword);
        mipvis = vis;
        solidgroup();
        // open above two of the four upper children
        place(512, 512, 544, 16, cubeemptyword);
        // Both openings are at y = 512, so the tops of children 4 and 5 show while those of 6 and
        // 7 stay covered.
        place(528, 512, 544, 16, cubeemptyword);
        remipworld(true);
        cube &c = findcubeat(512, 512, 512, -32);
        EXPECT_EQ(c.subcubes == nullptr, vis == 0) << vis;
    }
}

// The import remips as it goes without merging faces: the next remip drops
// every merge, so the world after the last full remip is the same either way.
TEST_F(remiptest, mergingbeforeanotherremipchangesnothing)
{
    struct edit { int x, y, z, size; uint32_t shape; int tex; };
    struct
    {
        const char *what;
        std::vector<edit> first, then;
    } cases[] = {
        {"a floor built in two halves",
         {{0, 0, 504, 8, cubeemptyword, 0}, {8, 0, 504, 8, cubeemptyword, 0}, {0, 8, 500, 4, cubesolidword, 9}},
         {{16, 0, 504, 8, cubeemptyword, 0}, {24, 0, 504, 8, cubeemptyword, 0}, {16, 8, 500, 4, cubesolidword, 9}}},
        {"walls of two textures meeting later",
         {{256, 256, 256, 4, cubeemptyword, 0}, {260, 256, 256, 4, 0x80808080u, 11}, {256, 260, 256, 4, cubeemptyword, 0}},
         {{264, 256, 256, 4, cubeemptyword, 0}, {260, 260, 256, 4, cubeemptyword, 0}, {268, 256, 256, 4, 0x40404040u, 12}}},
    };
    for(auto &t : cases)
    {
        std::vector<treerecord> trees[2];
        for(int merging = 0; merging < 2; merging++)
        {
            makeworld(10, cubesolidword);
            auto apply = [](const std::vector<edit> &edits) {
                for(const edit &e : edits)
                {
                    cube &c = place(e.x, e.y, e.z, e.size, e.shape);
                    // Texture 0 means the cell keeps its slots. Otherwise even faces get the slot
                    // and odd faces the next one, so 11 gives 11 and 12.
                    if(e.tex) for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(e.tex + o % 2);
                }
            };
            apply(t.first);
            // Only this middle step differs between the two runs; the edits and the final full
            // remip are the same.
            if(merging) remipworld(true);
            else remiplocal();
            apply(t.then);
            remipworld(true);
            recordtree(octroot, trees[merging]);
        }
        EXPECT_TRUE(trees[0] == trees[1]) << t.what;
        // Two trees without any merged face would also compare equal, so the count shows that the
        // comparison covered some.
        int merged = 0;
        for(const treerecord &r : trees[0]) merged += r.mergedfaces != 0;
        EXPECT_GT(merged, 0) << t.what; // the last remip did merge faces
    }
}
