// The bundled maps in the real game: each loads clean in the modes it is
// made for, with its own script, baked lightmaps, a PVS and a loading
// picture; the arena's pick-ups, the outposts' bases and the flag run's flags
// and team starts are there and work; the planet hangs in view from the
// arena's start; and at the lowest skill a scripted player lives through the
// invasion's first seconds with the invaders on the hall's floor around it,
// walks and fires its way to the single-player level's exit, and wins the
// role-playing quest.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <regex>
#include <string>
#include <vector>
#include "harness.h"
#include "radar.h"
#include "renderpaths.h"

using namespace e2e;

namespace
{
    struct mapmode
    {
        const char *map;
        int mode;
        const char *modename;
    };
    // the shooter's maps and the modes each is made for
    const mapmode shootermaps[] = {
        { "metl4", 0, "ffa/default" },      { "arena", 0, "ffa/default" },     { "arena", 2, "ffa/duel" },
        { "arena", 3, "teamplay" },         { "arena", 4, "instagib" },        { "arena", 8, "insta arena" },
        { "arena", 15, "assassin" },        { "outposts", 12, "capture" },     { "outposts", 13, "insta capture" },
        { "outposts", 14, "regen capture" }, { "flagrun", 17, "ctf" },          { "flagrun", 18, "insta ctf" },
        { "spmonsters", -1, "DMSP" },       { "splevel", -2, "SP" },           { "spmovables", -2, "SP" },
    };
    const char *const bundlednames[] = { "metl4", "arena", "outposts", "flagrun", "spmonsters", "splevel", "spmovables", "rpg_01" };

    // the output from the line that reads the map to the next map read
    std::vector<std::string> loadsection(const runresult &r, const std::string &map, int nth)
    {
        std::vector<std::string> section;
        int seen = -1;
        for(const std::string &l : r.lines())
        {
            if(l.compare(0, 9, "read map ") == 0)
            {
                if(seen == nth) break;
                if(l.find("packages/base/" + map + ".ogz") != std::string::npos) seen++;
            }
            if(seen == nth) section.push_back(l);
        }
        return section;
    }

    bool complains(const std::string &l)
    {
        for(const char *word : { "could not", "can't", "unknown", "error", "failed", "warning" })
            if(l.find(word) != std::string::npos) return true;
        return false;
    }

    // the entities getdynents lists: kind, first and second attribute, kind name
    struct listedentity
    {
        int kind, a0, a1;
        std::string name;
        float x, y, z;
    };
    std::vector<listedentity> listedentities(const std::vector<std::string> &section)
    {
        static const std::regex ext("ext: (\\d+)/(-?\\d+)-(-?\\d+) \\([^,]*,([^,]*),[^)]*\\) - x:(\\S+) y:(\\S+) z:(\\S+) ");
        std::vector<listedentity> ents;
        std::smatch m;
        for(const std::string &l : section)
            if(std::regex_match(l, m, ext))
                ents.push_back({ std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), m[4], std::stof(m[5]), std::stof(m[6]),
                                 std::stof(m[7]) });
        return ents;
    }
    int count(const std::vector<listedentity> &ents, const std::string &name, int a1 = -9999)
    {
        int n = 0;
        for(const listedentity &e : ents) n += e.name == name && (a1 == -9999 || e.a1 == a1);
        return n;
    }

    // the dynamic entities: the player is kind 0, monsters kind 1
    struct listeddynent
    {
        int kind;
        float x, y, z;
    };
    // the list that follows the line after, or every list without it
    std::vector<listeddynent> listeddynents(const runresult &r, const std::string &after = "")
    {
        static const std::regex dyn("dyn: (\\d+) \\([^)]*\\) - x:(\\S+) y:(\\S+) z:(\\S+) ");
        std::vector<listeddynent> d;
        std::smatch m;
        bool reading = after.empty();
        for(const std::string &l : r.lines())
        {
            if(!reading)
            {
                reading = l == after;
                continue;
            }
            if(std::regex_match(l, m, dyn))
                d.push_back({ std::stoi(m[1]), std::stof(m[2]), std::stof(m[3]), std::stof(m[4]) });
            else if(!after.empty() && !d.empty())
                break;
        }
        return d;
    }

}

// one shooter game visits every map in its modes, one role-playing game its
// start map: each map reads without a complaint, in the mode asked for
TEST(bundledmaps, eachloadscleaninitsmodes)
{
    std::string script;
    int at = 0;
    for(const mapmode &m : shootermaps)
        script += "sleep " + std::to_string(at += 500) + " [mode " + std::to_string(m.mode) + "; map " + m.map + "]; ";
    runresult fps = rungame("team good; " + script + "sleep " + std::to_string(at + 500) + " [quit]", { "-w320", "-h240" });
    ASSERT_EQ(fps.status, 0) << fps.out;
    std::vector<int> seen(sizeof(bundlednames) / sizeof(bundlednames[0]), 0);
    for(const mapmode &m : shootermaps)
    {
        int nth = 0;
        for(const mapmode *p = shootermaps; p < &m; p++) nth += !strcmp(p->map, m.map);
        if(!strcmp(m.map, "metl4")) nth++; // the first start reads it too
        std::vector<std::string> section = loadsection(fps, m.map, nth);
        ASSERT_FALSE(section.empty()) << m.map << " " << m.mode << "\n" << fps.out;
        bool named = false;
        for(const std::string &l : section)
        {
            EXPECT_FALSE(complains(l)) << m.map << " in mode " << m.mode << ": " << l;
            named = named || l == std::string("game mode is ") + m.modename;
        }
        EXPECT_TRUE(named) << m.map << " in mode " << m.mode << "\n" << fps.out;
    }
    runresult rpg = rungame("sleep 500 [quit]", { "-grpg", "-w320", "-h240" });
    ASSERT_EQ(rpg.status, 0) << rpg.out;
    std::vector<std::string> section = loadsection(rpg, "rpg_01", 0);
    ASSERT_FALSE(section.empty()) << rpg.out;
    for(const std::string &l : section) EXPECT_FALSE(complains(l)) << "rpg_01: " << l;

    // each with its own script, lightmaps, PVS and a square loading picture
    for(const char *name : bundlednames)
    {
        std::string base = sourcedir() + "/packages/base/" + name;
        EXPECT_TRUE(fileexists(base + ".cfg")) << name;
        std::string map = gunzip(base + ".ogz");
        ASSERT_GT(map.size(), 196u) << name;
        EXPECT_GT(le32(map, 20), 0) << name << ": view cells";
        EXPECT_GT(le32(map, 24), 0) << name << ": lightmaps";
        std::string jpeg = readfile(base + ".jpg");
        ASSERT_GT(jpeg.size(), 4u) << name;
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << name;
        size_t sof = jpeg.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos) << name;
        int h = (unsigned char)jpeg[sof + 5] << 8 | (unsigned char)jpeg[sof + 6], w = (unsigned char)jpeg[sof + 7] << 8 | (unsigned char)jpeg[sof + 8];
        EXPECT_EQ(w, 256) << name;
        EXPECT_EQ(h, 256) << name;
    }
}

// The arena holds every pick-up kind, teleports and a jump pad, and shells and
// rockets are picked up by walking onto them; the outposts hold
// four named bases and the flag run a flag for each team with team starts;
// the radars of capture and capture the flag show them.
TEST(bundledmaps, pickupsbasesandflags)
{
    std::string home = freshdir("tmbundled");
    // the shells and the rockets, each picked up and its gun then taken in hand
    runresult r = rungame("hidestats 1; team good; sleep 100 [map arena]; sleep 600 [getdynents; moveme 1280 1600 1490; moveme 1280 1600 1490]; "
                          "sleep 1200 [weapon 1; echo gun (getweapon); moveme 1344 1408 1490; moveme 1344 1408 1490]; sleep 1800 [weapon 3; echo gun (getweapon)]; "
                          "sleep 2000 [mode 12; map outposts; echo base (getalias base_3)]; sleep 2600 [getdynents; screenshot capture.bmp]; "
                          "sleep 2800 [mode 17; map flagrun]; sleep 3400 [getdynents; screenshot ctf.bmp; quit]",
                          { "-w640", "-h480" }, home);
    ASSERT_EQ(r.status, 0) << r.out;

    std::vector<listedentity> arena = listedentities(loadsection(r, "arena", 0));
    for(const char *kind : { "shells", "bullets", "rockets", "riflerounds", "grenades", "cartridges", "health", "healthboost",
                             "greenarmour", "yellowarmour", "quaddamage", "teleport", "teledest", "jumppad" })
        EXPECT_GE(count(arena, kind), 1) << kind;
    EXPECT_GE(count(arena, "playerstart"), 8);
    EXPECT_TRUE(r.inorder({ "gun 1", "gun 3" })) << r.out;

    std::vector<listedentity> outposts = listedentities(loadsection(r, "outposts", 0));
    for(int tag = 1; tag <= 4; tag++) EXPECT_EQ(count(outposts, "base", tag), 1) << tag;
    EXPECT_TRUE(r.hasline("base the north-west outpost")) << r.out;

    std::vector<listedentity> flagrun = listedentities(loadsection(r, "flagrun", 0));
    for(int team = 1; team <= 2; team++)
    {
        EXPECT_EQ(count(flagrun, "flag", team), 1) << team;
        EXPECT_GE(count(flagrun, "playerstart", team), 3) << team;
    }
    EXPECT_GE(count(flagrun, "playerstart", 0), 4) << "untagged starts for the map start and the other modes";

    image capture = readbmp(home + "/capture.bmp"), ctf = readbmp(home + "/ctf.bmp");
    ASSERT_TRUE(capture.valid() && ctf.valid()) << r.out;
    EXPECT_GT(pixelsnear(capture, radarx0 + 5, radary0 + 5, radarx1 - 5, radary1 - 5, 150, 150, 150, 16), 10) << "grey bases";
    // the far flag's blip sits on the radar's rim
    EXPECT_GT(pixelsnear(ctf, radarx0, 0, radarx1, radary1, 40, 80, 230, 40), 8) << "the blue flag";
    EXPECT_GT(pixelsnear(ctf, radarx0, 0, radarx1, radary1, 230, 40, 40, 40), 8) << "the red flag";
}

// The arena's start looks at the planet of packages/planet/1.conf: beside the
// same view with the planet file emptied in the home (no body), a disc of the
// sky above the far parapet differs, and the ground below does not.
struct bundledplanet : ::testing::TestWithParam<int>
{
};

TEST_P(bundledplanet, theplanetshowsfromthearenasstart)
{
    image shots[2];
    for(int i = 0; i < 2; i++)
    {
        std::string home = freshdir("tmbundled");
        if(i)
        {
            ASSERT_EQ(system(("mkdir -p " + home + "/packages/planet").c_str()), 0);
            ASSERT_TRUE(writefile(home + "/packages/planet/1.conf", "# no planet\n"));
        }
        std::vector<std::string> args = { "-w640", "-h480", "-t0", "-larena" }, env;
        renderpathoptions(GetParam(), args, env);
        runresult r = rungame("hidehud 1; hudgun 0; sleep 1000 [screenshot arena.bmp; quit]", args, home, env);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.contains("planet attr: (1,-1,0) packages/planet/1.conf")) << r.out;
        shots[i] = readbmp(home + "/arena.bmp");
        ASSERT_TRUE(shots[i].valid()) << r.out;
    }
    auto moved = [](int r0, int g0, int b0, int r1, int g1, int b1) {
        return abs(r0 - r1) + abs(g0 - g1) + abs(b0 - b1) > 60;
    };
    int disc = countpixels(shots[0], shots[1], 0, 0, 640, 240, moved);
    EXPECT_GT(disc, 4000) << "the planet in the sky";
    // centred over the view's middle
    EXPECT_GT(countpixels(shots[0], shots[1], 220, 40, 420, 220, moved), disc * 3 / 4);
    EXPECT_LT(countpixels(shots[0], shots[1], 0, 300, 640, 480, moved), 200) << "the ground alike";
}
INSTANTIATE_TEST_SUITE_P(paths, bundledplanet, ::testing::Values(int(fixedpath), int(glslpath)),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(pathnames[i.param]); });

// The invasion at skill 1, three times as fast: the player holds its
// alcove with the chaingun from the start; eight seconds into the invasion it
// lives and every invader stands on the hall's floor, and by twelve one has
// come close (how fast they come varies with the frame rate).
TEST(bundledmaps, theinvasionisfairatthelowestskill)
{
    runresult r = rungame("skill 1; mode -1; map spmonsters; gamespeed 300; bind F9 attack; sleep 1000 [weapon 2]; "
                          "sleep 10000 [pushkeyevent 290 1 0]; sleep 18000 [echo eight seconds in; getdynents]; "
                          "sleep 22000 [echo twelve seconds in; getdynents; quit]",
                          { "-w320", "-h240" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "game mode is DMSP", "The invasion has begun!", "eight seconds in", "twelve seconds in" })) << r.out;
    for(const std::string &l : r.lines())
    {
        if(l == "eight seconds in") break;
        EXPECT_EQ(l.find("you got killed"), std::string::npos) << r.out;
    }
    std::vector<listeddynent> d = listeddynents(r, "eight seconds in");
    ASSERT_FALSE(d.empty()) << r.out;
    ASSERT_EQ(d[0].kind, 0);
    int invaders = 0;
    for(size_t i = 1; i < d.size(); i++)
    {
        if(d[i].kind != 1) continue;
        invaders++;
        // the hall and its alcoves, on the floor at 512
        EXPECT_TRUE(d[i].x >= 80 && d[i].x <= 944 && d[i].y >= 80 && d[i].y <= 944) << d[i].x << " " << d[i].y;
        EXPECT_TRUE(d[i].z > 512 && d[i].z < 548) << d[i].z;
    }
    EXPECT_GE(invaders, 6) << r.out;
    std::vector<listeddynent> later = listeddynents(r, "twelve seconds in");
    ASSERT_FALSE(later.empty()) << r.out;
    ASSERT_EQ(later[0].kind, 0);
    float nearest = 1e9f;
    for(size_t i = 1; i < later.size(); i++)
        if(later[i].kind == 1) nearest = fminf(nearest, hypotf(later[i].x - later[0].x, later[i].y - later[0].y));
    EXPECT_LT(nearest, 160) << "the invaders find the player";
}

// The single-player level at skill 1, two and a half times as fast: holding
// forward and fire with the chaingun once its bullets are picked up, the
// player kills the first monster and reaches the exit alive.
TEST(bundledmaps, thesingleplayerlevelisclearedwalkingandfiring)
{
    runresult r = rungame("skill 1; mode -2; map splevel; gamespeed 250; bind F9 attack; bind F10 forward; "
                          "sleep 300 [pushkeyevent 290 1 0; pushkeyevent 291 1 0]; sleep 1200 [weapon 2]; sleep 14000 [quit]",
                          { "-w320", "-h240" });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "game mode is SP", "only 4 monster(s) remaining", "you reached the exit!", "game has ended!" })) << r.out;
    EXPECT_FALSE(r.contains("you got killed")) << r.out;
}

namespace
{
    // A sweep of the eye over a window in the world, frame by frame: at each
    // point the player floats there (edit mode), a frame later clicks, and two
    // frames later goes on; the last point runs the script after.
    std::string sweep(const std::string &name, const std::vector<std::vector<double>> &points, const std::string &after)
    {
        std::string s;
        for(size_t k = 0; k < points.size(); k++)
        {
            std::string at = std::to_string(points[k][0]) + " " + std::to_string(points[k][1]) + " " + std::to_string(points[k][2]);
            std::string next = k + 1 < points.size() ? name + "_" + std::to_string(k + 1) : after;
            s += "alias " + name + "_" + std::to_string(k) + " [moveme " + at + "; moveme " + at +
                 "; sleep 1 [sleep 1 [pushkeyevent -1 1 0; pushkeyevent -1 0 0; sleep 1 [sleep 1 [" + next + "]]]]]; ";
        }
        return s;
    }
    std::vector<std::vector<double>> heights(double x, double y, double top, double bottom, double step)
    {
        std::vector<std::vector<double>> p;
        for(double z = top; z >= bottom - 1e-6; z -= step) p.push_back({ x, y, z });
        return p;
    }
}

// The role-playing quest won: the player goes to the wolf's den with the
// sword it starts with and holds the button until the wolf is dead; takes
// the ring it drops (its window opens as the player stands by; the eye sweeps
// across the spots the ring may have rolled to and clicks); then at the
// elder's window asks "Can I help?" and hands the ring over. Back at the
// start, I, C and Q open the inventory, stats and quest pages of the player's
// own window, and Q again closes it.
TEST(bundledmaps, therpgquestiswon)
{
    std::string home = freshdir("tmbundled");
    // the ring drops where the wolf dies, which depends on how many frames its
    // charge got: rows of spots nearer and farther from the den than the
    // player find it where the first row stands too near or too far off
    const double rows[3] = { 646, 656, 626 };
    std::vector<std::vector<double>> ringspots[3];
    for(int x = 628; x <= 652; x += 3)
        for(int row = 0; row < 3; row++)
            for(auto &p : heights(x, rows[row], 522.5, 521, 0.5)) ringspots[row].push_back(p);
    auto press = [](int code) { return "pushkeyevent " + std::to_string(code) + " 1 0; pushkeyevent " + std::to_string(code) + " 0 0"; };
    std::string keys = "edittoggle; moveme 512 512 530; moveme 512 512 530; sleep 800 [screenshot none.bmp; " + press(105) +
                       "; sleep 600 [screenshot inventory.bmp; " + press(99) + "; sleep 600 [screenshot stats.bmp; " + press(113) +
                       "; sleep 600 [screenshot quests.bmp; " + press(113) + "; sleep 600 [screenshot closed.bmp; quit]]]]]";
    std::string script = "hidehud 1; bind F9 attack; " + sweep("elder", heights(420, 520, 530.5, 527.5, 0.3), keys) +
                         "alias toelder [edittoggle; moveme 420 520 530; moveme 420 520 530; sleep 300 [edittoggle; elder_0]]; " +
                         sweep("ring", ringspots[0], "farring_0") + sweep("farring", ringspots[1], "nearring_0") +
                         sweep("nearring", ringspots[2], "toelder") +
                         "sleep 300 [moveme 640 647 530; moveme 640 647 530]; sleep 600 [pushkeyevent 290 1 0]; "
                         "sleep 4600 [pushkeyevent 290 0 0]; sleep 5100 [getdynents; edittoggle; ring_0]";
    runresult r = rungame(script, { "-grpg", "-w320", "-h240" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "using: sword", "player killed: wolf", "you take a ring (worth 20 gold)", "you have accepted a quest for elder",
                            "you hand over a ring", "you finish a quest for elder", "you receive a potion" }))
        << r.out;
    EXPECT_FALSE(r.contains("killed: player")) << r.out;

    image none = readbmp(home + "/none.bmp"), pages[3] = { readbmp(home + "/inventory.bmp"), readbmp(home + "/stats.bmp"),
                                                           readbmp(home + "/quests.bmp") },
          closed = readbmp(home + "/closed.bmp");
    ASSERT_TRUE(none.valid() && closed.valid()) << r.out;
    for(int i = 0; i < 3; i++)
    {
        ASSERT_TRUE(pages[i].valid()) << i;
        EXPECT_GT(difference(none, pages[i], 80, 40, 240, 200), 2.0) << "page " << i << " stands in the middle";
        EXPECT_GT(difference(pages[i], pages[(i + 1) % 3], 80, 40, 240, 200), 0.5) << "pages " << i << " and " << (i + 1) % 3;
    }
    EXPECT_LT(difference(none, closed, 80, 40, 240, 200), difference(none, pages[2], 80, 40, 240, 200) / 2) << "Q again closes it";
}
