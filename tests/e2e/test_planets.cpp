// Planet entities in the shooter, with the real game: a map made in the game
// with a planet entity, saved and loaded again, builds its planet set (the
// console lines, the planet log in the home directory, the dynamic entity);
// planet files with too many planets, none or no file; edit mode rebuilding;
// and the planet pass leaving the picture of a map as it was where no planet
// shows.
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include "harness.h"
#include "engine/planet/EngineCore/Object.h"

using namespace e2e;

namespace
{
    std::vector<std::string> loglines(const std::string &path)
    {
        std::vector<std::string> lines;
        std::istringstream in(readfile(path));
        std::string l;
        while(std::getline(in, l)) lines.push_back(l);
        return lines;
    }

    void writeplanetfile(const std::string &home, int number, const std::string &text)
    {
        mkdir((home + "/packages").c_str(), 0755);
        mkdir((home + "/packages/planet").c_str(), 0755);
        FILE *f = fopen((home + "/packages/planet/" + std::to_string(number) + ".conf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }

    int countlines(const runresult &r, const std::string &start)
    {
        int n = 0;
        for(const std::string &l : r.lines()) n += l.compare(0, start.size(), start) == 0;
        return n;
    }
}

TEST(planets, mapmadeinthegame)
{
    std::string home = freshdir("tmplanets");
    runresult made = rungame("sleep 300 [edittoggle; newent planet 1; savemap planetmap; quit]", {emptyworld}, home);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_FALSE(fileexists(home + "/Planet_Quad.log")) << "no planet entity yet, no log";

    runresult r = rungame("getdynents; echo still running; quit", {"-lplanetmap", "-f1"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({"planet attr: (1,0,0) packages/planet/1.conf ", "szPrefix: planet.1.", "szPrefix: planet.2.",
                           "still running"}))
        << r.out;
    // the entity became an inanimate dynamic entity where it stands
    std::smatch m;
    std::string out = r.out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("ext: 31/1-0 \\(.*\\) - x:(\\S+) y:(\\S+) z:(\\S+)"))) << r.out;
    EXPECT_TRUE(r.contains("dyn: 2 (") && r.contains(") - x:" + m[1].str() + " y:" + m[2].str() + " z:" + m[3].str()))
        << r.out;

    std::vector<std::string> log = loglines(home + "/Planet_Quad.log");
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(std::regex_match(log[0], std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Severity: INFORMATION ")))
        << log[0];
    EXPECT_TRUE(std::regex_match(log[1], std::regex("Starting app1 \\([A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)")))
        << log[1];
    EXPECT_EQ(log[2], "");
    std::string text = readfile(home + "/Planet_Quad.log");
    for(const char *name : {"CSimpleHeightMapFactory", "CSimpleCraterFactory", "CSimpleColorMapFactory", "CGrassFactory",
                            "CMixedHeightMapFactory"})
    {
        std::string line = std::string("Creating object type ") + name + " (TypeID=" +
                           std::to_string(CObjectType::hashname(name)) + ").";
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("Severity: SPAM"), std::string::npos);
    EXPECT_NE(text.find("\nCompiling GLSL vertex shader packages/planet/shaders/HDRVert.glsl\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFramebuffer complete\n"), std::string::npos) << text;
}

// One map with three planet entities: a file of 60 planets makes 50 and
// warns, one that starts at planet 2 makes none, a missing one makes none;
// entering edit mode builds them all again.
TEST(planets, planetfilesandeditmode)
{
    std::string home = freshdir("tmplanets");
    std::string sixty;
    for(int n = 1; n <= 60; n++) sixty += "planet." + std::to_string(n) + ".position=" + std::to_string(n) + ", 0, 0\n";
    writeplanetfile(home, 7, sixty);
    writeplanetfile(home, 8, "planet.2.position=1, 2, 3\nplanet.2.radius=5\n");
    runresult made = rungame("edittoggle; newent planet 7; newent planet 8; newent planet 9; savemap three; quit",
                             {emptyworld}, home);
    ASSERT_EQ(made.status, 0) << made.out;

    runresult r = rungame("edittoggle; echo still running; quit", {"-lthree"}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("still running")) << r.out;
    // the map start and edit mode: two rounds of three entities
    EXPECT_EQ(countlines(r, "planet attr: (7,0,0) packages/planet/7.conf"), 2) << r.out;
    EXPECT_EQ(countlines(r, "planet attr: (8,0,0) packages/planet/8.conf"), 2) << r.out;
    EXPECT_EQ(countlines(r, "planet attr: (9,0,0) packages/planet/9.conf"), 2) << r.out;
    // 50 bodies, then the 51st is refused; the other files stop at planet 1
    EXPECT_EQ(r.countlines("szPrefix: planet.51."), 2) << r.out;
    EXPECT_EQ(r.countlines("szPrefix: planet.52."), 0) << r.out;
    EXPECT_EQ(r.countlines("szPrefix: planet.1."), 6) << r.out;
    EXPECT_EQ(r.countlines("szPrefix: planet.2."), 2) << r.out;
    EXPECT_TRUE(r.inorder({"planet attr: (8,0,0) packages/planet/8.conf ", "szPrefix: planet.1.",
                           "planet attr: (9,0,0) packages/planet/9.conf ", "szPrefix: planet.1."}))
        << r.out;
    std::string log = readfile(home + "/Planet_Quad.log");
    EXPECT_NE(log.find("Severity: WARNING     \npackages/planet/7.conf describes more planets than the 50 a map can hold"),
              std::string::npos)
        << log;
    // the types went with the first round's bodies and came back
    EXPECT_NE(log.find("\nDestroying object type CPlanetaryObject ("), std::string::npos) << log;
}

// The shipped planet hangs high above the fixture's view and the pass adds
// nothing where no planet is drawn: a map with a planet entity looks like its
// twin without one, on the fixed and GLSL paths.
TEST(planets, passleavesthepicture)
{
    for(const char *path : {"-f0", "-f1"})
    {
        std::string home = freshdir("tmplanets");
        image shots[2];
        const char *maps[2] = {"rooms", "planet"};
        for(int i = 0; i < 2; i++)
        {
            ASSERT_TRUE(installfixturemap(home, maps[i]));
            std::string shot = std::string(maps[i]) + ".bmp";
            // still water: the pictures are taken at slightly different times
            runresult r = rungame("vertwater 0; hudgun 0; sleep 600 [screenshot " + shot + "]; sleep 800 [quit]",
                                  {"-l" + std::string(maps[i]), "-w320", "-h240", "-t0", path}, home);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.contains("planet attr: (1,0,0) packages/planet/1.conf"), i == 1) << r.out;
            shots[i] = readbmp(home + "/" + shot);
            ASSERT_TRUE(shots[i].valid()) << r.out;
        }
        // below the console lines and left of the frame rate the two pictures are the same
        int differ = 0, lit = 0;
        for(int y = 80; y < 240; y++)
            for(int x = 0; x < 256; x++)
            {
                const unsigned char *a = shots[0].at(x, y), *b = shots[1].at(x, y);
                differ += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
                lit += a[0] + a[1] + a[2] > 30;
            }
        EXPECT_EQ(differ, 0) << path;
        EXPECT_GT(lit, 1000) << path << ": the map itself shows";
    }
}
