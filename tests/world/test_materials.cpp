/*
 * Checks material names and which faces of a material are shown. A material id combines bit groups
 * for volume, clip and death, and matfacevisible judges one group at a time through its mask. Its
 * result is 0 for no face, 1 for a face that shows and 2 for one shown in edit mode alone. The
 * face tests set materials on placed cubes and vary what lies beside them.
 */
#include "tests/world/worldfixture.h"

TEST(materials, namesmatchexactly)
{
    // An unknown name gives -1 because 0 is a real answer, air. Case and trailing spaces count.
    struct { const char *name; int id; } cases[] = {
        {"air", 0},    {"water", 1},  {"clip", 16},  {"glass", 3},   {"noclip", 8}, {"lava", 2},
        {"aiclip", 24}, {"death", 32}, {"Water", -1}, {"water ", -1}, {"", -1},     {"mud", -1},
    };
    for(auto &t : cases) EXPECT_EQ(materialbyname(t.name), t.id) << '"' << t.name << '"';
}

using materialfaces = worldtest;

TEST_F(materialfaces, acubewithoutextensionshowsnomaterialface)
{
    cube &c = place(512, 512, 512, 16, cubeemptyword);
    ASSERT_EQ(c.extinfo, nullptr);
    // With no extension there is no material to read, so the three groups must give 0 on all six
    // faces.
    for(int mask : {int(matvolume), int(matclip), int(matdeath)})
        for(int o = 0; o < 6; o++) EXPECT_EQ(matfacevisible(c, o, 512, 512, 512, 16, mask), 0);
}

TEST_F(materialfaces, classificationbygroup)
{
    struct { int mat, mask, below, above; } cases[] = {
        // a volume above open air: the underside shows in edit mode only
        {materialwater, matvolume, 2, 1},
        {materiallava | materialdeath, matvolume, 2, 1},
        {materialglass | materialclip, matvolume, 1, 1},
        {materialglass | materialclip, matclip, 2, 2},
        {materiallava | materialdeath, matdeath, 2, 2},
        {materialnoclip, matvolume, 0, 0}, // nothing in that group
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        cube &c = place(512, 512, 512, 16, cubeemptyword);
        setmaterial(c, t.mat);
        EXPECT_EQ(matfacevisible(c, 4, 512, 512, 512, 16, t.mask), t.below) << t.mat << " " << t.mask;
        EXPECT_EQ(matfacevisible(c, 5, 512, 512, 512, 16, t.mask), t.above) << t.mat << " " << t.mask;
    }
}

TEST_F(materialfaces, facesbetweenequalmaterialsorunderglassarehidden)
{
    // The rule is not symmetric: water under glass is hidden, while glass under water shows. The
    // glass also carries clip, which the volume mask leaves out of the comparison.
    struct { int mat, neighbour, expected; } cases[] = {
        {materialwater, materialwater, 0},
        {materialwater, materialglass | materialclip, 0},
        {materialglass, materialwater, 1},
        {materialwater, materiallava, 1},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        setmaterial(place(512, 512, 528, 16, cubeemptyword), t.neighbour);
        cube &c = place(512, 512, 512, 16, cubeemptyword);
        setmaterial(c, t.mat);
        EXPECT_EQ(matfacevisible(c, 5, 512, 512, 512, 16, matvolume), t.expected) << t.mat << " " << t.neighbour;
    }
}

TEST_F(materialfaces, solidgeometrycoversamaterialface)
{
    place(512, 512, 528, 16, cubesolidword);
    cube &c = place(512, 512, 512, 16, cubeemptyword);
    setmaterial(c, materialwater);
    EXPECT_EQ(matfacevisible(c, 5, 512, 512, 512, 16, matvolume), 0);
    // the cube's own full solid face covers its material face
    cube &s = place(512, 512, 544, 16, cubesolidword);
    // The material is set on a solid cube here, with nothing placed above it.
    setmaterial(s, materialclip);
    EXPECT_EQ(matfacevisible(s, 5, 512, 512, 544, 16, matclip), 0);
}
