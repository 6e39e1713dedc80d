// The end of a match in the real game: a fake server ends it and lists its
// demos, and the game prints what a player reads; and the scoreboard on screen
// while the key bound to it is held, and from a script on a dedicated server.
#include <gtest/gtest.h>
#include <math.h>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include "fpsgamerun.h"
#include "fpsserverrun.h"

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
                          { emptyworld, "-w320", "-h240" }, home);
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

namespace
{
// A real game A on a dedicated server beside the scripted peer B (client 0):
// the scoreboard lists both, with the pj and ping columns of a connected game.
struct fpsscoreboardnet : fpsserverrun, gamethread
{
    testpeer::enetpeer b;

    void TearDown() override
    {
        if(runner.joinable()) runner.join();
        fpsserverrun::TearDown();
    }
    // A joins, B votes for the map A suggests, A runs the script at its start
    // (a game that never gets there ends at the harness's bound); B says its
    // name until A has quit
    bool play(const std::string &address, const std::string &script)
    {
        if(!start(address, { "-c8" }) || !join(b, "127.0.0.2")) return false;
        // the map may start before A hears of B; B's name follows within the script's first second
        launch("name A; hudgun 0; alias mapstart [" + script + "]; connect " + address, { "-w640", "-h480", "-t0" });
        unsigned int said = 0;
        bool voted = false;
        const std::string suggestion = "1F " + testpeer::hex(std::string("A suggests ffa/default on map metl4 (select map to vote)") + '\0');
        testpeer::serviceuntil({ &b }, [&] {
            if(!voted && countreceived(b, suggestion) > 0)
            {
                send(b, "15 6D 65 74 6C 34 00 00");
                voted = true;
            }
            if(testpeer::nowms() - said >= 300)
            {
                send(b, "01 42 00 00");
                said = testpeer::nowms();
            }
            return done.load();
        }, gametimeoutms);
        runner.join();
        return voted;
    }
};

// the lines of a colour in a rectangle: for each run of rows holding such
// pixels, its first and last row
std::vector<std::pair<int, int>> inklines(const image &img, int x0, int y0, int x1, int y1,
                                          const std::function<bool(const unsigned char *)> &ink)
{
    std::vector<std::pair<int, int>> lines;
    bool inside = false;
    for(int y = y0; y < y1; y++)
    {
        bool any = false;
        for(int x = x0; x < x1 && !any; x++) any = ink(img.at(x, y));
        if(any && !inside) lines.push_back({ y, y });
        if(any) lines.back().second = y;
        inside = any;
    }
    return lines;
}

// the words of a line: runs of columns with ink, apart by at least gap empty columns
std::vector<std::pair<int, int>> inkwords(const image &img, int x0, int x1, std::pair<int, int> rows, int gap,
                                          const std::function<bool(const unsigned char *)> &ink)
{
    std::vector<std::pair<int, int>> words;
    for(int x = x0; x < x1; x++)
    {
        bool any = false;
        for(int y = rows.first; y <= rows.second && !any; y++) any = ink(img.at(x, y));
        if(!any) continue;
        if(words.empty() || x - words.back().second > gap) words.push_back({ x, x });
        else words.back().second = x;
    }
    return words;
}

double luminance(const unsigned char *p)
{
    auto lin = [](int c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p[0]) + 0.7152 * lin(p[1]) + 0.0722 * lin(p[2]);
}

// how a row's text stands out from what lies behind it: the contrast ratio of
// the row's brightest pixel and the median of its band (the bar or the window)
double rowcontrast(const image &img, int x0, int x1, std::pair<int, int> rows)
{
    std::vector<double> l;
    for(int y = rows.first; y <= rows.second; y++)
        for(int x = x0; x < x1; x++) l.push_back(luminance(img.at(x, y)));
    std::sort(l.begin(), l.end());
    return (l.back() + 0.05) / (l[l.size() / 2] + 0.05);
}
}

// Shown from a script, at the smallest screen: the scoreboard stays until
// "showscores 0"; its headers stand apart by at least a space; the player's
// own row, alive and dead, reads on its bar as B's row does on the window.
TEST_F(fpsscoreboardnet, shownfromascriptwithitscolumnsapartandtheownrowreadable)
{
    // after the spawn that follows the map's start, which closes the scoreboard
    ASSERT_TRUE(play("127.0.59.1", "sleep 1000 [showscores 1; sleep 800 [screenshot shown.bmp; showscores 0; "
                                   "sleep 500 [screenshot hidden.bmp; kill; sleep 800 [screenshot dead.bmp; quit]]]]"))
        << server.text;
    ASSERT_EQ(game.status, 0) << game.out;
    image shown = readbmp(home + "/shown.bmp"), hidden = readbmp(home + "/hidden.bmp"), dead = readbmp(home + "/dead.bmp");
    ASSERT_TRUE(shown.valid() && hidden.valid() && dead.valid()) << game.out;
    printf("the scoreboard: %s/shown.bmp, hidden.bmp, dead.bmp\n", home.c_str());
    // the window in the middle, gone again at "showscores 0"
    EXPECT_GT(difference(shown, hidden, 200, 200, 440, 280), 10);

    // the title and the headers are the window's yellow lines; the window is
    // 0.36 pixels a font unit wide here: a space of 15 units leaves 5 empty
    // columns and more with the glyphs' sides, letters at most 4
    auto yellow = [](const unsigned char *p) { return p[0] > 180 && p[1] > 180 && p[2] < 150; };
    std::vector<std::pair<int, int>> lines = inklines(shown, 100, 150, 540, 330, yellow);
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::pair<int, int>> headers = inkwords(shown, 100, 540, lines[1], 6, yellow);
    ASSERT_EQ(headers.size(), 4u) << "frags, pj, ping and name apart";

    // the rows below the headers: A first on its bar (B's name sorts after it),
    // until A's suicide costs it a frag. Both rows' numbers are light; the
    // names, the last column, are grey while dead (and B never spawns)
    auto text = [](const unsigned char *p) { return p[0] > 80 && p[0] + p[1] + p[2] > 240; };
    int x0 = headers[0].first, names = headers[3].first, x1 = headers[3].second + 40;
    int pitch = lines[1].second - lines[0].second;
    struct
    {
        const image *img;
        const char *what;
        int own, from, to;
    } shots[] = { { &shown, "alive, the numbers", 0, x0, names }, { &dead, "dead, the names", 1, names, x1 } };
    for(auto &s : shots)
    {
        std::vector<std::pair<int, int>> rows = inklines(*s.img, x0, lines[1].second + 2, x1, 330, text);
        ASSERT_GE(rows.size(), 2u) << s.what;
        std::pair<int, int> own(rows[s.own].first, rows[s.own].first + pitch - 1),
            other(rows[1 - s.own].first, rows[1 - s.own].first + pitch - 1);
        double onbar = rowcontrast(*s.img, s.from, s.to, own), onwindow = rowcontrast(*s.img, s.from, s.to, other);
        printf("%s: A's on its bar %.2f, B's on the window %.2f\n", s.what, onbar, onwindow);
        EXPECT_GT(onbar, 0.8 * onwindow) << s.what;
    }
}
