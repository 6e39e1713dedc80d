// The command-line editor: editing keys, entering lines, history and Tab
// completion, fed with key events the way dispatchkey hands them on.
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "engine/driver/cmdline.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"
#include "tests/driver/drivertest.h"

// the clipboard of this binary, in place of the platform's
static std::string testclipboard;
// Cuts the text to the caller's buffer and ends it with a zero, however long the test's clipboard
// is.
static void testclipboardtext(char *buf, int size)
{
    snprintf(buf, size, "%s", testclipboard.c_str());
}

using namespace drivertest;

namespace
{

    // A full keystroke, press and release, so that a test sees the line as it stands after both
    // events.
    void key(int code, int unicode = 0)
    {
        editcommandline(code, true, unicode);
        editcommandline(code, false, unicode);
    }
    // Each character serves as key code and as typed character alike, which suits plain ASCII
    // text.
    void type(const char *text)
    {
        for(const char *p = text; *p; p++) key(*p, *p);
    }
    void tab() { key(SDLK_TAB); }
    void enter() { key(SDLK_RETURN); }
    std::string text() { return commandlinetext(); }

    // Records what the command line sends as chat; everything else about the client comes from
    // leastcom.
    struct chatlog : leastmodule::leastcom
    {
        std::vector<std::string> said;
        void sendchat(const char *text) override { said.push_back(text); }
    };

    // Every test starts with an open, empty line and no caught errors. The capture hook,
    // overridemode and SDL's modifier keys outlive a test, so TearDown resets them even when a
    // failed ASSERT ended the test early.
    struct cmdline : testing::Test
    {
        void SetUp() override
        {
            errors.clear();
            consolecapture = captureerrors;
            opencommandline("");
        }
        void TearDown() override
        {
            opencommandline(nullptr);
            consolecapture = nullptr;
            overridemode = false;
            SDL_SetModState(KMOD_NONE);
        }
    };
}

// A cursor of -1 means the end of the line, other values the index of the character it stands on.
// For "abc", Left gives 2 and Backspace then removes the b, leaving "ac" at 1. When Left and
// Delete remove the last character, the cursor is at the end again and reads -1, not 2.
TEST_F(cmdline, editingkeys)
{
    struct
    {
        const char *start;
        std::vector<int> keys; // a key with 1000 added types that character
        const char *line;
        int cursor;
    } cases[] = {
        { "abc", { SDLK_BACKSPACE }, "ab", -1 },
        { "abc", { SDLK_LEFT, SDLK_BACKSPACE }, "ac", 1 },
        { "abc", { SDLK_HOME, SDLK_BACKSPACE }, "abc", 0 },
        { "abc", { SDLK_HOME, SDLK_DELETE }, "bc", 0 },
        { "abc", { SDLK_LEFT, SDLK_DELETE }, "ab", -1 },
        { "abc", { SDLK_DELETE }, "abc", -1 },
        { "abc", { SDLK_LEFT }, "abc", 2 },
        { "abc", { SDLK_LEFT, SDLK_RIGHT }, "abc", -1 },
        { "abc", { SDLK_HOME, SDLK_RIGHT }, "abc", 1 },
        { "abc", { SDLK_HOME, SDLK_LEFT }, "abc", 0 },
        { "abc", { SDLK_HOME, SDLK_END }, "abc", -1 },
        { "abc", { SDLK_HOME, 1000 + 'x' }, "xabc", 1 },
        { "abc", { SDLK_LEFT, 1000 + 'x', 1000 + 'y' }, "abxyc", 4 },
        { "", { SDLK_LEFT, SDLK_HOME }, "", -1 },
        { "", { SDLK_BACKSPACE, SDLK_DELETE }, "", -1 },
    };
    for(auto &c : cases)
    {
        opencommandline(c.start);
        for(int k : c.keys)
        {
            // This split holds only while the key codes in the table stay below 1000.
            if(k >= 1000) key(k - 1000, k - 1000);
            else key(k);
        }
        EXPECT_EQ(text(), c.line) << c.start;
        EXPECT_EQ(commandlinecursor(), c.cursor) << c.start;
    }
}

TEST_F(cmdline, thelineholdsatmost259characters)
{
    std::string longtext(300, 'q');
    opencommandline(longtext.c_str());
    EXPECT_EQ(text().size(), 259u);
    // One place is left: the r fills it and the s is dropped.
    opencommandline(std::string(258, 'q').c_str());
    type("rs");
    EXPECT_EQ(text(), std::string(258, 'q') + "r");
}

TEST_F(cmdline, ctrlvappendsattheendwhereverthecursoris)
{
    opencommandline("abcd");
    key(SDLK_LEFT);
    key(SDLK_LEFT);
    testclipboard = "XY";
    // The paste reads through this pointer, which is set back before the first check so that no
    // later test gets the test's clipboard.
    clipboardsource = testclipboardtext;
    SDL_SetModState(KMOD_LCTRL);
    key(SDLK_v, 22);
    SDL_SetModState(KMOD_NONE);
    clipboardsource = clipboardtext;
    EXPECT_EQ(text(), "abcdXY");
    // The paste left the cursor where two Lefts had put it, at 2, so the v lands between b and c.
    key('v', 'v'); // without Ctrl it is typed at the cursor
    EXPECT_EQ(text(), "abvcdXY");
}

TEST_F(cmdline, enteringrunsslashlinesandsendstherestaschat)
{
    chatlog chat;
    iclientcom *saved = gameclientcom;
    // The global now points at a local object, so it must be put back before the test returns; the
    // checks in between are EXPECTs for that reason.
    gameclientcom = &chat;
    type("/ct_ran = yes");
    enter();
    EXPECT_FALSE(commandlineopen());
    EXPECT_EQ(alias("ct_ran"), "yes");
    opencommandline("");
    type("hello there");
    enter();
    opencommandline("");
    enter(); // an empty line only closes
    gameclientcom = saved;
    // Exactly one message: neither the slash line nor the empty line reached the chat.
    EXPECT_EQ(chat.said, std::vector<std::string>{ "hello there" });
    EXPECT_FALSE(commandlineopen());
}

TEST_F(cmdline, inputcommandrunsitsactionwiththetext)
{
    // The action finds the entered text in the alias commandbuf, which still holds it after the
    // line has closed.
    run("inputcommand \"\" [ct_got = $commandbuf] \"name:\"");
    ASSERT_TRUE(commandlineopen());
    type("bob");
    tab(); // no completion with an action
    EXPECT_EQ(text(), "bob");
    enter();
    EXPECT_EQ(alias("ct_got"), "bob");
    EXPECT_EQ(alias("commandbuf"), "bob");
}

TEST_F(cmdline, escapeclosesthelinewithoutrunningit)
{
    type("/ct_esc = 1");
    key(SDLK_ESCAPE);
    EXPECT_FALSE(commandlineopen());
    // Running the line would have created the alias. Aliases outlive a test, so this name must not
    // be set by any other test.
    EXPECT_EQ(findident("ct_esc"), nullptr);
}

// Up walks from the newest record to older ones and Down comes back. History is shared by all the
// tests, so only the records made here, the newest ones, are looked at.
TEST_F(cmdline, historyrecallswithoutduplicates)
{
    type("/ct_h1 = 1");
    enter();
    opencommandline("");
    type("/ct_h2 = 2");
    enter();
    opencommandline("");
    type("/ct_h2 = 2");
    enter();
    opencommandline("");
    key(SDLK_UP);
    EXPECT_EQ(text(), "/ct_h2 = 2");
    key(SDLK_UP); // the repeated line made one record
    EXPECT_EQ(text(), "/ct_h1 = 1");
    key(SDLK_DOWN);
    EXPECT_EQ(text(), "/ct_h2 = 2");
    key(SDLK_DOWN); // already the newest
    EXPECT_EQ(text(), "/ct_h2 = 2");
    EXPECT_EQ(commandlinecursor(), -1);
}

TEST_F(cmdline, historycommandrunsarecordagain)
{
    type("/ct_n = (+ $ct_n 1)");
    // Typing has not run the line yet, so the counter can still be set to 0 before Enter makes it
    // 1.
    run("ct_n = 0");
    enter();
    EXPECT_EQ(alias("ct_n"), "1");
    run("history 0");
    EXPECT_EQ(alias("ct_n"), "2");
    // A record number beyond the history does nothing.
    run("history 100000");
    EXPECT_EQ(alias("ct_n"), "2");
    // a record that runs history runs itself once more, never deeper
    opencommandline("");
    // The line is recorded before it runs, so its own history 0 finds itself: 2 becomes 3, the
    // record runs again for 4, and the history inside that run is refused. Called from a script,
    // the record is already inside history, so it counts just once, to 5.
    type("/ct_n = (+ $ct_n 1); history 0");
    enter();
    EXPECT_EQ(alias("ct_n"), "4");
    run("history 0");
    EXPECT_EQ(alias("ct_n"), "5");
}

TEST_F(cmdline, tabcompletesidentifiersinbyteorder)
{
    // Created out of order, so the expected order cannot come from the order of creation. ctzq
    // lacks the underscore and must not turn up.
    run("ctz_b = 1; ctz_a = 1; ctz_c = 1; ctzq = 1");
    type("/ctz_");
    // Past the last match, one Tab leaves the line as it is and the next begins again at the
    // first.
    const char *expected[] = { "/ctz_a", "/ctz_b", "/ctz_c", "/ctz_c", "/ctz_a" };
    for(const char *e : expected)
    {
        tab();
        EXPECT_EQ(text(), e);
    }
    EXPECT_EQ(commandlinecursor(), -1);
    // typing ends the completion: the new text is the new start
    key(SDLK_BACKSPACE);
    // Backspace took the a off "/ctz_a", so the line is now "/ctz_q". No name starts that way, and
    // Tab leaves it unchanged.
    type("q");
    tab();
    EXPECT_EQ(text(), "/ctz_q");
}

// The first line completes from "ctyy_o". If that start lived on after Escape, the Tab on the
// second line would not look for names beginning with "ctz_".
TEST_F(cmdline, anewlinestartsitsowncompletion)
{
    run("ctz_a = 1; ctyy_only = 1");
    type("/ctyy_o");
    tab();
    EXPECT_EQ(text(), "/ctyy_only");
    key(SDLK_ESCAPE);
    opencommandline("");
    type("/ctz_");
    tab();
    EXPECT_EQ(text(), "/ctz_a");
}

TEST_F(cmdline, tabputsaslashinfront)
{
    run("ctyy_only = 1");
    type("ctyy_o");
    tab();
    EXPECT_EQ(text(), "/ctyy_only");
    opencommandline("");
    // On an empty line Tab supplies the slash and picks no name, however often it is pressed.
    tab();
    EXPECT_EQ(text(), "/");
    tab();
    EXPECT_EQ(text(), "/");
}

TEST_F(cmdline, listcompletion)
{
    run("listcomplete ctmap [alpha \"beta gamma\" alps delta]");
    type("/ctmap al");
    tab();
    EXPECT_EQ(text(), "/ctmap alpha");
    tab();
    EXPECT_EQ(text(), "/ctmap alps");
    opencommandline("");
    type("ctmap ");
    tab();
    EXPECT_EQ(text(), "/ctmap alpha");
    tab();
    // The third Tab reaches "beta gamma" because the items come in byte order, alpha, alps, beta
    // gamma, and not in the order of the list. The quotes keep its blank inside one item.
    tab();
    EXPECT_EQ(text(), "/ctmap beta gamma");
    // a command without a completion falls back to names, which hold no blank
    opencommandline("/ctnothing x");
    tab();
    EXPECT_EQ(text(), "/ctnothing x");
}

TEST_F(cmdline, filecompletion)
{
    char dir[] = "/tmp/tmcompleteXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const char *names[] = { "b.cfg", "a.cfg", "c.txt" };
    for(const char *n : names)
    {
        std::string path = std::string(dir) + "/" + n;
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    // The same folder is registered twice, with and without a closing slash. Completing by the
    // extension cfg leaves the extension off the line, while "*" shows whole names.
    run((std::string("complete ctexec \"") + dir + "/\" cfg").c_str());
    run((std::string("complete ctany \"") + dir + "\" \"*\"").c_str());
    type("/ctexec ");
    tab();
    EXPECT_EQ(text(), "/ctexec a");
    tab();
    EXPECT_EQ(text(), "/ctexec b");
    // There is no third cfg file, so the line stays at b.
    tab();
    EXPECT_EQ(text(), "/ctexec b");
    opencommandline("/ctany ");
    std::vector<std::string> seen;
    for(int i = 0; i < 5; i++)
    {
        tab();
        seen.push_back(text());
    }
    // every entry of the directory, its own and its parent's included
    EXPECT_EQ(seen, (std::vector<std::string>{ "/ctany .", "/ctany ..", "/ctany a.cfg", "/ctany b.cfg", "/ctany c.txt" }));
    // rmdir removes only an empty folder, so the files go first.
    for(const char *n : names) remove((std::string(dir) + "/" + n).c_str());
    rmdir(dir);
}

TEST_F(cmdline, savecompletionsandremoval)
{
    // ctsavegone is given a completion and loses it again with the last command, so it must not be
    // saved. The folder of ctsavefiles is saved without its closing slash.
    run("listcomplete ctsavelist [one two]; complete ctsavefiles \"data/\" \"\"; complete ctsavegone data cfg; complete ctsavegone \"\" \"\"");
    // In override mode the command is refused with an error and stores nothing, so ctsaveover must
    // be missing from the saved file as well.
    overridemode = true;
    run("listcomplete ctsaveover [x]");
    overridemode = false;
    EXPECT_EQ(errors, std::vector<std::string>{ "cannot override complete ctsaveover" });
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    savecompletions(f);
    // The same stream is written and then read, so it has to return to the start first; a tmpfile
    // disappears when it is closed.
    rewind(f);
    std::vector<std::string> lines;
    char buf[512];
    while(fgets(buf, sizeof(buf), f)) lines.push_back(buf);
    fclose(f);
    // Looks for whole lines, with the newline that fgets keeps. Completions from other tests may
    // be in the file too, so the list is searched and not compared as a whole.
    auto has = [&](const std::string &l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("listcomplete \"ctsavelist\" [one two]\n"));
    EXPECT_TRUE(has("complete \"ctsavefiles\" \"data\" \"*\"\n"));
    for(auto &l : lines)
    {
        EXPECT_EQ(l.find("ctsavegone"), std::string::npos);
        EXPECT_EQ(l.find("ctsaveover"), std::string::npos);
    }
}
