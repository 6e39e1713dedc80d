// Reading the older map formats: every fixture old_v<N> holds the same world
// written in version N (see tools/oldmaps.h), so each conversion shows in it.
#include "tests/driver/drivermapfixture.h"
#include "engine/geometry/pvsinternal.h"
#include "tools/oldmaps.h"

using maptest::drivermapfixture;

// Loads generated maps of several format versions and checks that entities, materials, light maps,
// merges, PVS and header arrive in their present form. Most tests walk a table of versions with
// the expected result, loading one map after another into the same globals. The world keeps its
// test cubes among the children of octroot[0]: 0 and 1 carry materials, 2 carries shape, textures
// and light surfaces, and 3 carries merge records. A change to that layout in the generator has to
// be followed here.
typedef drivermapfixture mapversions;

// Builds the fixture's name from the version, so 9 gives "old_v9" without padding, and returns the
// name that loadmap takes.
static const char *oldmap(drivermapfixture &f, int version)
{
    fixedstring name;
    formatfixed(name, "old_v%d", version);
    return f.fixture(name);
}

TEST_F(mapversions, entitykindconversions)
{
    struct
    {
        // The index is the entity's place in the loaded list and the kind is the number expected
        // after conversion. Neighbouring versions mark where a conversion ends: index 6 comes out
        // as 8 from version 22 but as 6 from 23, and index 7 as 8 from 23 but as 7 from 24.
        int version, index, kind;
    } cases[] = {
        {20, 5, 9},  {14, 17, 2}, {14, 2, 3},  {14, 1, 1},  {22, 6, 8},
        {23, 6, 6},  {23, 7, 8},  {24, 7, 7},  {26, 5, 5},  {15, 17, 20},
    };
    for(auto &c : cases)
    {
        ASSERT_TRUE(loadmap(oldmap(*this, c.version), nullptr)) << c.version;
        // No entity may be lost on loading, and the full count also keeps the index below within
        // the list.
        ASSERT_EQ(mapentities().length, oldmaps::entitycount);
        EXPECT_EQ(mapentities()[c.index]->entkind, c.kind) << "version " << c.version << " index " << c.index;
    }
}

TEST_F(mapversions, oldmapmodelsliftandwarn)
{
    ASSERT_TRUE(loadmap(oldmap(*this, 14), nullptr));
    mapentity &m = *mapentities()[oldmaps::entitycount - 1];
    EXPECT_EQ(m.entkind, entmapmodel);
    // The model was stored at height 520 and is lifted by 16 on loading.
    EXPECT_EQ(m.entpos.z, 520 + 16);
    EXPECT_EQ(m.entattrs[2], 0);
    EXPECT_EQ(m.entattrs[3], 0);
    EXPECT_TRUE(maptest::printed("warning: mapmodel ent (index 17) uses texture slot 5"));
    EXPECT_TRUE(maptest::printed("loading older / less efficient map format, may benefit from \"calclight 2\", then "
                                 "\"savecurrentmap\""));
    // printed() would otherwise still find the version 14 message, and the check for version 21
    // could not pass.
    maptest::alllines().shrink(0);
    ASSERT_TRUE(loadmap(oldmap(*this, 21), nullptr));
    EXPECT_FALSE(maptest::printed("loading older"));
}

TEST_F(mapversions, materialsconvertuptoversion26)
{
    ASSERT_TRUE(loadmap(oldmap(*this, 26), nullptr));
    cube *c = octroot[0].subcubes;
    ASSERT_TRUE(c);
    EXPECT_EQ(cubematerial(c[0]), materiallava | materialdeath);
    EXPECT_EQ(cubematerial(c[1]), materialwater);
    struct
    {
        // Stored ids 1 to 7 each give a material; 8 and 200 lie beyond them and read as 0 instead
        // of passing through.
        int stored, mat;
    } table[] = {{0, 0}, {1, 1}, {2, 16}, {3, 19}, {4, 8}, {5, 34}, {6, 24}, {7, 32}, {8, 0}, {200, 0}};
    for(auto &t : table) EXPECT_EQ(convertoldmaterial(t.stored), t.mat) << t.stored;
}

TEST_F(mapversions, lightmapidconversions)
{
    // stored ids 0, 1, 2, 3 on faces 0..3; through version 11 the axis swap moves faces 0 and 1 to 4 and 5
    struct
    {
        int version;
        // Version 17 turns stored ids 1, 2 and 3 into 2, 6 and 7. Version 9 gives the same results
        // on other faces, and version 19 keeps the ids as they are.
        int ids[6]; // -1: not checked
    } cases[] = {
        {17, {0, 2, 6, 7, -1, -1}},
        {9, {-1, -1, 7, 0, 2, 6}},
        {19, {0, 1, 2, 3, -1, -1}},
    };
    for(auto &c : cases)
    {
        ASSERT_TRUE(loadmap(oldmap(*this, c.version), nullptr));
        cube &d = octroot[0].subcubes[2];
        // A cube has these records only when there is something to hold, so both pointers are
        // checked before the faces are read.
        ASSERT_TRUE(d.extinfo && d.extinfo->lightsurfs) << c.version;
        for(int o = 0; o < 6; o++)
        {
            // The braces keep the else hidden in the gtest macro from pairing with this if.
            if(c.ids[o] >= 0) { EXPECT_EQ(d.extinfo->lightsurfs[o].lmid, c.ids[o]) << c.version << " face " << o; }
        }
    }
}

TEST_F(mapversions, mergerecordsfromversion20andtheirlayoutbefore26)
{
    ASSERT_TRUE(loadmap(oldmap(*this, 19), nullptr));
    cube &a = octroot[0].subcubes[3];
    // The extra record may be missing altogether, which also counts as having no merged faces.
    EXPECT_FALSE(a.extinfo && a.extinfo->mergedfaces);
    ASSERT_TRUE(loadmap(oldmap(*this, 25), nullptr));
    // The cube is looked up again after each load, because a reference into the tree of the map
    // before must not be used any more.
    cube &b = octroot[0].subcubes[3];
    ASSERT_TRUE(b.extinfo && b.extinfo->mergerecs);
    EXPECT_EQ(b.extinfo->mergedfaces, 1);
    EXPECT_EQ(b.extinfo->mergerecs[0].umin, 4);
    EXPECT_EQ(b.extinfo->mergerecs[0].umax, 12);
    EXPECT_EQ(b.extinfo->mergerecs[0].vmin, 0);
    EXPECT_EQ(b.extinfo->mergerecs[0].vmax, 8);
    ASSERT_TRUE(loadmap(oldmap(*this, 26), nullptr));
    cube &c = octroot[0].subcubes[3];
    ASSERT_TRUE(c.extinfo && c.extinfo->mergerecs);
    // 0x2001 does not fit into a byte, so a reader that took version 26 bounds as narrow values
    // would fail here.
    EXPECT_EQ(c.extinfo->mergerecs[0].umin, 0x2001);
}

TEST_F(mapversions, lightmappagesandpvs)
{
    struct
    {
        int version, kind, ambientx, pvs;
    } cases[] = {{7, 0, 0, 0}, {16, 0, 0, 0}, {17, 1, -1, 0}, {20, 1, 3, 0}, {25, 1, 3, 1}};
    // plain pages stored without an ambient lumel get their black first lumel
    // claimed by the upload after loading; these colour pages lack a direction page
    for(auto &c : cases)
    {
        ASSERT_TRUE(loadmap(oldmap(*this, c.version), nullptr));
        ASSERT_EQ(lmpages.length, 2) << c.version;
        EXPECT_EQ(lmpages[0]->lmkind, c.kind) << c.version;
        EXPECT_EQ(lmpages[0]->ambientx, c.ambientx) << c.version;
        // At three bytes a lumel, offset 15 is the first byte of lumel 5, so a page read from a
        // shifted position shows up.
        EXPECT_EQ(lmpages[0]->lmdata[3 * 5], 5);
        EXPECT_EQ(viewcellcount(), c.pvs) << c.version;
        // Only the version 25 row expects view cells, so the other rows end before the PVS checks.
        if(!c.pvs) continue;
        ASSERT_EQ(pvsbytes.length, int(sizeof(oldmaps::pvscellbytes)));
        EXPECT_EQ(memcmp(pvsbytes.data, oldmaps::pvscellbytes, pvsbytes.length), 0);
        EXPECT_EQ(pvswaterplanecount, 2);
        EXPECT_EQ(pvswaterplanes[1].height, -1);
    }
}

TEST_F(mapversions, axesswapthroughversion11andtextureorder)
{
    ASSERT_TRUE(loadmap(oldmap(*this, 11), nullptr));
    cube &r = octroot[0].subcubes[2];
    // The word expected at index 0 for version 11 is the one version 12 has at index 2: the same
    // shape, with the axes swapped on loading.
    EXPECT_EQ(r.edgeword(0), 0x80408040u);
    EXPECT_EQ(r.edgeword(2), 0x80808080u);
    EXPECT_EQ(r.facetex[0], 5);
    EXPECT_EQ(r.facetex[4], 1);
    // Loading version 11 leaves a full list of 256 slots, whereas version 14 brings a list of two.
    EXPECT_EQ(recenttextures().length, 256);
    ASSERT_TRUE(loadmap(oldmap(*this, 12), nullptr));
    EXPECT_EQ(octroot[0].subcubes[2].edgeword(2), 0x80408040u);
    ASSERT_TRUE(loadmap(oldmap(*this, 14), nullptr));
    ASSERT_EQ(recenttextures().length, 2);
    EXPECT_EQ(recenttextures()[1], 9);
}

TEST_F(mapversions, headerdefaults)
{
    ASSERT_TRUE(loadmap(oldmap(*this, 22), nullptr));
    EXPECT_EQ(curmapheader.ambient, 25);
    EXPECT_EQ(curmapheader.lerpangle, 44);
    EXPECT_EQ(curmapheader.lerpsubdiv, 2);
    EXPECT_EQ(curmapheader.lerpsubdivsize, 4);
    EXPECT_EQ(curmapheader.lightprecision, 0); // the setting takes 32, the header keeps the zero
    EXPECT_EQ(curmapheader.lightlod, 1);
    EXPECT_EQ(curmapheader.watercolour[0], 20);
    // The bits are the base two logarithm of the span, so 10 stands for 1024.
    EXPECT_EQ(worldbits, 10);
}

TEST_F(mapversions, foreignmapskeeponlyenginekinds)
{
    ASSERT_TRUE(loadmap(fixture("foreign_rpg"), nullptr));
    EXPECT_TRUE(maptest::printed("WARNING: loading map from rpg game, ignoring entities except for lights/mapmodels)"));
    ASSERT_EQ(mapentities().length, 2);
    EXPECT_EQ(mapentities()[0]->entkind, 1);
    EXPECT_EQ(mapentities()[1]->entkind, 3);
    EXPECT_EQ(client.loadedextras.length, 0);
    EXPECT_TRUE(octroot[0].subcubes); // the game bytes were skipped exactly

    // With the client's name changed, the same fps fixtures become maps of another game, so their
    // entities are filtered.
    client.name = "rpg";
    ASSERT_TRUE(loadmap(oldmap(*this, 15), nullptr));
    EXPECT_TRUE(maptest::printed("WARNING: loading map from fps game"));
    ASSERT_EQ(mapentities().length, 4); // raw kinds 0..3 stay engine kinds at version 15, 4 and up pass 7
    for(int i = 0; i < mapentities().length; i++) EXPECT_LE(mapentities()[i]->entkind, 7);
    ASSERT_TRUE(loadmap(oldmap(*this, 14), nullptr));
    // At version 14 none of the entities passes the filter, and the load still succeeds.
    EXPECT_EQ(mapentities().length, 0);
}
