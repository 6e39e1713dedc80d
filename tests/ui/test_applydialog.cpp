// The apply dialog: settings that wait for a restart are listed once each in
// a menu at the bottom of the stack, "yes" queues the restarts they need and
// the restarts take them off the list; declining forgets them.  The restart
// commands themselves are never run here: the test drops the changes as they
// would.
#include "tests/ui/guitest.h"
#include "engine/shell/shell.h"

using namespace guitest;

namespace
{
    struct dialogtest : guifixture
    {
        void TearDown() override
        {
            // the queued restarts must not run in a test without a window
            for(char *a : pendingactions) delete[] a;
            pendingactions.shrink(0);
            closerequest = false;
            run("applydialog 1");
            guifixture::TearDown();
        }
        const gui &g() const { return guis.screenwindows[0]; }
        // the dialog's lines from its heading to its question, as drawn
        std::vector<std::string> listed() const
        {
            std::vector<std::string> out;
            bool in = false;
            for(const drawntext &t : rec.texts)
            {
                if(t.text == "the following settings have changed:") in = true;
                if(!in) continue;
                out.push_back(t.text);
                EXPECT_EQ(t.r << 16 | t.g << 8 | t.b, t.text == "yes" || t.text == "no" ? 0xFFFFFF : 0xDDFFDD) << t.text;
            }
            return out;
        }
        void clickline(int i)
        {
            frame(1000);
            pointat(g(), 0, -rootframe(g()).height + 20 * i + 10);
            frame();
            click();
            frame();
            guis.cursorx = 0.01f; // off the window: no button turns red
        }
    };
}

TEST_F(dialogtest, eachsettingislistedonce)
{
    addpendingchange("vertical sync", 1);
    addpendingchange("shaders", 1);
    addpendingchange("vertical sync", 1);
    ASSERT_EQ(openmenus.length, 1);
    EXPECT_EQ(openmenus[0]->name, nullptr) << "a menu of its own, not a script's";
    frame(1000);
    EXPECT_EQ(listed(), (std::vector<std::string>{ "the following settings have changed:", "vertical sync", "shaders",
                                                   "apply changes now?", "yes", "no" }));
    EXPECT_EQ(rec.quadsof("data/guislider.png").size(), 1u) << "the separator";
    EXPECT_EQ(g().content, openmenus[0]);
}

TEST_F(dialogtest, yesqueuestherestartsgraphicsfirst)
{
    addpendingchange("sound configuration", 2);
    addpendingchange("anti-aliasing", 1);
    clickline(5); // heading, two changes, separator, question, yes
    std::vector<std::string> queued;
    for(char *a : pendingactions) queued.push_back(a);
    EXPECT_EQ(queued, (std::vector<std::string>{ "resetgl", "resetsound" }));
    EXPECT_TRUE(closerequest);

    // each restart takes its own entries; the last one takes the dialog away
    droppendingchanges(1);
    ASSERT_EQ(openmenus.length, 1);
    frame();
    EXPECT_EQ(listed()[1], "sound configuration");
    EXPECT_EQ(listed().size(), 5u);
    droppendingchanges(2);
    EXPECT_EQ(openmenus.length, 0);
}

TEST_F(dialogtest, arestartofthewrongkindleavesthedialog)
{
    addpendingchange("sound configuration", 2);
    droppendingchanges(1);
    ASSERT_EQ(openmenus.length, 1);
    frame(1000);
    EXPECT_EQ(listed()[1], "sound configuration");
}

TEST_F(dialogtest, nocloseseverymenuandforgetsthechanges)
{
    addpendingchange("color depth", 1);
    clickline(5);
    EXPECT_TRUE(pendingactions.empty());
    runmenuactions();
    EXPECT_EQ(openmenus.length, 0);
    // the forgotten change does not come back with the next one
    addpendingchange("windowed", 1);
    frame(1000);
    EXPECT_EQ(listed(), (std::vector<std::string>{ "the following settings have changed:", "windowed", "apply changes now?",
                                                   "yes", "no" }));
    EXPECT_STREQ(run("cleargui 0"), "1");
    EXPECT_STREQ(run("cleargui 0"), "0");
}

TEST_F(dialogtest, ascriptmenustaysoverthedialog)
{
    run("newgui m [guitext over]; showgui m");
    addpendingchange("texture quality", 1);
    ASSERT_EQ(openmenus.length, 2);
    EXPECT_STREQ(openmenus.last()->name, "m");
    frame(1000);
    EXPECT_NE(rec.findtext("over"), nullptr);
    EXPECT_TRUE(listed().empty());
    run("cleargui 1");
    frame(1000);
    EXPECT_EQ(listed()[1], "texture quality");
    // the dialog leaving from below a menu leaves that menu on top
    run("showgui m");
    droppendingchanges(3);
    ASSERT_EQ(openmenus.length, 1);
    EXPECT_STREQ(openmenus[0]->name, "m");
}

TEST_F(dialogtest, switchedoffnothingislisted)
{
    run("applydialog 0");
    addpendingchange("shader quality", 1);
    EXPECT_EQ(openmenus.length, 0);
    run("applydialog 1");
    frame();
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(getintvarmax("applydialog"), 1);
    EXPECT_TRUE(findident("applydialog")->flagbits & bitpersistent);
}
