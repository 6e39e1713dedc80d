// The editor's texture browser on a recording window: shown and hidden by
// its command, its pages and tabs, and a click that paints the selection.
#include "tests/editor/texfixture.h"
#include "tests/ui/quietwindow.h"
#include "engine/ui/uiinternal.h"

namespace
{
    // a window that records what the browser adds; it may pick another tab or
    // report a click on one cell
    struct recordingwindow : quietwindow
    {
        std::vector<std::string> tabs;
        std::vector<gltexture *> cells;
        // By default nothing is picked or clicked: picktab 0 leaves the tab alone, and clickcell
        // -1 matches no cell, since cells count from 0.
        int lists = 0, picktab = 0, clickcell = -1;
        // Points at the caller's own tab variable, kept from beginwindow so that endwindow can
        // write the pick through it.
        int *selected = nullptr;

        void beginwindow(int opentime, float scale, int *selectedtab, bool takesinput) override { selected = selectedtab; }
        void endwindow() override
        {
            if(picktab && selected) *selected = picktab;
        }
        void openlist() override { lists++; }
        void addtab(const char *name, int colour) override
        {
            EXPECT_EQ(colour, 0xAAFFAA);
            tabs.push_back(name ? name : "");
        }
        int addslotpreview(gltexture *picture, float, int, int, int, gltexture *, const vec3 &) override
        {
            // The cell is recorded first, so its index is the new size less one; the first cell
            // answers to clickcell 0.
            cells.push_back(picture);
            return int(cells.size()) - 1 == clickcell ? guihover | guireleased : 0;
        }
    };

    struct browsertest : texedittest
    {
        void SetUp() override
        {
            texedittest::SetUp();
            // Both are globals that outlive a test, so they are reset before and after each one.
            texgui.texguishown = false;
            lastthumbtime = 0;
        }
        void TearDown() override
        {
            texgui.texguishown = false;
            lastthumbtime = 0;
            texedittest::TearDown();
        }
    };
}

TEST_F(browsertest, refusedoutsideeditmode)
{
    ineditmode = false;
    // Emptied so that the count below covers this command alone.
    edittestsupport::lines().clear();
    run("showtexgui 1");
    EXPECT_EQ(printed("operation only allowed in edit mode"), 1);
    EXPECT_FALSE(texgui.texguishown);
}

TEST_F(browsertest, showtexgui)
{
    // The steps run on from each other: 1 shows and keeps it shown, 0 toggles, 2 and -3 hide.
    struct
    {
        int n;
        bool shown;
    } steps[] = {{1, true}, {1, true}, {2, false}, {0, true}, {-3, false}, {0, true}, {0, false}};
    for(auto &s : steps)
    {
        int opened = texgui.texguiopened;
        // The clock moves before each step, so a fresh opening time differs from the one saved
        // above.
        realclock += 10;
        run(("showtexgui " + std::to_string(s.n)).c_str());
        EXPECT_EQ(texgui.texguishown, s.shown) << s.n;
        if(s.shown && texgui.texguiopened != opened)
        {
            EXPECT_EQ(texgui.texguiopened, realclock);
        }
    }
}

TEST_F(browsertest, browserpagesandtabs)
{
    setslots(70);
    filltexmru();
    lastthumbtime = gameclock; // no thumbnail is due: unloaded slots show the placeholder
    thumbtime = 1000;
    recordingwindow first;
    // The pick lands in endwindow, after the first window's cells are in; curtexindex then moves
    // to 70. The second window picks nothing, so it stays there.
    first.picktab = 2;
    texgui.buildgui(&first, false);
    ASSERT_EQ(first.tabs, (std::vector<std::string>{"Textures", ""}));
    EXPECT_EQ(first.lists, 7);
    EXPECT_EQ(first.cells.size(), 70u);
    EXPECT_EQ(curtexindex, 70) << "the second tab's first slot";

    recordingwindow second;
    texgui.buildgui(&second, false);
    EXPECT_EQ(second.tabs.size(), 2u);
    ASSERT_EQ(second.cells.size(), 70u);
    for(gltexture *t : second.cells) EXPECT_EQ(t, placeholdertex);
    EXPECT_EQ(curtexindex, 70) << "no tab change";
    // The fixture's own TearDown resets lastthumbtime but not thumbtime, so it is put back here.
    thumbtime = 50;
}

TEST_F(browsertest, aclickinthebrowserpaintstheselection)
{
    filltexmru();
    for(texslot *s : texslots)
    {
        s->loaded = true;
        s->images[0].texture = &picture;
    }
    // a slot without pictures adds no cell
    texslots[0]->images.shrink(0);
    select(ivec3(512, 480, 512), ivec3(1, 1, 1), 16, 0);
    recordingwindow w;
    // Slot 0 has no cell, so cell 0 is slot 1 and cell 2 is slot 3, which becomes the current
    // index and the painted texture.
    w.clickcell = 2; // the fourth slot of the list
    texgui.buildgui(&w, false);
    EXPECT_EQ(w.cells.size(), 69u);
    EXPECT_EQ(curtexindex, 3);
    EXPECT_EQ(lasttex, 3);
    EXPECT_EQ(wallcell(480, 512).facetex[0], 3);
    // One click makes a single edit event, with the slot number as its first argument.
    ASSERT_EQ(events.edits.size(), 1u);
    EXPECT_EQ(events.edits[0].code, 1);
    EXPECT_EQ(events.edits[0].arg1, 3);
}
