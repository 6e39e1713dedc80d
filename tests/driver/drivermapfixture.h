// The map fixture of the driver's own tests: maps are made and reset the way
// the game does it, with every folder's part of the reset.
#pragma once
#include "tests/world/maptestmodule.h"
#include "engine/driver/driver.h"
#include "engine/editor/editor.h"

namespace maptest
{
    struct drivermapfixture : mapfixture
    {
        void SetUp() override
        {
            ineditmode = false;
            savebak = 0;
            mapfixture::SetUp();
        }
        void clearmap() override { clearworldstate(); }
        void makeemptymap() override { createemptymap(10, true, ""); }
    };
}
