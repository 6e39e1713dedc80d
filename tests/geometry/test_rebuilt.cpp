// The end of a rebuild: the floors above are told once all of its steps have
// run, with whether it collected the environment-map probes.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/geometry/buildfixture.h"

namespace
{
    // The list of the running test, null between tests; the hooks are plain functions with no
    // context argument, so they reach it through this pointer.
    std::vector<std::string> *heard = nullptr;
    void hearstep(const char *step)
    {
        if(heard && step) heard->push_back(step);
    }
    void hearrebuilt(bool envmaps) { heard->push_back(envmaps ? "told, with probes" : "told"); }

    struct rebuilttest : buildtest
    {
        std::vector<std::string> got;
        void SetUp() override
        {
            buildtest::SetUp();
            // Set before the hooks go in, because hearrebuilt appends through the pointer without
            // a null check.
            heard = &got;
            rebuildprobe = hearstep;
            worldrebuilt().append(hearrebuilt);
        }
        void TearDown() override
        {
            // The listener must go before the pointer is cleared, or a later rebuild would make it
            // append through null.
            worldrebuilt().removeall(hearrebuilt);
            rebuildprobe = nullptr;
            heard = nullptr;
            buildtest::TearDown();
        }
    };
}

TEST_F(rebuilttest, toldafterthematerialsandboundswiththeprobesflag)
{
    makeworld(10, cubesolidword);
    hollowcell();
    rebuildworldgeometry(false);
    rebuildworldgeometry(true);
    const std::vector<std::string> once = { "free arrays", "probes, shadow direction, entity links", "t-joints",
                                            "vertex arrays", "batch textures", "materials, bounds" };
    // Both rebuilds append to one list, so 16 entries are expected: six steps, the telling and the
    // environment maps step, twice. That last step is heard with either flag; only the told text
    // differs.
    std::vector<std::string> want = once;
    want.push_back("told");
    want.push_back("environment maps");
    want.insert(want.end(), once.begin(), once.end());
    want.push_back("told, with probes");
    want.push_back("environment maps");
    EXPECT_EQ(got, want);
}
