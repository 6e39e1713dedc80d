// The text editor in the real program: the text commands on files of the
// home directory, and a menu's text field edited with a click and keys
// pushed through SDL's own queue.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "harness.h"

using namespace e2e;

namespace
{
    // Builds the script that types text: a press carrying the character code as first and third
    // argument, then a release with zeros. "h" becomes "pushkeyevent 104 1 104; pushkeyevent 104 0
    // 0; ". The text must be plain ASCII, since a negative code could collide with the -1 used for
    // the click.
    std::string keys(const std::string &text)
    {
        std::string out;
        for(char c : text)
        {
            std::string code = std::to_string(int(c));
            out += "pushkeyevent " + code + " 1 " + code + "; pushkeyevent " + code + " 0 0; ";
        }
        return out;
    }
}

TEST(textedit, commandsonfilesofthehomedirectory)
{
    // the home lies two levels down, so "../../x.txt" would land in top
    std::string top = freshdir("tmtext"), home = top + "/a/b";
    // mkdir makes one level at a time, so the parent comes first.
    mkdir((top + "/a").c_str(), 0755);
    mkdir(home.c_str(), 0755);
    ASSERT_TRUE(writefile(home + "/in.txt", "abc\ndef"));
    ASSERT_TRUE(writefile(home + "/in2.txt", "echo hello"));
    runresult r = rungame("textfocus t; echo list (textlist); echo focus (textfocus); echo mode (textmode 0); "
                          "textload in.txt; textsave out.txt; echo line (textcurrentline); "
                          "echo mark (textmark 0); textselectall; echo mark (textmark 0); "
                          "textcopy; textfocus u; textpaste; textsave u.txt; "
                          "textfocus e; textload in2.txt; textexec; "
                          "textload missing.txt; echo (concatword \"shown<\" (textshow) \">\"); "
                          "textsave ../../x.txt; textsave " + top + "/abs.txt; quit",
                          {}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    // The mark goes from 2 to 1 once everything is selected, and loading a missing file leaves the
    // editor empty, hence "shown<>".
    EXPECT_TRUE(r.inorder({ "list t", "focus t", "mode 3", "line abc", "mark 2", "mark 1", "hello", "shown<>" })) << r.out;
    // The input has no final newline; saving ends the last line with one.
    EXPECT_EQ(readfile(home + "/out.txt"), "abc\ndef\n");
    EXPECT_EQ(readfile(home + "/u.txt"), "abc\ndef\n");
    EXPECT_FALSE(fileexists(top + "/x.txt"));
    EXPECT_FALSE(fileexists(top + "/abs.txt"));
    // A command that did not exist would write no file either, so the two absence checks above
    // need this one.
    EXPECT_FALSE(r.contains("unknown command")) << r.out;
}

TEST(textedit, afieldeditedwithclicksandkeys)
{
    // the field is the seventh of fifteen lines, under the cursor in the middle
    std::string lines;
    for(int i = 0; i < 6; i++) lines += "guitext [line " + std::to_string(i) + "]; ";
    lines += "guifield fa 0 [echo got $fa]; ";
    for(int i = 0; i < 8; i++) lines += "guitext [more " + std::to_string(i) + "]; ";
    const std::string click = "pushkeyevent -1 1 0; pushkeyevent -1 0 0";
    // The sleeps are all queued at once, so their times count from the start of the script and
    // must increase. The brackets delay reading $fa until each step runs.
    runresult r = rungame("moveme 512 512 -3000; newgui f [" + lines + "]; showgui f; "
                          "sleep 600 [" + click + "]; sleep 800 [" + keys("hi") + "]; "
                          "sleep 1000 [pushkeyevent 13 1 13; pushkeyevent 13 0 0]; "
                          "sleep 1300 [echo fa is $fa; " + click + "]; sleep 1500 [" + keys("x") + "]; "
                          "sleep 1700 [pushkeyevent 27 1 27; pushkeyevent 27 0 0]; "
                          "sleep 2000 [echo fa is $fa open (cleargui 0); quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("got hi"), 1) << r.out;
    // The last 1 comes from cleargui: Escape left the field but the menu was still open to be
    // cleared.
    EXPECT_TRUE(r.inorder({ "got hi", "fa is hi", "fa is hi open 1" })) << r.out;
    EXPECT_FALSE(r.contains("got xhi")) << "Escape ends the edit without a result";
}
