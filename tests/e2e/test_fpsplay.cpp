// The real game plays: on a dedicated server game A and the scripted peer B
// (127.0.0.2, client 0) shoot each other, die and respawn; B is drawn with
// its model; a spectator follows B and shows its label; a second real game
// that joins A's match is drawn and can be hit in its first life. Locally: the map
// start's messages and alias, and the first-person gun and HUD on the
// fixed-function and GLSL paths. Bytes are given in hex.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include "fpsserverrun.h"
#include "renderpaths.h"
#include "util/bytebuffer.h"
#include "fpsgame/protocol.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::hex;

namespace
{
// pixels of a rectangle that differ by more than 16 in a channel
int changed(const image &a, const image &b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++)
            for(int c = 0; c < 3; c++)
                if(abs(a.at(x, y)[c] - b.at(x, y)[c]) > 16)
                {
                    n++;
                    break;
                }
    return n;
}

// pixels of a rectangle near white
int brightin(const image &a, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++) n += a.at(x, y)[0] > 180 && a.at(x, y)[1] > 180 && a.at(x, y)[2] > 180;
    return n;
}

struct fpsplay : fpsserverrun, gamethread
{
    enetpeer b;
    int blife = 0;
    fps::positionmsg lastb; // B's last position sent

    void TearDown() override
    {
        if(runner.joinable()) runner.join();
        fpsserverrun::TearDown();
    }
    // the server up, B waiting as client 0, A's script started
    bool begin(const std::string &address, const std::string &script, const std::vector<std::string> &args)
    {
        if(!start(address, { "-c8" }) || !join(b, "127.0.0.2")) return false;
        send(b, "01 42 00 00"); // B names itself
        launch("name A; connect " + address + "; " + script, args);
        return true;
    }
    // A's suggestion of metl4 voted by B too, and B's loadout confirmed
    bool playmetl4()
    {
        // a loaded machine may keep A waiting for the display and take a second attempt to connect
        if(!waitbytes(b, "1F " + hex(std::string("A suggests ffa/default on map metl4 (select map to vote)") + '\0'), 0, {},
                      200000))
            return false;
        size_t seen = b.received.size();
        send(b, "15 6D 65 74 6C 34 00 00");
        if(!respawnb(seen)) return false;
        send(b, "01 42 00 00"); // again, now that A is there to hear it
        return true;
    }
    // waits for the game, then fails with what both sides said
    void failmatch()
    {
        finish({ &b });
        ADD_FAILURE() << "no match on metl4\n" << server.text << game.out;
    }
    // B's loadout since the index confirmed; a first position behind A makes it alive to A
    bool respawnb(size_t seen)
    {
        if(!waitbytes(b, testpeer::wirehex({ fps::msgloadout, blife + 1 }), seen, {}, 10000)) return false;
        blife++;
        send(b, testpeer::wirehex({ fps::msgrespawned, blife, 6 }));
        fps::positionmsg a;
        for(int i = 0; i < 3 && positionofa(a); i++)
        {
            settle({ &b }, 100);
            placeb(a, -60);
        }
        settle({ &b }, 200);
        return true;
    }
    // A's newest position on the position channel
    bool positionofa(fps::positionmsg &out) const
    {
        bool found = false;
        for(const testpeer::packet &k : b.received)
        {
            if(k.channel != 0) continue;
            bytebuffer p((void *)k.bytes.data(), (int)k.bytes.size());
            while(p.remaining() > 0 && unpackint(p) == fps::msgposition)
            {
                fps::positionmsg m = fps::unpackposition(p);
                if(!p.overread() && m.clientnum == 1)
                {
                    out = m;
                    found = true;
                }
            }
        }
        return found;
    }
    // B's own position: the point at a distance ahead of A's eye along its yaw
    void placeb(const fps::positionmsg &a, float distance)
    {
        float yaw = a.yaw * 3.14159265f / 180;
        fps::positionmsg m = a;
        m.clientnum = 0;
        m.pos[0] = a.pos[0] + int(sinf(yaw) * distance * 16);
        m.pos[1] = a.pos[1] - int(cosf(yaw) * distance * 16);
        m.yaw = (a.yaw + 180) % 360;
        m.pitch = m.roll = 0;
        m.velocity[0] = m.velocity[1] = m.velocity[2] = 0;
        m.flags = 1 | ((blife & 1) ? fps::posflaglifebit : 0); // standing
        m.fwdmove = m.sidemove = 0;
        unsigned char buf[64];
        bytebuffer p(buf, sizeof(buf));
        fps::packposition(p, m);
        b.send(0, std::string((char *)buf, p.length()), false);
        lastb = m;
    }
    // keeps B at a distance ahead of A while servicing, until done; a fixed B
    // stays where A's first position put it
    bool holdb(float distance, const std::function<bool()> &done, int boundms, bool fixed = false)
    {
        unsigned int last = 0;
        bool have = false;
        fps::positionmsg a;
        return testpeer::serviceuntil({ &b }, [&] {
            if(testpeer::nowms() - last >= 30 && ((fixed && have) || (have = positionofa(a))))
            {
                placeb(a, distance);
                last = testpeer::nowms();
            }
            return done();
        }, boundms);
    }
};
}

TEST_F(fpsplay, shootfragdieandrespawn)
{
    // A holds attack from 4 s on for 5 s, jumps at 13 s, kills itself at 15 s
    ASSERT_TRUE(begin("127.0.45.1",
                      "bind F9 attack; sleep 2000 [map metl4]; sleep 4000 [pushkeyevent 290 1 0]; "
                      "sleep 9000 [pushkeyevent 290 0 0]; sleep 13000 [pushkeyevent 32 1 0; pushkeyevent 32 0 0]; "
                      "sleep 15000 [kill]; sleep 16500 [quit]",
                      { "-w320", "-h240" }))
        << server.text;
    if(!playmetl4()) return failmatch();

    // B stands 30 units before A's eyes: A's pistol hurts it until it dies (A's clock
    // runs behind the wall clock on a loaded machine, so the bound is generous)
    size_t seen = b.received.size();
    ASSERT_TRUE(holdb(30, [&] { return countreceived(b, "09 00 01 01", seen) > 0; }, 40000)) << server.text;
    EXPECT_GT(countreceived(b, "0A 00 01 19 00 4B", seen), 0);
    EXPECT_GT(countreceived(b, "0A 00 01 19 00 32", seen), 0);

    // B comes back and kills itself
    seen = b.received.size();
    send(b, testpeer::wirehex({ fps::msgspawnrequest }));
    ASSERT_TRUE(respawnb(seen));
    send(b, testpeer::wirehex({ fps::msgselfkill }));
    seen = b.received.size();
    send(b, testpeer::wirehex({ fps::msgspawnrequest }));
    ASSERT_TRUE(respawnb(seen));

    // B's four pistol shots take A's health; A's jump then asks for a new life
    for(int shot = 0; shot < 4; shot++)
    {
        send(b, testpeer::wirehex({ fps::msgfire, 20000 + shot * 600, 6, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0 }));
        settle({ &b }, 650);
    }
    seen = b.received.size();
    ASSERT_TRUE(waitbytes(b, "0F 02", seen, {}, 10000)) << server.text;
    ASSERT_TRUE(waitbytes(b, "09 01 01", seen, {}, 10000)) << server.text;
    finish({ &b });

    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.hasline("game mode is ffa/default")) << game.out;
    EXPECT_TRUE(game.hasline("you fragged B")) << game.out;
    EXPECT_TRUE(game.hasline("B suicided")) << game.out;
    EXPECT_TRUE(game.hasline("you got fragged by B")) << game.out;
    EXPECT_TRUE(game.hasline("you suicided!")) << game.out;
}

// Two real games: B joins the match A already plays, on a map with a single
// player start that faces along +y, on a display of its own (a game's input
// grab would keep B waiting for A's window).
struct fpsnewcomer : fpsserverrun
{
    gamethread a, b;
    void TearDown() override
    {
        for(gamethread *g : { &a, &b }) if(g->runner.joinable()) g->runner.join();
        fpsserverrun::TearDown();
    }
};

// B is drawn in front of A, and A's shots hurt and frag it, in B's first life
TEST_F(fpsnewcomer, isdrawnhitandfraggedinitsfirstlife)
{
    ASSERT_TRUE(start("127.0.45.6", { "-c8" })) << server.text;
    std::string other = otherdisplay();
    ASSERT_FALSE(other.empty());
    // both stand still on the floor (a second moveme leaves no speed from the first)
    auto stand = [](const char *at) { return std::string("moveme ") + at + "; moveme " + at; };
    const std::string view = "hudgun 0; hidestats 1; bind F9 attack; ";
    // A views the map alone; once B is known, A views it again and fires until B is down
    a.launch(view + "name A; alias btries 1200; alias waitb [if (>= (getclientnum B) 0) [sleep 4000 [" +
                 stand("300 440 526") + "; sleep 300 [screenshot withb.bmp; pushkeyevent 290 1 0; sleep 6000 "
                 "[pushkeyevent 290 0 0; sleep 300 [quit]]]]] [if (> $btries 0) [alias btries (- $btries 1); "
                 "sleep 100 [waitb]] [echo B never came; quit]]]; " +
                 connectthen("127.0.45.6", joinedas(0), "alias mapstart [sleep 1200 [" + stand("300 440 526") +
                             "; sleep 300 [screenshot alone.bmp]]]; map capture; waitb"),
             { "-w320", "-h240" }, {}, "capture");
    unsigned int started = testpeer::nowms();
    while(!fileexists(a.home + "/alone.bmp") && !a.done && testpeer::nowms() - started < unsigned(gametimeoutms))
        usleep(20000);
    // B joins the running match and steps 40 ahead of A
    b.launch(view + "name B; alias mapstart [sleep 1000 [" + stand("300 480 526") + "]]; " +
                 connectthen("127.0.45.6", joinedas(1), "sleep 15000 [quit]"),
             { "-w320", "-h240" }, { "DISPLAY=" + other }, "capture");
    a.runner.join();
    b.runner.join();
    ASSERT_EQ(a.game.status, 0) << a.game.out;
    ASSERT_EQ(b.game.status, 0) << b.game.out;
    EXPECT_TRUE(a.game.hasline("connected: B")) << a.game.out;
    EXPECT_TRUE(a.game.hasline("you fragged B")) << a.game.out << server.text;
    EXPECT_TRUE(b.game.hasline("you got fragged by A")) << b.game.out;
    image alone = readbmp(a.home + "/alone.bmp"), withb = readbmp(a.home + "/withb.bmp");
    ASSERT_TRUE(alone.valid() && withb.valid()) << a.game.out;
    // B's body stands in the middle of A's view; beside it nothing moves
    int middle = changed(alone, withb, 130, 90, 190, 200);
    EXPECT_GT(middle, 200);
    EXPECT_LT(changed(alone, withb, 0, 90, 100, 200), middle / 8 + 1);
    EXPECT_LT(changed(alone, withb, 220, 90, 320, 200), middle / 8 + 1);
}

struct fpsplaypath : fpsplay, ::testing::WithParamInterface<int>
{
};

// B before A's eyes is drawn with its model; the same view without B shows the map behind
TEST_P(fpsplaypath, theotherplayerisdrawn)
{
    int path = GetParam();
    std::vector<std::string> args = { "-w320", "-h240" }, env;
    renderpathoptions(path, args, env);
    ASSERT_TRUE(env.empty()); // the paths of this test need no hidden extensions
    ASSERT_TRUE(begin("127.0.45." + std::to_string(2 + path),
                      "hudgun 0; hidestats 1; vertwater 0; waterreflect 0; waterrefract 0; sleep 2000 [map metl4]; "
                      "alias mapstart [sleep 3000 [screenshot with.bmp]; sleep 5000 [screenshot without.bmp]; "
                      "sleep 5300 [quit]]", args))
        << server.text;
    if(!playmetl4()) return failmatch();
    holdb(30, [&] { return fileexists(home + "/with.bmp"); }, 20000);
    holdb(-200, [&] { return done.load(); }, 20000);
    finish({ &b });
    ASSERT_EQ(game.status, 0) << game.out;
    image with = readbmp(home + "/with.bmp"), without = readbmp(home + "/without.bmp");
    ASSERT_TRUE(with.valid() && without.valid()) << game.out;
    // the body stands in the middle of the view; beside it only still water may move a little
    int middle = changed(with, without, 130, 90, 190, 200);
    EXPECT_GT(middle, 200);
    EXPECT_LT(changed(with, without, 0, 90, 100, 200), middle / 8);
    EXPECT_LT(changed(with, without, 220, 90, 320, 200), middle / 8);
}
INSTANTIATE_TEST_SUITE_P(paths, fpsplaypath, ::testing::Values(int(fixedpath), int(glslpath)),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(pathnames[i.param]); });

// a spectator shows its label at the lower right, follows B and stops following
TEST_F(fpsplay, aspectatorfollows)
{
    ASSERT_TRUE(begin("127.0.45.5", "hudgun 0; hidestats 1; vertwater 0; waterreflect 0; waterrefract 0; sleep 2000 [map metl4]; alias mapstart [sleep 3000 "
                      "[screenshot player.bmp; spectator 1]; sleep 4000 [screenshot spectator.bmp; nextfollow 1; "
                      "sleep 300 [getpos; follow 1; sleep 300 [quit]]]]", { "-w640", "-h480" }))
        << server.text;
    if(!playmetl4()) return failmatch();
    holdb(40, [&] { return done.load(); }, 30000, true);
    finish({ &b });
    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.inorder({ "follow on", "follow off" })) << game.out;
    // while following, the camera stands where B is
    float x = 0, y = 0, z = 0;
    for(const std::string &line : game.lines()) sscanf(line.c_str(), "x:%f y:%f z:%f", &x, &y, &z);
    EXPECT_NEAR(x, lastb.pos[0] / 16.0f, 1) << game.out;
    EXPECT_NEAR(y, lastb.pos[1] / 16.0f, 1) << game.out;
    image player = readbmp(home + "/player.bmp"), spectator = readbmp(home + "/spectator.bmp");
    ASSERT_TRUE(player.valid() && spectator.valid()) << game.out;
    // "SPECTATOR" in white over the lower right
    EXPECT_GT(brightin(spectator, 450, 395, 640, 440), 50);
    EXPECT_EQ(brightin(player, 450, 395, 640, 440), 0);
}

// each map start names the mode and runs the alias "mapstart"; single player names the best score
TEST(fpsplaylocal, mapstartsnamethemode)
{
    runresult r = rungame("alias mapstart [echo started (mapname)]; map metl4; sleep 500 [alias bestscore_metl4 123; "
                          "mode -2; map metl4; sleep 500 [quit]]", { "-w320", "-h240" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "game mode is ffa/default", "game mode is ffa/default", "started metl4", "game mode is SP",
                            "try to beat your best score so far: 123", "started metl4" }))
        << r.out;
}

struct fpsplayhud : ::testing::TestWithParam<int>
{
};

// the first-person gun stands at the lower right, the health cross at the lower left
TEST_P(fpsplayhud, gunandhud)
{
    std::vector<std::string> args = { "-w640", "-h480" }, env;
    renderpathoptions(GetParam(), args, env);
    std::string home = freshdir("tmhudgun");
    // the player lands from its spawn first, so the rest of the view holds still between the shots
    runresult r = rungame("hidestats 1; sleep 2000 [screenshot gun.bmp; hudgun 0; sleep 300 [screenshot nogun.bmp; quit]]",
                          args, home, env);
    ASSERT_EQ(r.status, 0) << r.out;
    image gun = readbmp(home + "/gun.bmp"), nogun = readbmp(home + "/nogun.bmp");
    ASSERT_TRUE(gun.valid() && nogun.valid()) << r.out;
    EXPECT_GT(difference(gun, nogun, 380, 330, 500, 430), 10);
    EXPECT_LT(difference(gun, nogun, 0, 150, 300, 300), 1);
    // the health icon: a light cross in the 120-unit square at (20, 1650) of 1800
    EXPECT_GT(gun.coverage(16, 446, 26, 466, 230, 230, 230, 40), 0.5);
    EXPECT_LT(gun.coverage(6, 441, 12, 446, 230, 230, 230, 40), 0.2); // its corner is empty
}
INSTANTIATE_TEST_SUITE_P(paths, fpsplayhud, ::testing::Values(int(fixedpath), int(glslpath)),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(pathnames[i.param]); });
