// Face pushing: the event each local edit sends before its walk, fills and
// emptyings of whole layers and their stops at the world's edges, pushes of a
// face, its covered corners or one corner, the material kept through a
// subtree, and the same edits replayed as another player's ending identical.
#include "tests/editor/editworld.h"

using namespace edittestsupport;

namespace
{
    // Rebuilds the world through the base fixture, then gives the six faces of one ground cell the
    // distinct slots 20 to 25. Those values let a fill be traced back to the cell it copied from,
    // and also show whether a slot landed on the wrong face.
    struct editfacetest : editworldtest
    {
        // the ground's top cell at (600, 600, 504) of grid 8, and its 64-leaf's slots
        void SetUp() override
        {
            editworldtest::SetUp();
            cube &g = findcubeat(600, 600, 504, -8);
            for(int o = 0; o < 6; o++) g.facetex[o] = uint16_t(20 + o);
        }
    };
}

// Each row asks for mode 1, the whole-layer edit, with dir 1 taking a layer away and dir -1 adding
// one. The mode sent can differ from the one asked for: a selection covering just part of its cell
// goes out as mode 0, an ordinary push of the covered corners.
TEST_F(editfacetest, layersfilledandemptiedwithintheworld)
{
    struct
    {
        const char *what;
        ivec3 origin, extent;
        // The sub-cell range counts half cells, two to a grid cell, so subx 0 with subxsize 2
        // covers the whole single row and subx 1 with subxsize 1 covers just its high half.
        int facing, dir, subx, subxsize;
        int sentmode;      // the mode the event carries
        ivec3 changed;     // a cell of 8 the edit makes (solid or empty), or the cell left alone
        bool solid, edits; // what it becomes; whether anything changes
        // Emptying steps down to the next layer, 504 to 496. Filling puts the origin on the new
        // layer, so the two-cell box at 496 goes to 512 and not to 504. A refused fill leaves the
        // origin where it was.
        int movedz;        // the selection's origin z afterwards
    } cases[] = {
        {"emptying the top layer", ivec3(600, 600, 504), ivec3(1, 1, 1), 5, 1, 0, 2, 1, ivec3(600, 600, 504), false, true, 496},
        {"filling above it", ivec3(600, 600, 504), ivec3(1, 1, 1), 5, -1, 0, 2, 1, ivec3(600, 600, 512), true, true, 512},
        {"a thick box fills past its top", ivec3(600, 600, 496), ivec3(1, 1, 2), 5, -1, 0, 2, 1, ivec3(600, 600, 512), true, true, 512},
        {"a sub-cell part pushes instead", ivec3(600, 600, 504), ivec3(1, 1, 1), 5, 1, 1, 1, 0, ivec3(600, 600, 504), true, true, 504},
        {"no fill above the world's top", ivec3(600, 600, 1016), ivec3(1, 1, 1), 5, -1, 0, 2, 1, ivec3(600, 600, 1016), false, false, 1016},
        {"a thick box at the top stops too", ivec3(600, 600, 1008), ivec3(1, 1, 2), 5, -1, 0, 2, 1, ivec3(600, 600, 1016), false, false, 1008},
        {"no fill below the world's bottom", ivec3(600, 600, 0), ivec3(1, 1, 1), 4, -1, 0, 2, 1, ivec3(600, 600, 0), false, false, 0},
    };
    for(auto &t : cases)
    {
        // Each row needs a fresh world, event list and undo chain, because the checks below expect
        // exactly one event and at most one undo record per row.
        TearDown();
        SetUp();
        selection s = cells(t.origin, t.extent, 8, t.facing);
        s.subx = t.subx;
        s.subxsize = t.subxsize;
        cursel = s;
        std::string before = worldbytes();
        // The selection is passed by reference and its origin may move, which is why the event's
        // copy is compared with t.origin and cursel with t.movedz.
        applyeditface(t.dir, 1, cursel, true);
        ASSERT_EQ(events.calls.size(), 1u) << t.what;
        const editcall &e = events.calls[0];
        EXPECT_EQ(e.code, 0) << t.what;
        EXPECT_EQ(e.arg1, t.dir) << t.what;
        EXPECT_EQ(e.arg2, t.sentmode) << t.what;
        EXPECT_EQ(e.arg3, 0) << t.what;
        EXPECT_TRUE(e.world == before) << t.what << ": sent before the walk";
        // the event carries the selection as it was given
        EXPECT_EQ(e.sel.boxorigin, t.origin) << t.what;
        EXPECT_EQ(e.sel.boxextent, t.extent) << t.what;
        EXPECT_EQ(cursel.boxorigin.z, t.movedz) << t.what;
        // A fill stopped at the world's edge still sends its event, but it must neither change a
        // byte of the world nor leave an undo record. At the top, 1016 + 8 is already 1024, the
        // world's span.
        if(!t.edits)
        {
            EXPECT_TRUE(worldbytes() == before) << t.what;
            EXPECT_TRUE(undochain.empty()) << t.what;
        }
        else
        {
            int size = 0;
            const cube &c = leaf(t.changed.x, t.changed.y, t.changed.z, &size);
            EXPECT_EQ(size, 8) << t.what;
            // An edge byte holds its end in the high digit and its start in the low one. Pushing
            // the +z face in by one turns 0x80 into 0x70, here in bytes 1 and 3, the two corners
            // on the high side of the rows.
            if(t.sentmode == 0) EXPECT_EQ(c.edgeword(2), 0x70807080u) << t.what << ": only the covered corners";
            else if(t.solid)
            {
                EXPECT_TRUE(c.issolid()) << t.what;
                for(int o = 0; o < 6; o++) EXPECT_EQ(c.facetex[o], 20 + o) << t.what << ": the slots of the cell below";
            }
            else EXPECT_TRUE(c.isempty()) << t.what;
            EXPECT_EQ(undochain.count(), 1) << t.what;
        }
    }
}

// Pushing a -x face in raises the start of the x edges, so a moved corner shows as 0x81 and an
// untouched one as 0x80. Byte 0 is the lowest of the word; bit 0 of the byte's index is the row
// side and bit 1 the column side.
TEST_F(editfacetest, facesandcornerspushed)
{
    struct
    {
        const char *what;
        int mode, pickcorner, subx, subxsize;
        // In the third row byte 1 is 0x44, so that y edge starts and ends at 4 and its two corners
        // meet. Picking corner 3 must then move corner 2 with it, giving 0x81 in bytes 3 and 2.
        uint32_t yword;    // the wall cell's y edges before (0: solid)
        uint32_t xword;    // its x edges after one push into the wall
    } cases[] = {
        {"the whole face", 0, 0, 0, 2, 0, 0x81818181u},
        {"one corner", 2, 3, 0, 2, 0, 0x81808080u},
        // the top edge along y collapsed at 4: the corners at its ends lie on one point
        {"one corner and its coincident one", 2, 3, 0, 2, 0x80804480u, 0x81818080u},
        {"the high half of the rows", 0, 0, 1, 1, 0, 0x81808180u},
    };
    for(auto &t : cases)
    {
        TearDown();
        SetUp();
        // a wall cell of 16 facing -x; rows along y, columns along z
        cube &w = findcubeat(512, 496, 528, 16);
        // Zero stands for leaving the cell solid; written as a real edge word it would make the
        // cell empty.
        if(t.yword) w.setedgeword(1, t.yword);
        selection s = cells(ivec3(512, 496, 528), ivec3(1, 1, 1), 16, 0);
        s.pickcorner = t.pickcorner;
        s.subx = t.subx;
        s.subxsize = t.subxsize;
        cursel = s;
        applyeditface(1, t.mode, cursel, true);
        const cube &c = leaf(512, 496, 528);
        EXPECT_EQ(c.edgeword(0), t.xword) << t.what << std::hex << " " << c.edgeword(0);
        ASSERT_EQ(events.calls.size(), 1u);
        EXPECT_EQ(events.calls[0].arg2, t.mode) << t.what;
    }
}

// A cell pushed until its faces meet has to become properly empty instead of staying as a flat
// shape.
TEST_F(editfacetest, afacepushedflatempties)
{
    cursel = cells(ivec3(512, 496, 528), ivec3(1, 1, 1), 16, 0);
    // Seven pushes take each x edge from 0x80 to 0x87, one step thick. The eighth would make start
    // and end both 8, so the cell is emptied.
    for(int i = 0; i < 7; i++) applyeditface(1, 0, cursel, true);
    EXPECT_EQ(leaf(512, 496, 528).edgeword(0), 0x87878787u);
    applyeditface(1, 0, cursel, true);
    EXPECT_TRUE(leaf(512, 496, 528).isempty());
    EXPECT_EQ(events.calls.size(), 8u);
    // one unchanged selection: one record
    EXPECT_EQ(undochain.count(), 1);

    // a push of any size saturates at a whole cell, and the event keeps it
    cursel = cells(ivec3(512, 512, 528), ivec3(1, 1, 1), 16, 0);
    applyeditface(2000000000, 0, cursel, true);
    EXPECT_TRUE(leaf(512, 512, 528).isempty());
    EXPECT_EQ(events.calls.back().arg1, 2000000000);
}

// Pushing at a grid coarser than the leaves replaces the eight children with one cell. Their
// material survives just when all eight share it; a single different child resets it to 0.
TEST_F(editfacetest, thechildrensmaterialkeptwhenallagree)
{
    struct
    {
        const char *what;
        int othermaterial; // child 0's; the other seven are water
        int kept;
    } cases[] = {
        {"all water", materialwater, materialwater},
        {"mixed", materiallava, 0},
    };
    for(auto &t : cases)
    {
        TearDown();
        SetUp();
        for(int i = 0; i < 8; i++)
        {
            // Asking for cells of size 4 inside the 8-cell is what splits it, so the selection of
            // grid 8 below covers a subtree and not a leaf.
            ivec3 o = childorigin(ivec3(600, 600, 504), i, 4);
            setmaterial(findcubeat(o.x, o.y, o.z, 4), i ? materialwater : t.othermaterial);
        }
        cursel = cells(ivec3(600, 600, 504), ivec3(1, 1, 1), 8, 5);
        applyeditface(1, 0, cursel, true);
        int size = 0;
        const cube &c = leaf(600, 600, 504, &size);
        EXPECT_EQ(size, 8) << t.what;
        EXPECT_FALSE(c.subcubes) << t.what;
        EXPECT_EQ(cubematerial(c), t.kept) << t.what;
        // The merged cell starts out solid, with z edges of 0x80, and the one push then lowers
        // each end to 7.
        EXPECT_EQ(c.edgeword(2), 0x70707070u) << t.what << ": pushed down from a solid cell";
    }
}

TEST_F(editfacetest, aconcavepushisrepairededgebyedge)
{
    // a top face with two middle corners low and one x edge short: lowering
    // one of those corners further leaves the shape concave
    cube &c = findcubeat(600, 600, 504, 8);
    // The shape is written again on each pass so that both guard settings start from the same
    // cell, whatever the pass before did to it.
    for(int guard : {1, 0})
    {
        c.setedgeword(0, 0x84808080u);
        c.setedgeword(1, cubesolidword);
        c.setedgeword(2, 0x80404080u);
        // The starting shape has to be convex, or the guard's result would say nothing about the
        // push itself.
        ASSERT_TRUE(cubeshapeconvex(c));
        invalidcubeguard = guard;
        cursel = cells(ivec3(600, 600, 504), ivec3(1, 1, 1), 8, 5);
        cursel.pickcorner = 2;
        applyeditface(1, 2, cursel, true);
        const cube &r = leaf(600, 600, 504);
        // The push lowers corner 2 from 4 to 3, turning byte 2 of the z edges from 0x40 into 0x30.
        // With the guard on that edge goes back to 0x40; with it off the concave shape is kept.
        if(guard)
        {
            EXPECT_EQ(r.edgeword(2), 0x80404080u) << std::hex << r.edgeword(2) << ": the edge alone gives no valid shape";
            EXPECT_TRUE(cubeshapeconvex(r));
        }
        else
        {
            EXPECT_EQ(r.edgeword(2), 0x80304080u) << std::hex << r.edgeword(2);
            EXPECT_FALSE(cubeshapeconvex(r));
        }
    }
}

// The strokes are made locally, recorded as events and replayed on a fresh world with the local
// flag off. Byte equality at the end means an event carries all that the edit depends on.
TEST_F(editfacetest, remoteeditssendnothingandtwoworldsagree)
{
    // Order matters here: the second stroke pushes a corner of the cell the first one pushed, and
    // the fourth pushes part of the layer the third one filled.
    struct step
    {
        ivec3 origin, extent;
        int grid, facing, dir, mode, pickcorner, subx, subxsize;
    } steps[] = {
        {ivec3(512, 496, 528), ivec3(1, 1, 1), 16, 0, 1, 0, 0, 0, 2},
        {ivec3(512, 496, 528), ivec3(1, 1, 1), 16, 0, 1, 2, 2, 0, 2},
        {ivec3(600, 600, 504), ivec3(2, 2, 1), 8, 5, -1, 1, 0, 0, 4},
        {ivec3(600, 600, 512), ivec3(2, 2, 1), 8, 5, 1, 0, 0, 1, 3},
        {ivec3(560, 600, 496), ivec3(1, 3, 2), 8, 1, 1, 1, 0, 0, 6},
        {ivec3(504, 480, 512), ivec3(2, 4, 4), 8, 1, -1, 1, 0, 0, 8},
    };
    for(const step &t : steps)
    {
        cursel = cells(t.origin, t.extent, t.grid, t.facing);
        cursel.pickcorner = t.pickcorner;
        cursel.subx = t.subx;
        cursel.subxsize = t.subxsize;
        applyeditface(t.dir, t.mode, cursel, true);
        // Edits made at the same clock value count as one undo step, so the clock moves on to keep
        // the strokes apart.
        realclock += 10;
    }
    std::string local = worldbytes();
    // Copied before the reset, which empties the recorded list.
    std::vector<editcall> sent = events.calls;
    ASSERT_EQ(sent.size(), 6u);

    // the same world again, the events replayed as another player's
    TearDown();
    SetUp();
    // Confirms that the strokes did change the world and the reset undid them; otherwise the final
    // comparison could pass with nothing replayed.
    EXPECT_TRUE(worldbytes() != local);
    for(const editcall &e : sent)
    {
        ASSERT_TRUE(selectionvalid(e.sel, e.code));
        // The edit may move the selection it is given, so the replay works on a copy of the
        // recorded one.
        selection s = e.sel;
        applyeditface(e.arg1, e.arg2, s, false);
    }
    EXPECT_TRUE(events.calls.empty());
    EXPECT_TRUE(worldbytes() == local);
}

TEST_F(editfacetest, thecommandguardsandthebrushtakesthestroke)
{
    cursel = cells(ivec3(512, 496, 528), ivec3(1, 1, 1), 16, 0);
    ineditmode = false;
    run("editface 1 0");
    EXPECT_EQ(printed("operation only allowed in edit mode"), 1);
    ineditmode = true;
    hmapedit = 1;
    run("editface 1 0");
    EXPECT_TRUE(events.calls.empty()) << "the heightmap brush takes it";
    hmapedit = 0;
    run("editface 1 0");
    // Exactly one event and one step of push show that neither of the two earlier commands reached
    // the world.
    ASSERT_EQ(events.calls.size(), 1u);
    EXPECT_EQ(leaf(512, 496, 528).edgeword(0), 0x81818181u);
}

TEST_F(editfacetest, selectionvalidattheboundaries)
{
    // A valid box of two cells of 8 per side, fully covered: the sub-cell sizes are 4, twice the
    // extent. Each case changes this as little as it needs to reach one limit.
    auto base = [] {
        selection s = selection();
        s.boxorigin = ivec3(64, 64, 64);
        s.boxextent = ivec3(2, 2, 2);
        s.boxgrid = 8;
        s.boxfacing = 0;
        s.subxsize = s.subysize = 4;
        return s;
    };
    // The far end may touch the world's end but not pass it: 1008 + 2 * 8 is 1024, while 1016 + 16
    // is 1032. For the overflow case, 0x10000001 * 8 is 0x80000008, negative as a signed 32-bit
    // value, so a plain 32-bit sum would seem to lie inside the world.
    struct
    {
        const char *what;
        void (*change)(selection &);
        // The limit on the number of cells, 128 * 128 * 128, applies to the copy (4) and the paste
        // (5); the same oversized box is still accepted for a push (0).
        int operation;
        bool valid;
    } cases[] = {
        {"plain", [](selection &) {}, 0, true},
        {"facing 5", [](selection &s) { s.boxfacing = 5; }, 0, true},
        {"facing 6", [](selection &s) { s.boxfacing = 6; }, 0, false},
        {"facing -1", [](selection &s) { s.boxfacing = -1; }, 0, false},
        {"grid 1", [](selection &s) { s.boxgrid = 1; }, 0, true},
        {"grid 0", [](selection &s) { s.boxgrid = 0; }, 0, false},
        {"grid 12", [](selection &s) { s.boxgrid = 12; }, 0, false},
        {"grid half the world", [](selection &s) { s.boxgrid = 512; s.boxorigin = ivec3(0, 0, 512); s.boxextent = ivec3(1, 1, 1); s.subxsize = s.subysize = 2; }, 0, true},
        {"grid the world", [](selection &s) { s.boxgrid = 1024; s.boxorigin = ivec3(0, 0, 0); s.boxextent = ivec3(1, 1, 1); s.subxsize = s.subysize = 2; }, 0, false},
        {"origin off the grid", [](selection &s) { s.boxorigin.y = 68; }, 0, false},
        {"origin below 0", [](selection &s) { s.boxorigin.z = -8; }, 0, false},
        {"extent 0", [](selection &s) { s.boxextent = ivec3(0, 0, 0); s.subxsize = s.subysize = 0; }, 0, true},
        {"extent -1", [](selection &s) { s.boxextent.x = -1; }, 0, false},
        {"up to the world's end", [](selection &s) { s.boxorigin.x = 1008; }, 0, true},
        {"past the world's end", [](selection &s) { s.boxorigin.x = 1016; }, 0, false},
        {"an extent that overflows 32 bits", [](selection &s) { s.boxextent.x = 0x10000001; }, 0, false},
        {"pickcorner 3", [](selection &s) { s.pickcorner = 3; }, 0, true},
        {"pickcorner 4", [](selection &s) { s.pickcorner = 4; }, 0, false},
        {"subx 1", [](selection &s) { s.subx = 1; }, 0, true},
        {"subx 2", [](selection &s) { s.subx = 2; }, 0, false},
        {"suby -1", [](selection &s) { s.suby = -1; }, 0, false},
        {"subxsize twice the rows", [](selection &s) { s.subxsize = 4; }, 0, true},
        {"subxsize beyond", [](selection &s) { s.subxsize = 5; }, 0, false},
        {"subysize -1", [](selection &s) { s.subysize = -1; }, 0, false},
        {"a copy of 128 cubed", [](selection &s) { s.boxgrid = 1; s.boxextent = ivec3(128, 128, 128); s.subxsize = s.subysize = 256; }, 4, true},
        {"a paste of one more", [](selection &s) { s.boxgrid = 1; s.boxextent = ivec3(128, 128, 129); s.subxsize = 256; s.subysize = 258; }, 5, false},
        {"a push of one more", [](selection &s) { s.boxgrid = 1; s.boxextent = ivec3(128, 128, 129); s.subxsize = 256; s.subysize = 258; }, 0, true},
    };
    for(auto &t : cases)
    {
        selection s = base();
        t.change(s);
        EXPECT_EQ(selectionvalid(s, t.operation), t.valid) << t.what;
    }
}
