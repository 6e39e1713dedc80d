// The PVS and the map as a whole: the section of a generated map file read by
// the map reader, and the cells a doubled world drops.
#include <zlib.h>
#include "tests/geometry/pvsfixture.h"
#include "engine/world/world.h"
#include "engine/driver/driver.h"

// The generated fixture with water at 33 heights and the two pits of air.
TEST_F(pvstest, fixtureofwaterplanes)
{
    gzFile f = gzopen(TM_SOURCE_DIR "/tests/fixtures/maps/pvsplanes.ogz", "rb");
    ASSERT_NE(f, nullptr);
    stagedmap s;
    {
        mapreader r;
        r.usefile(f);
        ASSERT_EQ(readmapstream(r, s, "pvsplanes"), mapread);
    }
    gzclose(f);
    ASSERT_NE(s.pvs, nullptr) << pvsprinted();
    int span = worldspan, bits = worldbits;
    usepvssection(s.pvs);
    s.pvs = nullptr;
    EXPECT_EQ(pvswaterplanecount, 32);
    int seen[33] = {}, dropped = 0;
    for(int i = 0; i < pvswaterplanecount; i++)
    {
        int h = pvswaterplanes[i].height - 320;
        ASSERT_TRUE(h >= 0 && h % 4 == 0 && h / 4 < 33) << pvswaterplanes[i].height;
        seen[h / 4]++;
    }
    for(int n : seen)
    {
        EXPECT_LE(n, 1);
        dropped += !n;
    }
    EXPECT_EQ(dropped, 1);
    worldspan = s.hdr.worldspan;
    worldbits = 10;
    EXPECT_EQ(lookupviewcell(vec3(656, 656, 480)), -1) << "the clip pit";
    EXPECT_GE(lookupviewcell(vec3(720, 656, 480)), 0) << "the noclip pit";
    EXPECT_GE(lookupviewcell(vec3(20, 68, 500)), 0) << "above the first pool";
    worldspan = span;
    worldbits = bits;
}

// A larger world has no use for the cells of the smaller one.
TEST_F(pvstest, enlargingdropsthepvs)
{
    storeonecell(leafrecord({0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(enlargeworld(true));
    EXPECT_EQ(worldspan, 2048);
    EXPECT_EQ(viewcellcount(), 0);
    lookfrom(vec3(100, 100, 100));
    EXPECT_FALSE(pvsboxhidden(ivec3(0, 0, 0), ivec3(8, 8, 8)));
}
