// The planet set without GL: its log becomes the current one and goes with
// it, and the refresh clock adds up frame steps until a pass finds it above
// 199 and starts it again; the engine's debug line reads it per client.
#include <gtest/gtest.h>
#include "fpsgame/planet/planetset.h"
#include "engine/shell/leastmodule.h"

TEST(planetset, logandrefreshclock)
{
    leastmodule::leastclient client, other;
    {
        planetset planets(&client);
        EXPECT_EQ(curplanetlog, &planets.log);
        EXPECT_STREQ(planets.log.name, "Planet_Quad");
        EXPECT_EQ(planets.log.level, 6);
        EXPECT_EQ(planets.log.stream, nullptr) << "the file waits for the first planet entity";

        const struct { int step; bool pass; int after; } frames[] = {
            {150, false, 150}, {49, true, 199}, {1, false, 200}, {0, true, 0}, {300, false, 300}, {0, true, 0},
        };
        for(const auto &f : frames)
        {
            planets.frameupdate(f.step);
            if(f.pass) planets.renderpass(); // no planet entities: only the clock
            EXPECT_EQ(planetsetrefreshclock(&client), f.after) << f.step;
            EXPECT_EQ(planetsetrefreshclock(&other), 0);
        }
        EXPECT_EQ(planets.dynentcount(), 0);
        EXPECT_EQ(planets.dynentat(0), nullptr);
        EXPECT_FALSE(planets.planetpass);
    }
    EXPECT_EQ(curplanetlog, nullptr);
    EXPECT_EQ(planetsetrefreshclock(&client), 0);
}
