// The end of a match in the real game: a fake server ends it and lists its
// demos, and the game prints what a player reads; and the scoreboard on screen while the key bound to it is held.
#include <gtest/gtest.h>
#include "fpsgamerun.h"

using namespace e2e;

namespace
{
struct fpsscores : fpsgamerun {};
}

TEST_F(fpsscores, afakeserverendsthematchandlistsdemos)
{
    // an address apart from the other fake servers' so that tests may run side by side
    fakeserver fake("127.0.0.47");
    ASSERT_TRUE(fake.host);
    // the game quits when the demo it was told of ends; the long sleep only guards
    launch("alias demostart [echo demo started]; alias demoend [echo demo ended; quit]; connect 127.0.0.47; "
           "sleep 120000 [quit]");
    fake.serve(*this, { wirehex({ 0, 0, 256, 0 }),
                       wirehex({ 28, 0, 71, 0, 71, 2 }, { "first.dmo", "second.dmo" }) + " " + wirehex({ 74, 1, 74, 0 }) });
    runner.join();
    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.inorder({ "intermission:", "game has ended!", "player frags: 0, deaths: 0",
                               "player total damage dealt: 0, damage wasted: 0, accuracy(%): 0", "no demos available",
                               "1. first.dmo", "2. second.dmo", "demo started", "demo ended" }))
        << game.out;
}

// The objective modes' messages from a fake server, on a map the game makes with
// its own editor: a base named by the map's alias, and a good flag at home.
TEST_F(fpsscores, afakeserverscaptureandflagmessagesbecometexts)
{
    fakeserver fake("127.0.0.48");
    ASSERT_TRUE(fake.host);
    launch("name A; team good; alias base_1 [the yard]; alias demoend [quit]; "
           "edittoggle; newmap 10; moveme 512 512 530; newent base 3 1; newent flag 1; edittoggle; savemap yard; "
           "connect 127.0.0.48; sleep 120000 [quit]");
    const std::string yard = wirehex({}, { "yard" });
    fake.serve(*this, { wirehex({ 0, 0, 256, 1, 20 }) + " " + yard + " " + wirehex({ 12, 0 }),
                        // base 0 now good's, then good's score at the win
                        wirehex({ 58, 0 }, { "good", "" }) + " " + wirehex({ 0, 0, 59 }, { "good" }) + " " +
                            wirehex({ 10000 }),
                        wirehex({ 20 }) + " " + yard + " " + wirehex({ 17, 0 }),
                        // B, client 1, named in a forward block, takes the good flag from its home
                        wirehex({ 0x55, 1, 4 }) + " 01 42 00 00 " + wirehex({ 78, 1, 0 }),
                        // the end of a demo lets the game quit
                        wirehex({ 74, 0 }) });
    runner.join();
    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.inorder({ "good captured the yard", "team good captured all bases", "B stole your flag" }))
        << game.out;
}

TEST(fpsscoreboard, heldkeyshowsthescoreboard)
{
    std::string home = freshdir("tmhome");
    ASSERT_TRUE(installfixturemap(home, "rock"));
    // inside solid rock only the GUI draws; the window grows over its first 300 ms
    runresult r = rungame("name A; hidehud 1; bind F9 showscores; moveme 512 512 700; moveme 512 512 700; "
                          "sleep 300 [screenshot before.bmp; pushkeyevent 290 1 0]; "
                          "sleep 1200 [screenshot held.bmp; pushkeyevent 290 0 0]; "
                          "sleep 2100 [screenshot released.bmp; quit]",
                          { "-lrock", "-w1024", "-h768", "-t0" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    image before = readbmp(home + "/before.bmp"), held = readbmp(home + "/held.bmp"),
          released = readbmp(home + "/released.bmp");
    ASSERT_TRUE(before.valid() && held.valid() && released.valid()) << r.out;
    // the window stands in the middle of the screen; the corners stay the game's
    EXPECT_GT(difference(before, held, 448, 320, 576, 448), 20) << "the middle while held";
    EXPECT_LT(difference(before, held, 0, 0, 96, 96), 1) << "top left while held";
    EXPECT_LT(difference(before, held, 928, 672, 1024, 768), 1) << "bottom right while held";
    EXPECT_LT(difference(before, released, 0, 0, 1024, 768), 1) << "released";
}

// A single-player level made with the editor: its exit stands where the player
// starts, so the level ends at once and the time score follows the match's end.
TEST(fpstimescore, reachingtheexitgivesthetimescore)
{
    std::string home = freshdir("tmhome");
    runresult r = rungame("name A; alias bestscore_exitmap 100000; edittoggle; newmap 10; moveme 512 512 530; "
                          "alias waitscore [if (< (getalias bestscore_exitmap) 100000) [echo best (getalias "
                          "bestscore_exitmap); quit] [sleep 100 [waitscore]]]; "
                          "sleep 500 [newent playerstart; newent mapmodel 0 29; edittoggle; savemap exitmap; "
                          "mode -2; map exitmap; waitscore]; sleep 120000 [quit]",
                          { "-lnosuchmap", "-w320", "-h240" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    // skill 3 and no shot fired; the real seconds are 0 or a few on a busy machine
    EXPECT_TRUE(r.inorder({ "you reached the exit!", "intermission:", "game has ended!", "player frags: 0, deaths: 0",
                            "--- single player time score: ---",
                            "time penalty for lower skill level (20 seconds each): 140 seconds",
                            "time penalty for missed shots (1 second each %): 100 seconds" }))
        << r.out;
    size_t at = r.out.find("TOTAL SCORE (time + time penalties): ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int total = 0, best = 0;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "TOTAL SCORE (time + time penalties): %d seconds (best so far: %d seconds)",
                     &total, &best), 2);
    EXPECT_GE(total, 240);
    EXPECT_EQ(best, total);
    EXPECT_TRUE(r.hasline("best " + std::to_string(total))) << r.out;
}
