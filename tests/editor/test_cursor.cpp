// The frame's cursor on the wall of 16-cubes: the cell and face under the
// crosshair at several grids with the count of the leaves under it, the
// corner picked, dragging with whole and half cells, the selection box in
// the ray's way, moving a selection, an entity under the cursor, the grid
// lookup, the heightmap face and the world's far boundary.
#include "tests/editor/editfixture.h"

namespace
{
    struct cursortest : edittest
    {
        // the ray from the eye through a point of the wall
        void aimat(const vec3 &p) { aimpoint = p; }
    };
}

TEST_F(cursortest, cellandcountatseveralgrids)
{
    struct
    {
        int grid;
        ivec3 cell;
        int count;
    } cases[] = {
        {16, ivec3(512, 496, 512), 1},
        {8, ivec3(512, 504, 520), -2}, // one cube twice the grid
        {4, ivec3(512, 504, 520), -4},
        {32, ivec3(512, 480, 512), 8}, // four wall cubes and four of air
    };
    for(auto &t : cases)
    {
        editgrid = t.grid;
        cursel = selection();
        aimat(vec3(512, 505, 521));
        cursorframe f = updatecursor(false);
        EXPECT_FALSE(f.moving || f.entfocused || f.overgui);
        EXPECT_EQ(curface, 0) << t.grid;
        EXPECT_EQ(curcube, t.cell) << t.grid;
        EXPECT_EQ(lastfoundpos, t.cell) << t.grid;
        EXPECT_EQ(lastfoundsize, t.grid);
        EXPECT_EQ(selcubecount, t.count) << t.grid;
        // without a selection the cell is the selection
        EXPECT_FALSE(selactive);
        EXPECT_EQ(cursel.boxorigin, t.cell);
        EXPECT_EQ(cursel.boxextent, ivec3(1, 1, 1));
        EXPECT_EQ(cursel.boxgrid, t.grid);
        EXPECT_EQ(cursel.boxfacing, 0);
        EXPECT_EQ(cursel.subxsize, 2);
        EXPECT_EQ(cursel.subysize, 2);
    }
}

TEST_F(cursortest, thecornernearestthehit)
{
    // rows along y, columns along z on the -x face
    struct
    {
        vec3 at;
        int corner;
    } cases[] = {
        {vec3(512, 505, 521), 0}, {vec3(512, 510, 521), 1}, {vec3(512, 505, 526), 2}, {vec3(512, 510, 526), 3}};
    for(auto &t : cases)
    {
        aimat(t.at);
        updatecursor(false);
        EXPECT_EQ(cursel.pickcorner, t.corner) << t.at.y << " " << t.at.z;
    }
}

TEST_F(cursortest, draggingspansthebox)
{
    struct
    {
        bool corners;
        vec3 from, to;
        ivec3 origin, extent;
        int subx, subxsize, suby, subysize, count;
    } cases[] = {
        {false, vec3(512, 505, 521), vec3(512, 490, 540), ivec3(512, 488, 520), ivec3(1, 3, 3), 0, 6, 0, 6, 4},
        {false, vec3(512, 510, 526), vec3(512, 501, 517), ivec3(512, 496, 512), ivec3(1, 2, 2), 0, 4, 0, 4, -2},
        // half cells: the corners under the two ends
        {true, vec3(512, 510, 526), vec3(512, 501, 517), ivec3(512, 496, 512), ivec3(1, 2, 2), 1, 3, 1, 3, -2},
    };
    for(auto &t : cases)
    {
        cursel = selection();
        selactive = false;
        selectcorners = t.corners;
        aimat(t.from);
        updatecursor(false);
        run("dragging 1");
        aimat(t.to);
        updatecursor(false);
        run("dragging 0");
        EXPECT_TRUE(selactive);
        EXPECT_EQ(cursel.boxorigin, t.origin) << t.to.y;
        EXPECT_EQ(cursel.boxextent, t.extent) << t.to.y;
        EXPECT_EQ(cursel.boxfacing, 0);
        EXPECT_EQ(cursel.subx, t.subx) << t.to.y;
        EXPECT_EQ(cursel.subxsize, t.subxsize) << t.to.y;
        EXPECT_EQ(cursel.suby, t.suby) << t.to.y;
        EXPECT_EQ(cursel.subysize, t.subysize) << t.to.y;
        EXPECT_EQ(selcubecount, t.count) << t.to.y;
        EXPECT_EQ(run("havesel"), std::to_string(t.count));
    }
}

TEST_F(cursortest, theselectionboxinthewayoftheray)
{
    struct
    {
        const char *what;
        ivec3 origin;
        bool passthrough;
        ivec3 cell;
    } cases[] = {
        {"in front of the wall", ivec3(480, 496, 512), false, ivec3(480, 504, 520)},
        {"passed through", ivec3(480, 496, 512), true, ivec3(512, 504, 520)},
        {"behind the eye", ivec3(384, 496, 512), false, ivec3(512, 504, 520)},
    };
    for(auto &t : cases)
    {
        select(t.origin, ivec3(1, 2, 2), 8, 3);
        passthroughsel = t.passthrough;
        aimat(vec3(512, 505, 521));
        updatecursor(false);
        EXPECT_EQ(curcube, t.cell) << t.what;
        EXPECT_EQ(curface, 0) << t.what;
        // an existing selection stays as it is
        EXPECT_EQ(cursel.boxorigin, t.origin) << t.what;
        EXPECT_EQ(cursel.boxfacing, 3) << t.what;
    }
}

TEST_F(cursortest, movingslidestheboxbywholecells)
{
    select(ivec3(512, 496, 512), ivec3(1, 2, 2), 8, 0);
    curface = 0;
    curcube = ivec3(512, 504, 520);
    run("moving 1");
    ASSERT_EQ(moving, 1);
    // grabbed off its origin: the box stays where it is
    aimat(vec3(512, 509, 525));
    cursorframe f = updatecursor(false);
    EXPECT_TRUE(f.moving);
    EXPECT_TRUE(selactive);
    EXPECT_EQ(cursel.boxorigin, ivec3(512, 496, 512));
    // the cursor 16 along y and 2 along z: two cells and none
    int counted = selcubecount;
    aimat(vec3(512, 525, 527));
    updatecursor(false);
    EXPECT_EQ(cursel.boxorigin, ivec3(512, 512, 512));
    EXPECT_EQ(cursel.boxextent, ivec3(1, 2, 2));
    EXPECT_EQ(selcubecount, counted); // no count while moving
    aimat(vec3(512, 490, 534));
    updatecursor(false);
    EXPECT_EQ(cursel.boxorigin, ivec3(512, 480, 520));
}

TEST_F(cursortest, anentityunderthecursor)
{
    entediting = 1;
    mapentity *e = new mapentity;
    e->entkind = entlight;
    e->entpos = vec3(450, 505, 521);
    entities.ents.append(e);
    relinkentity(0);
    aimat(vec3(512, 505, 521));
    cursorframe f = updatecursor(false);
    EXPECT_TRUE(f.entfocused);
    EXPECT_EQ(selcubecount, 0);
    EXPECT_EQ(cursel.boxextent, ivec3(0, 0, 0));
    // an existing selection is kept
    select(ivec3(512, 496, 512), ivec3(1, 2, 2), 8, 0);
    selcubecount = 7;
    EXPECT_TRUE(updatecursor(false).entfocused);
    EXPECT_EQ(cursel.boxextent, ivec3(1, 2, 2));
    EXPECT_EQ(selcubecount, 7);
    // while dragging entities are not picked
    cursel = selection();
    selactive = false;
    dragging = 1;
    EXPECT_FALSE(updatecursor(false).entfocused);
    EXPECT_EQ(curcube, ivec3(512, 504, 520));
    dragging = 0;
}

TEST_F(cursortest, gridlookupfollowsthecubeunderthecursor)
{
    gridlookup = 1;
    aimat(vec3(512, 505, 521));
    updatecursor(false);
    EXPECT_EQ(editgrid, 16);
    EXPECT_EQ(gridpower, 3);
    EXPECT_EQ(curcube, ivec3(512, 496, 512));
    EXPECT_EQ(selcubecount, 1);
    // not with a selection
    select(ivec3(256, 256, 448), ivec3(1, 1, 1), 64, 5);
    editgrid = 8;
    updatecursor(false);
    EXPECT_EQ(editgrid, 8);
}

TEST_F(cursortest, theheightmapfaceseenfromoutside)
{
    struct
    {
        int facing;
        bool active;
        int face;
    } cases[] = {{0, true, 0}, {1, false, 0}, {5, false, 0}, {4, true, 4}};
    hmapedit = 1;
    for(auto &t : cases)
    {
        hmapfacing = t.facing;
        aimat(vec3(512, 505, 521)); // along +x and a little up
        updatecursor(false);
        EXPECT_EQ(hmapselactive, t.active) << t.facing;
        EXPECT_EQ(curface, t.face) << t.facing;
    }
}

TEST_F(cursortest, thefarboundaryisthelastcellinside)
{
    struct
    {
        vec3 from, target;
        ivec3 cell;
    } cases[] = {
        {vec3(1000, 600, 900), vec3(2000, 600, 900), ivec3(1016, 600, 896)},    // out through +x
        {vec3(1000, 600, 900), vec3(1000, 600, 5000), ivec3(1000, 600, 1016)}, // and through +z
        {vec3(600, 20, 900), vec3(600, -300, 900), ivec3(600, 0, 896)},        // and through -y
    };
    for(auto &t : cases)
    {
        cursel = selection();
        lookat(t.from, t.target);
        updatecursor(false);
        EXPECT_EQ(curcube, t.cell) << t.target.x << " " << t.target.z;
        EXPECT_EQ(cursel.boxorigin, t.cell);
        EXPECT_EQ(selcubecount, -32); // in an empty 256-cube
    }
}

TEST_F(cursortest, countandfittingbyhand)
{
    // the leaves under boxes of the wall's corner of the world
    struct
    {
        ivec3 origin, extent;
        int grid, count;
    } cases[] = {
        {ivec3(512, 480, 512), ivec3(1, 4, 3), 16, 12}, // the whole wall
        {ivec3(512, 480, 512), ivec3(1, 1, 1), 1, 1},
        {ivec3(511, 480, 512), ivec3(2, 1, 1), 1, 2},   // a wall cube and the air before it
        {ivec3(528, 480, 512), ivec3(1, 1, 1), 16, 1},  // air beside the wall
    };
    for(auto &t : cases)
    {
        select(t.origin, t.extent, t.grid, 0);
        selcubecount = 0;
        countselcubes(octroot, ivec3(0, 0, 0), worldspan / 2);
        EXPECT_EQ(selcubecount, t.count) << t.origin.x << " " << t.grid;
    }

    // a point in a cube larger than the grid keeps the cube's own lattice
    findcubeat(520, 500, 530, 0); // the 16-cube (512, 496, 528)
    editgrid = 4;
    fitfoundtogrid(520, 500, 530);
    EXPECT_EQ(lastfoundpos, ivec3(520, 500, 528));
    EXPECT_EQ(lastfoundsize, 4);
    // a cube smaller than the grid: the point is rounded down to the grid
    findcubeat(520, 500, 530, 0);
    editgrid = 64;
    fitfoundtogrid(520, 500, 530);
    EXPECT_EQ(lastfoundpos, ivec3(512, 448, 512));
    EXPECT_EQ(lastfoundsize, 64);

    dragcube = ivec3(520, 480, 512);
    curcube = ivec3(504, 496, 512);
    cursel.boxgrid = 8;
    spanselection();
    EXPECT_EQ(cursel.boxorigin, ivec3(504, 480, 512));
    EXPECT_EQ(cursel.boxextent, ivec3(3, 3, 1));
}
