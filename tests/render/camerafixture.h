// The camera fixture: a player that is the camera, the default fields of view,
// zoom and mouse settings, at realclock 1000.
#pragma once
#include <gtest/gtest.h>
#include "tests/core/scriptfixture.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"

struct camera : scripttest
{
    dynent player;

    void SetUp() override
    {
        scripttest::SetUp();
        playerent = cameraent = &player;
        camerafreelook = false;
        fov = 100;
        zoomfov = 35;
        hudgunfov = 65;
        hudgunzoomfov = 25;
        zoom = 0;
        zoominvel = 250;
        zoomoutvel = 100;
        sensitivity = 33; // one degree per count
        sensitivityscale = 1;
        zoomsens = 1;
        zoomautosens = 1;
        invmouse = 0;
        thirdperson = 0;
        fovnow = 100;
        hudgunfovnow = 65;
        realclock = 1000;
    }
    void TearDown() override
    {
        playerent = cameraent = nullptr;
        thirdperson = 0;
        camerafreelook = false;
        zoom = 0;
        sensitivity = 3;
        realclock = 0;
        scripttest::TearDown();
    }
};
