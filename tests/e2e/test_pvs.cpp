// The potentially-visible set through the real program: the statistics of a
// fresh, a generated and a reloaded map, the thread count that changes
// nothing but the time, pinning a view cell, the test cell, the world too
// large, Escape during a threaded run, a signal to quit during a run, and the
// frames a PVS must not change.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <regex>
#include "harness.h"

using namespace e2e;

namespace
{
    // the figures of the last line that starts with prefix, up to " ("
    std::string figuresafter(const runresult &r, const std::string &prefix, int which = 0)
    {
        int seen = 0;
        for(const std::string &l : r.lines())
            if(l.compare(0, prefix.size(), prefix) == 0 && seen++ == which)
            {
                std::string rest = l.substr(prefix.size());
                return rest.substr(0, rest.find(" ("));
            }
        return "";
    }

    // "N unique view cells totaling K kB and averaging B B" lines of pvsstats
    std::vector<std::string> statlines(const runresult &r)
    {
        std::vector<std::string> out;
        std::regex stat("^[0-9]+ unique view cells totaling [0-9.]+ kB and averaging [0-9]+ B$");
        for(const std::string &l : r.lines())
            if(std::regex_match(l, stat)) out.push_back(l);
        return out;
    }
}

TEST(pvsgame, generatedsavedandloaded)
{
    std::string home = freshdir("tmpvs");
    // the bundled map carries its PVS; a new map has none
    runresult f = rungame("pvsstats; edittoggle; newmap 10; pvsstats; quit", {"-w320", "-h240"}, home);
    ASSERT_EQ(f.status, 0) << f.out;
    std::vector<std::string> fresh = statlines(f);
    ASSERT_EQ(fresh.size(), 2u) << f.out;
    EXPECT_NE(fresh[0].compare(0, 2, "0 "), 0) << fresh[0];
    EXPECT_EQ(fresh[1], "0 unique view cells totaling 0.0 kB and averaging 0 B");

    runresult g = rungame("pvsthreads 1; genpvs 0; pvsstats; pvsthreads 4; genpvs 0; pvsstats; savemap pvsmap; quit",
                          {"-w320", "-h240"}, home);
    ASSERT_EQ(g.status, 0) << g.out;
    std::string one = figuresafter(g, "generated ", 0), four = figuresafter(g, "generated ", 1);
    ASSERT_NE(one, "") << g.out;
    EXPECT_EQ(one, four) << "the thread count changes only the time";
    std::vector<std::string> stats = statlines(g);
    ASSERT_EQ(stats.size(), 2u) << g.out;
    EXPECT_EQ(stats[0], one) << "pvsstats repeats what genpvs printed";
    EXPECT_EQ(stats[1], one);
    EXPECT_TRUE(g.contains("wrote map file packages/base/pvsmap.ogz")) << g.out;

    // loaded again: the same figures; pinned in the open, nothing pinned in rock
    runresult l = rungame("pvsstats; edittoggle; moveme 400 300 560; moveme 400 300 560; lockpvs 1; echo locked $lockpvs; "
                          "lockpvs 0; moveme 60 60 700; moveme 60 60 700; lockpvs 1; echo rock; quit",
                          {"-lpvsmap", "-w320", "-h240"}, home);
    ASSERT_EQ(l.status, 0) << l.out;
    std::vector<std::string> loaded = statlines(l);
    ASSERT_EQ(loaded.size(), 1u) << l.out;
    EXPECT_EQ(loaded[0], one);
    EXPECT_TRUE(l.inorder({"locked view cell at 400.0, 300.0, 560.0", "locked 1", "rock"})) << l.out;
    int pinned = 0;
    for(const std::string &line : l.lines()) pinned += line.compare(0, 16, "locked view cell") == 0;
    EXPECT_EQ(pinned, 1) << "no view cell in solid rock:\n" << l.out;
}

TEST(pvsgame, testcellsandlimits)
{
    std::string home = freshdir("tmpvs");
    runresult r = rungame("edittoggle; moveme 400 300 560; moveme 400 300 560; testpvs 0; echo pinned $lockpvs; testpvs 100; "
                          "testpvs 48; lockpvs 0; echo released $lockpvs; newmap 16; genpvs 0; testpvs 0; pvsstats; quit",
                          {"-w320", "-h240"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    std::regex cell("^generated test view cell of size ([0-9]+) at 400\\.0, 300\\.0, 560\\.0 \\(([0-9]+) B\\)$");
    std::vector<int> sizes;
    for(const std::string &l : r.lines())
    {
        std::smatch m;
        if(!std::regex_match(l, m, cell)) continue;
        sizes.push_back(atoi(m[1].str().c_str()));
        EXPECT_GE(atoi(m[2].str().c_str()), 9) << l;
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 64, 32})) << r.out;
    EXPECT_TRUE(r.inorder({"pinned 1", "released 0"})) << r.out;
    // the 65536 world refuses both commands and keeps its (empty) PVS
    EXPECT_EQ(r.countlines("map is too large for PVS"), 2) << r.out;
    EXPECT_TRUE(r.hasline("0 unique view cells totaling 0.0 kB and averaging 0 B")) << r.out;
}

// Escape queued before a threaded run aborts it at its first poll.
TEST(pvsgame, escapeabortsathreadedrun)
{
    std::string home = freshdir("tmpvs");
    runresult r = rungame("pvsthreads 4; pushkeyevent 27 1 0; genpvs 0; pvsstats; quit", {"-w320", "-h240"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({"genpvs aborted", "0 unique view cells totaling 0.0 kB and averaging 0 B"})) << r.out;
    EXPECT_FALSE(r.contains("generated ")) << r.out;
}

// SIGTERM or SIGINT during a run ends the run at its next progress step and
// the game, which had no quit of its own, with status 0.  The level takes
// over a second even on four threads, so the run outlasts its first poll.
TEST(pvsgame, quitsignalendstherunandthegame)
{
    std::string home = freshdir("tmpvs");
    runresult made = generatemap(home, "pvs", "pvsrooms", { "16" });
    ASSERT_EQ(made.status, 0) << made.out;
    const struct
    {
        int signal, threads;
    } cases[] = { { SIGTERM, 1 }, { SIGINT, 4 }, { SIGTERM, 4 } };
    for(const auto &c : cases)
    {
        std::string which = "signal " + std::to_string(c.signal) + ", " + std::to_string(c.threads) + " threads";
        bool sent = false;
        runresult r = run(gameargs("pvsthreads " + std::to_string(c.threads) + "; echo starting; genpvs 0; echo after",
                                   { "-lpvsrooms", "-w320", "-h240" }, home),
                          {}, 120000, sourcedir(), [&](pid_t pid, const std::string &out) {
                              if(sent || out.find("starting\n") == std::string::npos) return;
                              usleep(300000); // well inside the run
                              kill(pid, c.signal);
                              sent = true;
                          });
        EXPECT_TRUE(sent) << which << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << which << "\n" << r.out;
        EXPECT_TRUE(r.inorder({ "starting", "genpvs aborted", "after" })) << which << "\n" << r.out;
        EXPECT_FALSE(r.contains("generated ")) << which << "\n" << r.out;
    }
}

// From several places of the bundled map, the frame with the PVS equals the
// frame without it.
TEST(pvsgame, thepvshidesnothingvisible)
{
    struct
    {
        const char *eye, *lookat;
    } places[] = {
        {"300 300 600", "600 320 560"}, // the big room, towards the corridor
        {"760 320 560", "500 320 560"}, // the pool room, back through the corridor
        {"576 320 540", "300 200 560"}, // in the corridor
        {"150 480 620", "480 150 560"}, // a corner of the big room, across it
        {"860 420 590", "650 200 540"}, // the pool room's far corner
    };
    std::string home = freshdir("tmpvs");
    // the water moves with time; its tint alone shows whether the PVS drops it
    std::string script = "hidehud 1; vertwater 0; waterreflect 0; waterrefract 0; ";
    int t = 300, n = 0;
    for(auto &p : places)
    {
        std::string i = std::to_string(n++);
        script += "sleep " + std::to_string(t) + " [fxcamera " + p.eye + " " + p.lookat + "; pvs 1]; ";
        script += "sleep " + std::to_string(t + 300) + " [screenshot with" + i + ".bmp; pvs 0]; ";
        script += "sleep " + std::to_string(t + 600) + " [screenshot without" + i + ".bmp]; ";
        t += 900;
    }
    script += "sleep " + std::to_string(t) + " [quit]";
    runresult r = run({binarydir() + "/fxgame", "-q" + home, "-gfxtest", "-lmetl4", "-w320", "-h240", "-t0",
                       "-x" + script},
                      {}, gametimeoutms, sourcedir());
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(r.contains("read map ")) << r.out;
    for(int i = 0; i < n; i++)
    {
        image a = readbmp(home + "/with" + std::to_string(i) + ".bmp"), b = readbmp(home + "/without" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(a.valid() && b.valid()) << i << "\n" << r.out;
        EXPECT_LT(difference(a, b, 0, 0, a.w, a.h), 0.05) << "place " << i;
    }
}
