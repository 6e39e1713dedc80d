// A small world for the decal and dynamic-light tests: an empty octree of
// 1024 with a floor, its geometry built (the face masks and exposed faces
// the decals and the light probes read), a camera above it and a game
// client whose light hook the test may fill.  Console lines are collected.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "tests/geometry/buildfixture.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

namespace fxtest
{
    struct lightclient : leastmodule::leastclient
    {
        std::function<void()> lights;
        void addgamelights() override
        {
            if(lights) lights();
        }
    };

    inline std::vector<std::string> &printed()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    inline void capture(int category, const char *text) { printed().push_back(text); }
}

struct fxtestbase : buildtest
{
    fxtest::lightclient client;
    dynent camera;

    void SetUp() override
    {
        buildtest::SetUp();
        gameclient = &client;
        playerent = cameraent = &camera;
        camera.pos = vec3(512, 512, 700);
        gameclock = 1000;
        fxtest::printed().clear();
        consolecapture = fxtest::capture;
    }
    void TearDown() override
    {
        consolecapture = nullptr;
        gameclient = nullptr;
        playerent = cameraent = nullptr;
        gameclock = 0;
        buildtest::TearDown();
    }

    // solid cubes of the grid size filling the box
    static void solidbox(const ivec3 &lo, const ivec3 &hi, int grid)
    {
        for(int z = lo.z; z < hi.z; z += grid)
            for(int y = lo.y; y < hi.y; y += grid)
                for(int x = lo.x; x < hi.x; x += grid) place(x, y, z, grid, cubesolidword);
    }
    // the lower half solid: the four lower root cubes, their tops at z 512
    static void rootfloor()
    {
        for(int i = 0; i < 4; i++) octroot[i].setshape(cubesolidword);
    }
    // the geometry builder's face masks and exposed faces
    static void build()
    {
        validatecubes(octroot, worldspan / 2);
        buildvertexarrays();
    }
};
