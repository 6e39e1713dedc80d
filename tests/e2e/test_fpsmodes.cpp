// The real game in the capture and capture-the-flag modes. On a dedicated
// server game A reports the bases of the map it loaded, the scripted peer B
// (127.0.0.2, client 0) takes one by standing in it, and A tells of it under
// the base's own name. Locally: the radar of each mode with its blips, on the
// fixed-function and GLSL paths. Bytes are given in hex.
#include <gtest/gtest.h>
#include <stdlib.h>
#include "fpsserverrun.h"
#include "radar.h"
#include "renderpaths.h"
#include "util/bytebuffer.h"
#include "fpsgame/protocol.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::hex;

namespace
{
std::string text(const std::string &t) { return hex(t + std::string(1, '\0')); }

struct fpsmodes : fpsserverrun
{
    enetpeer b;
    runresult game;
    std::thread runner;
    std::atomic<bool> done{ false };
    std::string home;

    void TearDown() override
    {
        if(runner.joinable()) runner.join();
        fpsserverrun::TearDown();
    }
    // A's game with the map of the fixture in its home
    void launch(const std::string &map, const std::string &script)
    {
        home = freshdir("tmmodes");
        ASSERT_TRUE(installfixturemap(home, map));
        runner = std::thread([this, script] {
            game = rungame(script, { "-w640", "-h480" }, home, {}, gametimeoutms);
            done = true;
        });
    }
    void finish()
    {
        testpeer::serviceuntil({ &b }, [this] { return done.load(); }, gametimeoutms);
        runner.join();
    }
};
}

TEST_F(fpsmodes, thegamereportsitsbasesandtellsofacapture)
{
    ASSERT_TRUE(start("127.0.46.8", { "-c8" }) && join(b, "127.0.0.2")) << server.text;
    send(b, "01 42 00 00"); // B names itself
    // A quits once it has seen B come and go; the first base has a name of the map's own
    launch("capture", "base_1 = [red gate]; name A; connect 127.0.46.8; "
                      "alias waitgone [if (< (getclientnum B) 0) [screenshot capture.bmp; quit] [sleep 100 [waitgone]]]; "
                      "alias waitjoin [if (>= (getclientnum B) 0) [waitgone] [sleep 100 [waitjoin]]]; "
                      "sleep 2000 [alias mapstart [waitjoin]; mode 12; map capture]");
    if(!waitbytes(b, "1F " + text("A suggests capture on map capture (select map to vote)"), 0, {}, 200000))
    {
        finish();
        FAIL() << server.text << game.out;
    }
    size_t seen = b.received.size();
    send(b, "15 " + text("capture") + " 0C");
    send(b, "01 42 00 " + text("good")); // again, now that A is there to hear it, on the side it keeps
    ASSERT_TRUE(waitbytes(b, "0E 01", seen, {}, 10000)) << server.text;
    send(b, "0F 01 06");
    // A's list after loading the map: shells at (300, 512, 512), a random type for the group at 724
    ASSERT_TRUE(waitbytes(b, "39 02 01 00 00 00 00 0", seen, {}, 20000)) << server.text;
    // B's eye 6 above the first base
    fps::positionmsg m = {};
    m.clientnum = 0;
    m.pos[0] = 300 * 16;
    m.pos[1] = 512 * 16;
    m.pos[2] = 518 * 16;
    m.flags = 1 | fps::posflaglifebit;
    unsigned char buf[64];
    bytebuffer p(buf, sizeof(buf));
    fps::packposition(p, m);
    seen = b.received.size();
    b.send(0, std::string((char *)buf, p.length()), false);
    bool taken = waitbytes(b, "3B " + text("good") + " 01", seen, {}, 40000);
    b.leave();
    finish();
    ASSERT_TRUE(taken) << server.text;
    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.contains("captured red gate")) << game.out;
    EXPECT_TRUE(game.contains("game mode is capture")) << game.out;
    // the radar stands at the upper right with the bases as blips
    image shot = readbmp(home + "/capture.bmp");
    ASSERT_TRUE(shot.valid()) << game.out;
    EXPECT_GT(pixelsnear(shot, radarx0, radary0, radarx1, radary1, 200, 200, 200, 30), 20);
}

// local games on the test maps, one screenshot of each after its map has started
struct fpsmodelocal : ::testing::TestWithParam<int>
{
    struct step
    {
        int mode;
        const char *map, *shot;
    };
    std::string out;
    // the screenshots of the steps in a window of the size on the parameter's path
    bool play(const std::string &size, const std::vector<step> &steps, std::vector<image> &shots)
    {
        std::string home = freshdir("tmmodelocal");
        if(!installfixturemap(home, "capture") || !installfixturemap(home, "ctf")) return false;
        std::string script = "hidestats 1; hudgun 0; team good; ", close;
        for(const step &k : steps)
        {
            script += "mode " + std::to_string(k.mode) + "; map " + k.map + "; sleep 800 [screenshot " + k.shot + ".bmp; ";
            close += "]";
        }
        script += "quit" + close;
        std::vector<std::string> args = { "-w" + size.substr(0, size.find('x')), "-h" + size.substr(size.find('x') + 1), "-t0" },
                                 env;
        renderpathoptions(GetParam(), args, env);
        runresult r = rungame(script, args, home, env);
        out = r.out;
        for(const step &k : steps) shots.push_back(readbmp(home + "/" + k.shot + ".bmp"));
        for(const image &i : shots) if(!i.valid()) return false;
        return r.status == 0;
    }
};

// the capture radar shows two neutral bases in grey, the flag radar the flags in blue and red
TEST_P(fpsmodelocal, radarsoflocalgames)
{
    std::vector<image> shots;
    ASSERT_TRUE(play("1024x768", { { 12, "capture", "capture" }, { 17, "ctf", "ctf" }, { 0, "ctf", "plain" } }, shots)) << out;
    const image &capture = shots[0], &ctf = shots[1], &plain = shots[2];
    // without a mode of its own there is no radar: the rim is missing
    EXPECT_EQ(pixelsnear(plain, bigx0, bigy0, bigx1, bigy1, 200, 200, 200, 12), 0);
    EXPECT_GT(pixelsnear(capture, bigx0, bigy0, bigx1, bigy1, 200, 200, 200, 12), 100);
    EXPECT_GT(pixelsnear(capture, bigx0 + 8, bigy0 + 8, bigx1 - 8, bigy1 - 8, 150, 150, 150, 16), 10);
    // the player starts by its own flag; the other stands at the radar's edge
    EXPECT_GT(pixelsnear(ctf, bigx0, bigy0, bigx1, bigy1, 40, 80, 230, 40), 8);
    EXPECT_GT(pixelsnear(ctf, bigx0, bigy0, bigx1, bigy1, 230, 40, 40, 40), 8);
    EXPECT_EQ(pixelsnear(capture, bigx0, bigy0, bigx1, bigy1, 230, 40, 40, 40), 0);
}

// the start of the test maps faces a base or the good flag 72 ahead: drawn in the
// objective modes only, in the middle of the view
TEST_P(fpsmodelocal, basesandflagsaredrawn)
{
    std::vector<image> shots;
    ASSERT_TRUE(play("640x480", { { 12, "capture", "base" }, { 0, "capture", "nobase" }, { 17, "ctf", "flag" }, { 0, "ctf", "noflag" } },
                     shots))
        << out;
    const image &base = shots[0], &nobase = shots[1], &flag = shots[2], &noflag = shots[3];
    auto moved = [](int r0, int g0, int b0, int r1, int g1, int b1) {
        return abs(r0 - r1) > 24 || abs(g0 - g1) > 24 || abs(b0 - b1) > 24;
    };
    // the plate and post of the base, the pole and cloth of the flag; the sides stay alike
    EXPECT_GT(countpixels(base, nobase, 240, 180, 400, 330, moved), 300);
    EXPECT_GT(countpixels(flag, noflag, 240, 150, 400, 330, moved), 100);
    EXPECT_LT(countpixels(base, nobase, 0, 250, 150, 400, moved), 50);
    EXPECT_LT(countpixels(flag, noflag, 490, 250, 640, 400, moved), 50);
}
INSTANTIATE_TEST_SUITE_P(paths, fpsmodelocal, ::testing::Values(int(fixedpath), int(glslpath)),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(pathnames[i.param]); });
