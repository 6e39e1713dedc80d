// Keys and the command line in the real program: key events are pushed into
// SDL's own queue by pushkeyevent, so they take the whole way through the
// event loop, the key map of "data/keymap.cfg" and the default bindings.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "harness.h"

using namespace e2e;

namespace
{
    // press and release of a key that types its own character
    std::string typed(const std::string &text)
    {
        std::string s;
        for(unsigned char c : text) s += "tk " + std::to_string(c) + " " + std::to_string(c) + "; ";
        return s;
    }

    const char *const typekey = "tk = [pushkeyevent $arg1 1 $arg2; pushkeyevent $arg1 0 $arg2]; ";

    // position of the first line equal to the text after position from, or -1
    int findline(const runresult &r, const std::string &line, int from = 0)
    {
        std::vector<std::string> all = r.lines();
        for(int i = from; i < (int)all.size(); i++) if(all[i] == line) return i;
        return -1;
    }
}

TEST(keys, abindingrunsonpressanditsreleasescriptonrelease)
{
    runresult r = rungame("bind F5 [echo kd_press; onrelease [echo kd_release]]; "
                          "pushkeyevent 286 1 0; pushkeyevent 286 0 0; "
                          "sleep 300 [echo kd_done; quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    int press = findline(r, "kd_press");
    int release = findline(r, "kd_release");
    int done = findline(r, "kd_done");
    ASSERT_GE(press, 0) << r.out;
    EXPECT_GT(release, press) << r.out;
    EXPECT_GT(done, release) << r.out;
    EXPECT_EQ(r.countlines("kd_release"), 1) << r.out;
}

TEST(keys, mousebuttonsarekeystoo)
{
    runresult r = rungame("bind MOUSE3 [echo kd_mouse]; pushkeyevent -3 1 0; pushkeyevent -3 0 0; "
                          "sleep 300 [quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("kd_mouse"), 1) << r.out;
}

TEST(keys, typingenteringhistoryandcompletion)
{
    // T opens the line (a default binding); Return enters it
    std::string script = typekey;
    script += "tk 116 116; " + typed("/echo (+ 40 2)") + "tk 13 13; ";
    // Up recalls the line just entered
    script += "sleep 300 [tk 116 116; tk 273 0; tk 13 13; ";
    // Tab completes the command name
    script += "sleep 300 [tk 116 116; " + typed("/ech") + "tk 9 0; " + typed(" kd_tabbed") + "tk 13 13; ";
    script += "sleep 300 [quit]]]";
    runresult r = rungame(script);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("42"), 2) << r.out;
    EXPECT_EQ(r.countlines("kd_tabbed"), 1) << r.out;
}

TEST(keys, bindingsaresavedandreadbackinthenextrun)
{
    std::string home = freshdir("tmkeys");
    runresult first = rungame("bind F6 [echo kd_saved]; editbind F6 [echo kd_edit]; quit", {}, home);
    ASSERT_EQ(first.status, 0) << first.out;
    std::string cfg = readfile(home + "/config.cfg");
    EXPECT_NE(cfg.find("bind \"F6\" [echo kd_saved]\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("editbind \"F6\" [echo kd_edit]\n"), std::string::npos) << cfg;
    runresult second = rungame("pushkeyevent 287 1 0; pushkeyevent 287 0 0; sleep 300 [quit]", {}, home);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.countlines("kd_saved"), 1) << second.out;
}

TEST(gamemodule, eachunknownoptionisreportedonce)
{
    runresult r = rungame("quit", { "-Ykd", "kdplain" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("unknown command-line option: -Ykd"), 1) << r.out;
    EXPECT_EQ(r.countlines("unknown command-line option: kdplain"), 1) << r.out;
}
