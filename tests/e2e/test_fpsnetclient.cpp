// The real game on the network: game A joins a dedicated server where the
// scripted peer B (127.0.0.2, client 0) waits, chats, names itself, votes a
// map with it and plays it; and a fake server that sends A packets it must
// refuse without falling over. Bytes are given in hex.
#include <gtest/gtest.h>
#include "fpsgamerun.h"
#include "renderpaths.h"
#include "util/bytebuffer.h"
#include "fpsgame/protocol.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::fromhex;
using testpeer::hex;

namespace
{
std::string str(const std::string &t) { return hex(t + std::string(1, '\0')); }
// a forwarded block of the sender around the hex bytes
std::string forward(int sender, const std::string &inner)
{
    unsigned char buf[16];
    bytebuffer p(buf, sizeof(buf));
    packint(p, 0x55);
    packint(p, sender);
    packuint(p, (unsigned int)fromhex(inner).size());
    return hex(std::string((char *)buf, p.length())) + " " + inner;
}

struct fpsnetclient : fpsgamerun
{
    // position messages of the client in its first life, read from the position channel
    static int positionsfrom(const enetpeer &p, int cn, size_t from)
    {
        int n = 0;
        for(size_t i = from; i < p.received.size(); i++)
        {
            if(p.received[i].channel != 0) continue;
            bytebuffer b((void *)p.received[i].bytes.data(), (int)p.received[i].bytes.size());
            while(b.remaining() > 0 && unpackint(b) == fps::msgposition)
            {
                fps::positionmsg m = fps::unpackposition(b);
                if(!b.overread() && m.clientnum == cn && (m.flags & fps::posflaglifebit)) n++;
            }
        }
        return n;
    }
};
}

TEST_F(fpsnetclient, joinschatsnamesvotesandplays)
{
    ASSERT_TRUE(start("127.0.44.1", { "-c8" })) << server.text;
    enetpeer b;
    ASSERT_TRUE(join(b, "127.0.0.2")) << server.text;
    ASSERT_EQ(hex(firstmessage(b)->bytes).substr(0, 5), "00 00");
    // A acts once it knows B (its welcome has come), and quits after 60 steps of 40 ms from the
    // start of the voted map: a frame each at least, so 60 position updates or more (one every
    // 33 ms at most, one a frame while frames are slower) however slow the frames are
    launch("name A; alias steps 60; alias step [if (> $steps 0) [alias steps (- $steps 1); sleep 40 [step]] [quit]]; " +
           connectthen("127.0.44.1", "(>= (getclientnum B) 0)",
                       "say hello; team good; mode 19; edittoggle; "
                       "echo clients (listclients 1) num (getclientnum B) name (getclientname 0) me (getname); "
                       "setmaster 1; map metl4; alias mapstart [step]"));

    // A's name (and the team of a fresh player) reaches B in A's forward block; B names
    // itself again and chats; the game may wait its turn at the display a long while
    // before it connects
    ASSERT_TRUE(waitbytes(b, "01 41 00 67 6F 6F 64 00", 0, {}, gametimeoutms)) << server.text;
    EXPECT_GT(countreceived(b, "55 01"), 0);
    send(b, "01 42 00 00 03 68 69 00");
    size_t seen = b.received.size();
    ASSERT_TRUE(waitbytes(b, "03 68 65 6C 6C 6F 00", 0, {}, 10000));
    EXPECT_TRUE(waitbytes(b, "01 41 00 67 6F 6F 64 00", 0));
    EXPECT_TRUE(waitbytes(b, "1F " + str("A claimed master"), 0));
    ASSERT_TRUE(waitbytes(b, "1F " + str("A suggests ffa/default on map metl4 (select map to vote)"), 0));

    // B votes the same: A loads it, confirms its loadout and moves until it quits
    send(b, "15 6D 65 74 6C 34 00 00");
    ASSERT_TRUE(waitbytes(b, "0F 01", seen, {}, 10000)) << server.text;
    finish({ &b });
    // the positions that came after the confirmation, however late the test looked
    size_t confirmed = seen;
    while(b.received[confirmed].channel != 1 || !countbytes(hex(b.received[confirmed].bytes), "0F 01")) confirmed++;
    EXPECT_GE(positionsfrom(b, 1, confirmed), 20);

    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.hasline("connected: B")) << game.out;
    EXPECT_TRUE(game.hasline("B: hi")) << game.out;
    EXPECT_TRUE(game.hasline("A: hello")) << game.out;
    EXPECT_TRUE(game.hasline("clients 1 0 num 0 name B me A")) << game.out;
    EXPECT_TRUE(game.hasline("mode 19 not supported in multiplayer")) << game.out;
    EXPECT_TRUE(game.hasline("editing in multiplayer requires coopedit mode (1)")) << game.out;
    EXPECT_NE(readfile(home + "/config.cfg").find("name \"A\"\n"), std::string::npos);
}

// With a server's idle time of two seconds, a peer that names itself and then
// only keeps its connection alive is dropped with the reason; the real game
// playing beside it, and the spectators a master holds, stay.
TEST_F(fpsnetclient, silentpeersgoandplayersandheldspectatorsstay)
{
    std::string settings = freshdir("tmidle") + "/idle.cfg";
    ASSERT_TRUE(writefile(settings, "idletimeout 2\n"));
    ASSERT_TRUE(start("127.0.183.2", { "-c8", "-r" + settings })) << server.text;
    // M (0) claims master and spectates itself and H (1); H and S (2) name themselves and fall silent
    enetpeer m, h, s;
    ASSERT_TRUE(join(m, "127.0.0.1")) << server.text;
    send(m, "36 01 00 35 00 01");
    ASSERT_TRUE(join(h, "127.0.0.2", { &m })) << server.text;
    send(h, "01 48 00 00");
    send(m, "35 01 01");
    ASSERT_TRUE(join(s, "127.0.0.3", { &m, &h })) << server.text;
    send(s, "01 53 00 00");
    ASSERT_TRUE(waitbytes(h, "35 01 01", 0, { &m, &s })) << server.text;

    // the game plays for five seconds once it is in (in S's slot if S went first), and
    // says whether it still is
    launch(connectthen("127.0.183.2", "(>= (getclientnum) 0)", "sleep 5000 [echo still in (>= (getclientnum) 0); quit]"));
    finish({ &m, &h, &s });
    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.hasline("still in 1")) << game.out << server.text;
    EXPECT_TRUE(s.disconnected);
    EXPECT_EQ(s.disconnectdata, 8u);
    EXPECT_FALSE(m.disconnected);
    EXPECT_FALSE(h.disconnected);
    EXPECT_TRUE(server.waitfor("client (127.0.0.3) disconnected because: idle for too long\n")) << server.text;
    EXPECT_EQ(server.text.find("(127.0.0.1) disconnected"), std::string::npos) << server.text;
    EXPECT_EQ(server.text.find("(127.0.0.2) disconnected"), std::string::npos) << server.text;
}

// A peer that listens where the game connects and plays a server sending what it likes.
TEST_F(fpsnetclient, refusesafakeserverspackets)
{
    fakeserver fake("127.0.0.9");
    ASSERT_TRUE(fake.host);
    auto serve = [&](const std::vector<std::string> &packets) { fake.serve(*this, packets); };

    // another protocol: A says so and leaves; A quits at the line it must print,
    // or a minute after it started when it never does
    const std::string script = "connect 127.0.0.9; sleep 60000 [quit]";
    quitline = "you are using a different game protocol (you: 256, server: 255)";
    launch(script);
    serve({ "00 00 80 FF 00 00" });
    runner.join();
    EXPECT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.hasline(quitline)) << game.out;

    // every other fault: A reports, keeps running and quits normally
    const std::string hello = wirehex({ 0, 0, 256, 0 });
    struct { std::string bytes, line; } cases[] = {
        { forward(300, "01 41 00 00"), "illegal network message (clientnum)" },
        { forward(0, forward(0, "13")), "illegal network message (type)" },
    };
    for(auto &c : cases)
    {
        done = false;
        quitline = c.line;
        launch(script);
        serve({ hello, c.bytes });
        runner.join();
        EXPECT_EQ(game.status, 0) << game.out;
        EXPECT_TRUE(game.hasline(c.line)) << game.out;
    }
    // none of these may fault the connection: A stays on until the last,
    // whose state list runs past its packet, so that the engine leaves that
    // server, and quits normally
    std::string chat = "03 " + hex(std::string(60000, 'q')) + " 00";
    done = false;
    quitline = "illegal network message (end of packet)";
    launch(script);
    serve({ hello + " 14 " + str("../../x") + " 00 01", forward(1, "01 42 00 00 " + chat),
            forward(0, wirehex({ 35, 1000000000, 0, 0, 0, 9, 0, 0, 0, 0 })), wirehex({ 12, 0, 200, 0, 0, 0, 0, 0, 0 }),
            wirehex({ 33, 0, 0, 0, 0 }) });
    runner.join();
    EXPECT_EQ(game.status, 0) << game.out;
    // the first two were read, and the last is the only one refused
    EXPECT_TRUE(game.inorder({ "refused map name from the server: ../../x", "connected: B", quitline })) << game.out;
    int refused = 0;
    for(const std::string &l : game.lines()) refused += l.rfind("illegal network message", 0) == 0;
    EXPECT_EQ(refused, 1) << game.out;
}

// New entities in the editor take the shooter's attributes: the player's yaw first.
TEST(fpsentities, newentitiesineditmode)
{
    runresult r = rungame("edittoggle; newent box 10 20 30; echo ent (entget); newent planet 1; echo ent (entget); "
                          "newent quaddamage; echo ent (entget); newent nosuchkind; quit", { "-w320", "-h240" });
    ASSERT_EQ(r.status, 0) << r.out;
    bool box = false;
    for(const std::string &l : r.lines())
    {
        int yaw = -1, a = 0, b = 0, c = 0;
        if(sscanf(l.c_str(), "ent box %d %d %d %d", &yaw, &a, &b, &c) == 4) box = a == 10 && b == 20 && c == 30 && yaw >= 0;
    }
    EXPECT_TRUE(box) << r.out;
    EXPECT_TRUE(r.contains("ent planet 1")) << r.out;
    EXPECT_TRUE(r.contains("ent quaddamage")) << r.out;
    EXPECT_TRUE(r.hasline("unknown entity type \"nosuchkind\"")) << r.out;
}

struct fpsradar : fpsnetclient, ::testing::WithParamInterface<int>
{
};

// In an assassin game the radar shows B, the local player's target and
// hunter, as a red blip; once the server drops it from both lists the blip
// is gone. A peer plays the server on 127.0.147.<10 + the path>, so that
// the paths' tests may run at once.
TEST_P(fpsradar, targetsandhuntersareblipsontheradar)
{
    const std::string address = "127.0.147." + std::to_string(10 + GetParam());
    fakeserver fake(address.c_str());
    ASSERT_TRUE(fake.host);
    std::vector<std::string> args = { "-w640", "-h480" }, env;
    renderpathoptions(GetParam(), args, env);
    ASSERT_TRUE(env.empty());
    // a short wait after each name: a frame drawn since it came
    launch("hudgun 0; hidestats 1; vertwater 0; waterreflect 0; waterrefract 0; "
           "alias waitb [if (>= (getclientnum B) 0) [sleep 500 [screenshot with.bmp; waitc]] [sleep 100 [waitb]]]; "
           "alias waitc [if (>= (getclientnum C) 0) [sleep 500 [screenshot without.bmp; quit]] [sleep 100 [waitc]]]; "
           "connect " + address + "; waitb", args);
    // the welcome into metl4 in mode 15 with a life; then B as target and hunter, named after
    std::string welcome = wirehex({ 0, 0, 256, 1, 20 }) + " " + str("metl4") + " " +
                          wirehex({ 15, 0, 14, 1, 100, 100, 0, 0, 6, 0, 0, 0, 0, 1, 40 });
    std::string targets = wirehex({ 66, 1, 68, 1 }) + " " + forward(1, "01 42 00 00");
    std::string dropped = wirehex({ 67, 1, 69, 1 }) + " " + forward(1, "01 43 00 00");
    // the drop only once the blip is on the screenshot
    fake.serve(*this, { welcome, targets, dropped }, [&](size_t i) { return i < 2 || fileexists(home + "/with.bmp"); });
    runner.join();
    ASSERT_EQ(game.status, 0) << game.out;
    image with = readbmp(home + "/with.bmp"), without = readbmp(home + "/without.bmp");
    ASSERT_TRUE(with.valid() && without.valid()) << game.out;
    // the radar square: 80 pixels at (544, 12) of a 640 x 480 window
    auto red = [](int r, int g, int b) { return r > 150 && g < 100 && b < 100; };
    int blip = countpixels(without, with, 544, 12, 624, 92,
                           [&](int r0, int g0, int b0, int r1, int g1, int b1) { return red(r1, g1, b1) && !red(r0, g0, b0); });
    EXPECT_GE(blip, 4) << game.out;
    EXPECT_EQ(countpixels(without, with, 0, 100, 640, 400, [&](int r0, int g0, int b0, int r1, int g1, int b1) {
                  return red(r1, g1, b1) != red(r0, g0, b0);
              }), 0);
}
INSTANTIATE_TEST_SUITE_P(paths, fpsradar, ::testing::Values(int(fixedpath), int(glslpath)),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(pathnames[i.param]); });
