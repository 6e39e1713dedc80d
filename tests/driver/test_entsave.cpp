// Entity edits saved in a map file and read back.
#include "tests/editor/entfixture.h"
#include "engine/driver/driver.h"

// Builds a light and a sound, edits the sound, then saves, clears and reloads, so the values
// checked can come only from the map file.
TEST_F(entedittest, savedmapholdstheeditedentities)
{
    run("newent light 64 255 255 255");
    addentity(entsound, vec3(40, 40, 40), 3, 50);
    // Dropping the selection and adding index 1 confines entset to the sound.
    entcancel();
    entadd(1);
    run("entset sound 4 60 0 0");
    ASSERT_TRUE(writemapfile("edited", false));
    clearworldstate();
    ASSERT_TRUE(loadmap("edited", nullptr));
    ASSERT_EQ(mapentities().length, 2);
    EXPECT_EQ(ent(0).entkind, entlight);
    EXPECT_EQ(ent(0).entattrs[0], 64);
    EXPECT_EQ(ent(0).entattrs[3], 255);
    EXPECT_EQ(ent(0).entpos, player.pos);
    EXPECT_EQ(ent(1).entkind, entsound);
    EXPECT_EQ(ent(1).entattrs[1], 60);
}
