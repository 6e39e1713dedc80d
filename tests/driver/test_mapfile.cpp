// Map files: the bytes the writer produces, round trips, refusals and the
// corrupt streams that end the program.
#include "tests/driver/drivermapfixture.h"
#include "engine/geometry/geometry.h"

using maptest::drivermapfixture;

// Saves and loads map files against a live world and checks both directions. fixture puts a
// prepared map under packages/fx and returns the name to load, while a save under a plain name
// lands in packages/base; filebytes reads either back, with offsets counted from the OCTA magic.
// Successful loads are judged by the bytes or by the globals they fill, such as octroot, lmpages
// and the entity list. Refusals are judged by the console message and by those globals staying as
// they were, so octroot is recorded before the attempt.
typedef drivermapfixture mapfile;

// Joins four bytes, lowest first: 0, 4, 0, 0 gives 1024. The top byte is widened to unsigned
// before its shift, because a value of 128 or more moved up 24 bits does not fit an int. The
// caller must have checked that at + 3 lies inside the array.
static int32_t le32(const dynarray<uint8_t> &b, int at)
{
    return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST_F(mapfile, emptymapbytes)
{
    runscript("savemap t1");
    EXPECT_TRUE(maptest::printed("wrote map file packages/base/t1.ogz"));
    dynarray<uint8_t> b;
    // An ASSERT, since the indexing below would run off a shorter array. The sum is 319: the last
    // node starts at 207 + 14 * 7 = 305 and fills the remaining 14 bytes.
    ASSERT_TRUE(filebytes("packages/base/t1.ogz", b));
    // header, "fps" game identifier, no game data, no texture order, 8 root nodes of 14 bytes
    ASSERT_EQ(b.length, 196 + 5 + 4 + 2 + 8 * 14);
    EXPECT_EQ(memcmp(b.data, "OCTA", 4), 0);
    struct
    {
        // Offset 4 holds the version, 8 the header size, 12 the world size and 16 the number of
        // stored entities.
        int offset, value;
    } fields[] = {{4, 27}, {8, 196}, {12, 1024}, {16, 0}, {20, 0}, {24, 0}, {28, 32}, {32, 8}, {36, 0}};
    for(auto &f : fields) EXPECT_EQ(le32(b, f.offset), f.value) << f.offset;
    EXPECT_STREQ((const char *)&b[68], "Untitled Map by Unknown");
    EXPECT_EQ(b[196], 3);
    EXPECT_STREQ((const char *)&b[197], "fps");
    for(int i = 201; i < 207; i++) EXPECT_EQ(b[i], 0) << i;
    for(int n = 0; n < 8; n++)
    {
        // A node is a type byte, six two-byte textures and a mask byte, 14 in all. Nodes 0 to 3
        // are the solid lower half of the world and 4 to 7 the empty upper half, as z is the
        // highest bit of the child index.
        const uint8_t *node = &b[207 + 14 * n];
        EXPECT_EQ(node[0], n < 4 ? 2 : 1) << n;
        EXPECT_EQ(node[13], 0) << n;
    }
}

TEST_F(mapfile, roundtripsarebyteidentical)
{
    const char *maps[] = {"rooms", "lit", "empty", "newmap13"};
    for(const char *m : maps)
    {
        ASSERT_TRUE(loadmap(fixture(m), nullptr)) << m;
        fixedstring out;
        formatfixed(out, "again_%s", m);
        ASSERT_TRUE(writemapfile(out, false));
        dynarray<uint8_t> a, b;
        fixedstring in;
        formatfixed(in, "packages/fx/%s.ogz", m);
        ASSERT_TRUE(filebytes(in, a));
        formatfixed(out, "packages/base/again_%s.ogz", m);
        ASSERT_TRUE(filebytes(out, b));
        // Equal lengths must be settled first, because memcmp reads a.length bytes from both
        // arrays.
        ASSERT_EQ(a.length, b.length) << m;
        EXPECT_EQ(memcmp(a.data, b.data, a.length), 0) << m;
    }
    // the bundled start map as well
    fixedstring cmd;
    // The bundled map is copied into the test's home directory, where the loader can find it as
    // fx/metl4. home is joined without a separator, so it has to end in a slash.
    formatfixed(cmd, "mkdir -p %spackages/fx && cp %s/packages/base/metl4.ogz %spackages/fx/", home, maptest::repodir(), home);
    ASSERT_EQ(system(cmd), 0);
    ASSERT_TRUE(loadmap("fx/metl4", nullptr));
    ASSERT_TRUE(writemapfile("metl4", false));
    dynarray<uint8_t> a, b;
    ASSERT_TRUE(filebytes("packages/fx/metl4.ogz", a));
    ASSERT_TRUE(filebytes("packages/base/metl4.ogz", b));
    ASSERT_EQ(a.length, b.length);
    EXPECT_EQ(memcmp(a.data, b.data, a.length), 0);
}

TEST_F(mapfile, loadreportsandrestoresthewholemap)
{
    ASSERT_TRUE(loadmap(fixture("lit"), "house"));
    EXPECT_TRUE(maptest::printed("read map packages/fx/lit.ogz ("));
    EXPECT_TRUE(maptest::printed("\nLit fixture\n"));
    // The second argument of loadmap is the name handed to the game when the map starts.
    EXPECT_STREQ(client.started, "house");
    ASSERT_EQ(lmpages.length, 2);
    EXPECT_EQ(lmpages[1]->ambientx, 7);
    EXPECT_EQ(lmpages[1]->lmkind, 1);
    EXPECT_GT(viewcellcount(), 0);
    // The entity at index 4 lies outside the world, yet it is only warned about and still counts
    // among the five.
    EXPECT_EQ(mapentities().length, 5);
    EXPECT_TRUE(maptest::printed(
        "warning: ent outside of world: enttype[sound] index 4 (2000.000000, 100.000000, 100.000000)"));
    cube &c = octroot[0];
    ASSERT_TRUE(c.extinfo && c.extinfo->lightsurfs && c.extinfo->facenormals);
    // Ids from lmidreserved upwards number the stored pages, so this one refers to lmpages[1].
    EXPECT_EQ(c.extinfo->lightsurfs[5].lmid, lmidreserved + 1);
    EXPECT_EQ(c.extinfo->lightsurfs[5].lmx, 100);
    // Each face has 12 normal bytes, so index 62 is the third byte of face 5.
    EXPECT_EQ(c.extinfo->facenormals[5 * 12 + 2], 250);
    ASSERT_TRUE(c.extinfo->mergerecs);
    EXPECT_EQ(c.extinfo->mergerecs[0].vmax, 128);
}

// the load prints the stored title (loadreportsandrestoresthewholemap)
TEST_F(mapfile, mapmsgtitlesthemapthatsavemapwrites)
{
    runscript("mapmsg [My Title]");
    EXPECT_STREQ(curmapheader.titletext, "My Title");
    runscript("savemap titled");
    dynarray<uint8_t> b;
    ASSERT_TRUE(filebytes("packages/base/titled.ogz", b));
    ASSERT_GT(b.length, 196);
    EXPECT_STREQ((const char *)&b[68], "My Title");
    // at most 127 characters of a longer title
    fixedstring cmd;
    // Pads 7 with zeros to 200 digits, so the 7 is the last character and is cut off; the title
    // kept is all zeros. 127 characters and the terminator take 128 bytes, exactly the space from
    // offset 68 to the header's end at 196.
    formatfixed(cmd, "mapmsg %0200d", 7);
    runscript(cmd);
    EXPECT_EQ(strlen(curmapheader.titletext), 127u);
    EXPECT_EQ(curmapheader.titletext[126], '0');
}

TEST_F(mapfile, gamedataandgamebytesofthesamemodule)
{
    // Each entity now carries three bytes of game data in the file, next to the extras the game
    // stores once per map.
    client.entities.gamebytes = 3;
    const char extras[] = "xyz";
    client.extras.appendn(extras, 3);
    mapentity &e = addentity(entlight, vec3(5, 5, 600));
    // The cast relies on the fixture's client creating its entities as testentity, which has room
    // for the game bytes.
    memcpy(((maptest::testentity &)e).game, "abc", 3);
    addentity(entnone, vec3(6, 6, 600));
    recenttextures().append(4);
    recenttextures().append(11);
    ASSERT_TRUE(writemapfile("g", false));
    // World and texture order are emptied, so whatever is found after the load must have come from
    // the file.
    clearworldstate();
    recenttextures().shrink(0);
    ASSERT_TRUE(loadmap("g", nullptr));
    ASSERT_EQ(mapentities().length, 1); // kind 0 is not stored
    EXPECT_EQ(memcmp(((maptest::testentity *)mapentities()[0])->game, "abc", 3), 0);
    ASSERT_EQ(client.loadedextras.length, 3);
    EXPECT_EQ(client.loadedextras[2], 'z');
    ASSERT_EQ(recenttextures().length, 2);
    EXPECT_EQ(recenttextures()[1], 11);
    // a module with fewer game bytes still reads exactly the stored ones
    client.entities.gamebytes = 1;
    // The file still stores three bytes per entity while the module now takes one. The other two
    // must be skipped, or everything after them in the stream would be read from the wrong place.
    ASSERT_TRUE(loadmap("g", nullptr));
    ASSERT_EQ(mapentities().length, 1);
    EXPECT_EQ(((maptest::testentity *)mapentities()[0])->game[0], 'a');
}

TEST_F(mapfile, withoutlightingkeepsemptyslotsanddropslighting)
{
    ASSERT_TRUE(loadmap(fixture("lit"), nullptr));
    // The fixture brings five entities and this empty slot makes six. An ordinary save would drop
    // it, but with the second argument true it is counted and stored, which keeps the indices of
    // the entities unchanged.
    addentity(entnone, vec3(1, 1, 600));
    ASSERT_TRUE(writemapfile("bare", true));
    dynarray<uint8_t> b;
    ASSERT_TRUE(filebytes("packages/base/bare.ogz", b));
    EXPECT_EQ(le32(b, 16), 6);
    EXPECT_EQ(le32(b, 20), 0);
    EXPECT_EQ(le32(b, 24), 0);
    ASSERT_TRUE(loadmap("bare", nullptr));
    EXPECT_EQ(mapentities().length, 6);
    EXPECT_EQ(lmpages.length, 0);
    EXPECT_FALSE(octroot[0].extinfo && octroot[0].extinfo->lightsurfs);
    EXPECT_FALSE(octroot[0].extinfo && octroot[0].extinfo->facenormals);
}

TEST_F(mapfile, materialofthecurrentversionisnotconverted)
{
    // The cube at z 512 with size 512 is the first one of the upper half, root child 4, which is
    // where the value is looked up after the reload.
    getcubeextension(findcubeat(0, 0, 512, 512))->matid = 5;
    ASSERT_TRUE(writemapfile("m", false));
    ASSERT_TRUE(loadmap("m", nullptr));
    EXPECT_EQ(cubematerial(octroot[4]), 5);
}

TEST_F(mapfile, refusalsleavetheworldasitwas)
{
    addentity(entlight, vec3(1, 1, 600));
    // The pointer itself is compared later: a refused load may not even replace the root by an
    // equal one.
    cube *root = octroot;
    struct
    {
        const char *name, *message;
    } cases[] = {
        {"bad_magic", "map packages/fx/bad_magic.ogz has malformatted header"},
        {"version28", "map packages/fx/version28.ogz requires a newer version of kvad 2"},
        {"bad_worldspan", "map packages/fx/bad_worldspan.ogz has malformatted header"},
        {"huge_entcount", "map packages/fx/huge_entcount.ogz has malformatted header"},
        {"truncated_header", "map packages/fx/truncated_header.ogz has malformatted header"},
        {"nan_entity", "map packages/fx/nan_entity.ogz has an entity without a position (index 1)"},
        {"missing", "could not read map packages/fx/missing.ogz"},
    };
    for(auto &c : cases)
    {
        // The file named missing must not exist, so its path is given directly and fixture is not
        // called for it.
        const char *name = strcmp(c.name, "missing") ? fixture(c.name) : "fx/missing";
        EXPECT_FALSE(loadmap(name, nullptr)) << c.name;
        EXPECT_STREQ(maptest::lastline(), c.message);
        EXPECT_EQ(octroot, root);
        EXPECT_EQ(mapentities().length, 1);
    }
    // Names that start at the root or climb with .. are refused for reading and for writing alike,
    // even when the climb begins inside a valid directory.
    const char *unsafe[] = {"../outside", "/etc/passwd", "fx/../../x"};
    for(const char *u : unsafe)
    {
        EXPECT_FALSE(loadmap(u, nullptr));
        EXPECT_TRUE(strstr(maptest::lastline(), "could not read map"));
        EXPECT_FALSE(writemapfile(u, false));
        EXPECT_TRUE(strstr(maptest::lastline(), "could not write map to"));
    }
}

TEST_F(mapfile, lightmapidsbeyondthepagesarecleared)
{
    // The load itself succeeds; only the surfaces whose page does not exist are dropped.
    ASSERT_TRUE(loadmap(fixture("lmid_beyond_pages"), nullptr));
    EXPECT_FALSE(octroot[0].extinfo && octroot[0].extinfo->lightsurfs);
}

// a corrupt stream is refused with its problem, as any other refusal: the old
// world stays; a download's leaves an empty world, as the server has moved on
TEST_F(mapfile, corruptstreamsarerefused)
{
    struct
    {
        const char *name, *problem;
    } cases[] = {
        {"garbage_type5", "its octree has a node of an unknown type"},
        {"garbage_type7", "its octree has a node of an unknown type"},
        {"truncated_octree", "its octree ends early"},
        {"deep_nesting", "its octree nests below the unit cube"},
        {"short_entities", "its entities end early"},
    };
    for(auto &c : cases)
    {
        // Every round adds one light to a world without entities: the first starts from the
        // fixture's world, the later ones from the empty world that the failed loadoutsidemap
        // leaves behind. That is why the count is 1 each time.
        addentity(entlight, vec3(1, 1, 600));
        cube *root = octroot;
        fixedstring message;
        formatfixed(message, "could not read map packages/fx/%s.ogz: garbage in map (%s)", c.name, c.problem);
        EXPECT_FALSE(loadmap(fixture(c.name), nullptr)) << c.name;
        EXPECT_STREQ(maptest::lastline(), message);
        EXPECT_EQ(octroot, root) << c.name;
        EXPECT_EQ(mapentities().length, 1) << c.name;

        EXPECT_FALSE(loadoutsidemap(fixture(c.name), nullptr)) << c.name;
        EXPECT_TRUE(maptest::printed(message)) << c.name;
        EXPECT_EQ(mapentities().length, 0) << c.name;
        // The empty world has the default size of 1024, whatever the refused file claimed.
        EXPECT_EQ(worldspan, 1 << 10) << c.name;
    }
}

// An old map's conversion splits every cube larger than the old leaf size, so
// one that claims a huge world for its small tree is refused before anything
// is made; a large world within the bound converts.
TEST_F(mapfile, oldmapsclaiminghugeworldsarerefused)
{
    dynarray<uint8_t> b;
    fixture("old_v25");
    ASSERT_TRUE(filebytes("packages/fx/old_v25.ogz", b));
    ASSERT_EQ(le32(b, 4), 25);
    ASSERT_EQ(le32(b, 12), 1024);
    struct
    {
        // A bound of -1 stands for the default. The last three rows enclose the estimate: a span
        // of 16384 needs more than 0 but at most 64 cubes, and one of 32768 already needs more
        // than 64.
        int span, bound;
        bool loads;
    } cases[] = {
        {1 << 20, -1, false}, {1 << 16, -1, true}, {1 << 14, 0, false}, {1 << 14, 64, true}, {1 << 15, 64, false},
    };
    // The limit is a global that each case overwrites, so its value is kept for the -1 rows and
    // for the end of the test.
    int defaultbound = maxconvertcubes;
    for(auto &c : cases)
    {
        maxconvertcubes = c.bound < 0 ? defaultbound : c.bound;
        // Patches the world size at offset 12, lowest byte first; 1 << 16 becomes 0, 0, 1, 0. The
        // rest of the file stays as it was, so a small tree claims a large world.
        for(int k = 0; k < 4; k++) b[12 + k] = uint8_t(c.span >> (8 * k));
        fixedstring path;
        formatfixed(path, "%spackages/fx/span_%d.ogz", home, c.span);
        gzFile f = gzopen(path, "wb");
        ASSERT_TRUE(f);
        gzwrite(f, b.data, b.length);
        // Closing writes out what is still buffered, so it has to come before the load.
        gzclose(f);
        addentity(entlight, vec3(1, 1, 600));
        cube *root = octroot;
        // Read anew in each round, as a case that loads leaves the entities of the converted map
        // behind and the count is not a fixed number.
        int ents = mapentities().length;
        fixedstring name, message;
        formatfixed(name, "fx/span_%d", c.span);
        formatfixed(message, "could not read map packages/fx/span_%d.ogz: its world of %d would take more than %d cubes (maxconvertcubes)",
                    c.span, c.span, maxconvertcubes);
        EXPECT_EQ(loadmap(name, nullptr), c.loads) << c.span << " " << c.bound;
        // A map that loads replaces the world, so the checks for an untouched one apply only to
        // refusals.
        if(c.loads)
        {
            EXPECT_EQ(worldspan, c.span);
            continue;
        }
        EXPECT_STREQ(maptest::lastline(), message) << c.span << " " << c.bound;
        EXPECT_EQ(octroot, root);
        EXPECT_EQ(mapentities().length, ents);
    }
    maxconvertcubes = defaultbound;
}

// the start-up's test of a first map: found where the loader would read it, else the loader's error
TEST_F(mapfile, mapfilefoundlookswheretheloaderreads)
{
    runscript("savemap found1");
    // A plain name gets the base directory and the extension added; the next call gives both and
    // must reach the same file.
    EXPECT_TRUE(mapfilefound("found1"));
    EXPECT_TRUE(mapfilefound("base/found1.ogz"));
    const struct
    {
        // The message shows the full path for a name that could be resolved, but repeats the name
        // as given when the path is refused.
        const char *name, *error;
    } missing[] = {
        { "nosuch", "could not read map packages/base/nosuch.ogz" },
        { "../found1", "could not read map ../found1" },
    };
    for(const auto &m : missing)
    {
        EXPECT_FALSE(mapfilefound(m.name)) << m.name;
        EXPECT_TRUE(maptest::printed(m.error)) << m.name;
    }
}
