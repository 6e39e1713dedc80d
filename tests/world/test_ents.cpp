// World entities: creation, attachment of spot lights, kind lookups and
// labels.
#include "tests/world/maptestmodule.h"

using maptest::mapfixture;

// Shared fixture for the entity tests below, which use its addentity and clearmap helpers.
typedef mapfixture entities;

TEST_F(entities, storedbytesarethefirsttwentyfourbyteslittleendian)
{
    mapentity e;
    e.entpos = vec3(1, 2, 3);
    e.entattrs[0] = -2;
    e.entattrs[4] = 0x1234;
    e.entkind = 7;
    e.entpad = 9;
    uint8_t raw[storedentitysize];
    e.storebytes(raw);
    float x;
    memcpy(&x, raw, 4);
    EXPECT_EQ(x, 1.0f);
    // Position takes bytes 0 to 11 as three floats and five 16-bit attributes follow. -2 is
    // 0xFFFE, so byte 12 holds 0xFE, and attribute 4 starts at 12 + 4 * 2 = 20.
    EXPECT_EQ(raw[12], 0xFE);
    EXPECT_EQ(raw[13], 0xFF);
    EXPECT_EQ(raw[20], 0x34);
    EXPECT_EQ(raw[21], 0x12);
    EXPECT_EQ(raw[22], 7);
    EXPECT_EQ(raw[23], 9);
    mapentity back;
    back.loadbytes(raw);
    EXPECT_EQ(back.entpos.z, 3.0f);
    EXPECT_EQ(back.entattrs[4], 0x1234);
    EXPECT_EQ(back.entpad, 9);
}

TEST_F(entities, newentityfillsrunfieldsandshiftsattributeswhenfixed)
{
    struct
    {
        int kind;
        int a[5];
    } cases[] = {
        {entmapmodel, {0, 5, 6, 7, 0}}, // yaw of the camera (0 without one) first
        {entplayerstart, {0, 5, 6, 7, 0}},
        {entlight, {5, 6, 7, 8, 0}},
    };
    for(auto &c : cases)
    {
        // With the flag set, a map model or player start puts the yaw in attribute 0 and moves 5,
        // 6, 7 up one place, so the 8 drops out. A light keeps 5, 6, 7, 8 as given. The caller
        // owns the entity and deletes it.
        mapentity *e = newentity(true, vec3(1, 2, 3), c.kind, 5, 6, 7, 8);
        for(int i = 0; i < 5; i++) EXPECT_EQ(e->entattrs[i], c.a[i]) << c.kind << " attribute " << i;
        EXPECT_EQ(e->entlinked, 0);
        EXPECT_EQ(e->enttint.x, 1.0f);
        EXPECT_EQ(e->entaim.z, 1.0f);
        delete e;
    }
    mapentity *e = newentity(false, vec3(1, 2, 3), entmapmodel, 5, 6, 7, 8);
    EXPECT_EQ(e->entattrs[0], 5);
    EXPECT_EQ(e->entattrs[3], 8);
    delete e;
}

TEST_F(entities, spotlightattachestonearestfreelightearlierfirst)
{
    // These references are compared by address after more entities are added, so the test relies
    // on addentity not moving earlier ones.
    mapentity &a = addentity(entlight, vec3(50, 0, 0));
    mapentity &b = addentity(entlight, vec3(-50, 0, 0));
    mapentity &s1 = addentity(entspotlight, vec3(0, 0, 0));
    attachtonearest(s1);
    EXPECT_EQ(s1.entattached, &a); // equal distance: the earlier one
    EXPECT_EQ(a.entattached, &s1);
    // From x = 1 the light a is 49 away and b is 51, yet b is chosen because a light holds one
    // spot light.
    mapentity &s2 = addentity(entspotlight, vec3(1, 0, 0));
    attachtonearest(s2);
    EXPECT_EQ(s2.entattached, &b); // a is taken
    mapentity &s3 = addentity(entspotlight, vec3(2, 0, 0));
    attachtonearest(s3);
    EXPECT_EQ(s3.entattached, nullptr);
}

TEST_F(entities, attachradiusboundary)
{
    struct
    {
        float x;
        bool attached;
    } cases[] = {{100, true}, {100.5f, false}};
    for(auto &c : cases)
    {
        // Clearing leaves one light and one spot light per case; a distance of exactly 100 still
        // attaches.
        clearmap();
        addentity(entlight, vec3(c.x, 0, 0));
        mapentity &s = addentity(entspotlight, vec3(0, 0, 0));
        attachtonearest(s);
        EXPECT_EQ(s.entattached != nullptr, c.attached) << c.x;
    }
}

TEST_F(entities, nextentoftypewrapsandfilters)
{
    addentity(entlight, vec3(0, 0, 0), 5, 1);
    addentity(entplayerstart, vec3(0, 0, 0), 5, 2);
    addentity(entlight, vec3(0, 0, 0), 6, 1);
    struct
    {
        // The search includes its start index, and -1 matches any attribute. From 1 with a0 = 5 it
        // passes index 1 by kind and index 2 by its 6, then wraps to 0.
        int kind, start, a0, a1, expect;
    } cases[] = {
        {entlight, 0, -1, -1, 0}, {entlight, 1, -1, -1, 2}, {entlight, 2, -1, -1, 2}, {entlight, 3, -1, -1, 0},
        {entlight, 1, 5, -1, 0},  {entlight, 0, 6, 1, 2},   {entlight, 0, 6, 2, -1},  {entsound, 0, -1, -1, -1},
    };
    for(auto &c : cases)
        EXPECT_EQ(nextentoftype(c.kind, c.start, c.a0, c.a1), c.expect) << c.kind << " " << c.start << " " << c.a0;
}

TEST_F(entities, labelsandkindnames)
{
    mapentity &l = addentity(entlight, vec3(0, 0, 0));
    EXPECT_STREQ(entlabel(l), "@light");
    client.entities.info = "red";
    EXPECT_STREQ(entlabel(l), "@light: red");
    EXPECT_EQ(findenttype("spotlight"), entspotlight);
    EXPECT_EQ(findenttype("monster"), 9);
    // An unknown name gives 0 and a console line, read back at once before another can replace it.
    EXPECT_EQ(findenttype("dragon"), 0);
    EXPECT_STREQ(maptest::lastline(), "unknown entity type \"dragon\"");
    EXPECT_STREQ(enttypename(200), "");
}
