// The medium at the camera: which fog, its blend and the caustics by the
// camera's height, and the surface of a liquid column.
#include <gtest/gtest.h>
#include "engine/driver/driver.h"
#include "engine/world/world.h"

TEST(fogmedium, bythecamerasheightunderthesurface)
{
    struct row
    {
        float camz;
        bool shaderpath;
        int fogmat;
        float blend, caustics;
    } rows[] = {
        { 99.95f, true, materialair, 1, 0 },     // above 99.9: counts as out of the water
        { 99.5f, true, materialwater, 0.4f, 0 }, // blended, above S: no caustics
        { 98, true, materialwater, 1, 0.9f },
        { 98, false, materialwater, 1, 1 },      // full caustics on the fixed-function path
        { 50, true, materialwater, 1, 1 },
    };
    for(const row &r : rows)
    {
        fogmedium f = fogmediumat(materialwater, 100, materialair, r.camz, true, r.shaderpath);
        EXPECT_EQ(f.fogmat, r.fogmat) << r.camz;
        EXPECT_NEAR(f.fogblend, r.blend, 1e-4) << r.camz;
        EXPECT_NEAR(f.caustics, r.caustics, 1e-4) << r.camz;
        EXPECT_EQ(f.abovemat, materialair);
    }
    EXPECT_EQ(fogmediumat(materialwater, 100, materialair, 50, false, true).caustics, 0);
    EXPECT_EQ(fogmediumat(materiallava, 100, materialair, 50, true, true).caustics, 0);
}

namespace
{
    struct liquidworld : ::testing::Test
    {
        void SetUp() override { createemptymap(10, true, ""); }
        void TearDown() override { createemptymap(10, true, ""); }
        static void setmaterial(int x, int y, int z, int size, int mat) { getcubeextension(findcubeat(x, y, z, size))->matid = mat; }
    };
}

TEST_F(liquidworld, surfaceofawatercolumn)
{
    for(int z = 64; z < 100; z += 4) setmaterial(64, 64, z, 4, materialwater);
    float surface;
    int above;
    findliquidsurface(vec3(65.5f, 66, 70.5f), materialwater, surface, above);
    EXPECT_FLOAT_EQ(surface, 100);
    EXPECT_EQ(above, materialair);

    // lava right on top of the water: a liquid above
    setmaterial(64, 64, 100, 4, materiallava);
    findliquidsurface(vec3(65, 66, 70), materialwater, surface, above);
    EXPECT_FLOAT_EQ(surface, 100);
    EXPECT_EQ(above, materiallava);
}

TEST_F(liquidworld, acolumnuptothetopoftheworld)
{
    setmaterial(0, 0, 512, 512, materialwater);
    float surface;
    int above;
    findliquidsurface(vec3(10, 10, 600), materialwater, surface, above);
    EXPECT_FLOAT_EQ(surface, 1024);
    EXPECT_EQ(above, materialair);
}
