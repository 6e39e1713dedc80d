// The game as a newcomer meets it: everything below starts from the main
// menu, opened with Escape, and goes on with pushed key presses, clicks and
// mouse motions (menudriver.h); what it leads to is read back from the
// screen and from the game's output and files.
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <string>
#include <vector>
#include "dedicatedserver.h"
#include "menudriver.h"
#include "radar.h"
#include "fpsgame/protocol.h"
#include "util/bytebuffer.h"

using namespace e2e;

namespace
{
    const std::vector<std::string> screen = { "-w640", "-h480", "-t0" };
    const std::string escape = "tk 27 0; ";

    // pixels of a rectangle whose colour moved by more than 60 in sum
    int changedpixels(const image &a, const image &b, int x0, int y0, int x1, int y1)
    {
        return countpixels(a, b, x0, y0, x1, y1, [](int r0, int g0, int b0, int r1, int g1, int b1) {
            return abs(r0 - r1) + abs(g0 - g1) + abs(b0 - b1) > 60;
        });
    }

    image shot(const std::string &home, const std::string &name) { return readbmp(home + "/" + name + ".bmp"); }

    // a second and a half in, Escape opens the main menu; each label is clicked in turn, each
    // menu given time to open; then the script
    std::string throughmenus(const std::vector<std::string> &labels, const std::string &then)
    {
        std::string s = "sleep 1500 [" + escape, close = "]";
        for(const std::string &l : labels)
        {
            s += "sleep 600 [seek [" + l + "] [click; ";
            close += "]]";
        }
        return menudriver() + s + "sleep 600 [" + then + "]" + close;
    }

    // the run quit by itself and found every button it looked for
    bool drove(const runresult &r) { return r.status == 0 && !r.contains("not found"); }
}

TEST(menus, escapeopensthemainmenuandclosesthetopmenu)
{
    std::string home = freshdir("tmmenus");
    // main, then options over it; each Escape takes one away; in edit mode it opens main again
    runresult r = rungame(menudriver() + "sleep 1500 [screenshot none.bmp; " + escape +
                              "sleep 700 [screenshot main.bmp; seek [options..] [click; sleep 700 [screenshot options.bmp; " + escape +
                              "sleep 700 [screenshot back.bmp; " + escape + "sleep 700 [screenshot closed.bmp; edittoggle; " + escape +
                              "sleep 700 [screenshot edit.bmp; echo open (cleargui 0); quit]]]]]]]",
                          screen, home);
    ASSERT_TRUE(drove(r)) << r.out;
    EXPECT_TRUE(r.hasline("open 1")) << r.out;
    image none = shot(home, "none"), mainmenu = shot(home, "main"), options = shot(home, "options"),
          back = shot(home, "back"), closed = shot(home, "closed"), edit = shot(home, "edit");
    for(const image *i : { &none, &mainmenu, &options, &back, &closed, &edit }) ASSERT_TRUE(i->valid()) << r.out;
    // the window covers the middle; the pointer is small beside it
    const int x0 = 200, y0 = 140, x1 = 440, y1 = 340;
    EXPECT_GT(difference(none, mainmenu, x0, y0, x1, y1), 15);
    EXPECT_GT(difference(mainmenu, options, x0, y0, x1, y1), 8);
    EXPECT_LT(difference(mainmenu, back, x0, y0, x1, y1), 3);
    EXPECT_LT(difference(none, closed, x0, y0, x1, y1), 3);
    EXPECT_GT(difference(closed, edit, x0, y0, x1, y1), 15);
}

TEST(menus, themonsterinvasionstartsfromthesingleplayermenu)
{
    std::string home = freshdir("tmmenus");
    // four screenshots a quarter turn apart (prefix0..3), then the alias shotsthen; the
    // HUD, the gun and the damage effects stay out of them
    std::string turns = "sensitivity 33; hidehud 1; hudgun 0; damageblend 0; damagecompass 0; "
                        "shotstep = [screenshot (concatword $shotprefix $shotsleft .bmp); pushmotionevent 90 0; "
                        "  if (> $shotsleft 0) [shotsleft = (- $shotsleft 1); sleep 1 [sleep 1 [shotstep]]] "
                        "  [sleep 1 [sleep 1 [shotsthen]]]]; "
                        "turnshots = [shotprefix = $arg1; shotsthen = $arg2; shotsleft = 3; shotstep]; ";
    // the invasion comes 10 s of game time after the map starts, here at twice the speed:
    // twice the same view before it, three times after, while the invaders come in from where
    // they start and hunt the player
    std::string played = "mapstart = [gamespeed 200; sleep 1500 [turnshots a [sleep 1500 [turnshots b "
                         "[sleep 9000 [turnshots c [getdynents; sleep 2500 [turnshots d [sleep 2500 [turnshots e [quit]]]]]]]]]]]; ";
    runresult r = rungame(turns + played + "skill 1; " + throughmenus({ "single player..", "monster invasion" }, ""),
                          screen, home);
    ASSERT_TRUE(drove(r)) << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/spmonsters.ogz")) << r.out;
    EXPECT_TRUE(r.inorder({ "game mode is DMSP", "The invasion has begun!" })) << r.out;
    int monsters = 0;
    for(const std::string &l : r.lines()) monsters += l.compare(0, 8, "dyn: 1 (") == 0;
    EXPECT_GT(monsters, 0) << r.out;
    // a monster is in one of the views after: more pixels changed there than the
    // same view changed before the invasion
    int seen = 0;
    for(int h = 0; h < 4; h++)
    {
        std::string n = std::to_string(h);
        image a = shot(home, "a" + n), b = shot(home, "b" + n);
        ASSERT_TRUE(a.valid() && b.valid()) << r.out;
        int noise = changedpixels(a, b, 0, 0, a.w, a.h);
        for(const char *after : { "c", "d", "e" })
        {
            image c = shot(home, after + n);
            ASSERT_TRUE(c.valid()) << r.out;
            seen = std::max(seen, changedpixels(a, c, 0, 0, a.w, a.h) - noise);
        }
    }
    EXPECT_GT(seen, 300);
}

TEST(menus, theeditormakesanewmapandthewheelpushesaface)
{
    std::string home = freshdir("tmmenus");
    // straight down at the new map's floor; G with the wheel makes the grid 32 wide, then
    // the wheel pushes the face under the crosshair in by four eighths and pulls it back
    std::string wheel = "wheel = [loop i $arg2 [pushkeyevent $arg1 1 0; pushkeyevent $arg1 0 0]]; ";
    // (the HUD draws the edit cursor, so it stays; its texts do not)
    std::string edit = "sensitivity 33; consize 0; hidestats 1; pushmotionevent 0 300; "
                       "sleep 500 [pushkeyevent 103 1 0; wheel -4 2; pushkeyevent 103 0 0; "
                       "sleep 300 [echo grid $gridpower; screenshot flat.bmp; wheel -4 4; sleep 300 [screenshot pushed.bmp; "
                       "wheel -5 4; sleep 300 [screenshot pulled.bmp; echo editing $editing; quit]]]]";
    runresult r = rungame(wheel + throughmenus({ "editor..", "new map, small (1024)" }, edit), screen, home);
    ASSERT_TRUE(drove(r)) << r.out;
    EXPECT_TRUE(r.hasline("grid 5")) << r.out;
    EXPECT_TRUE(r.hasline("editing 1")) << r.out;
    EXPECT_FALSE(r.contains("only allowed in edit mode")) << r.out;
    image flat = shot(home, "flat"), pushed = shot(home, "pushed"), pulled = shot(home, "pulled");
    ASSERT_TRUE(flat.valid() && pushed.valid() && pulled.valid()) << r.out;
    // the pit lies under the crosshair, in the middle of the screen
    EXPECT_GT(changedpixels(flat, pushed, 220, 140, 420, 340), 2000);
    EXPECT_LT(changedpixels(flat, pulled, 0, 0, flat.w, flat.h), 50);
}

namespace
{
    // a demo file of two server texts, three seconds apart
    bool writedemo(const std::string &path, const char *text)
    {
        unsigned char said[64];
        bytebuffer p(said, sizeof(said));
        packint(p, fps::msgservertext);
        packstring(text, p);
        std::string out = "TORMAQUELIN_DEMO";
        auto int32 = [&](int v) { for(int i = 0; i < 4; i++) out += char((unsigned int)v >> (8 * i)); };
        int32(1);
        int32(fps::protocolversion);
        for(int time : { 0, 3000 })
        {
            int32(time);
            int32(fps::channelmessages);
            int32(p.length());
            out.append((const char *)said, p.length());
        }
        gzFile f = gzopen(path.c_str(), "wb9");
        if(!f) return false;
        bool ok = gzwrite(f, out.data(), (unsigned)out.size()) == (int)out.size();
        return gzclose(f) == Z_OK && ok;
    }
}

TEST(menus, ademoplaysfromthedemosmenu)
{
    std::string home = freshdir("tmmenus");
    ASSERT_TRUE(writedemo(home + "/visit.dmo", "hello from the demo"));
    // the name typed into the field above the play button
    runresult r = rungame("sleep 1000 [screenshot before.bmp]; " +
                              throughmenus({ "demos.." }, "seekabove [play the demo] [click; sleep 300 [" + typed("visit") +
                                                              "tk 13 13; sleep 300 [seek [play the demo] [click; "
                                                              "sleep 1000 [screenshot playing.bmp; quit]]]]]"),
                          screen, home);
    ASSERT_TRUE(drove(r)) << r.out;
    EXPECT_TRUE(r.inorder({ "playing demo \"visit.dmo\"", "hello from the demo" })) << r.out;
    image before = shot(home, "before"), playing = shot(home, "playing");
    ASSERT_TRUE(before.valid() && playing.valid()) << r.out;
    // the viewer watches as a spectator: the label stands at the lower right
    EXPECT_GT(changedpixels(before, playing, 540, 400, 640, 430), 100);
}

TEST(menus, akeyrebornonthecontrolspagestaysafterarestart)
{
    std::string home = freshdir("tmmenus");
    // jump moves from SPACE to J: the name typed on the command line the click opens
    runresult first = rungame(throughmenus({ "options..", "controls..", "jump: SPACE" },
                                           "sleep 300 [" + typed("j") + "tk 13 13; "
                                           "sleep 300 [echo bound (getbind J) and (getbind SPACE); quit]]"),
                              screen, home);
    ASSERT_TRUE(drove(first)) << first.out;
    EXPECT_TRUE(first.hasline("bound jump and ")) << first.out;

    // the next start reads it back: the page shows it, and it is saved again
    runresult second = rungame(throughmenus({ "options..", "controls.." },
                                            "seek [jump: J] [sleep 300 [screenshot row.bmp; quit]]"),
                               screen, home);
    ASSERT_TRUE(drove(second)) << second.out;
    std::string cfg = readfile(home + "/config.cfg");
    EXPECT_NE(cfg.find("bind \"J\" [jump]\n"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("bind \"SPACE\" [jump]\n"), std::string::npos) << cfg;
    // the row under the cursor is drawn in red
    image row = shot(home, "row");
    ASSERT_TRUE(row.valid()) << second.out;
    EXPECT_GT(redpixels(row, 0, 0, row.w, row.h), 20);
}

TEST(menus, aplayerjoinsadedicatedserverfromthebrowser)
{
    const std::string ip = "127.0.61.1";
    dedicatedserver server;
    ASSERT_TRUE(server.start({ "-i" + ip }));
    ASSERT_TRUE(server.waitfor("Ctrl-C to exit\n")) << server.text;
    // a server played on before is in the list; its row lies just above "back". The browser
    // asks the listed servers every five seconds, once their names are looked up: the
    // answer is there within two rounds
    std::string home = freshdir("tmmenus");
    ASSERT_TRUE(writefile(home + "/servers.cfg", "addserver " + ip + "\n"));
    runresult r = rungame(throughmenus({ "multiplayer..", "server browser.." },
                                       "sleep 6000 [seekabove [back] [screenshot row.bmp; click; sleep 2000 [quit]]]"),
                          screen, home);
    ASSERT_TRUE(drove(r)) << r.out;
    EXPECT_TRUE(r.inorder({ "attempting to connect to " + ip, "connected to server" })) << r.out;
    EXPECT_TRUE(server.waitfor("client connected (127.0.0.1)\n")) << server.text;
    // the row under the cursor is red in every column; the ping and player columns, at the
    // left, are filled only once the server answered
    image row = shot(home, "row");
    ASSERT_TRUE(row.valid()) << r.out;
    EXPECT_GT(redpixels(row, 0, 0, row.w * 2 / 5, row.h), 30);
}

// Capture the flag picked on "start a game" starts at once on the bundled flag
// run, and its radar shows both teams' flags.
TEST(menus, capturetheflagstartsfromstartagameonitsmap)
{
    std::string home = freshdir("tmmenus");
    // the modes are radio buttons, which the GUI does not name when pointed at: ctf lies
    // 152 pixels below the top edge of the start button, in the right-hand column
    runresult r = rungame("hidestats 1; " + throughmenus({ "start a game.." },
                                                         "seek [start ffa/default on arena] [pushmotionevent 40 152; sleep 300 [click; "
                                                         "sleep 300 [echo picked $startmode; seek [start ctf on flagrun] [click; "
                                                         "sleep 2000 [screenshot ctf.bmp; quit]]]]]"),
                          screen, home);
    ASSERT_TRUE(drove(r)) << r.out;
    EXPECT_TRUE(r.inorder({ "picked 17", "game mode is ctf" })) << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/flagrun.ogz")) << r.out;
    image ctf = shot(home, "ctf");
    ASSERT_TRUE(ctf.valid()) << r.out;
    EXPECT_GT(pixelsnear(ctf, radarx0, 0, radarx1, radary1, 40, 80, 230, 40), 8) << "the blue flag";
    EXPECT_GT(pixelsnear(ctf, radarx0, 0, radarx1, radary1, 230, 40, 40, 40), 8) << "the red flag";
}
