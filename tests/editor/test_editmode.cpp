// Edit mode and the selection commands: the grid and its limit, the variable
// hooks, pushing, extending and turning the selection, the refusals outside
// edit mode, and what the switch into and out of edit mode resets.
#include "tests/editor/editfixture.h"

TEST_F(edittest, gridpowersetsthegridandcancelstheselection)
{
    struct
    {
        int bits, power, grid;
    } cases[] = {
        {10, 3, 8}, {10, 0, 1}, {10, 9, 512},
        {10, 10, 512}, // as large as the world: half of it
        {12, 12, 2048}, {12, 11, 2048}, {4, 4, 8},
    };
    for(auto &t : cases)
    {
        worldbits = t.bits;
        worldspan = 1 << t.bits;
        select(ivec3(0, 0, 0), ivec3(1, 1, 1), 8, 0);
        selectedents.append(0);
        run(("gridpower " + std::to_string(t.power)).c_str());
        EXPECT_EQ(editgrid, t.grid) << t.bits << " " << t.power;
        EXPECT_FALSE(selactive);
        EXPECT_TRUE(selectedents.empty());
    }
    worldbits = 10;
    worldspan = 1024;
}

TEST_F(edittest, gridpowerwhiledraggingchangesnothing)
{
    select(ivec3(512, 504, 512), ivec3(2, 1, 1), 8, 0);
    dragging = 1;
    run("gridpower 5");
    EXPECT_EQ(editgrid, 8);
    EXPECT_TRUE(selactive);
    EXPECT_EQ(cursel.boxextent, ivec3(2, 1, 1));
    run("gridpower 13");
    EXPECT_EQ(printed("valid range for gridpower is 0..12"), 1);
    EXPECT_EQ(gridpower, 12);
}

TEST_F(edittest, pushselmovesintothesurfacebehindthecursorface)
{
    struct
    {
        int face, n;
        ivec3 origin;
    } cases[] = {
        {1, 1, ivec3(504, 504, 512)},  // +x face: toward -x
        {0, 1, ivec3(520, 504, 512)},  // -x face: toward +x
        {0, -2, ivec3(496, 504, 512)}, // out of the surface
        {5, 3, ivec3(512, 504, 488)},
        {2, 1, ivec3(512, 512, 512)},
    };
    for(auto &t : cases)
    {
        select(ivec3(512, 504, 512), ivec3(1, 1, 1), 8, t.face);
        curface = t.face;
        run(("pushsel " + std::to_string(t.n)).c_str());
        EXPECT_EQ(cursel.boxorigin, t.origin) << t.face << " " << t.n;
    }
    // with selectionsurf the player goes along
    selectionsurf = 1;
    select(ivec3(512, 504, 512), ivec3(1, 1, 1), 8, 1);
    curface = 1;
    run("pushsel 2");
    EXPECT_EQ(player.pos, eye - vec3(16, 0, 0));
}

TEST_F(edittest, selectioncommandsoutsideeditmodearerefused)
{
    ineditmode = false;
    select(ivec3(512, 504, 512), ivec3(1, 1, 1), 8, 0);
    curcube = ivec3(600, 600, 600);
    for(const char *cmd : {"pushsel 1", "selextend"})
    {
        edittestsupport::lines().clear();
        run(cmd);
        EXPECT_EQ(printed("operation only allowed in edit mode"), 1) << cmd;
        EXPECT_EQ(edittestsupport::lines().size(), 1u) << cmd;
        EXPECT_EQ(cursel.boxorigin, ivec3(512, 504, 512)) << cmd;
        EXPECT_EQ(cursel.boxextent, ivec3(1, 1, 1)) << cmd;
    }
}

TEST_F(edittest, selextendgrowsthebox)
{
    struct
    {
        ivec3 cursor, origin, extent;
    } cases[] = {
        {ivec3(520, 504, 512), ivec3(512, 504, 512), ivec3(2, 1, 1)},   // in the box: nothing
        {ivec3(544, 504, 512), ivec3(512, 504, 512), ivec3(5, 1, 1)},   // past the far end
        {ivec3(496, 488, 512), ivec3(496, 488, 512), ivec3(4, 3, 1)},   // before the origin
        {ivec3(528, 504, 520), ivec3(512, 504, 512), ivec3(3, 1, 2)},   // the first cell past the end
    };
    for(auto &t : cases)
    {
        select(ivec3(512, 504, 512), ivec3(2, 1, 1), 8, 0);
        curcube = t.cursor;
        run("selextend");
        EXPECT_EQ(cursel.boxorigin, t.origin) << t.cursor.x << " " << t.cursor.y << " " << t.cursor.z;
        EXPECT_EQ(cursel.boxextent, t.extent) << t.cursor.x << " " << t.cursor.y << " " << t.cursor.z;
    }
}

TEST_F(edittest, reorientandhmapedit)
{
    select(ivec3(512, 504, 512), ivec3(2, 3, 4), 8, 0);
    cursel.subx = 1;
    curface = 5; // rows along x, columns along y
    run("reorient");
    EXPECT_EQ(cursel.boxfacing, 5);
    EXPECT_EQ(cursel.subx, 0);
    EXPECT_EQ(cursel.subxsize, 4);
    EXPECT_EQ(cursel.subysize, 6);
    // the heightmap mode takes the selection's facing, whichever way it is set
    run("hmapedit 1");
    EXPECT_EQ(hmapfacing, 5);
    cursel.boxfacing = 2;
    run("hmapedit 0");
    EXPECT_EQ(hmapfacing, 2);
}

TEST_F(edittest, draggingandmovingstartfromthecursor)
{
    curcube = ivec3(512, 504, 512);
    curcorner = ivec3(128, 127, 129);
    curface = 0;
    editgrid = 4;
    run("dragging 1");
    EXPECT_EQ(dragcube, curcube);
    EXPECT_EQ(dragcorner, curcorner);
    EXPECT_EQ(cursel.boxgrid, 4);
    EXPECT_EQ(cursel.boxfacing, 0);
    dragging = 0;

    // the cursor outside the box: moving stays off and the selection stays
    select(ivec3(512, 504, 512), ivec3(1, 1, 1), 8, 0);
    curcube = ivec3(528, 504, 512);
    run("moving 1");
    EXPECT_EQ(moving, 0);
    EXPECT_TRUE(selactive);
    // inside: the cursor grabs the box on its next frame
    curcube = ivec3(512, 504, 512);
    run("moving 1");
    EXPECT_EQ(moving, 1);
    EXPECT_FALSE(selactive);
}

TEST_F(edittest, haveselcountsonlyaselection)
{
    updatecursor(false);
    EXPECT_NE(selcubecount, 0); // the cursor cell is counted
    EXPECT_EQ(run("havesel"), "0");
    selactive = true;
    EXPECT_EQ(run("havesel"), std::to_string(selcubecount));
}

TEST_F(edittest, theswitchresetstheselectionandmirrorsthemode)
{
    ineditmode = false;
    player.lifestate = lifealive;
    player.pos = vec3(400, 504, 600); // in the open
    select(ivec3(512, 504, 512), ivec3(1, 1, 1), 8, 0);
    dragging = moving = passthroughsel = hmapedit = 1;
    prevsel.boxfacing = 3;
    run("edittoggle");
    EXPECT_TRUE(ineditmode);
    EXPECT_EQ(editing, 1);
    EXPECT_FALSE(selactive);
    EXPECT_EQ(dragging + moving + passthroughsel + hmapedit, 0);
    EXPECT_EQ(prevsel.boxfacing, -1);
    ASSERT_EQ(com.changes.size(), 1u);

    // forced: the module is asked but not told
    switcheditmode(true);
    EXPECT_FALSE(ineditmode);
    EXPECT_EQ(editing, 0);
    EXPECT_EQ(com.changes.size(), 1u);
    com.allow = false;
    switcheditmode(true);
    EXPECT_FALSE(ineditmode);

    // only the game sets it
    run("editing 1");
    EXPECT_EQ(printed("variable editing is read-only"), 1);
    EXPECT_EQ(editing, 0);
}

TEST_F(edittest, cancelsdroptheselection)
{
    select(ivec3(512, 504, 512), ivec3(1, 1, 1), 8, 0);
    selectedents.append(0);
    run("cubecancel");
    EXPECT_FALSE(selactive);
    EXPECT_EQ(prevsel.boxfacing, -1);
    EXPECT_EQ(selectedents.length, 1);
    selactive = true;
    run("cancelsel");
    EXPECT_FALSE(selactive);
    EXPECT_TRUE(selectedents.empty());
    // no clipboard yet: nothing to show
    selactive = false;
    run("pastehilite");
    EXPECT_FALSE(selactive);
}
