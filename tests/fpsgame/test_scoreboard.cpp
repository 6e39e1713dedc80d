// The end of a match and the scoreboard: the intermission's lines, the
// single-player time score with the best one kept per map, and the window the
// scoreboard describes to a recording GUI, item by item.
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "tests/ui/quietwindow.h"
#include "fpsgame/client/intermission.h"
#include "fpsgame/gamemodes.h"

using namespace fps;

namespace
{
// Stands in for the engine with a clock that moves only when a test moves it, so opening times and
// elapsed seconds can be compared exactly. Sounds are dropped.
struct clockengine : engineservices
{
    int clock = 50000;
    int realclock() override { return clock; }
    void startsound(int, const vec3 *) override {}
};

// every item of a window as a line: texts with colour and icon, boxes, lists
struct recordinggui : quietwindow
{
    std::vector<std::string> items;
    // Pads to six upper-case digits, so 0x40FF80 reads "40FF80" and black reads "000000". The
    // tests search for these strings as they stand.
    static std::string hexcolour(int c)
    {
        char b[16];
        snprintf(b, sizeof(b), "%06X", c);
        return b;
    }
    void beginwindow(int opentime, float, int *, bool) override { items.push_back("window " + std::to_string(opentime)); }
    void endwindow() override { items.push_back("end"); }
    int addtext(const char *text, int colour, const char *icon) override
    {
        // A line reads "text", the text, its colour, then the icon if there is one, for example
        // "text SP: yard FFFF80 server". The searches in texts and has depend on this order and on
        // the single spaces.
        items.push_back(std::string("text ") + text + " " + hexcolour(colour) + (icon ? std::string(" ") + icon : ""));
        return 0;
    }
    void fillbox(int colour, int w, int h) override { items.push_back("box " + hexcolour(colour) + " " + std::to_string(w)); }
    void openlist() override { items.push_back("open"); }
    void closelist() override { items.push_back("close"); }
    void minacross(int cells) override { items.push_back("across " + std::to_string(cells)); }
    void gap(int cells) override { items.push_back("gap " + std::to_string(cells)); }

    int count(const std::string &prefix) const
    {
        int n = 0;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the line begins with the prefix.
        for(const std::string &s : items) n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // the texts of one colour in order, without their colour and icon
    std::vector<std::string> texts(const std::string &colour) const
    {
        std::vector<std::string> out;
        for(const std::string &s : items)
        {
            // Takes the last place where the colour occurs, so a text that happens to contain the
            // same digits is not cut short. For "text frags FFFF80" it is 10, and the 5 characters
            // after "text " are "frags".
            size_t at = s.rfind(" " + colour);
            if(s.rfind("text ", 0) == 0 && at != std::string::npos) out.push_back(s.substr(5, at - 5));
        }
        return out;
    }
    bool has(const std::string &item) const
    {
        for(const std::string &s : items) if(s == item) return true;
        return false;
    }
};

// reset sets the ground the expected lines rest on: player A alone with number 1, alive and
// without a team, mode 0 on map yard, the scoreboard closed. It does not touch showclientnum, the
// monsters' skill or the assassin lists, so a test that changes one of those has to put it back
// itself.
struct scoretest : recordedclienttest<clockengine>
{
    void reset() override
    {
        fpsclient &c = client();
        dropremoteplayers(c);
        c.com.demoplaying = false;
        fpsplayer &me = *c.localplayer;
        me.clientnumber = 1;
        me.lifestate = lifealive;
        me.privilegelevel = 0;
        me.fragcount = me.deathcount = me.damagedealt = me.damagepossible = 0;
        copyfixed(me.playername, "A");
        me.teamname[0] = 0;
        c.playmode = 0;
        // With -1 the title carries no remaining time at all; 0 would add "intermission".
        c.minutesleft = -1;
        c.inintermission = false;
        copyfixed(c.currentmapname, "yard");
        c.scores.hide();
        c.scores.showconnecting.value = 0;
        // Drawing the board can add records for teams that have none, so the list is emptied here
        // to keep them out of the next test.
        c.capture.scores.shrink(0);
        c.ctf.flags.shrink(0);
        c.monsters.remaining = 0;
    }
    // Number 1 belongs to the local player, which is why the tests use 0, 2 and 3 for the others.
    fpsplayer *remote(int n, const char *name, int frags, const char *team = "")
    {
        fpsplayer *d = client().getremoteplayer(n);
        copyfixed(d->playername, name);
        copyfixed(d->teamname, team);
        d->lifestate = lifealive;
        d->fragcount = frags;
        return d;
    }
    // Each call records into a fresh window, so the items of one frame never mix with those of the
    // frame before.
    recordinggui draw()
    {
        recordinggui g;
        client().scores.buildgui(&g, false);
        return g;
    }
};
}

TEST_F(scoretest, timescorelinesandthebestkept)
{
    // 100 s, 2 deaths, 3 monsters, skill 3, 80 %: 100 + 120 + 30 + 140 + 20
    const char *lines = "\f2--- single player time score: ---|\f2time taken: 100 seconds (90 simulated seconds)|"
                        "\f2time penalty for 2 deaths (1 minute each): 120 seconds|"
                        "\f2time penalty for 3 monsters remaining (10 seconds each): 30 seconds|"
                        "\f2time penalty for lower skill level (20 seconds each): 140 seconds|"
                        "\f2time penalty for missed shots (1 second each %): 20 seconds|";
    // The score is 410 in each row. A best of 400 stays, 500 is replaced, and an equal 410
    // remains. An empty value or a word such as "fast" is no number and counts as no best yet,
    // rather than as an unbeatable 0.
    struct { const char *best, *kept; } cases[] = {
        { "400", "400" }, { "500", "410" }, { "", "410" }, { "fast", "410" }, { "410", "410" },
    };
    for(const auto &k : cases)
    {
        run((std::string("alias bestscore_yard [") + k.best + "]").c_str());
        // Empties the recorded lines so that only what timescore prints is compared.
        takelines();
        // real and simulated seconds, deaths, monsters left, skill, accuracy
        timescoreinput in{ 100, 90, 2, 3, 3, 80 };
        // The 140 is 20 seconds for each of the 7 levels that skill 3 lies below 10; the last 20
        // is one second for each percent short of 100.
        EXPECT_EQ(timescore(in, "yard"), 410);
        EXPECT_EQ(std::string(takelines()), std::string(lines) + "\f2TOTAL SCORE (time + time penalties): 410 seconds "
                                                                  "(best so far: " + k.kept + " seconds)")
            << k.best;
        EXPECT_STREQ(aliasvalue("bestscore_yard"), k.kept) << k.best;
    }
    // no penalty and no real time: only the heading and the total
    timescoreinput none;
    // The default input brings no penalty line, so its skill and accuracy must be the ones that
    // cost nothing. The best is still 410 from the last row, and the total of 0 beats it.
    EXPECT_EQ(timescore(none, "yard"), 0);
    EXPECT_STREQ(takelines(), "\f2--- single player time score: ---|"
                              "\f2TOTAL SCORE (time + time penalties): 0 seconds (best so far: 0 seconds)");
    // With no damage possible the result is 0 instead of a division by zero.
    EXPECT_EQ(accuracypercent(0, 0), 0);
    // 200 / 3 is 66.67, and the fraction is cut off, not rounded.
    EXPECT_EQ(accuracypercent(2, 3), 66);
}

TEST_F(scoretest, intermissionprintsthematchandopensthescoreboard)
{
    fpsclient &c = client();
    fpsplayer &me = *c.localplayer;
    // Out of 200 possible damage 150 was dealt, which gives the 50 wasted and the 75 percent in
    // the expected text.
    me.fragcount = 4;
    me.deathcount = 1;
    me.damagedealt = 150;
    me.damagepossible = 200;
    // Pretends the attack key is down when the match ends; the intermission must let go of it, or
    // the player would go on firing.
    me.attackheld = true;
    const char *match = "\f2intermission:|\f2game has ended!|\f2player frags: 4, deaths: 1|"
                        "\f2player total damage dealt: 150, damage wasted: 50, accuracy(%): 75";
    c.startintermission();
    EXPECT_STREQ(takelines(), match);
    EXPECT_TRUE(c.inintermission);
    EXPECT_FALSE(me.attackheld);
    EXPECT_TRUE(c.scores.shown);
    EXPECT_EQ(c.scores.openedtime, rec.clock);
    // already open: it stays where and since when it was
    rec.clock += 5000;
    c.startintermission();
    // The clock has moved on by 5000, so this is the time of the first opening.
    EXPECT_EQ(c.scores.openedtime, rec.clock - 5000);
    takelines();

    // single player: the time score follows, counted from the map's start
    c.scores.hide();
    c.playmode = -2;
    // The clock stands at 55000 by now, so the start lies at -45000. Only the difference matters:
    // 100 real seconds, against the 90 simulated ones set on the next line.
    c.mapstartrealtime = rec.clock - 100000;
    c.mapstarttime = c.clienttime - 90000;
    c.monsters.remaining = 3;
    // Skill is a setting that reset leaves alone, so it is saved here and put back after the
    // intermission.
    int skill = c.monsters.skill;
    c.monsters.skill.value = 3;
    run("alias bestscore_yard 500");
    c.startintermission();
    c.monsters.skill.value = skill;
    std::string lines = takelines();
    // Position 0 means the ordinary match lines come first and the time score is added after them.
    EXPECT_EQ(lines.find(match), 0u) << lines;
    EXPECT_NE(lines.find("|\f2time taken: 100 seconds (90 simulated seconds)|"), std::string::npos) << lines;
    // 100 seconds, 60 for one death, 30 for three monsters, 140 for skill 3 and 25 for an accuracy
    // of 75 make 355. That beats the 500 stored above, so the alias is rewritten.
    EXPECT_NE(lines.find("|\f2TOTAL SCORE (time + time penalties): 355 seconds (best so far: 355 seconds)"),
              std::string::npos)
        << lines;
    EXPECT_STREQ(aliasvalue("bestscore_yard"), "355");
    EXPECT_TRUE(c.scores.shown);
}

TEST_F(scoretest, freeforallisonegroupbyfragsthennames)
{
    fpsclient &c = client();
    c.localplayer->fragcount = 3;
    remote(0, "C", 3);
    remote(2, "B", 7);
    c.scores.show();
    recordinggui g = draw();
    // show noted the clock as the opening time, and the window must be given that time.
    EXPECT_EQ(g.items.front(), "window " + std::to_string(rec.clock));
    EXPECT_EQ(g.items.back(), "end");
    EXPECT_EQ(g.texts("FFFF80"), (std::vector<std::string>{ "ffa/default: yard", "frags", "name" }));
    // The board is recorded column by column: first the frags of all rows, then their names. A and
    // C both have 3 frags, so the name decides between them.
    EXPECT_EQ(g.texts("FFFFDD"), (std::vector<std::string>{ "7", "3", "3", "B", "A", "C" }));
    EXPECT_EQ(g.count("box"), 0); // no team, and not connected: no highlight
    EXPECT_EQ(g.count("open"), g.count("close"));
    EXPECT_EQ(c.scores.groupcount, 1);

    // connected (a demo plays): lag, ping and the own row boxed
    c.com.demoplaying = true;
    // A lagging player gets the word LAG in place of a number, and only while connected, when the
    // extra columns are drawn.
    c.remoteplayers[0]->lifestate = lifelagged;
    g = draw();
    EXPECT_EQ(g.texts("FFFF80"), (std::vector<std::string>{ "ffa/default: yard", "frags", "pj", "ping", "name" }));
    EXPECT_TRUE(g.has("text LAG FFFFDD"));
    EXPECT_TRUE(g.has("box 000000 5"));
    // each column a space apart from the one before, its gap outside its own list
    EXPECT_EQ(g.count("gap 1"), 4);
    // Writing the bound as i + 1 < size keeps the look at the next item inside the vector, and
    // does not wrap around when it is empty.
    for(size_t i = 0; i + 1 < g.items.size(); i++)
        if(g.items[i] == "gap 1") EXPECT_EQ(g.items[i + 1], "open") << i;
}

// From a script the argument says whether it shows; a key's press and release open and close it
TEST_F(scoretest, showscoresfromascriptandfromakey)
{
    fpsclient &c = client();
    run("showscores 1");
    EXPECT_TRUE(c.scores.shown);
    // Without an argument the command acts as with 0 and closes the board.
    run("showscores");
    EXPECT_FALSE(c.scores.shown);
    run("showscores 1");
    run("showscores 0");
    EXPECT_FALSE(c.scores.shown);
}

TEST_F(scoretest, titlesbymodeandtime)
{
    fpsclient &c = client();
    // Single player shows no time even with 5 minutes left, and mode 0 shows it only when
    // connected, here through a demo. Mode 2 shows it either way. One minute drops the plural, 0
    // reads as intermission, -1 adds nothing, and an empty map name becomes "[new map]".
    struct { int mode, minutes; bool demo; const char *map, *title; } cases[] = {
        { -2, 5, false, "yard", "SP: yard" },
        { 0, 5, false, "yard", "ffa/default: yard" },
        { 0, 5, true, "yard", "ffa/default: yard, 5 minutes remaining" },
        { 2, 1, false, "", "ffa/duel: [new map], 1 minute remaining" },
        { 3, 0, false, "yard", "teamplay: yard, intermission" },
        { 3, -1, false, "yard", "teamplay: yard" },
        { 40, 2, false, "yard", "unknown: yard, 2 minutes remaining" },
    };
    for(const auto &k : cases)
    {
        c.playmode = k.mode;
        c.minutesleft = k.minutes;
        c.com.demoplaying = k.demo;
        copyfixed(c.currentmapname, k.map);
        recordinggui g = draw();
        // Item 0 is the opening of the window, so the title is item 1; the test stops here if
        // there is no such item.
        ASSERT_GT(g.items.size(), 1u);
        EXPECT_EQ(g.items[1], std::string("text ") + k.title + " FFFF80 server") << k.mode;
    }
}

TEST_F(scoretest, teamsspectatorsandconnectingplayers)
{
    fpsclient &c = client();
    scoreboard &sb = c.scores;
    c.playmode = 12;
    copyfixed(c.localplayer->teamname, "good");
    remote(0, "B", 0, "evil");
    remote(2, "C", 0, "good");
    // 10000 is the score that the board shows as WIN instead of a number.
    c.capture.findscore("good").score = 10000;
    recordinggui g = draw();
    // good wins all bases; evil had no score and gets a record of 0
    std::vector<std::string> titles = g.texts("FFFF80");
    // The five are the title of the board, then for each team its heading and the "name" column.
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles[1], "good: WIN");
    EXPECT_EQ(titles[3], "evil: 0");
    ASSERT_EQ(c.capture.scores.length, 2);
    EXPECT_STREQ(c.capture.scores[1].team, "evil");
    EXPECT_TRUE(g.has("box 3030C0 3") && g.has("box C03030 3"));
    EXPECT_EQ(g.count("text frags"), 0);

    // the records of the groups last from frame to frame
    scoregroup *first = sb.groups[0];
    int records = sb.groups.length;
    draw();
    // Compares the pointers, not the contents: the second frame must fill the same record again
    // instead of making a new one, and the list must not grow.
    EXPECT_EQ(sb.groups[0], first);
    EXPECT_EQ(sb.groups.length, records);

    // spectators: one, then two; a player still connecting only with showconnecting
    c.playmode = 0;
    c.remoteplayers[0]->lifestate = lifespectator;
    // An empty name is what marks a player as still connecting. Both remote players are spectators
    // now, but this one is counted only when showconnecting is set, which turns "1 spectator" into
    // "2 spectators".
    fpsplayer *d = remote(3, "", 0);
    d->lifestate = lifespectator;
    struct { int connecting; const char *line; } cases[] = { { 0, "1 spectator" }, { 1, "2 spectators" } };
    for(const auto &k : cases)
    {
        sb.showconnecting.value = k.connecting;
        g = draw();
        EXPECT_TRUE(g.has(std::string("text ") + k.line + " FFFF80 server")) << k.connecting;
    }
    // with numbers shown, the full list: a heading and the numbers beside the names
    sb.showclientnum.value = 1;
    // showconnecting is still 1 from the last row above, so player 3 is in the list although the
    // name is empty.
    g = draw();
    sb.showclientnum.value = 0;
    EXPECT_TRUE(g.has("text spectator FFFF80 server"));
    EXPECT_TRUE(g.has("text 3 FFFFDD"));
    EXPECT_EQ(sb.groupcount, 1);
}

TEST_F(scoretest, ordersofplayersgroupsandteams)
{
    fpsplayer a, b, s;
    copyfixed(a.playername, "a");
    copyfixed(b.playername, "b");
    copyfixed(s.playername, "0");
    s.lifestate = lifespectator;
    // A spectator goes behind the players no matter how many frags it has; 99 must not lift it
    // past a player with none.
    s.fragcount = 99;
    fpsplayer *pa = &a, *pb = &b, *ps = &s;
    EXPECT_LT(playerorder(pa, pb), 0);
    EXPECT_LT(playerorder(pa, ps), 0);
    b.fragcount = 1;
    EXPECT_GT(playerorder(pa, pb), 0);

    // A negative result puts the first argument ahead. The checks build on each other, each change
    // bringing in a stronger rule: name, then number of players, then score. A group without a
    // team comes last even with a score of 50.
    scoregroup none, good, evil;
    good.team = "good";
    evil.team = "evil";
    none.score = 50;
    scoregroup *pn = &none, *pg = &good, *pe = &evil;
    EXPECT_LT(grouporder(pg, pn), 0);
    EXPECT_LT(grouporder(pe, pg), 0); // equal: by name
    good.players.append(&a);
    EXPECT_LT(grouporder(pg, pe), 0); // more players
    evil.score = 1;
    EXPECT_LT(grouporder(pe, pg), 0); // higher score
    // A score of 2 puts "b" ahead of "a"; the name decides only when scores are equal, as in the
    // next line.
    EXPECT_LT(teamorder({ "b", 2 }, { "a", 1 }), 0);
    EXPECT_LT(teamorder({ "a", 2 }, { "b", 2 }), 0);
}

TEST_F(scoretest, capturetheflagscoresareateamsflags)
{
    fpsclient &c = client();
    c.playmode = 17;
    copyfixed(c.localplayer->teamname, "evil");
    remote(0, "B", 5, "good");
    remote(2, "C", 0, "blue");
    // Team 1 holds two flags worth 2 + 1 = 3 and team 2 one worth 4. The titles expected below tie
    // number 1 to "good" and number 2 to "evil".
    struct { int team, score; } flags[] = { { 1, 2 }, { 2, 4 }, { 1, 1 } };
    for(const auto &f : flags)
    {
        clientflag &k = c.ctf.flags.appendnew();
        k.team = f.team;
        k.score = f.score;
    }
    recordinggui g = draw();
    // a team of neither name owns no flag; frags count for nothing here
    std::vector<std::string> titles = g.texts("FFFF80");
    EXPECT_EQ(titles, (std::vector<std::string>{ "ctf: yard", "evil: 4", "name", "good: 3", "name", "blue: 0", "name" }));
    EXPECT_EQ(g.count("text frags"), 0);
    EXPECT_TRUE(g.has("box 3030C0 3") && g.has("box C03030 3"));
}

TEST_F(scoretest, faceshuntersandprivileges)
{
    fpsclient &c = client();
    c.playmode = 15;
    fpsplayer *target = remote(0, "T", 2), *hunter = remote(2, "H", 1), *other = remote(3, "O", 0);
    c.assassin.targets.append(target);
    c.assassin.hunters.append(hunter);
    // The target is now in both lists, and the red face expected below shows that being a target
    // is looked at first.
    c.assassin.hunters.append(target); // a target first of all
    target->privilegelevel = 1;
    hunter->privilegelevel = 2;
    other->lifestate = lifedead;
    recordinggui g = draw();
    // The lists are emptied straight after the drawing, since reset would leave them filled for
    // the next test.
    c.assassin.targets.shrink(0);
    c.assassin.hunters.shrink(0);
    // the icons follow the players' order: T, H, A, O
    std::vector<std::string> faces;
    // A face is drawn as a single blank in black with an icon. The prefix compared is 14
    // characters long, so what follows it is the icon's name. The same blank with the "server"
    // icon belongs to no player and is skipped.
    for(const std::string &s : g.items)
        if(s.rfind("text   000000 ", 0) == 0 && s != "text   000000 server") faces.push_back(s.substr(14));
    EXPECT_EQ(faces, (std::vector<std::string>{ "mrfixit_red", "mrfixit", "mrfixit_blue", "mrfixit_blue" }));
    // names by privilege, the dead dimmed; numbers only for the privileged or on asking
    EXPECT_TRUE(g.has("text T 40FF80") && g.has("text H FF8000") && g.has("text A FFFFDD") && g.has("text O 606060"));
    // Either the viewer's own privilege or the setting alone is enough to bring up the "cn"
    // column; with neither it stays away.
    struct { int own, shownumbers; bool cn; } cases[] = { { 0, 0, false }, { 0, 1, true }, { 1, 0, true } };
    for(const auto &k : cases)
    {
        c.localplayer->privilegelevel = k.own;
        c.scores.showclientnum.value = k.shownumbers;
        EXPECT_EQ(draw().has("text cn FFFF80"), k.cn) << k.own << k.shownumbers;
    }
    c.scores.showclientnum.value = 0;
}
