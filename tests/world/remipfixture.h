// The fixture of the remip and face-merge tests: the world fixture with
// mipvis, minface and maxmerge put back after each test.
#pragma once
#include "tests/world/worldfixture.h"

struct remiptest : worldtest
{
    int savedmipvis = mipvis, savedminface = minface, savedmaxmerge = maxmerge;
    void TearDown() override
    {
        mipvis = savedmipvis;
        minface = savedminface;
        maxmerge = savedmaxmerge;
        worldtest::TearDown();
    }

    // the 32-unit cube at (512, 512, 512), split into 8 solid children
    static cube &solidgroup()
    {
        cube &p = place(512, 512, 512, 32, cubesolidword);
        subdividecube(p, false, false);
        return p;
    }
};
