// The single-player monsters in the real game: the invasion of DMSP on the
// start map, monsters of unknown types placed with the editor, the exit
// command and monsters' names kept out of the player lookup.
#include <gtest/gtest.h>
#include "harness.h"

using namespace e2e;

TEST(monsters, invasionbeginsoncetensecondsafterthemapstart)
{
    // the timers run on the game clock, as the invasion does
    runresult r = rungame("skill 1; mode -1; map metl4; sleep 9000 [echo nine seconds in]; "
                          "sleep 11500 [echo eleven and a half seconds in]; sleep 13000 [quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("game mode is DMSP")) << r.out;
    EXPECT_EQ(r.countlines("The invasion has begun!"), 1) << r.out;
    EXPECT_TRUE(r.inorder({ "game mode is DMSP", "nine seconds in", "The invasion has begun!",
                            "eleven and a half seconds in" }))
        << r.out;
}

TEST(monsters, unknowntypesfromtheeditorwarnandtheexitendsthelevel)
{
    std::string home = freshdir("tmmonsters");
    // the new entity's first attribute becomes the player's yaw: the type moves to the second;
    // dropped where the player stands on the start map
    runresult made = rungame("edittoggle; entdrop 0; newent monster 9; echo made (entget); newent monster -1; echo made (entget); "
                             "newent monster 5; savemap e2emonsters; quit",
                             {}, home);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_TRUE(made.contains(" 9 0 0")) << made.out;
    EXPECT_TRUE(made.contains(" -1 0 0")) << made.out;

    runresult r = rungame("mode -2; map e2emonsters; sleep 500 [echo lookup (getclientnum \"an ogro\") "
                          "(getclientnum \"a hellpig\"); endsp]; sleep 3000 [quit]",
                          { "-lnosuchmap" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "game mode is SP", "warning: unknown monster in spawn: 9",
                            "warning: unknown monster in spawn: -1" }) ||
                r.inorder({ "warning: unknown monster in spawn: 9", "warning: unknown monster in spawn: -1",
                            "game mode is SP" }))
        << r.out;
    EXPECT_EQ(r.countlines("warning: unknown monster in spawn: 9"), 1) << r.out;
    EXPECT_FALSE(r.contains("unknown monster in spawn: 5")) << r.out;
    // monsters bear no player's number
    EXPECT_TRUE(r.hasline("lookup -1 -1")) << r.out;
    EXPECT_TRUE(r.inorder({ "you reached the exit!", "intermission:" })) << r.out;
    EXPECT_EQ(r.countlines("you reached the exit!"), 1) << r.out;
}
