// The heightmap brush on the fixture's ground (solid 448..512 over the middle,
// its top cells of 8 at z 504): a one-point brush lowers or raises the corner
// pickcorner names by one cell, an empty brush does nothing without a
// selection, a selection smooths with mode < 0, excluded slots, the world's
// edge, and one undo for a stroke.
#include "tests/editor/editworld.h"

using namespace edittestsupport;

namespace
{
    struct heightmaptest : editworldtest
    {
        void SetUp() override
        {
            editworldtest::SetUp();
            run("clearbrush; hmapcancel; brushx 32; brushy 32");
        }
        void TearDown() override
        {
            run("clearbrush; hmapcancel; brushx 32; brushy 32");
            editworldtest::TearDown();
        }
        // the cursor on the top face of the ground cell at (x, y), away from the wall
        static void aimat(int x, int y, int pickcorner)
        {
            curcube = ivec3(x, y, 504);
            curface = 5;
            cursel = cells(curcube, ivec3(1, 1, 1), 8, 5);
            cursel.pickcorner = pickcorner;
            hmapselactive = true;
        }
        // the top end of corner byte k of the z edges of the cube at (x, y, z)
        static int topend(int x, int y, int z, int k) { return findcubeat(x, y, z, -8).edgebytes[8 + k] >> 4; }
    };
}

TEST_F(heightmaptest, aonepointbrushmovesthepickedcornerbyonecell)
{
    struct pointcase
    {
        int brushx, brushy, pickcorner;
        ivec3 corner; // the world corner moved
    } table[] = {{32, 32, 0, ivec3(640, 640, 0)}, {10, 20, 0, ivec3(640, 640, 0)}, {32, 32, 3, ivec3(648, 648, 0)},
                 {32, 32, 1, ivec3(648, 640, 0)}};
    for(const pointcase &k : table)
    {
        for(int dir : {1, -1})
        {
            SetUp();
            run(("brushx " + std::to_string(k.brushx) + "; brushy " + std::to_string(k.brushy) + "; brushvert " +
                 std::to_string(k.brushx) + " " + std::to_string(k.brushy) + " 8")
                    .c_str());
            aimat(640, 640, k.pickcorner);
            hmaprun(dir, 1);
            // the four cells around the corner, each with its byte at that corner
            for(int q = 0; q < 4; q++)
            {
                int x = k.corner.x - 8 + 8 * (q & 1), y = k.corner.y - 8 + 8 * (q >> 1), byte = 3 - q;
                if(dir > 0)
                {
                    EXPECT_EQ(topend(x, y, 504, byte), 0) << "lowered at " << x << " " << y;
                    EXPECT_EQ(topend(x, y, 504, q == 0 ? 0 : 3 - byte), 8);
                }
                else EXPECT_FALSE(findcubeat(x, y, 512, -8).isempty()) << "raised above " << x << " " << y;
            }
            EXPECT_TRUE(findcubeat(700, 300, 504, -8).issolid()) << "far cells stay";
            EXPECT_TRUE(findcubeat(700, 300, 512, -8).isempty());
            EXPECT_GT(undochain.count(), 0);
            TearDown();
        }
    }
}

TEST_F(heightmaptest, emptybrushselectionsmoothingandexcludedslots)
{
    aimat(640, 640, 0);
    std::string world = worldbytes();
    hmaprun(1, 1);
    EXPECT_TRUE(worldbytes() == world) << "an empty brush reaches nothing";

    // a raised point, then the 4 x 4 cells round it smoothed even with depths in the brush
    run("brushvert 32 32 8");
    hmaprun(-1, 1);
    ASSERT_FALSE(findcubeat(632, 632, 512, -8).isempty());
    std::string raised = worldbytes();
    select(ivec3(624, 624, 504), ivec3(4, 4, 1), 8, 5);
    hmaprun(-1, -1);
    EXPECT_TRUE(worldbytes() != raised) << "smoothed";
    selactive = false;

    // the ground's top slot listed: without a selection the column is no heightmap
    TearDown();
    SetUp();
    for(int x = 624; x < 656; x += 8)
        for(int y = 624; y < 656; y += 8) findcubeat(x, y, 504, 8).facetex[5] = 9;
    aimat(640, 640, 0);
    run("hmapselect; brushvert 32 32 8");
    EXPECT_TRUE(hmapexcludedface(findcubeat(640, 640, 504, -8), 5));
    hmaprun(1, 1);
    EXPECT_TRUE(findcubeat(640, 640, 504, -8).issolid()) << "excluded";
    select(ivec3(624, 624, 504), ivec3(4, 4, 1), 8, 5);
    hmaprun(1, 1);
    EXPECT_EQ(topend(640, 640, 504, 0), 0) << "a selection ignores the list";
    selactive = false;
    run("hmapcancel");
    EXPECT_FALSE(hmapexcludedface(findcubeat(700, 300, 504, -8), 5));
}

TEST_F(heightmaptest, astrokeattheworldsedgestopsthere)
{
    solidbox(ivec3(960, 256, 448), ivec3(1024, 768, 512), 64);
    for(int x = 0; x < 64; x++)
        for(int y = 0; y < 64; y++) run(("brushvert " + std::to_string(x) + " " + std::to_string(y) + " 8").c_str());
    aimat(1016, 640, 3);
    hmaprun(1, 1);
    EXPECT_FALSE(findcubeat(1016, 640, 504, -8).issolid()) << "lowered up to the edge";
    EXPECT_TRUE(findcubeat(1016, 640, 496, -8).issolid() || !findcubeat(1016, 640, 496, -8).isempty());
}
