// Key map, bindings and key dispatch, driven through the script commands and
// dispatchkey as the event loop would.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/driver/keys.h"
#include "engine/driver/cmdline.h"
#include "engine/shell/leastmodule.h"
#include "engine/physics/physics.h"
#include "engine/editor/editor.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"
#include "tests/driver/drivertest.h"

// the dispatcher reads the life state of this client's player
namespace
{
    // Drives the key map through script text and key events and checks what the bound actions
    // leave behind. Tests bind actions with run, send presses and releases through dispatchkey,
    // then read the kt_ aliases, the command line or the captured console errors. The fixture
    // swaps gameclient for a client whose player's life state a test can set, because that state
    // and ineditmode decide which action of a key runs. Releases depend on the press before them:
    // onrelease queues its script while the press action is running.
    struct lifestateclient : leastmodule::leastclient
    {
        dynent player;
        dynent *dynentat(int index) override { return index == 0 ? &player : nullptr; }
    };
    lifestateclient testclient;
}

// Starts at -1, a value no key state has, so a handler that has not run cannot pass for one that
// received 0 or 1.
static int holddown = -1, holdcalls = 0;
static void testhold(int *down)
{
    holddown = *down;
    holdcalls++;
}
SCRIPTCOMMAND(testhold, "D");

using namespace drivertest;

namespace
{

    void press(int code) { dispatchkey(code, true, 0); }
    void release(int code) { dispatchkey(code, false, 0); }

    struct keys : testing::Test
    {
        void SetUp() override
        {
            // The key map is global, so it is emptied before the four keys below are mapped;
            // otherwise actions of an earlier test could still run.
            releasekeymap();
            errors.clear();
            consolecapture = captureerrors;
            testclient.player.lifestate = lifealive;
            savedclient = gameclient;
            gameclient = &testclient;
            ineditmode = false;
            run("keymap 97 A; keymap 98 B; keymap -1 MOUSE1; keymap 300 F1");
        }
        void TearDown() override
        {
            // The open line and overridemode are global and would reach the next test, even when a
            // failed ASSERT ends this one early.
            if(commandlineopen()) opencommandline(nullptr);
            consolecapture = nullptr;
            overridemode = false;
            releasekeymap();
            gameclient = savedclient;
        }
        igameclient *savedclient = nullptr;
    };
}

TEST_F(keys, namesmatchwithoutcase)
{
    run("bind a [kt_hit = yes]");
    EXPECT_EQ(run("getbind A"), "kt_hit = yes");
    EXPECT_EQ(findkey("f1"), findkey("F1"));
    EXPECT_EQ(findkey("nosuchkey"), nullptr);
}

TEST_F(keys, pressrunsthebindingofthesituation)
{
    // Edit mode wins over the life state: the last row sets both and expects the edit action.
    struct
    {
        bool editmode;
        int lifestate;
        const char *specaction;
        const char *expected;
    } cases[] = {
        { false, 0, "kt_ran = spec", "normal" },
        { false, 5, "kt_ran = spec", "spec" },
        { false, 5, "", "normal" }, // an empty spectator action falls back
        { true, 5, "kt_ran = spec", "edit" },
    };
    for(auto &c : cases)
    {
        run("bind A [kt_ran = normal]; editbind A [kt_ran = edit]");
        run((std::string("specbind A [") + c.specaction + "]").c_str());
        ineditmode = c.editmode;
        testclient.player.lifestate = c.lifestate;
        // Reset for each case, so a press that runs nothing yields none and not the result of the
        // case before.
        run("kt_ran = none");
        press('a');
        release('a');
        EXPECT_EQ(alias("kt_ran"), c.expected) << c.editmode << " " << c.lifestate << " [" << c.specaction << "]";
    }
}

TEST_F(keys, emptyeditactionfallsbacktonormal)
{
    run("bind B [kt_ran = normal]; kt_ran = none");
    ineditmode = true;
    press('b');
    EXPECT_EQ(alias("kt_ran"), "normal");
}

TEST_F(keys, releasereachesthebindingafterthecommandlineopened)
{
    // The action opens the line itself, so its release arrives while keys are going to that line.
    // The release must still find the binding, or the queued script would not run.
    run("bind A [saycommand; onrelease [kt_released = 1]]; kt_released = 0");
    press('a');
    ASSERT_TRUE(commandlineopen());
    release('a');
    EXPECT_EQ(alias("kt_released"), "1");
    EXPECT_TRUE(commandlineopen());
    EXPECT_STREQ(commandlinetext(), ""); // the release was not typed
    // a key that did not run its press now goes to the line
    dispatchkey('b', true, 'b');
    EXPECT_STREQ(commandlinetext(), "b");
}

TEST_F(keys, releasescriptsrunonceandadoublepressdropsthem)
{
    // A counter tells one run from two: after the double press a single release must give 2, where
    // two queued scripts would give 3.
    run("kt_count = 0; bind A [onrelease [kt_count = (+ $kt_count 1)]]");
    press('a');
    release('a');
    EXPECT_EQ(alias("kt_count"), "1");
    press('a');
    press('a'); // the first queued release is dropped
    release('a');
    EXPECT_EQ(alias("kt_count"), "2");
    release('a'); // nothing left queued
    EXPECT_EQ(alias("kt_count"), "2");
}

TEST_F(keys, releasescriptstayswithitsownkey)
{
    run("kt_a = 0; bind A [onrelease [kt_a = 1]]; bind B []");
    press('a');
    press('b');
    release('b');
    EXPECT_EQ(alias("kt_a"), "0");
    release('a');
    EXPECT_EQ(alias("kt_a"), "1");
}

TEST_F(keys, anactionthatrebindsitskeyfinishestheoldtext)
{
    // The inner bind replaces the text that is still being run. The assignment after it must
    // execute all the same, so the running text has to outlive the rebinding.
    run("kt_step = 0; bind A [bind A [kt_step = second]; kt_step = first]");
    press('a');
    release('a');
    EXPECT_EQ(alias("kt_step"), "first");
    EXPECT_EQ(run("getbind A"), "kt_step = second");
    press('a');
    EXPECT_EQ(alias("kt_step"), "second");
}

TEST_F(keys, thekeymapgrowingwhileanactionrunskeepsitsreleases)
{
    // onrelease comes first, so a release is already queued for A when the 200 new keys make the
    // map grow. A's entry must keep its address, which the comparison with before checks.
    std::string grow = "bind A [onrelease [kt_grown = done]; ";
    for(int i = 0; i < 200; i++) grow += "keymap " + std::to_string(5000 + i) + " KTG" + std::to_string(i) + "; ";
    grow += "]; kt_grown = no";
    run(grow.c_str());
    keybinding *before = findkey("A");
    press('a');
    release('a');
    EXPECT_EQ(alias("kt_grown"), "done");
    EXPECT_EQ(findkey("A"), before);
    EXPECT_NE(findkey("ktg199"), nullptr);
}

TEST_F(keys, dcommandsgetthekeystate)
{
    run("bind MOUSE1 testhold");
    holdcalls = 0;
    press(-1);
    EXPECT_EQ(holddown, 1);
    release(-1);
    EXPECT_EQ(holddown, 0);
    EXPECT_EQ(holdcalls, 2);
    run("testhold");
    EXPECT_EQ(holddown, 0); // not from a key
}

TEST_F(keys, onreleaseoutsideakeyactiondoesnothing)
{
    run("kt_out = 0; onrelease [kt_out = 1]");
    // With no key action running there is no key to attach the script to, so null comes back.
    EXPECT_EQ(queuekeyrelease("x"), nullptr);
    press('a');
    release('a');
    EXPECT_EQ(alias("kt_out"), "0");
}

TEST_F(keys, unmappedkeysandrefusals)
{
    EXPECT_EQ(run("getbind nokey"), "");
    run("bind nokey [x]");
    overridemode = true;
    run("keymap 400 KTOVER");
    run("editbind A [x]");
    overridemode = false;
    EXPECT_EQ(findkey("KTOVER"), nullptr);
    EXPECT_EQ(run("geteditbind A"), "");
    // The whole list is compared, so getbind and bind on nokey may report it only once between
    // them.
    std::vector<std::string> expected = { "unknown key \"nokey\"", "cannot override keymap 400", "cannot override editbind \"A\"" };
    EXPECT_EQ(errors, expected);
    // a code outside the map is ignored
    press(12345);
}

TEST_F(keys, savebindswritesthenonemptyactionsinkeymaporder)
{
    // B is bound first but must be written last, since A comes first in the key map.
    run("editbind B [edit b]; bind A [say \"hi\"]; specbind A [spec a]");
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    savebinds(f);
    // A stream that was written must be repositioned before it is read, and the text is wanted
    // from its start.
    rewind(f);
    std::string text;
    char buf[256];
    while(fgets(buf, sizeof(buf), f)) text += buf;
    fclose(f);
    EXPECT_EQ(text, "bind \"A\" [say \"hi\"]\nspecbind \"A\" [spec a]\neditbind \"B\" [edit b]\n");
}
