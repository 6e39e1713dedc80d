// The single-player monsters in the real game: the invasion of DMSP on the
// start map, monsters of unknown types placed with the editor, the exit
// command, monsters' names kept out of the player lookup, and monsters of
// unknown types drawn as ogros.
#include <gtest/gtest.h>
#include "harness.h"
#include "renderpaths.h"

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
    runresult made = rungame("edittoggle; entdrop 0; newent monster 9; echo made (entget); newent monster -1; "
                             "echo made (entget); newent monster 5; savemap e2emonsters; quit",
                             {}, home);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_TRUE(made.contains(" 9 0 0")) << made.out;
    EXPECT_TRUE(made.contains(" -1 0 0")) << made.out;

    runresult r = rungame("mode -2; map e2emonsters; sleep 500 [echo lookup (getclientnum \"an ogro\") "
                          "(getclientnum \"a hellpig\"); endsp]; sleep 3000 [quit]",
                          { emptyworld }, home);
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
    EXPECT_TRUE(r.inorder({ "you reached the exit!", "intermission:", "--- single player time score: ---",
                            "time penalty for lower skill level (20 seconds each): 140 seconds" }))
        << r.out;
    EXPECT_EQ(r.countlines("you reached the exit!"), 1) << r.out;
}

namespace
{
// pixels of the lower half like the ogro's blue shirt, and like the hellpig's pink one
struct shirts
{
    int blue = 0, pink = 0;
};
shirts countshirts(const image &a)
{
    shirts s;
    for(int y = a.h / 2; y < a.h; y++)
        for(int x = 0; x < a.w; x++)
        {
            int r = a.at(x, y)[0], g = a.at(x, y)[1], b = a.at(x, y)[2];
            s.blue += b > 80 && b > r + 40 && b > g + 30;
            s.pink += r > 80 && b > g + 5 && r > b + 20 && g > 30;
        }
    return s;
}
}

struct monsterpath : ::testing::TestWithParam<int>
{
};

TEST_P(monsterpath, unknowntypesstandasogros)
{
    std::vector<std::string> args, env;
    renderpathoptions(GetParam(), args, env);
    std::string home = freshdir("tmogros");
    runresult made = rungame("edittoggle; entdrop 0; newent monster 9; newent monster -1; savemap e2eogros; "
                             "entselect [strcmp (at (entget) 0) monster]; delent; newent monster 5; savemap e2ehellpig; quit",
                             {}, home);
    ASSERT_EQ(made.status, 0) << made.out;
    // the editor's view of the map's monsters from the side, where they stand asleep
    shirts seen[2];
    const char *maps[2] = { "e2eogros", "e2ehellpig" };
    for(int i = 0; i < 2; i++)
    {
        runresult r = rungame(std::string("mode -2; map ") + maps[i] +
                                  "; sleep 300 [edittoggle; hidehud 1; hidestats 1; entautoviewdist 48; "
                                  "entselect [strcmp (at (entget) 0) monster]; entautoview 1; "
                                  "sleep 700 [screenshot view.bmp; quit]]",
                              args, home, env);
        ASSERT_EQ(r.status, 0) << r.out;
        image shot = readbmp(home + "/view.bmp");
        ASSERT_TRUE(shot.valid()) << r.out;
        seen[i] = countshirts(shot);
    }
    // the entity markers' sparkles may add a few pixels of either
    EXPECT_GT(seen[0].blue, 30) << seen[0].pink;
    EXPECT_LT(seen[0].pink * 3, seen[0].blue) << seen[0].blue;
    // the control: a monster of a known type in its own colour
    EXPECT_GT(seen[1].pink, 20) << seen[1].blue;
    EXPECT_LT(seen[1].blue * 3, seen[1].pink) << seen[1].pink;
}
INSTANTIATE_TEST_SUITE_P(paths, monsterpath, ::testing::Values(int(fixedpath), int(glslpath)),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(pathnames[i.param]); });
