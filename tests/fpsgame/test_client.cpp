// The shooter client object: its script identifiers, its answers to the
// engine, and its own commands.
#include <string.h>
#include "tests/core/scriptfixture.h"
#include "engine/net/netinternal.h"
#include "tests/fpsgame/clientfixture.h"
#include "fpsgame/client/planetaccess.h"
#include "fpsgame/protocol.h"
#include "tests/peer/enetpeer.h"

using namespace fps;


// Drives the shooter's client object through three doors: the script identifiers it registers, the
// answers it gives the engine, and the messages it queues for the server. The fixture calls
// client() before each test body, because some tests look up identifiers before they touch the
// client themselves. Script lines go in through run(), and the effects are read from the client's
// fields, from the printed lines that takelines() returns joined by "|", or as raw bytes in
// com.outqueue. Tests that change settings, modes or the queue put them back at their end, so
// start-up values can be checked elsewhere.
struct fpsclienttest : scripttest
{
    void SetUp() override
    {
        scripttest::SetUp();
        client();
    }
};

TEST_F(fpsclienttest, settingswiththeirrangesdefaultsandpersistence)
{
    struct { const char *name; int minv, def, maxv; bool persistent; } settings[] = {
        { "maxdebris", 10, 25, 1000, true }, { "maxbarreldebris", 5, 10, 1000, true }, { "blood", 0, 1, 1, true },
        { "killsendsp", 0, 1, 1, false }, { "skill", 1, 3, 10, false }, { "scoreboard2d", 0, 1, 1, true },
        { "showclientnum", 0, 0, 1, true }, { "showpj", 0, 1, 1, true }, { "showping", 0, 1, 1, true },
        { "showspectators", 0, 1, 1, true }, { "highlightscore", 0, 1, 1, true }, { "showconnecting", 0, 0, 1, true },
        { "playermodel", 0, 0, 2, true }, { "testquad", 0, 0, 1, false }, { "testarmour", 0, 0, 1, false },
        { "teamskins", 0, 0, 1, true }, { "maxradarscale", 0, 1024, 10000, true }, { "capturetether", 0, 1, 1, true },
        { "autorepammo", 0, 1, 1, true }, { "smoothmove", 0, 75, 100, true }, { "smoothdist", 0, 32, 64, true },
        { "startmenu", 0, 1, 1, true }, { "hudgun", 0, 1, 1, true }, { "hudgunsway", 0, 1, 1, true },
        { "teamhudguns", 0, 1, 1, true }, { "teamcrosshair", 0, 1, 1, true }, { "hitcrosshair", 0, 425, 1000, true },
    };
    // Guards the table itself: a row added or lost without changing this count fails here.
    EXPECT_EQ(sizeof(settings) / sizeof(settings[0]), 27u);
    for(const auto &s : settings)
    {
        ident *id = findident(s.name);
        // A missing name ends the test here, since the lines below dereference id; the other
        // mismatches let the loop go on to the remaining rows.
        ASSERT_TRUE(id) << s.name;
        EXPECT_EQ(id->kind, kindint) << s.name;
        EXPECT_EQ(id->rangemin, s.minv) << s.name;
        EXPECT_EQ(id->rangemax, s.maxv) << s.name;
        // This reads the live value, not a stored default, so it holds only while nothing has
        // assigned the setting beforehand.
        EXPECT_EQ(*id->intstorage, s.def) << s.name;
        EXPECT_EQ((id->flagbits & bitpersistent) != 0, s.persistent) << s.name;
    }
    // the value lives in the client: a script's assignment is what the part reads
    run("hitcrosshair 300");
    EXPECT_EQ(client().hitcrosshair, 300);
    // Back to the table's default, which the loop above would otherwise miss if the settings were
    // checked again.
    run("hitcrosshair 425");
}

TEST_F(fpsclienttest, commandswiththeirsignatures)
{
    struct { const char *name, *signature; const void *bound; } commands[] = {
        { "getweapon", "", &client().weapons }, { "nextweapon", "ii", &client().weapons },
        { "setweapon", "ii", &client().weapons }, { "cycleweapon", "sssss", &client().weapons },
        { "weapon", "sss", &client().weapons }, { "endsp", "", &client().monsters },
        { "platform", "ii", &client().movables }, // registered twice: the movables' is the one scripts reach
        { "showscores", "iD", &client().scores }, { "repammo", "", &client().capture }, { "mode", "s", &client() },
        { "kill", "", &client() }, { "taunt", "", &client() }, { "follow", "s", &client() },
        { "nextfollow", "i", &client() },
    };
    for(const auto &c : commands)
    {
        ident *id = findident(c.name);
        ASSERT_TRUE(id) << c.name;
        EXPECT_EQ(id->kind, kindbound) << c.name;
        EXPECT_STREQ(id->signature, c.signature) << c.name;
        // Compares addresses, so a command with the right name and signature still fails if it is
        // bound to a different part of the client.
        EXPECT_EQ(id->boundobject, c.bound) << c.name;
    }
    // Checked apart from the table because it is a plain command, of another kind than the bound
    // ones, and so has no owner to compare.
    ident *togpshade = findident("togpshade");
    ASSERT_TRUE(togpshade);
    EXPECT_EQ(togpshade->kind, kindcommand);
    EXPECT_STREQ(togpshade->signature, "i");
}

TEST_F(fpsclienttest, answersthatnamethings)
{
    fpsclient &c = client();
    EXPECT_STREQ(c.modulename(), "fps");
    EXPECT_STREQ(c.startmapname(), "metl4");
    EXPECT_STREQ(c.configfile(), "config.cfg");
    EXPECT_STREQ(c.defaultsfile(), "data/defaults.cfg");
    EXPECT_STREQ(c.autoexecfile(), "autoexec.cfg");
    EXPECT_STREQ(c.serverlistfile(), "servers.cfg");
    EXPECT_FLOAT_EQ(c.hudheightfraction(), 0.9166667f);
    EXPECT_EQ(c.entityinterface(), &c.ents);
    EXPECT_EQ(c.cominterface(), &c.com);
    EXPECT_EQ(c.com.channelcount(), 3);
    EXPECT_EQ(c.dynentat(0), c.localplayer);
    // the start-up state of the client and its player
    EXPECT_STREQ(c.currentmap(), "");
    // The mode test finishes with "mode 0", which keeps this expectation independent of the order
    // in which the two run.
    EXPECT_EQ(c.pendingmode, 0);
    EXPECT_EQ(c.chosenrespawnpoint, -1);
    EXPECT_TRUE(c.firststart);
    EXPECT_EQ(c.localplayer->ammo[gunpistol], 40);
    EXPECT_EQ(c.localplayer->ammo[gungrenade], 1);
    EXPECT_EQ(c.localplayer->clientnumber, -1);
    EXPECT_FLOAT_EQ(c.localplayer->yaw, 270);
    // The copy starts without ammunition although the player it belongs with already holds 40
    // pistol rounds.
    EXPECT_EQ(c.deathcopy.ammo[gunpistol], 0);
    EXPECT_EQ(c.planetrefreshclock(), 0);
}

TEST_F(fpsclienttest, togpshadechoosestheplanetshading)
{
    // The bracketed pair is shaders/vertex. 1 turns both off, 2 selects vertex scattering alone,
    // and the other numbers tried, negative included, select the shaders. The last row therefore
    // also restores the state expected before the loop.
    struct { int n; const char *line; bool shaders, vertex; } cases[] = {
        { 7, "togpshade:7 (1/0)", true, false }, { 1, "togpshade:1 (0/0)", false, false },
        { 2, "togpshade:2 (0/1)", false, true }, { 0, "togpshade:0 (1/0)", true, false },
        { -1, "togpshade:-1 (1/0)", true, false },
    };
    EXPECT_TRUE(planetscatteringshaders());
    EXPECT_FALSE(planetvertexscattering());
    for(const auto &c : cases)
    {
        char script[32];
        snprintf(script, sizeof(script), "togpshade %d", c.n);
        run(script);
        EXPECT_STREQ(takelines(), c.line);
        EXPECT_EQ(planetscatteringshaders(), c.shaders) << c.n;
        EXPECT_EQ(planetvertexscattering(), c.vertex) << c.n;
    }
}

TEST_F(fpsclienttest, modeisrefusedonlyinmultiplayer)
{
    fpsclient &c = client();
    // With no server connected, numbers on both sides of 0..18 are stored without a printed line.
    run("mode -2");
    EXPECT_EQ(c.pendingmode, -2);
    run("mode 19");
    EXPECT_EQ(c.pendingmode, 19);
    EXPECT_STREQ(takelines(), "");
    // connected to a remote server: only 0..18
    ENetPeer remote;
    // The pointer refers to a local object, so it has to be cleared before this test returns or it
    // would dangle.
    serverpeer = &remote;
    run("mode -2");
    run("mode 19");
    run("mode -3");
    run("mode 18");
    serverpeer = nullptr;
    EXPECT_EQ(categories, lineerror);
    EXPECT_STREQ(takelines(), "mode -2 not supported in multiplayer|mode 19 not supported in multiplayer|"
                              "mode -3 not supported in multiplayer");
    EXPECT_EQ(c.pendingmode, 18);
    run("mode 0");
    // without a number it tells the mode of the map being played and changes nothing
    c.playmode = -1;
    run("mode");
    EXPECT_STREQ(takelines(), "game mode is DMSP (-1)");
    EXPECT_EQ(c.pendingmode, 0);
    c.playmode = 0;
}

TEST_F(fpsclienttest, tauntsasecondapartwhilestanding)
{
    fpsclient &c = client();
    fpsplayer &d = *c.localplayer;
    d.lifestate = lifealive;
    d.lasttaunttime = 0;
    c.com.outqueue.shrink(0);
    // The gap must reach 1000 ms: 1999 - 1000 = 999 is refused, 3000 - 2000 = 1000 passes. The
    // three refusals at 2000 do not restart the wait, since the slope step at the same time still
    // succeeds.
    struct { int time, motion, life; bool sent; } steps[] = {
        { 999, motionfloor, lifealive, false },   // within a second of the start
        { 1000, motionfloor, lifealive, true },
        { 1999, motionfloor, lifealive, false },  // 999 ms after the last
        { 2000, motionfall, lifealive, false },   // falling
        { 2000, motionslide, lifealive, false },
        { 2000, motionfloor, lifedead, false },
        { 2000, motionslope, lifealive, true },
        { 3000, motionbounce, lifealive, true },
    };
    int queued = 0;
    for(const auto &s : steps)
    {
        c.clienttime = s.time;
        d.motionstate = s.motion;
        d.lifestate = s.life;
        run("taunt");
        if(s.sent) queued++;
        // each one a reliable message of one byte
        EXPECT_EQ(c.com.outqueue.length, queued * 3) << s.time;
    }
    // The header is the length, low byte first, with 80 in the second byte as the reliable bit; 13
    // is the taunt's type.
    EXPECT_EQ(testpeer::hex(std::string((const char *)c.com.outqueue.data, 3)), "01 80 13");
    d.lifestate = lifealive;
    c.com.outqueue.shrink(0);
}

// In the format, "r" marks the message reliable, "i" takes one int, "v" a count followed by an
// array, and "s" a text. Small ints take one byte, while 300 (hex 012C) becomes 80 2C 01.
TEST_F(fpsclienttest, messagewriterqueueswithlengthandreliablebit)
{
    clientcom &com = client().com;
    com.outqueue.shrink(0);
    com.sendgamemessage(msgitemgrab, "ri", 5);
    // No "r" here, so the second header byte stays 00.
    com.sendgamemessage(msgsound, "i", 300);
    int sel[selectionints] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
    com.sendgamemessage(msgeditface, "rvii", selectionints, sel, -1, 2);
    std::string text(300, 'x'); // a text is never refused for its size
    com.sendgamemessage(msgchat, "rs", text.c_str());
    std::string q((const char *)com.outqueue.data, com.outqueue.length);
    // Each term includes the two header bytes except the last pair, 2 + 302, which is written out.
    // An assertion is needed because substr throws when its start lies past the end.
    ASSERT_EQ(q.size(), 4u + 6u + 18u + 2u + 302u);
    EXPECT_EQ(testpeer::hex(q.substr(0, 4)), "02 80 17 05");
    EXPECT_EQ(testpeer::hex(q.substr(4, 6)), "04 00 04 80 2C 01");
    EXPECT_EQ(testpeer::hex(q.substr(10, 18)), "10 80 24 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D FF 02");
    // 302 bytes: the length's high bits beside the reliable bit
    EXPECT_EQ(testpeer::hex(q.substr(28, 3)), "2E 81 03");
    com.outqueue.shrink(0);
}

TEST_F(fpsclienttest, spectatoronaremoteserversendsonlywhatitmay)
{
    fpsclient &c = client();
    clientcom &com = c.com;
    com.outqueue.shrink(0);
    com.isremote = com.isspectator = true;
    // Privilege opens only some types: a kick is dropped at 0 and queued at 1, while a weapon
    // switch stays dropped at 1.
    struct { int type; int privilege; bool queued; } cases[] = {
        { msgchat, 0, true }, { msgsuggestmap, 0, true }, { msggetmap, 0, true }, { msgsetmaster, 0, true },
        { msgitemgrab, 0, false }, { msgweaponswitch, 0, false }, { msgkick, 0, false },
        { msgkick, 1, true }, { msgmastermode, 2, true }, { msgweaponswitch, 1, false }, { msgmapfile, 1, false },
    };
    for(const auto &k : cases)
    {
        c.localplayer->privilegelevel = k.privilege;
        int before = com.outqueue.length;
        // The size counts the type itself, so 1 means no fields and 2 means one int; 0 marks a
        // variable length. A wrong count could end the program, as the death test below shows.
        int size = messagesize(k.type);
        // the right number of ints for the type, or a text for a variable one
        if(size == 0) com.sendgamemessage(k.type, "rs", "x");
        else if(size == 1) com.sendgamemessage(k.type, "r");
        else com.sendgamemessage(k.type, "ri", 1);
        EXPECT_EQ(com.outqueue.length > before, k.queued) << k.type << " privilege " << k.privilege;
    }
    com.isremote = com.isspectator = false;
    c.localplayer->privilegelevel = 0;
    com.outqueue.shrink(0);
}

// a size the table does not agree with ends the program
TEST(fpsclientdeath, inconsistentsizeisfatal)
{
    client();
    // The statement runs in a child process, so neither the exit nor the redirection reaches the
    // other tests. Death tests match only stderr, hence dup2 sends stdout there. The type and one
    // int make 2, where the table has 1.
    EXPECT_EXIT({ dup2(2, 1); client().com.sendgamemessage(msgselfkill, "ri", 1); }, ::testing::ExitedWithCode(1),
                "inconsistent msg size for 8 \\(2 != 1\\)");
    // 86 has no size in the table, which reads as -1, so even the bare type is a mismatch.
    EXPECT_EXIT({ dup2(2, 1); client().com.sendgamemessage(86); }, ::testing::ExitedWithCode(1),
                "inconsistent msg size for 86 \\(1 != -1\\)");
}

// The planet set of the client: its log is the current one, and the refresh
// clock adds up frame steps until a pass finds it above 199 and starts it
// again; the engine's statistics line reads it through the client.
TEST_F(fpsclienttest, planetrefreshclock)
{
    fpsclient &c = client();
    EXPECT_EQ(curplanetlog, &c.planets.log);
    EXPECT_STREQ(c.planets.log.name, "Planet_Quad");
    EXPECT_EQ(c.planets.log.level, 6);
    c.planets.refreshclock = 0;
    // 150 + 49 = 199 survives a pass because the limit must be exceeded; one more makes 200 and
    // the next pass clears it. Without a pass the clock runs on, to 300 here, and the restart goes
    // to 0 without carrying the excess over.
    const struct { int step; bool pass; int after; } frames[] = {
        {150, false, 150}, {49, true, 199}, {1, false, 200}, {0, true, 0}, {300, false, 300}, {0, true, 0},
    };
    for(const auto &f : frames)
    {
        c.planets.frameupdate(f.step);
        if(f.pass) c.drawgameobjects(); // no planet entities: only the clock
        EXPECT_EQ(c.planetrefreshclock(), f.after) << f.step;
    }
    EXPECT_EQ(c.dynentcount(), 1);
    // One past the last index answers null, the local player at 0 being the only entity counted.
    EXPECT_EQ(c.dynentat(1), nullptr);
    EXPECT_FALSE(c.planets.planetpass);
}
