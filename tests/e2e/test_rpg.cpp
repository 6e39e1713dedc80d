// The role-playing game run for real: its start map and files, the object
// stack driven by scripts, the player's death and return home, spawn names
// kept in saved maps, and its HUD bars and player window on screen.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "harness.h"

using namespace e2e;

namespace
{
    // an empty map without a name: the stack holds the player ten times
    const std::string emptymap = "edittoggle; newmap; edittoggle; ";

    int valueafter(const runresult &r, const std::string &prefix)
    {
        for(const std::string &l : r.lines())
            if(l.compare(0, prefix.size(), prefix) == 0) return atoi(l.c_str() + prefix.size());
        return -12345;
    }
}

TEST(rpggame, startsonitsmapandwritesitsownconfiguration)
{
    std::string home = freshdir("tmrpg");
    // the last spawn of the map is the potion, which is worth 5
    runresult r = rungame("echo map (mapname); echo top (r_get_worth); quit", { "-grpg" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/rpg_01.ogz")) << r.out;
    EXPECT_TRUE(r.hasline("map rpg_01"));
    EXPECT_TRUE(r.hasline("top 5")) << r.out;
    EXPECT_TRUE(fileexists(home + "/rpg_config.cfg"));
    EXPECT_FALSE(fileexists(home + "/config.cfg"));
}

// The window keys are the module's own on a fresh start; a player's own
// binding of one of them, saved in the configuration, outlives the restart.
TEST(rpggame, windowkeysgiveawaytotheplayersownbinding)
{
    std::string home = freshdir("tmrpgkeys");
    runresult fresh = rungame("echo i (getbind I); bind I [echo mine]; quit", { "-grpg" }, home);
    ASSERT_EQ(fresh.status, 0) << fresh.out;
    EXPECT_TRUE(fresh.hasline("i showplayergui 1")) << fresh.out;
    runresult again = rungame("echo i (getbind I); echo c (getbind C); quit", { "-grpg" }, home);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(again.hasline("i echo mine")) << again.out;
    EXPECT_TRUE(again.hasline("c showplayergui 2")) << again.out;
}

TEST(rpggame, scriptsbuildobjectsthroughthestack)
{
    runresult r = rungame(emptymap +
                              "r_gold 3; r_pop; r_swap; echo still (r_get_gold); "
                              "r_def_maxhp 10 100; r_spawn a; r_maxhp 10; echo ten (r_eff_maxhp); "
                              "r_maxhp 90; echo ninety (r_eff_maxhp); r_maxhp 5; echo five (r_eff_maxhp); "
                              "r_spawn n; echo new (r_get_gold); "
                              "r_spawn a; r_gold 11; r_spawn b; r_gold 22; r_pop; echo top (r_get_gold); "
                              "r_quest x [echo done]; r_quest x [echo done]; "
                              "r_def_maxhp 0 100; echo nocurve (r_eff_maxhp); " +
                              emptymap + "r_contain 1; echo contained (r_get_gold); quit",
                          { "-grpg" });
    ASSERT_EQ(r.status, 0) << r.out;
    struct
    {
        const char *prefix;
        int value;
    } expected[] = { { "still ", 3 }, { "ten ", 169 }, { "ninety ", 330 }, { "five ", 100 }, { "new ", 0 },
                     { "top ", 11 },  { "nocurve ", 100 }, { "contained ", 50 } }; // the gold spawn_player gives
    for(auto &e : expected) EXPECT_EQ(valueafter(r, e.prefix), e.value) << e.prefix << "\n" << r.out;
    EXPECT_EQ(r.countlines("you have accepted a quest for a"), 1) << r.out;
    EXPECT_FALSE(r.hasline("done"));
}

TEST(rpggame, theplayerdiesandiscarriedhome)
{
    runresult r = rungame(emptymap + "r_applydamage 1000; echo dead (r_get_hp); "
                                     "sleep 2000 [echo waiting (r_get_hp)]; sleep 6000 [echo alive (r_get_hp); quit]",
                          { "-grpg" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "player killed: player", "dead 0", "waiting 0",
                            "you were found unconscious, and have been carried back home" }))
        << r.out;
    EXPECT_GE(valueafter(r, "alive "), 10) << r.out;
}

TEST(rpggame, spawnnameskeeptheirfirst63charactersinthesavedmap)
{
    std::string home = freshdir("tmrpg");
    std::string name70(70, 'n'), name63(63, 'n');
    for(int i = 0; i < 70; i++) name70[i] = char('a' + i % 26);
    name63 = name70.substr(0, 63);
    runresult r = rungame(emptymap + "alias spawn_early [echo early]; spawnname early; "
                                     "alias spawn_" + name63 + " [echo spawned]; edittoggle; newent spawn; "
                                     "spawnname " + name70 + "; savemap rpgnames; map rpgnames; quit",
                          { "-grpg" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.hasline("early")) << "no entity placed yet";
    EXPECT_EQ(r.countlines("spawned"), 2) << "at spawnname and again at the load\n" << r.out;
    std::string bytes = gunzip(home + "/packages/base/rpgnames.ogz");
    size_t game = bytes.find(std::string("\x03rpg\0", 5));
    ASSERT_NE(game, std::string::npos);
    EXPECT_EQ(le16(bytes, game + 5), 64) << "game bytes behind each entity";
    size_t at = bytes.find(name63);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at, 64), name63 + std::string(1, '\0'));
    EXPECT_EQ(bytes.find(name70), std::string::npos);
}

TEST(rpggame, hudbarsandtheplayerwindowshow)
{
    std::string home = freshdir("tmrpg");
    // full bars on the start map; none on an empty one, where the player has 0 of each
    runresult r = rungame("confade 0; sleep 1000 [screenshot full.bmp; " + emptymap +
                              "sleep 500 [screenshot empty.bmp; showplayergui 1; sleep 600 [screenshot window.bmp; quit]]]",
                          { "-grpg", "-w1024", "-h768" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    // the player's template is defined by the time it runs
    EXPECT_FALSE(r.contains("unknown command")) << r.out;
    image full = readbmp(home + "/full.bmp"), empty = readbmp(home + "/empty.bmp"), window = readbmp(home + "/window.bmp");
    ASSERT_TRUE(full.valid() && empty.valid() && window.valid());
    auto reddish = [](const image &img, int x, int y) { return img.at(x, y)[0] > img.at(x, y)[1] + 60; };
    auto bluish = [](const image &img, int x, int y) { return img.at(x, y)[2] > img.at(x, y)[0] + 60; };
    int health = 768 - 63, mana = 768 - 33;
    // the empty map's player regenerates a little while the shots wait
    for(int x : { 160, 200, 318 })
    {
        EXPECT_TRUE(reddish(full, x, health)) << x;
        EXPECT_TRUE(bluish(full, x, mana)) << x;
        EXPECT_FALSE(reddish(empty, x, health)) << x;
        EXPECT_FALSE(bluish(empty, x, mana)) << x;
    }
    EXPECT_FALSE(reddish(full, 330, health)) << "193 long";
    EXPECT_FALSE(bluish(full, 330, mana));
    EXPECT_GT(difference(empty, window, 256, 128, 768, 640), 2.0) << "the window stands in the middle";
    // the trader stands ahead of the player start: its red sleeves, lit or in shade, show against sky and grass
    // (the box leaves it room to turn and step about its home)
    int sleeves = 0;
    for(int y = 250; y < 600; y++)
        for(int x = 300; x < 800; x++)
        {
            const unsigned char *p = full.at(x, y);
            sleeves += p[0] > 40 && p[0] > 3 * p[1] && p[0] > 3 * p[2];
        }
    EXPECT_GT(sleeves, 10);
}

namespace
{
    // a character of the test's own template spawned at the player's feet
    std::string spawnnear(const std::string &name, const std::string &body)
    {
        return "alias spawn_" + name + " [" + body + "]; entdrop 0; edittoggle; newent spawn; spawnname " + name + "; edittoggle; ";
    }
    const std::string bow = "r_spawn bow; r_usetype 2; r_damage 1; r_maxrange 100; r_attackrate 500; "
                            "r_action_use [r_pop; r_applydamage 50]; r_contain 1; r_pop";
}

TEST(rpggame, ahostilecharacterhuntsandkillstheplayer)
{
    runresult r = rungame(emptymap + "r_hp 100; " + spawnnear("brute", "r_ai 2; " + bow) +
                              "sleep 4000 [echo hp (r_get_hp)]; sleep 9000 [quit]",
                          { "-grpg" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "brute killed: player", "you were found unconscious, and have been carried back home" }))
        << r.out;
}

TEST(rpggame, apeacefulcharacterstrikesonlyoncehurt)
{
    // the stack holds the guard over the player: the player hurts it
    runresult r = rungame(emptymap + "r_hp 60; " + spawnnear("guard", "r_ai 1; " + bow) +
                              "sleep 3000 [echo hurting it; r_applydamage 1]; sleep 8000 [quit]",
                          { "-grpg" });
    ASSERT_EQ(r.status, 0) << r.out;
    int hurtat = -1, firstkill = -1, n = 0;
    for(const std::string &l : r.lines())
    {
        if(l == "hurting it") hurtat = n;
        if(l == "guard killed: player" && firstkill < 0) firstkill = n;
        n++;
    }
    ASSERT_GE(hurtat, 0) << r.out;
    EXPECT_GT(firstkill, hurtat) << "it strikes once hurt, and not before\n" << r.out;
}

TEST(rpggame, aspellwithoutrangeactsonitscaster)
{
    // the player holds the mouse button with the spell in hand beside a hostile body without a weapon
    runresult r = rungame(emptymap + spawnnear("brute", "r_ai 2") +
                              "r_swap; r_spawn spell; r_usetype 3; r_maxrange 0; r_attackrate 100; "
                              "r_action_use [r_pop; echo cast on (r_get_ai)]; r_contain 1; r_use; "
                              "sleep 300 [pushkeyevent -1 1 0; sleep 500 [pushkeyevent -1 0 0; quit]]",
                          { "-grpg" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("using: spell")) << r.out;
    int casts = 0;
    for(const std::string &l : r.lines()) casts += l.compare(0, 8, "cast on ") == 0;
    EXPECT_GE(casts, 1) << r.out;
    EXPECT_EQ(r.countlines("cast on 2"), 0) << "never on the brute\n" << r.out;
}

// The name of the weapon in hand stands right of the bars, whole on the
// screen and clear of the frame rate at the bottom right, at the smallest
// screen and at a larger one.
TEST(rpggame, theweaponinhandshowsonthescreen)
{
    fontmetrics f = readfontcfg();
    ASSERT_EQ(f.widths.size(), 94u);
    // the text lives in twice the screen's size
    const int textwidth = f.width("using: (none)") / 2;
    for(int w : { 640, 1024 })
    {
        int h = w * 3 / 4;
        SCOPED_TRACE(w);
        std::string home = freshdir("tmrpghud");
        runresult r = rungame("confade 0; sleep 800 [screenshot hud.bmp; hidehud 1; sleep 300 [screenshot bare.bmp; quit]]",
                              { "-grpg", "-w" + std::to_string(w), "-h" + std::to_string(h), "-t0" }, home);
        ASSERT_EQ(r.status, 0) << r.out;
        image hud = readbmp(home + "/hud.bmp"), bare = readbmp(home + "/bare.bmp");
        ASSERT_TRUE(hud.valid() && bare.valid());
        ASSERT_EQ(hud.w, w);
        // white ink the HUD adds over the grass, right of the panel (360 pixels
        // wide) and left of the frame rate (95 pixels from the right edge)
        int left = w, right = -1;
        for(int y = h - 60; y < h - 15; y++)
            for(int x = 360; x < w - 95; x++)
                if(hud.near(x, y, 255, 255, 255, 60) && !bare.near(x, y, 255, 255, 255, 60))
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        printf("the weapon in hand at %d x %d: %s/hud.bmp\n", w, h, home.c_str());
        ASSERT_GE(right, left) << "no text";
        EXPECT_NEAR(right - left, textwidth, textwidth / 8) << "the whole text, " << left << " to " << right;
    }
}
