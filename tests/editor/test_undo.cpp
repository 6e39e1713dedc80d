// Cube blocks and the undo chains: deep copies that keep only shape, slots,
// subtree and material; records sized by their cells and cubes; one record for
// repeated edits of one box; undo and redo by frame, each cell put back at the
// size it was found; the budget and the clipboard's release.
#include "tests/editor/editworld.h"

using namespace edittestsupport;

namespace
{
    // Fixture for the undo tests. Its helpers give a small box on a known wall and an edit of it,
    // so a test only has to move realclock when it wants the next edit in another frame.
    struct undotest : editworldtest
    {
        // the wall cell of 8 at (512, 496, 520) facing -x, inside a leaf of 16
        static selection wallcell(int extenty = 1) { return cells(ivec3(512, 496, 520), ivec3(1, extenty, 1), 8, 0); }
        // Goes through cursel because undo restores the selection there, which the tests read
        // afterwards.
        void push(const selection &s, int dir = 1, int mode = 0)
        {
            cursel = s;
            applyeditface(dir, mode, cursel, true);
        }
    };
}

TEST_F(undotest, clonesaredeepandkeeponlyshapeslotssubtreeandmaterial)
{
    cube &c = findcubeat(600, 600, 448, 64);
    subdividecube(c, true, false);
    setmaterial(c.subcubes[3], materiallava);
    c.subcubes[5].facetex[2] = 77;
    getcubeextension(c.subcubes[6])->facevis = 0x3F; // built state, not copied
    // Counted after the subdivision, so the difference below is the clone's alone: one child
    // array, as none of the eight children is subdivided.
    int arrays = cubearrays;
    cube k = clonecube(c);
    EXPECT_EQ(cubearrays, arrays + 1);
    ASSERT_TRUE(k.subcubes && k.subcubes != c.subcubes);
    std::string a, b;
    writecube(c, a);
    writecube(k, b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cubematerial(k.subcubes[3]), materiallava);
    EXPECT_FALSE(k.subcubes[6].extinfo) << "no material: no extension";
    EXPECT_FALSE(k.extinfo);
    // The clone owns its child array; freeing it must bring the count back without touching the
    // array of c.
    freecube(k);
    EXPECT_EQ(cubearrays, arrays);
}

TEST_F(undotest, recordsaresizedbycellsandcubes)
{
    // one cell of a 16-leaf, one subdivided into 8 children of 4
    cube &sub = findcubeat(512, 504, 520, 8);
    subdividecube(sub, true, false);
    undorecord *r = snapshotsel(wallcell(2));
    ASSERT_TRUE(r);
    pushundo(r);
    // Two cells at 4 bytes each, then 32 bytes per cube: one for the plain cell, nine for the
    // subdivided one with its eight children. That makes 8 + 320 = 328.
    EXPECT_EQ(r->recbytes, 4 * 2 + 32 * (1 + 9));
    EXPECT_EQ(undobytes, r->recbytes);
    EXPECT_EQ(r->recstamp, realclock);
    EXPECT_EQ(r->ententries, 0);
}

TEST_F(undotest, acellinsidealargerleafcomesbackatitssize)
{
    std::string before = worldbytes();
    int size = 0;
    leaf(512, 496, 520, &size);
    ASSERT_EQ(size, 16);
    push(wallcell());
    // Comparing inside ASSERT_TRUE keeps a failure from printing both worlds' bytes.
    ASSERT_TRUE(worldbytes() != before);
    leaf(512, 496, 520, &size);
    EXPECT_EQ(size, 8) << "the push subdivided the wall";
    run("undo");
    EXPECT_TRUE(worldbytes() == before);
    leaf(512, 496, 520, &size);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(redochain.count(), 1);
    EXPECT_EQ(undochain.count(), 0);
}

TEST_F(undotest, stepsgobyframe)
{
    std::string original = worldbytes();
    push(wallcell());
    // Records with the same realclock are undone together, so without this step the first push
    // would join the two that follow.
    realclock += 16;
    std::string first = worldbytes();
    // two edits of two boxes in one frame
    push(cells(ivec3(512, 512, 520), ivec3(1, 1, 1), 8, 0));
    push(cells(ivec3(512, 528, 520), ivec3(1, 1, 1), 8, 0));
    std::string both = worldbytes();
    EXPECT_EQ(undochain.count(), 3);
    realclock += 16;
    run("undo");
    EXPECT_TRUE(worldbytes() == first) << "one undo takes both edits of the frame";
    realclock += 16;
    run("undo");
    EXPECT_TRUE(worldbytes() == original);
    realclock += 16;
    // Both frames are already undone, so this finds an empty chain and only prints the message.
    run("undo");
    EXPECT_EQ(printed("nothing more to undo"), 1);
    realclock += 16;
    run("redo");
    EXPECT_TRUE(worldbytes() == first);
    realclock += 16;
    run("redo");
    EXPECT_TRUE(worldbytes() == both) << "the inverse records kept their frame together";
    realclock += 16;
    // Puts a record back on the redo chain, so that the next edit has something to clear.
    run("undo");
    EXPECT_TRUE(worldbytes() == first);
    // a new edit leaves nothing to redo
    push(cells(ivec3(512, 480, 520), ivec3(1, 1, 1), 8, 0));
    EXPECT_TRUE(redochain.empty());
    run("redo");
    EXPECT_EQ(printed("nothing more to redo"), 1);
    EXPECT_EQ(printed("nothing more to undo"), 1);
}

TEST_F(undotest, undorestoresthefacingandstartsafreshsnapshot)
{
    curface = 0;
    push(wallcell());
    // Spoils the selection, so the zero expected below can only come from the undo.
    cursel.subx = 1;
    run("undo");
    EXPECT_EQ(cursel.subx, 0) << "reoriented";
    EXPECT_EQ(cursel.boxfacing, 0);
    EXPECT_EQ(prevsel.boxfacing, -1);
    // the same box again makes a new record after the undo
    push(wallcell());
    // The undo emptied the chain and set prevsel's facing to -1, so the identical box no longer
    // counts as a repeat and is recorded again.
    EXPECT_EQ(undochain.count(), 1);
}

TEST_F(undotest, snapshotsskipped)
{
    struct
    {
        const char *what;
        int megs;
        ivec3 extent;
        int records;
    } cases[] = {
        {"a box", 5, ivec3(1, 1, 1), 1},
        {"a zero extent", 5, ivec3(0, 0, 0), 0},
        {"no budget", 0, ivec3(1, 1, 1), 0},
    };
    for(auto &t : cases)
    {
        TearDown();
        SetUp();
        undomegs = t.megs;
        cursel = cells(ivec3(512, 496, 520), t.extent, 8, 0);
        // A facing of -1 matches no real box, so undounlesssame cannot skip the case as a repeated
        // edit.
        prevsel.boxfacing = -1;
        undounlesssame();
        EXPECT_EQ(undochain.count(), t.records) << t.what;
        // A zero extent returns before prevsel is touched, while a box without budget is still
        // remembered there although no record is kept.
        EXPECT_EQ(prevsel.boxfacing, t.extent.iszero() ? -1 : 0) << t.what;
        // The newest record is read only where one is expected; the other cases leave the chain
        // empty.
        EXPECT_EQ(undobytes, t.records ? undochain.newest->recbytes : 0) << t.what;
    }
    undomegs = 0;
    push(wallcell());
    run("undo");
    EXPECT_EQ(printed("nothing more to undo"), 1);
}

TEST_F(undotest, theoldestgofirstandredowithit)
{
    push(wallcell());
    realclock += 16;
    push(cells(ivec3(512, 512, 520), ivec3(1, 1, 1), 8, 0));
    realclock += 16;
    run("undo");
    ASSERT_EQ(undochain.count(), 1);
    ASSERT_EQ(redochain.count(), 1);
    int newest = redochain.newest->recbytes;
    // The limit is one byte above the redo record's size, so that record would fit alone; its
    // removal shows that trimming drops redo regardless of size.
    trimundos(newest + 1);
    EXPECT_EQ(undochain.count(), 0) << "the oldest over the limit";
    EXPECT_EQ(redochain.count(), 0) << "redo always goes";
    EXPECT_EQ(undobytes, 0);
}

TEST_F(undotest, clipboardsreleased)
{
    // The pointer is passed by reference: a null one is accepted and stays null, and a real one is
    // null after the release, as checked at the end.
    editclip *none = nullptr;
    freeeditclip(none);
    EXPECT_EQ(none, nullptr);
    subdividecube(findcubeat(512, 504, 520, 8), true, false);
    int arrays = cubearrays;
    editclip *clip = new editclip;
    clip->clipblock = copyblockcubes(wallcell(2).box(), 8);
    EXPECT_EQ(clip->clipblock->cells(), 2);
    // Of the two copied cells only the subdivided one needs a child array, hence one more and not
    // two.
    EXPECT_EQ(cubearrays, arrays + 1) << "the subdivided cell copied with its children";
    freeeditclip(clip);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(cubearrays, arrays);
}
