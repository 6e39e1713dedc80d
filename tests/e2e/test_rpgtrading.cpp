// Trading at a merchant's window in the real role-playing game. A window in
// the world answers the crosshair, so the player floats in edit mode and its
// eye is moved up or down to bring a row under it; clicks are mouse-button
// events through SDL's own queue. Where each row stands is read from
// screenshots of the window: the eye well above it, then one unit higher,
// which tells how many screen rows a unit of height takes.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "harness.h"

using namespace e2e;

namespace
{
    const std::string ahead = "512 502 "; // 10 units before the merchant, looking at it
    const double lookeye = 527;           // above the window: no row under the crosshair
    const std::string click = "pushkeyevent -1 1 0; pushkeyevent -1 0 0; ";

    // An empty map with a merchant at the player's start: it sells a goblet
    // worth 20; the player holds a pebble worth 1 and 5 gold. The stack ends
    // with the player on top.
    const std::string merchantmap =
        "edittoggle; newmap; alias spawn_goblet []; alias spawn_pebble []; "
        "alias spawn_merchant [r_ai 1; r_gold 100; r_spawn goblet; r_worth 20; r_contain 4; r_pop]; "
        "entdrop 0; newent spawn; spawnname merchant; r_pop; "
        "r_gold 5; r_spawn pebble; r_worth 1; r_contain 0; r_pop; hidehud 1; ";

    std::string eye(double z)
    {
        std::string at = "moveme " + ahead + std::to_string(z) + "; ";
        return at + at; // the second stops the glide the first starts
    }

    // steps at growing times after the map is made
    struct timeline
    {
        std::string script;
        int at = 300;
        timeline &then(int wait, const std::string &commands)
        {
            at += wait;
            script += "sleep " + std::to_string(at) + " [" + commands + "]; ";
            return *this;
        }
    };

    runresult play(timeline &t, const std::string &home)
    {
        t.then(300, "quit");
        return rungame(merchantmap + t.script, { "-grpg", "-w1024", "-h768" }, home);
    }

    bool light(const unsigned char *p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; }
    bool dark(const unsigned char *p) { return p[0] < 100 && p[1] < 100 && p[2] < 100; }
    // a pointed button's text, red however the window is lit
    bool red(const unsigned char *p) { return p[0] > 100 && p[1] < 40 && p[2] < 40; }

    int redbetween(const image &img, int y0, int y1)
    {
        int n = 0;
        for(int y = std::max(y0, 0); y < std::min(y1, img.h); y++)
            for(int x = 0; x < img.w; x++) n += red(img.at(x, y));
        return n;
    }

    // The middles of the window's lines (a button's icon with its text), top
    // to bottom, in screen rows; a blank scanline parts two lines. A line's
    // pixel is light with the window's dark skin close by on both sides,
    // which sky and floor are not.
    std::vector<double> textlines(const image &img)
    {
        std::vector<std::pair<int, int>> runs; // first and last scanline
        for(int y = 0; y < img.h; y++)
        {
            bool text = false;
            for(int x = 12; x < img.w - 12 && !text; x++)
            {
                if(!light(img.at(x, y))) continue;
                bool left = false, right = false;
                for(int k = 1; k <= 12; k++)
                {
                    left = left || dark(img.at(x - k, y));
                    right = right || dark(img.at(x + k, y));
                }
                text = left && right;
            }
            if(!text) continue;
            if(!runs.empty() && y <= runs.back().second + 1) runs.back().second = y;
            else runs.push_back({ y, y });
        }
        // slivers (an icon's rim) are no lines
        int tallest = 0;
        for(auto &r : runs) tallest = std::max(tallest, r.second - r.first + 1);
        std::vector<double> lines;
        for(auto &r : runs)
            if(3 * (r.second - r.first + 1) >= tallest) lines.push_back((r.first + r.second) / 2.0);
        return lines;
    }

    std::string describe(const std::vector<double> &lines)
    {
        std::string s;
        for(double l : lines) s += std::to_string(int(l)) + " ";
        return s;
    }

    // the eye height that puts the line seen at screen row y (eye at lookeye) under the crosshair
    struct rowmap
    {
        double unitrows = 0; // screen rows a unit of height takes at the window
        double eyefor(double y) const { return lookeye - (y - 383.5) / unitrows; }
    };

    struct rpgtrading : testing::Test
    {
        std::string home = freshdir("tmrpg");
        rowmap m;
        double buy = 0, sell = 0, goblet = 0, pebble = 0; // eye heights that point at these buttons

        // the lines of the page that a click at that height opens
        std::vector<double> pageafter(double at, const char *shot, bool checkpointed)
        {
            timeline t;
            t.then(0, eye(at)).then(1500, "screenshot pointed.bmp; " + click).then(300, eye(lookeye));
            t.then(600, std::string("screenshot ") + shot);
            runresult r = play(t, home);
            EXPECT_EQ(r.status, 0) << r.out;
            if(checkpointed)
            {
                // the button under the crosshair, and only it, is red
                image pointed = readbmp(home + "/pointed.bmp");
                int halfline = int(m.unitrows * 0.4);
                EXPECT_GT(redbetween(pointed, 384 - halfline, 384 + halfline), 20);
                EXPECT_EQ(redbetween(pointed, 0, 384 - 2 * halfline) + redbetween(pointed, 384 + 2 * halfline, pointed.h), 0);
            }
            return textlines(readbmp(home + "/" + shot));
        }

        // The conversation page from two heights (lines from the top: the name
        // tab, "buy", "sell"), then the buying and selling pages (the tab, then
        // the goods).
        void findbuttons()
        {
            timeline look;
            look.then(0, eye(lookeye)).then(1500, "screenshot low.bmp; " + eye(lookeye + 1)).then(500, "screenshot high.bmp");
            runresult r = play(look, home);
            ASSERT_EQ(r.status, 0) << r.out;
            image low = readbmp(home + "/low.bmp"), high = readbmp(home + "/high.bmp");
            ASSERT_TRUE(low.valid() && high.valid());
            EXPECT_EQ(redbetween(low, 0, low.h), 0) << "nothing pointed at";
            std::vector<double> page0 = textlines(low), raised = textlines(high);
            ASSERT_GE(page0.size(), 3u) << describe(page0);
            ASSERT_GE(raised.size(), 2u) << describe(raised);
            m.unitrows = (raised[0] - page0[0] + raised[1] - page0[1]) / 2;
            ASSERT_GT(m.unitrows, 5) << describe(page0) << "/ " << describe(raised);
            buy = m.eyefor(page0[1]);
            sell = m.eyefor(page0[2]);
            std::vector<double> page1 = pageafter(buy, "buying.bmp", true), page2 = pageafter(sell, "selling.bmp", false);
            ASSERT_GE(page1.size(), 2u) << describe(page1);
            ASSERT_GE(page2.size(), 2u) << describe(page2);
            goblet = m.eyefor(page1[1]);
            pebble = m.eyefor(page2[1]);
        }
    };
}

TEST_F(rpgtrading, buyingandsellingatamerchantswindow)
{
    findbuttons();
    if(HasFatalFailure()) return;

    // 5 gold buys nothing worth 20; 30 buys it and leaves 10
    timeline trade;
    trade.then(0, eye(buy)).then(1500, click).then(300, eye(goblet)).then(600, click)
        .then(300, "echo poor (r_get_gold); r_gold 30").then(300, click).then(300, "echo rich (r_get_gold)");
    runresult r = play(trade, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "you cannot afford this item!", "poor 5", "you bought goblet for 20 gold", "rich 10" }))
        << r.out;
    EXPECT_EQ(r.countlines("you bought goblet for 20 gold"), 1) << r.out;

    // the pebble's half worth is 0: the merchant will not have it
    trade = timeline();
    trade.then(0, eye(sell)).then(1500, click).then(300, eye(pebble)).then(600, click);
    r = play(trade, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("you cannot sell pebble")) << r.out;
    EXPECT_FALSE(r.contains("you sold")) << r.out;
}
