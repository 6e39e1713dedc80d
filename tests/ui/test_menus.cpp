// Script menus: the stack of open menus, the widget commands, the queue of
// actions and when the menus close after them.  Menus are screen windows
// here (gui2d on) on the square test screen; their items start at the top of
// the content box, a line of 20 each.
#include "tests/ui/guitest.h"

using namespace guitest;

// Runs menu scripts from definition to effect, with three registered variables for the widgets to
// change. run defines and shows menus, a frame runs the open menu's script to build its window,
// and a click there only adds command text to pendingactions. runmenuactions then executes the
// queue and closes the menus, unless an action opened another one or came from a widget that keeps
// them open. takelines hands over what was echoed, so the order is frame, click, runmenuactions,
// takelines. Counts of icons and texts refer to the last frame drawn.
int guitestvar = registerintvar("guitestvar", 5, 7, 50, &guitestvar, nullptr, 0);
// Read as an integer this gives 2: the fraction is cut, not rounded.
float guitestfloat = registerfloatvar("guitestfloat", 2.9f, &guitestfloat, nullptr, 0);
// Read as an integer this gives 12, the digits before the first letter.
char *guiteststring = registerstringvar("guiteststring", "12abc", &guiteststring, nullptr, 0);

namespace
{
    // Helpers that turn an item number into a cursor position and a click. They assume that each
    // item above the wanted one is a single line of 20 units.
    struct menutest : guifixture
    {
        void SetUp() override
        {
            guifixture::SetUp();
            // The variable is a global that outlives a test, and some tests run the changes they
            // queue.
            guitestvar = 7;
            for(const char *icon : { "action", "menu", "info", "checkbox_on", "checkbox_off", "radio_on", "radio_off" })
                rec.addpicture(std::string("packages/icons/") + icon + ".jpg", 64, 64);
        }
        const gui &g() const { return guis.screenwindows[0]; }
        int contentheight() const { return rootframe(g()).height; }
        // the cursor on the middle of item i (0 the first after the caption tab)
        void pointatitem(int i, float wx = 0)
        {
            frame(1000); // past the opening zoom
            // Item 2, for example, starts 40 below the top of the content and is pointed at 50
            // below it.
            pointat(g(), wx, -contentheight() + 20 * i + 10);
            frame();
        }
        // Returns with the click's commands still queued; the test then runs or deletes them.
        void clickitem(int i)
        {
            pointatitem(i);
            click();
            frame();
        }
        std::vector<std::string> queued() const
        {
            // Copies the texts, so the result stays valid after the queue's own strings are
            // deleted.
            std::vector<std::string> out;
            for(char *a : pendingactions) out.push_back(a);
            return out;
        }
        int iconcount(const char *icon) const
        {
            // Counts what the last frame drew, even if the menu has closed since.
            return int(rec.quadsof(std::string("packages/icons/") + icon + ".jpg").size());
        }
    };
}

TEST_F(menutest, thestackofmenus)
{
    run("newgui a [guitext x]; newgui b [guitext y] \"b's caption\"; newgui c [guitext z]");
    run("showgui a; showgui b; showgui c");
    EXPECT_EQ(openmenus.length, 3);
    EXPECT_STREQ(openmenus.last()->name, "c");
    // back to a menu lower down: the ones above it go
    run("showgui a");
    EXPECT_EQ(openmenus.length, 1);
    // The result tells whether anything closed: 1 with a menu open, 0 with none left.
    EXPECT_STREQ(run("cleargui 0"), "1");
    EXPECT_STREQ(run("cleargui 0"), "0");
    // An unknown name is not put on the stack.
    run("showgui nosuch");
    EXPECT_EQ(openmenus.length, 0);

    // the top menu again: same stack, the zoom restarts on the first tab
    run("showgui a; showgui b");
    // Neither value is one a menu has just after opening, so the reset by showgui becomes visible.
    menuselectedtab = 3;
    menuopentime = 5;
    run("showgui b");
    EXPECT_EQ(openmenus.length, 2);
    EXPECT_EQ(menuselectedtab, 1);
    EXPECT_EQ(menuopentime, realclock);
    EXPECT_STREQ(run("cleargui 1"), "1");
    EXPECT_STREQ(openmenus.last()->name, "a");
    // One menu is open, so asking for five still yields 1.
    EXPECT_STREQ(run("cleargui 5"), "1");

    // the caption names the menu's tab, else its name
    run("showgui b");
    frame(1000);
    EXPECT_NE(rec.findtext("b's caption"), nullptr);
    ASSERT_NE(rec.findtext("y"), nullptr);
    EXPECT_EQ(rec.findtext("y")->g, 0xFF) << "text lines in 0xDDFFDD";
    EXPECT_EQ(rec.findtext("y")->r, 0xDD);
    EXPECT_EQ(iconcount("info"), 1);
    // Redefining the menu while it is open changes what the next frame builds; the empty caption
    // falls back to the name.
    run("newgui b [guitext y] \"\"");
    frame();
    EXPECT_NE(rec.findtext("b"), nullptr);
}

TEST_F(menutest, abuttonqueuesitsactionandthemenusclose)
{
    run("newgui m [guibutton one [echo first]; guibutton two [showgui other]; guibutton three]; newgui other [guitext o]");
    run("showgui m");
    clickitem(0);
    EXPECT_EQ(queued(), (std::vector<std::string>{ "echo first" }));
    EXPECT_STREQ(takelines(), "") << "nothing runs while the window is built";
    // Nothing in the queue opens a menu, so the whole stack is closed after it has run.
    runmenuactions();
    EXPECT_STREQ(takelines(), "\f1first");
    EXPECT_EQ(openmenus.length, 0);
    // The icon follows the action's text: showgui gives the menu icon, and the empty action of
    // three counts as an ordinary one. The menu is closed by now, but the record of its last frame
    // remains.
    EXPECT_EQ(iconcount("action"), 3 - 1) << "the two without showgui";
    EXPECT_EQ(iconcount("menu"), 1);

    // an action that opens a menu keeps the menus open
    run("showgui m");
    clickitem(1);
    runmenuactions();
    EXPECT_EQ(openmenus.length, 2);
    EXPECT_STREQ(openmenus.last()->name, "other");

    // an empty action runs the label
    run("cleargui; showgui m; alias three [echo label ran]");
    clickitem(2);
    // The label itself is queued as the command, and it finds the alias when the queue runs.
    EXPECT_EQ(queued(), (std::vector<std::string>{ "three" }));
    runmenuactions();
    EXPECT_STREQ(takelines(), "\f1label ran");
    EXPECT_EQ(openmenus.length, 0);
}

TEST_F(menutest, insideguistayopenthemenusstay)
{
    // Staying open goes with the button clicked, not with the menu: one is inside the block, two
    // is outside it.
    run("newgui m [guistayopen [guibutton one [echo first]]; guibutton two [echo second]]");
    run("showgui m");
    clickitem(0);
    runmenuactions();
    EXPECT_STREQ(takelines(), "\f1first");
    EXPECT_EQ(openmenus.length, 1);
    clickitem(1);
    runmenuactions();
    EXPECT_STREQ(takelines(), "\f1second");
    EXPECT_EQ(openmenus.length, 0);
    // it also runs outside a menu build
    run("guistayopen [echo body]");
    EXPECT_STREQ(takelines(), "\f1body");
}

TEST_F(menutest, widgetcommandsoutsideabuilddonothing)
{
    // With no window being built these commands give no result, and guilist and guinoautotab skip
    // their bodies; guistayopen differs and runs its body anywhere.
    EXPECT_STREQ(run("guibutton x [echo y]; guitext t; guilist [echo inside]; guinoautotab [echo inside]; "
                     "guislider guitestvar; guicheckbox c guitestvar 1 0; guititle t; guitab t; guibar; "
                     "guiimage x y 1 0 z; guiradio r guitestvar 1; guibitfield b guitestvar 1; guilistslider guitestvar \"1 2\"; "
                     "guiservers x"),
                 "(none)");
    EXPECT_STREQ(takelines(), "");
    EXPECT_TRUE(pendingactions.empty());
}

TEST_F(menutest, hoveringabuttonnamesitsrollover)
{
    // The button takes the first 20 units and the picture the next 40, so a point 40 below the top
    // is the middle of the picture.
    run("newgui m [guibutton label [echo act]; guiimage pic [echo pic] 1 0 \"\"]");
    rec.addpicture("pic", 64, 64);
    run("showgui m");
    pointatitem(0);
    EXPECT_STREQ(aliasvalue("guirollovername"), "label");
    EXPECT_STREQ(aliasvalue("guirolloveraction"), "echo act");
    // the picture is the next item, two lines high
    pointat(g(), 0, -contentheight() + 40);
    frame();
    EXPECT_STREQ(aliasvalue("guirolloverimgpath"), "pic");
    EXPECT_STREQ(aliasvalue("guirolloverimgaction"), "echo pic");
    // Hovering alone sets the aliases; an action is queued only by a click.
    EXPECT_TRUE(pendingactions.empty());
}

TEST_F(menutest, guiimagetakestheotherpictureornone)
{
    rec.addpicture("pic", 64, 64);
    // The first image finds neither picture and draws nothing, the second falls back to pic, and
    // the third draws pic with the overlay: two pictures and one overlay in all.
    run("newgui m [guiimage nosuch [] 1 0 alsonosuch; guiimage nosuch [] 1 0 pic; guiimage pic [] 1 1 \"\"]");
    run("showgui m");
    frame(1000);
    EXPECT_EQ(rec.quadsof("pic").size(), 2u);
    EXPECT_EQ(rec.quadsof("data/guioverlay.png").size(), 1u);
}

TEST_F(menutest, asecondarybuttonreleaseoverawindowclosesonemenu)
{
    run("newgui a [guitext x]; newgui b [guitext y]; showgui a; showgui b");
    frame(1000);
    ASSERT_NE(guis.pointedwindow, nullptr) << "the cursor starts in the middle of the menu";
    // The press is consumed but closes nothing; the menu goes on the release.
    EXPECT_TRUE(guikey(-3, true, 0));
    EXPECT_EQ(openmenus.length, 2);
    EXPECT_TRUE(guikey(-3, false, 0));
    EXPECT_EQ(openmenus.length, 1);
    frame(1000);
    // Close to the left edge and clear of the menu, so the release that follows has no window to
    // close.
    guis.cursorx = 0.01f;
    frame();
    EXPECT_EQ(guis.pointedwindow, nullptr);
    guikey(-3, false, 0);
    EXPECT_EQ(openmenus.length, 1);
}

TEST_F(menutest, guisliderwithoutamaximumtakesthevariablesrange)
{
    // The one-letter caption makes the menu 98 wide, from -49 to 49, so 48 and -49 reach the two
    // ends of the slider. No limits, or a maximum below the minimum as in 1 0, take the variable's
    // 5 to 50. Valid limits are used as given, even where they go past the variable's own, hence
    // the queued 0.
    struct row
    {
        const char *menu;
        float wx;
        const char *queued;
    } rows[] = {
        { "guislider guitestvar", 48, "guitestvar 50" },
        { "guislider guitestvar", -49, "guitestvar 5" },
        { "guislider guitestvar 1 0", -49, "guitestvar 5" },
        { "guislider guitestvar 0 100 [echo moved]", -49, "guitestvar 0" },
    };
    for(const row &r : rows)
    {
        // The previous row ran its queued change, so the start value has to be restored.
        guitestvar = 7;
        fixedstring script;
        formatfixed(script, "newgui s [%s]; showgui s", r.menu);
        run(script);
        pointatitem(0, r.wx);
        EXPECT_TRUE(pendingactions.empty());
        // A slider follows the cursor while the button is held, so one frame in this state is
        // enough to queue a change.
        guis.primaryheld = true;
        frame();
        guis.primaryheld = false;
        std::vector<std::string> q = queued();
        // Stops the test before q[0] is read from an empty vector.
        ASSERT_GE(q.size(), 1u) << r.menu;
        EXPECT_EQ(q[0], r.queued) << r.menu;
        EXPECT_EQ(q.size(), strstr(r.menu, "echo") ? 2u : 1u);
        runmenuactions();
        // Moving a slider closes nothing, so the menu has to be cleared before the next row.
        run("cleargui");
        takelines();
    }
}

TEST_F(menutest, acheckboxwithzeroandzerotoggles)
{
    // The flag is an alias, not a registered variable. Zero for both values would leave nothing to
    // switch between, so the box uses 1 and 0.
    run("guitestflag = 0; newgui c [guicheckbox box guitestflag 0 0]; showgui c");
    const char *expected[] = { "1", "0", "1" };
    for(const char *e : expected)
    {
        clickitem(0);
        runmenuactions();
        EXPECT_STREQ(aliasvalue("guitestflag"), e);
        EXPECT_EQ(openmenus.length, 1) << "variable widgets close nothing";
    }
    // The last frame was drawn before the third change ran, so it still shows the box off; the
    // next frame shows it on.
    EXPECT_EQ(iconcount("checkbox_on"), 0);
    frame();
    EXPECT_EQ(iconcount("checkbox_on"), 1);
}

TEST_F(menutest, checkboxvalues)
{
    // A value equal to off becomes on, and other values become off, so 9 with 7 and 3 gives 3.
    // When both are 0, on counts as 1: 0 gives 1 and 1 gives 0.
    struct row
    {
        int value, on, off, expected;
    } rows[] = { { 0, 0, 0, 1 }, { 1, 0, 0, 0 }, { 5, 0, 5, 0 }, { 0, 0, 5, 5 }, { 3, 7, 3, 7 }, { 7, 7, 3, 3 }, { 9, 7, 3, 3 } };
    for(const row &r : rows) EXPECT_EQ(checkboxtoggle(r.value, r.on, r.off), r.expected) << r.value << " " << r.on << " " << r.off;
}

TEST_F(menutest, radiosandbitfields)
{
    guitestvar = 6; // bits 2 and 4
    run("newgui r [guiradio six guitestvar 6; guiradio eight guitestvar 8 [echo changed]; "
        "guibitfield four guitestvar 4; guibitfield one guitestvar 1]; showgui r");
    frame(1000);
    EXPECT_EQ(iconcount("radio_on"), 1);
    EXPECT_EQ(iconcount("radio_off"), 1);
    EXPECT_EQ(iconcount("checkbox_on"), 1);
    EXPECT_EQ(iconcount("checkbox_off"), 1);
    // The radio already chosen queues nothing. Bit fields flip their own bit and keep the rest: 6
    // without 4 is 2, and 6 with 1 is 7.
    struct row
    {
        int item;
        std::vector<std::string> queued;
    } rows[] = {
        { 0, {} },
        { 1, { "guitestvar 8", "echo changed" } },
        { 2, { "guitestvar 2" } },
        { 3, { "guitestvar 7" } },
    };
    for(const row &r : rows)
    {
        clickitem(r.item);
        EXPECT_EQ(queued(), r.queued) << r.item;
        // The changes are dropped without running, so guitestvar is still 6 for the next row. The
        // strings belong to the queue and must be deleted before shrink drops the pointers.
        for(char *a : pendingactions) delete[] a;
        pendingactions.shrink(0);
    }
}

TEST_F(menutest, alistsliderstartsatthefirstentrynotbelowthevalue)
{
    guitestvar = 3;
    // Spaces, tabs and newlines all separate entries. For the value 3 the first entry not below it
    // is 4, at index 2.
    run("newgui l [guilistslider guitestvar [1 2\t4\n8]]; showgui l");
    frame(1000);
    // index 2 of 0..3 along the 98 of the caption's tab, labelled with the value
    const drawntext *label = rec.findtext("3");
    ASSERT_NE(label, nullptr);
    int w = rootframe(g()).width;
    // With w at 98 and a label 10 wide the travel is 88, so the label starts at -49 + 10 - 5 + 176
    // / 3 = 14 in whole numbers.
    EXPECT_EQ(label->x, -w / 2 + 10 - 5 + (w - 10) * 2 / 3);
    // One unit inside the right edge, where the last entry lies.
    pointatitem(0, float(w / 2 - 1));
    guis.primaryheld = true;
    frame();
    guis.primaryheld = false;
    EXPECT_EQ(queued(), (std::vector<std::string>{ "guitestvar 8" }));
    runmenuactions();

    // beyond every entry: the last
    guitestvar = 40;
    frame();
    ASSERT_NE(rec.findtext("40"), nullptr);
    // Two characters leave a travel of 78; at index 3 of 3 the label starts at 29 and ends at the
    // right edge, 49.
    EXPECT_EQ(rec.findtext("40")->x, -w / 2 + 10 - 10 + (w - 20) * 3 / 3);
}

TEST_F(menutest, walkingawayfromaworldmenuclosesit)
{
    run("newgui a [guitext x]; newgui b [guitext y]; showgui a; showgui b");
    // The rows run in order on the same two menus. At y 150 the distance is about 111 and both
    // stay; at 170 it is about 131, past the limit, and both close. With gui2d on the distance
    // does not count, so 500 is harmless.
    struct row
    {
        int gui2dsetting;
        float y;
        int open;
    } rows[] = { { 1, 500, 2 }, { 0, 150, 2 }, { 0, 170, 0 } };
    // the anchor stands 40 ahead at the feet: (0, 40, -13); menuautoclose is 120
    for(const row &r : rows)
    {
        gui2d = r.gui2dsetting;
        camera.pos = vec3(0, r.y, 0);
        frame();
        EXPECT_EQ(openmenus.length, r.open) << r.gui2dsetting << " " << r.y;
    }
}

TEST_F(menutest, themenuorigin)
{
    camera.pos = vec3(10, 20, 30);
    camera.yaw = 90;
    vec3 o;
    // Yaw 90 looks along positive x, so the 40 ahead make 10 + 40 = 50, y stays at 20, and the
    // feet are at 30 - 13 = 17.
    menuorigin(o);
    EXPECT_NEAR(o.x, 50, 1e-4);
    EXPECT_NEAR(o.y, 20, 1e-4);
    EXPECT_NEAR(o.z, 17, 1e-4);
}

TEST_F(menutest, queuedchangesbykind)
{
    run("guitestalias = 7");
    struct row
    {
        // Registered variables are set by name and value, an alias by an assignment with =. A
        // command or an unknown name queues nothing, not even its change script, and reads as 0.
        const char *name, *onchange;
        int value;
        std::vector<std::string> queued;
        int readback;
    } rows[] = {
        { "guitestvar", "", 9, { "guitestvar 9" }, 7 },
        { "guitestfloat", "echo x", 3, { "guitestfloat 3", "echo x" }, 2 },
        { "guiteststring", "", 4, { "guiteststring 4" }, 12 },
        { "guitestalias", "", 5, { "guitestalias = 5" }, 7 },
        { "echo", "echo y", 1, {}, 0 },
        { "nosuchname", "echo y", 1, {}, 0 },
    };
    for(const row &r : rows)
    {
        queuevarchange(r.name, r.value, r.onchange);
        EXPECT_EQ(queued(), r.queued) << r.name;
        // Still the old value, since queuing a change does not run it.
        EXPECT_EQ(identintvalue(r.name), r.readback) << r.name;
        for(char *a : pendingactions) delete[] a;
        pendingactions.shrink(0);
    }
}

TEST_F(menutest, amenuredefiningitselfkeepsitsrunningscript)
{
    // The script replaces its own menu while it is running, so the old text must stay alive until
    // its last command has run.
    run("newgui self [newgui self [echo second]; echo first]; showgui self");
    frame(1000);
    // A frame runs the script twice, once to measure and once to draw. The first pass finishes the
    // old script and the second already uses the new one.
    EXPECT_STREQ(takelines(), "\f1first|\f1second");
    frame();
    EXPECT_STREQ(takelines(), "\f1second|\f1second");
}

TEST_F(menutest, onlyplainhostnamesconnect)
{
    struct row
    {
        // Letters, digits, dots, hyphens and a colon pass, while an empty name fails. Several of
        // the refused characters have a meaning in scripts: a semicolon separates commands, and
        // quotes and brackets delimit text.
        const char *host;
        bool ok;
    } rows[] = {
        { "example.org", true }, { "192.168.0.1:28785", true }, { "a-b.c", true }, { "", false },
        { "a;quit", false },     { "a b", false },               { "a_b", false }, { "x\"y", false }, { "h[x]", false },
    };
    for(const row &r : rows) EXPECT_EQ(connectablehost(r.host), r.ok) << r.host;
}
