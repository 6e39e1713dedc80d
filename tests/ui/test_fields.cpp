// Text fields: their boxes, the click that gives them the keyboard, the
// pointer on a focused field, the end of an edit by Enter, Escape or leaving
// the field, where keys go while a field has the keyboard, and the menu
// commands guifield and guieditor.  The field starts the content box of a
// screen window; a line is 20 units, a character 10.
#include "tests/ui/guitest.h"
#include <climits>

using namespace guitest;

namespace
{
    // Drives text fields with pointer moves and key presses, then checks the editor's rows, the
    // recorded drawing and the strings the field handed back. The fixture's items callback adds
    // one field named f at each build of the window and keeps its non-null results in commits.
    // Typed characters reach the focused editor at once, but a press on the field, a drag, a
    // commit or a cancel takes effect only when the next frame builds the window, so tests
    // alternate input with frames. Editors are found by name and outlast a frame, which is why the
    // table tests free them before each row.
    struct fieldtest : itemwindowtest
    {
        std::vector<std::string> commits;
        // Read through the captured this at each build, so a test that assigns it changes the
        // caller's text from the next frame on.
        const char *initial = "start";

        void SetUp() override
        {
            itemwindowtest::SetUp();
            rec.addpicture("packages/icons/info.jpg", 64, 64);
            items = [&](g3d_gui &ui, bool) {
                // A null result means that no edit was committed in this build, so commits grows
                // by one for each finished edit.
                if(const char *r = ui.addfield("f", 0x00FF00, 12, 0, initial, editorfield)) commits.push_back(r);
            };
        }
        // Window y runs from minus the content height at the top to 0 at the bottom, so top() + 10
        // is the middle of a 20 unit line.
        int top() const { return -rootframe(g()).height; }
        // the cursor on a window point for a frame, so a press there starts no drag
        void moveto(const gui &win, float wx, float wy)
        {
            pointat(win, wx, wy);
            frame();
        }
        // a press held over the field for a frame, then released
        void clickfield(float wx = 0)
        {
            // The window must have been built once before g() and top() can be read. The press
            // then lasts through a frame because it is the build that gives the field the
            // keyboard.
            frame();
            moveto(g(), wx, top() + 10);
            guikey(-1, true, 0);
            frame();
            guikey(-1, false, 0);
            frame();
        }
        static void type(const char *text)
        {
            for(const char *p = text; *p; p++)
            {
                // Each press must be consumed, so this works only while a field has the keyboard.
                // The character serves both as key code and as unicode value; the release carries
                // 0.
                EXPECT_TRUE(guikey(*p, true, *p));
                guikey(*p, false, 0);
            }
        }
        static std::string rowsof(const texteditor &e)
        {
            std::string out;
            // Rows are joined with a bar, so "a|b" means two rows. No rows and one empty row both
            // give an empty string.
            for(int i = 0; i < e.rows.length; i++) out += (i ? "|" : "") + std::string(e.rows[i].str());
            return out;
        }
    };
}

TEST_F(fieldtest, aclickedfieldtakesthekeyboarduntilenter)
{
    frame();
    ASSERT_EQ(editorlist.length, 1);
    EXPECT_EQ(guis.textinputstate, inputidle);
    ASSERT_EQ(rec.loops.size(), 1u);
    EXPECT_FLOAT_EQ(rec.loops[0].colour[1], 1) << "the outline in the field's colour";
    EXPECT_FALSE(guikey('h', true, 'h')) << "no field has the keyboard yet";

    // the press puts the cursor under the pointer: the end of "start"
    clickfield();
    EXPECT_EQ(guis.textinputstate, inputediting);
    EXPECT_EQ(rec.textinputon, 1);
    // Columns count from 0, so 5 is the place just after the last of the five characters.
    EXPECT_EQ(focusededitor()->cursorcol, 5);
    ASSERT_EQ(rec.loops.size(), 1u);
    EXPECT_FLOAT_EQ(rec.loops[0].colour[0], 1) << "red while focused";
    EXPECT_FLOAT_EQ(rec.loops[0].colour[1], 0);
    const drawntext *shown = rec.findtext("start");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->cursor, 5) << "the cursor shows on a focused field under the pointer";
    EXPECT_EQ(shown->x, rec.loops[0].x + 5);

    type("hi");
    EXPECT_FALSE(guikey('h', false, 0)) << "a release without a character goes on to the bindings";
    frame();
    EXPECT_TRUE(commits.empty());
    EXPECT_NE(rec.findtext("starthi"), nullptr);
    // Enter only marks the edit as finished. The text comes back from addfield in the next frame,
    // which also drops the editor.
    EXPECT_TRUE(guikey(13, true, 13));
    frame();
    EXPECT_EQ(commits, (std::vector<std::string>{ "starthi" }));
    EXPECT_EQ(guis.textinputstate, inputidle);
    EXPECT_EQ(rec.textinputon, 0);
    EXPECT_TRUE(editorlist.empty()) << "a field's editor goes with the end of its edit";
    // With the old editor gone this build makes a new one from initial, and the result is not
    // returned a second time.
    frame();
    EXPECT_NE(rec.findtext("start"), nullptr) << "back to the caller's text";
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(fieldtest, escapeendstheeditwithoutaresult)
{
    clickfield();
    type("x");
    EXPECT_TRUE(guikey(27, true, 27));
    // No frame has run since the press, so the cancel is still pending, yet the release is taken
    // as well and does not go on to the bindings.
    EXPECT_TRUE(guikey(27, false, 0));
    frame();
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(guis.textinputstate, inputidle);
    frame();
    EXPECT_NE(rec.findtext("start"), nullptr);
}

TEST_F(fieldtest, leavingthefieldwhileeditingcommitsit)
{
    clickfield();
    type("!");
    pointat(g(), 0, -20); // still in the window, below the field
    // No key ends this edit: the build finds the pointer off the field and commits what was typed.
    frame();
    EXPECT_EQ(commits, (std::vector<std::string>{ "start!" }));
    EXPECT_EQ(guis.textinputstate, inputidle);
}

TEST_F(fieldtest, thecallerstextresetsafieldexceptwhileitisedited)
{
    frame();
    initial = "other";
    frame();
    EXPECT_EQ(rowsof(*editorlist[0]), "other");
    clickfield();
    initial = "third";
    frame();
    EXPECT_EQ(rowsof(*focusededitor()), "other") << "not under the user's hands";
    guikey(27, true, 27);
    // The first frame ends the cancelled edit and drops its editor; the second makes a new one
    // from the changed text.
    frame();
    frame();
    EXPECT_EQ(rowsof(*editorlist[0]), "third");
}

TEST_F(fieldtest, heldanddraggedpointer)
{
    initial = "abcdefgh";
    frame();
    // the text starts half a cell right of the field's left edge
    float left = rec.loops[0].x + 5;
    // 22 units into the text is 2.2 cells, so column 2; the 62 used for the drag is column 6.
    moveto(g(), left + 22, top() + 10);
    guikey(-1, true, 0);
    frame();
    EXPECT_EQ(focusededitor()->cursorcol, 2);
    // Here -1 stands for no mark: a press without movement selects nothing.
    EXPECT_EQ(focusededitor()->markcol, -1);
    pointat(g(), left + 62, top() + 10);
    frame();
    EXPECT_EQ(focusededitor()->markcol, 6) << "a drag sets the mark";
    EXPECT_EQ(focusededitor()->cursorcol, 2);
    guikey(-1, false, 0);
    frame();
    // The character replaces the marked columns 2 to 5, "cdef".
    type("X");
    EXPECT_EQ(rowsof(*focusededitor()), "abXgh");
}

TEST_F(fieldtest, boxesbylengthandheight)
{
    // The width is ten units a character plus ten: 12 gives 130 and -10 gives 110. A negative
    // length wraps instead of limiting the columns, so the 19 characters of the second row break
    // into two lines, 40 units. A height of 3 fixes the box at 60: two rows take 40 and need no
    // slider, five take 100 and get one.
    struct row
    {
        int length, height;
        const char *rows;
        float w, h;
        int sliders;
    } rows[] = {
        { 12, 0, "abc", 130, 20, 0 },
        { -10, 0, "aaaa bbbb cccc dddd", 110, 40, 0 }, // wraps at 100 and grows with its text
        { -10, 0, "short", 110, 20, 0 },
        { 8, 3, "a|b", 90, 60, 0 },                     // fewer rows than fit: no slider
        { 8, 3, "a|b|c|d|e", 90, 60, 1 },
    };
    for(const row &r : rows)
    {
        // Without this the lookup by name would return the editor of the previous row, with its
        // limits.
        freeeditors();
        texteditor &e = *findeditor("box", editorpermanent, false);
        e.reset();
        std::string all = r.rows;
        for(size_t at = 0;;)
        {
            size_t bar = all.find('|', at);
            // At the last piece bar is npos; the count npos - at is still larger than what is
            // left, and substr stops at the end of the string.
            e.addrow(all.substr(at, bar - at).c_str());
            if(bar == std::string::npos) break;
            at = bar + 1;
        }
        // The null text leaves the rows filled in above alone.
        items = [&](g3d_gui &ui, bool) { ui.addfield("box", 0xFFFFFF, r.length, r.height, nullptr, editorpermanent); };
        frame();
        ASSERT_EQ(rec.loops.size(), 1u) << r.rows;
        EXPECT_FLOAT_EQ(rec.loops[0].w, r.w) << r.rows;
        EXPECT_FLOAT_EQ(rec.loops[0].h, r.h) << r.rows;
        EXPECT_EQ(int(rec.quadsof("data/guislider.png").size()), r.sliders) << r.rows;
        // Wrapped text is still one row however many lines it fills, so a field of height 0 allows
        // a single row.
        EXPECT_EQ(e.maxrows, r.height > 0 ? -1 : 1);
        EXPECT_EQ(e.maxcols, r.length < 0 ? -1 : r.length);
        // a multi-row field sits in a list across with its slider
        if(r.height > 0)
        {
            // Index 1 is the first list after the window's root: 90 wide alone, 110 with the
            // slider's 20.
            EXPECT_EQ(layout.listframes[g().firstlist + 1].width, int(r.w) + (r.sliders ? 20 : 0));
        }
    }
}

TEST_F(fieldtest, afieldsharedbytwowindowsshowsoneeditor)
{
    window other;
    vec3 otherorigin(0, 20, 0);
    other.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui);
        // The same name as in the fixture's window, so both fields find one editor.
        ui.addfield("f", 0xFFFFFF, 12, 0, nullptr, editorpermanent);
        ui.endwindow();
    };
    items = [&](g3d_gui &ui, bool) { ui.addfield("f", 0xFFFFFF, 12, 0, nullptr, editorpermanent); };
    module.place = [&] {
        placegui(&w, &origin, placescreen);
        placegui(&other, &otherorigin, placescreen);
    };
    frame();
    ASSERT_EQ(editorlist.length, 1);
    // The text survives the next build because neither caller passes one that would reset it.
    editorlist[0]->settext("shared");
    frame();
    EXPECT_EQ(rec.counttext("shared"), 2);
}

TEST_F(fieldtest, wherekeysgowhileafieldhasthekeyboard)
{
    struct row
    {
        // With maxrows -1 an Enter or Tab that carries a character inserts a row break or a tab;
        // with 1 both commit. Code 13 without a character commits even with many rows. Keys that
        // are not consumed leave text and state as they were.
        int maxrows, code, unicode;
        bool consumed;
        int state;
        const char *rows;
    } rows[] = {
        { -1, 271, 0, true, inputcommit, "ab" }, // keypad Enter commits even with many rows
        { -1, 13, 13, true, inputediting, "a|b" },
        { 1, 13, 13, true, inputcommit, "ab" },
        { -1, 13, 0, true, inputcommit, "ab" },
        { -1, 9, 9, true, inputediting, "a\tb" },
        { 1, 9, 9, true, inputcommit, "ab" },
        { -1, 27, 27, true, inputcancel, "ab" },
        { -1, 'x', 'x', true, inputediting, "axb" },
        { -1, 8, 8, true, inputediting, "b" },
        { -1, 276, 0, true, inputediting, "ab" },
        { -1, 282, 0, false, inputediting, "ab" }, // F1 is not the field's
        { -1, 17, 17, false, inputediting, "ab" },
    };
    for(const row &r : rows)
    {
        freeeditors();
        texteditor &e = *findeditor("keys", editorpermanent, true, "ab");
        // Between the two letters, so an insertion lands in the middle and a deletion takes the a.
        e.cursorcol = 1;
        e.maxrows = r.maxrows;
        // Set by hand, as no click or frame has run for this editor.
        guis.textinputstate = inputediting;
        EXPECT_EQ(guikey(r.code, true, r.unicode), r.consumed) << r.code;
        EXPECT_EQ(guis.textinputstate, r.state) << r.code;
        EXPECT_EQ(rowsof(e), r.rows) << r.code;
        // a release changes nothing, and is the field's when its press was
        guis.textinputstate = inputediting;
        guikey(r.code, false, 0);
        EXPECT_EQ(rowsof(e), r.rows) << r.code;
        EXPECT_EQ(guis.textinputstate, inputediting) << r.code;
    }
}

TEST_F(fieldtest, thewheeloveraworldwindowscrollsthefocusededitor)
{
    window world;
    vec3 at(0, 100, -10);
    world.content = [&](g3d_gui &ui, bool) {
        ui.beginwindow(0, 0.1f, nullptr, true);
        ui.addtext("text", 0xFFFFFF, nullptr);
        ui.endwindow();
    };
    module.place = [&] { placegui(&world, &at, 0); };
    frame();
    // The test needs a window under the cursor, since it shows that the focused editor gets the
    // wheel before that window does.
    ASSERT_NE(guis.pointedwindow, nullptr);
    texteditor &e = *findeditor("scroll", editorpermanent, true, "a");
    e.addrow("b");
    e.addrow("c");
    guis.textinputstate = inputediting;
    EXPECT_TRUE(guikey(-5, true, 0));
    EXPECT_TRUE(guikey(-5, true, 0));
    EXPECT_TRUE(guikey(-4, true, 0));
    EXPECT_EQ(e.cursorrow, 1);
    EXPECT_FLOAT_EQ(at.y, 100) << "the window stays";
}

TEST_F(fieldtest, guifieldsetsitsaliasandrunsitsscript)
{
    run("fieldalias = was; newgui m [guitext one; guifield fieldalias 0 [echo got $fieldalias]]");
    run("showgui m");
    items = nullptr;
    module.place = nullptr; // the menu places itself
    frame(1000);
    // the field is the menu's second item, twelve cells wide
    const gui &m = guis.screenwindows[0];
    ASSERT_NE(rec.findtext("was"), nullptr);
    ASSERT_EQ(rec.loops.size(), 1u);
    EXPECT_FLOAT_EQ(rec.loops[0].w, 130);
    // The text line takes the first 20 units, so the middle of the field is 30 below the top.
    moveto(m, 0, -rootframe(m).height + 30);
    guikey(-1, true, 0);
    frame();
    guikey(-1, false, 0);
    type("X");
    guikey(13, true, 13);
    frame();
    // The alias is set before the script runs, and the brackets delay the expansion of $fieldalias
    // until then, so the echo shows the new text.
    EXPECT_STREQ(aliasvalue("fieldalias"), "wasX");
    EXPECT_STREQ(takelines(), "\f1got wasX") << "the change script runs at once";
    EXPECT_TRUE(pendingactions.empty());
    frame();
    EXPECT_NE(rec.findtext("wasX"), nullptr);

    // guieditor: a permanent editor without a text of its own, its result unused
    run("newgui e [guieditor ed 0 2 0]; showgui e");
    frame(1000);
    texteditor *ed = findeditor("ed", editorfield, false);
    EXPECT_EQ(ed->mode, int(editorpermanent));
    // Height 2 is two lines of 20, and length 0 falls back to 12 columns.
    EXPECT_EQ(ed->boxheight, 40);
    EXPECT_EQ(ed->maxcols, 12);
    run("cleargui 0");
    frame();
    // findeditor makes an editor when it finds none, so only the same address shows that this one
    // was kept.
    EXPECT_EQ(findeditor("ed", editorfield, false), ed) << "kept after its menu closed";
}
