// The shooter client in the real game: its commands and settings from a
// start-up script, and what it leaves in the saved configuration.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

TEST(fpsclient, commandsandsettingsfromastartupscript)
{
    struct { const char *name; int minv, def, maxv; } settings[] = {
        { "maxdebris", 10, 25, 1000 }, { "maxbarreldebris", 5, 10, 1000 }, { "blood", 0, 1, 1 },
        { "killsendsp", 0, 1, 1 }, { "skill", 1, 3, 10 }, { "scoreboard2d", 0, 1, 1 }, { "showclientnum", 0, 0, 1 },
        { "showpj", 0, 1, 1 }, { "showping", 0, 1, 1 }, { "showspectators", 0, 1, 1 }, { "highlightscore", 0, 1, 1 },
        { "showconnecting", 0, 0, 1 }, { "playermodel", 0, 0, 2 }, { "testquad", 0, 0, 1 }, { "testarmour", 0, 0, 1 },
        { "teamskins", 0, 0, 1 }, { "maxradarscale", 0, 1024, 10000 }, { "capturetether", 0, 1, 1 },
        { "autorepammo", 0, 1, 1 }, { "smoothmove", 0, 75, 100 }, { "smoothdist", 0, 32, 64 }, { "startmenu", 0, 1, 1 },
        { "hudgun", 0, 1, 1 }, { "hudgunsway", 0, 1, 1 }, { "teamhudguns", 0, 1, 1 }, { "teamcrosshair", 0, 1, 1 },
        { "hitcrosshair", 0, 425, 1000 },
    };
    std::string script = "togpshade 7; togpshade 1; togpshade 2; mode -2; ";
    for(const auto &s : settings)
    {
        // out of range is clamped after the message: the default goes back for the saved configuration
        std::string name = s.name;
        script += "echo " + name + " $" + name + "; " + name + " " + std::to_string(s.maxv + 1) + "; " + name + " " +
                  std::to_string(s.def) + "; ";
    }
    std::string home = freshdir("tmfpsclient");
    runresult r = rungame(script + "quit", { emptyworld }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "togpshade:7 (1/0)", "togpshade:1 (0/0)", "togpshade:2 (0/1)" })) << r.out;
    EXPECT_FALSE(r.contains("not supported in multiplayer")) << r.out;
    for(const auto &s : settings)
    {
        std::string name = s.name;
        EXPECT_TRUE(r.hasline(name + " " + std::to_string(s.def))) << name << "\n" << r.out;
        EXPECT_TRUE(r.hasline("valid range for " + name + " is " + std::to_string(s.minv) + ".." + std::to_string(s.maxv)))
            << name << "\n" << r.out;
    }

    // the persistent settings are saved with their values, the others not at all
    std::string cfg = readfile(home + "/config.cfg");
    EXPECT_NE(cfg.find("\nhitcrosshair 425\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nmaxradarscale 1024\n"), std::string::npos) << cfg;
    for(const char *transient : { "skill", "killsendsp", "testquad", "testarmour" })
        EXPECT_EQ(cfg.find(std::string("\n") + transient + " "), std::string::npos) << transient << "\n" << cfg;
}
