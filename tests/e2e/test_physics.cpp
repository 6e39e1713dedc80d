// The player in the real game on the bundled map (floor at z 512, the first
// start at (400, 300) facing +x, a corridor along +x from x 512 between y 288
// and 352): it stands, falls, walks, slides along a wall, jumps and floats in
// edit mode, driven by pushed key events and the default bindings.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "harness.h"

using namespace e2e;

namespace
{
    const float standing = 526; // the floor plus the eye's height above the feet

    bool startswith(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

    struct point
    {
        float x, y, z;
    };

    // every position getpos printed, in order
    std::vector<point> positions(const runresult &r)
    {
        std::vector<point> all;
        for(const std::string &line : r.lines())
        {
            float x, y, z;
            if(sscanf(line.c_str(), "x:%f y:%f z:%f", &x, &y, &z) == 3) all.push_back({x, y, z});
        }
        return all;
    }

    std::vector<std::string> physlines(const runresult &r)
    {
        std::vector<std::string> all;
        for(const std::string &line : r.lines())
            if(startswith(line, "PHYS(")) all.push_back(line);
        return all;
    }

    const std::string restingline = "PHYS(pl): floor, air 0, floor: (0.000000, 0.000000, 1.000000), "
                                    "vel: (0.000000, 0.000000, 0.000000), g: (0.000000, 0.000000, 0.000000)";
}

// both modules move their player every frame; "jump" typed leaves it standing
TEST(physics, theplayerstandsonthefloorandfallsback)
{
    for(const char *module : {"fps", "rpg"})
    {
        std::vector<std::string> args;
        if(std::string(module) == "rpg") args = {"-grpg", "-lmetl4"};
        runresult r = rungame("sleep 1000 [getpos; phystest; jump; sleep 300 [getpos; "
                              "moveme 400 300 626; moveme 400 300 626; sleep 300 [phystest; sleep 2500 [getpos; quit]]]]",
                              args);
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<point> at = positions(r);
        std::vector<std::string> phys = physlines(r);
        ASSERT_EQ(at.size(), 3u) << r.out;
        ASSERT_EQ(phys.size(), 4u) << r.out;
        EXPECT_EQ(at[0].x, 400) << module;
        EXPECT_EQ(at[0].y, 300) << module;
        EXPECT_GE(at[0].z, standing) << module;
        EXPECT_LE(at[0].z, standing + 0.2f) << module;
        EXPECT_EQ(phys[0], restingline) << module;
        EXPECT_TRUE(startswith(phys[1], "PHYS(cam): ")) << phys[1];
        EXPECT_EQ(at[1].z, at[0].z) << "a typed jump does nothing";
        // in the fall gravity gathers 1 unit/s in each 5 ms step of air time
        int air = -1;
        float gx = 1, gy = 1, gz = 1;
        ASSERT_EQ(sscanf(phys[2].c_str(), "PHYS(pl): fall, air %d, floor: (%*f, %*f, %*f), vel: (%*f, %*f, %*f), g: (%f, %f, %f)",
                         &air, &gx, &gy, &gz), 4) << phys[2];
        EXPECT_GT(air, 200);
        EXPECT_EQ(gz, -air / 5.0f) << phys[2];
        EXPECT_EQ(gx, 0);
        EXPECT_EQ(gy, 0);
        EXPECT_GE(at[2].z, standing) << module;
        EXPECT_LE(at[2].z, standing + 0.2f) << module;
    }
}

TEST(physics, walkingslidingalongawallandjumping)
{
    // W for a second; then W and A together in the corridor, into its wall at y 288; then SPACE
    runresult r = rungame("sleep 1000 [getpos; pushkeyevent 119 1 0; sleep 1000 [pushkeyevent 119 0 0; getpos; "
                          "sleep 600 [getpos; pushkeyevent 119 1 0; pushkeyevent 97 1 0; sleep 1000 [pushkeyevent 97 0 0; "
                          "pushkeyevent 119 0 0; getpos; sleep 600 [getpos; pushkeyevent 32 1 0; sleep 150 [getpos; "
                          "pushkeyevent 32 0 0; sleep 1500 [getpos; quit]]]]]]]");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<point> at = positions(r);
    ASSERT_EQ(at.size(), 7u) << r.out;
    // forward is +x, through into the corridor; the height and y stay
    float walked = at[1].x - at[0].x;
    EXPECT_GE(walked, 80) << r.out;
    EXPECT_LE(walked, 190) << r.out;
    EXPECT_EQ(at[1].y, 300);
    EXPECT_NEAR(at[1].z, at[0].z, 0.2f);
    EXPECT_GT(at[2].x, 512); // in the corridor
    // strafing left (-y) ends the body's radius off the wall and keeps sliding along it
    EXPECT_NEAR(at[3].y, 288 + 4.1f, 0.1f) << r.out;
    EXPECT_GT(at[3].x, at[2].x + 30) << r.out;
    EXPECT_NEAR(at[3].z, standing, 0.2f);
    // the jump lifts the player and it lands again
    EXPECT_GT(at[5].z, at[4].z + 5) << r.out;
    EXPECT_NEAR(at[6].z, standing, 0.2f) << r.out;
}

TEST(physics, editmodefloatswithoutgravityorcollision)
{
    runresult r = rungame("sleep 1000 [edittoggle; sleep 200 [phystest; getpos; sleep 500 [getpos; "
                          "moveme 300 300 500; moveme 300 300 500; sleep 500 [getpos; phystest; quit]]]]");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<point> at = positions(r);
    std::vector<std::string> phys = physlines(r);
    ASSERT_EQ(at.size(), 3u) << r.out;
    ASSERT_EQ(phys.size(), 4u) << r.out;
    EXPECT_TRUE(startswith(phys[0], "PHYS(pl): float, air 0, ")) << phys[0];
    EXPECT_EQ(at[1].z, at[0].z); // no gravity
    // inside the rock under the floor it stays where it was put
    EXPECT_EQ(at[2].x, 300);
    EXPECT_EQ(at[2].y, 300);
    EXPECT_EQ(at[2].z, 500);
    EXPECT_TRUE(startswith(phys[2], "PHYS(pl): float, air 0, ")) << phys[2];
}

TEST(physics, settingsinthesavedconfiguration)
{
    std::string home = freshdir("tmphys");
    runresult r = rungame("maxroll 7; dynentsize 9; dynentsize 3; quit", {}, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("valid range for dynentsize is 4..12")) << r.out;
    std::string cfg = readfile(home + "/config.cfg");
    EXPECT_NE(cfg.find("maxroll 7\n"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("dynentsize"), std::string::npos) << cfg;
    // the default bindings of the movement commands
    for(const char *bind : {"bind \"W\" [forward]", "bind \"S\" [backward]", "bind \"A\" [left]", "bind \"D\" [right]",
                            "bind \"UP\" [forward]", "bind \"DOWN\" [backward]", "bind \"LEFT\" [left]",
                            "bind \"RIGHT\" [right]", "bind \"SPACE\" [jump]", "bind \"MOUSE1\" [attack]"})
        EXPECT_NE(cfg.find(bind), std::string::npos) << bind;
}

namespace
{
    // the height of the last getdynents line of an entity kind ("ext: 3/" for starts)
    bool lastentityz(const runresult &r, const std::string &prefix, float &z)
    {
        bool found = false;
        for(const std::string &line : r.lines())
        {
            size_t at = line.find(" - x:");
            float x, y;
            if(startswith(line, prefix) && at != std::string::npos &&
               sscanf(line.c_str() + at, " - x:%f y:%f z:%f", &x, &y, &z) == 3)
                found = true;
        }
        return found;
    }
}

// with entdrop 1 a new start falls to the floor below the floating player, a light stays
TEST(physics, newentitiesdropontothefloor)
{
    runresult r = rungame("sleep 1000 [edittoggle; entdrop 1; newent playerstart; newent light 64 255 255 255; "
                          "getpos; getdynents; quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<point> at = positions(r);
    ASSERT_EQ(at.size(), 1u) << r.out;
    EXPECT_NEAR(at[0].z, standing, 0.2f);
    float startz = 0, lightz = 0;
    ASSERT_TRUE(lastentityz(r, "ext: 3/", startz)) << r.out;
    ASSERT_TRUE(lastentityz(r, "ext: 1/64-255", lightz)) << r.out;
    EXPECT_GE(startz, 516) << r.out;
    EXPECT_LE(startz, 517) << r.out;
    EXPECT_EQ(lightz, at[0].z);
}

// leaving edit mode puts the player into free space: above a new map's floor,
// or nowhere when it is deep in the ground, which the console reports
TEST(physics, leavingeditmodefindsaspawnspot)
{
    runresult r = rungame("sleep 1000 [edittoggle; newmap; edittoggle; sleep 2000 [getpos; edittoggle; "
                          "moveme 512 512 300; moveme 512 512 300; edittoggle; sleep 300 [getpos; quit]]]");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<point> at = positions(r);
    ASSERT_EQ(at.size(), 2u) << r.out;
    EXPECT_NEAR(at[0].z, standing, 0.2f) << r.out;
    int warned = 0;
    for(const std::string &line : r.lines()) warned += startswith(line, "can't find entity spawn spot!");
    EXPECT_EQ(warned, 1) << r.out;
    EXPECT_TRUE(r.hasline("can't find entity spawn spot! (512.0, 512.0, 300.0)")) << r.out;
}
