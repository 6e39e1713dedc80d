// What a newcomer meets at the first starts: a name, the default map when the
// asked one is missing, the current mode on asking, a command line that
// completes only what exists, and video checkboxes that show what is in use.
#include <gtest/gtest.h>
#include <string>
#include "menudriver.h"

using namespace e2e;

TEST(firststart, afreshplayerhasanameandnoquestionsatthenextstart)
{
    std::string home = freshdir("tmfirst");
    runresult first = rungame("name; team; quit", {}, home);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_TRUE(first.hasline("your name is: unnamed")) << first.out;
    EXPECT_TRUE(first.hasline("your team is: good")) << first.out;
    // the saved name and team are read back without a word
    runresult second = rungame("quit", {}, home);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_FALSE(second.contains("your name is")) << second.out;
    EXPECT_FALSE(second.contains("your team is")) << second.out;
}

TEST(firststart, amissingfirstmapleavesthegameonthedefaultmap)
{
    runresult r = rungame("echo on (mapname); mode; quit", { "-lnosuchmap" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "could not read map packages/base/nosuchmap.ogz", "game mode is ffa/default", "on metl4",
                            "game mode is ffa/default (0)" }))
        << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/metl4.ogz")) << r.out;
}

TEST(firststart, tabcompletesonlynamesthatexist)
{
    // T opens the line, Tab completes, Return runs what stands there
    const struct
    {
        const char *typed, *ran;
    } cases[] = {
        { "/togglem", "unknown command: togglem" }, // an alias completes: nothing unknown is run
        { "/rp", "unknown command: rp" },           // no name begins so: the line stays
    };
    std::string script = menudriver();
    int at = 0;
    for(const auto &c : cases)
        script += "sleep " + std::to_string(at += 300) + " [tk 116 116; " + typed(c.typed) + "tk 9 0; tk 13 13]; ";
    runresult r = rungame(script + "sleep 1500 [echo open (cleargui 0); quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.contains(cases[0].ran)) << r.out;
    EXPECT_TRUE(r.hasline("open 1")) << r.out; // togglemenu ran and opened the main menu
    for(size_t i = 1; i < sizeof(cases) / sizeof(cases[0]); i++) EXPECT_EQ(r.countlines(cases[i].ran), 1) << r.out;
}

TEST(firststart, videocheckboxesshowwhatisinuse)
{
    // Mesa's software renderer draws fixed function unless told otherwise
    const struct
    {
        std::vector<std::string> args;
        const char *shown;
    } cases[] = {
        { {}, "shown 0 0" },
        { { "-f1" }, "shown 1 0" },
        { { "-f0", "-v1" }, "shown 0 1" },
    };
    for(const auto &c : cases)
    {
        runresult r = rungame("echo shown (shadersshown) (vsyncshown); quit", c.args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.hasline(c.shown)) << r.out;
    }
}
