// Map names, the paths they give, backups, safe saving and the OBJ export.
#include <sys/stat.h>
#include <string>
#include "tests/driver/drivermapfixture.h"

#include "engine/shell/shell.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"

using maptest::drivermapfixture;

// Checks how a map name turns into file paths, how a save replaces the old file and keeps backups,
// and what text the OBJ export writes. The tests run a command or call the save directly, then
// compare the files below the home directory and the last console line. The globals savebak,
// gameclock and replacemapfile steer the saving, so the tests that count or compare backups set
// savebak themselves before they save.
typedef drivermapfixture mapnames;

// The path on disk follows the file name, while package and map follow the display name when there
// is one. So "tmp/getmap_3" shown as "house" keeps its path but belongs to package "base".
TEST(mapnamesplit, packagepathandmap)
{
    // A null display means that the file name serves for both. A name without a directory falls
    // into "base", the .ogz ending is cut, and a backslash splits like a slash but stays in the
    // path.
    struct
    {
        const char *file, *display, *package, *path, *map;
    } cases[] = {
        {"house", nullptr, "base", "base/house", "house"},
        {"mypack/house.ogz", nullptr, "mypack", "mypack/house", "house"},
        {"tmp/getmap_3", "house", "base", "tmp/getmap_3", "house"},
        {"a\\b", nullptr, "a", "a\\b", "b"},
    };
    for(auto &c : cases)
    {
        fixedstring package, path, map;
        splitmapname(c.file, c.display, package, path, map);
        EXPECT_STREQ(package, c.package) << c.file;
        EXPECT_STREQ(path, c.path) << c.file;
        EXPECT_STREQ(map, c.map) << c.file;
    }
}

TEST_F(mapnames, composedpaths)
{
    savebak = 1;
    // Map, backup and picture are named after the file, the two cfg files after the display name.
    // A downloaded map thus finds the settings of the map it stands for.
    composemappaths("tmp/getmap_3", "house");
    EXPECT_STREQ(mapfilepath, "packages/tmp/getmap_3.ogz");
    EXPECT_STREQ(mapbakpath, "packages/tmp/getmap_3.BAK");
    EXPECT_STREQ(mappackagecfg, "packages/base/package.cfg");
    EXPECT_STREQ(mapmapcfg, "packages/base/house.cfg");
    EXPECT_STREQ(mappicpath, "packages/tmp/getmap_3.jpg");
    savebak = 2;
    // Mode 2 puts the game clock into the backup's name, so the clock is fixed here to make the
    // name predictable.
    gameclock = 1234;
    composemappaths("x", nullptr);
    EXPECT_STREQ(mapbakpath, "packages/base/x_1234.BAK");
    gameclock = 0;
}

TEST_F(mapnames, mapcfgnameofthecurrentmap)
{
    EXPECT_STREQ(runscript("mapcfgname"), "packages/base/untitled.cfg");
    // The commands work from the client's current name at the time they run, so changing it is
    // enough and no map has to be loaded.
    copyfixed(client.current, "pack/room");
    EXPECT_STREQ(runscript("mapcfgname"), "packages/pack/room.cfg");
    EXPECT_STREQ(runscript("mapname"), "pack/room");
}

// Counts the files in dir that have the extension, given without its dot. Each listed name is an
// array of its own that the caller owns, hence the delete[] in the loop.
static int countfiles(const char *dir, const char *ext)
{
    dynarray<char *> files;
    listdirfiles(dir, ext, files);
    int n = files.length;
    for(int i = 0; i < files.length; i++) delete[] files[i];
    return n;
}

TEST_F(mapnames, backupsbymode)
{
    fixedstring dir;
    formatfixed(dir, "%spackages/base", home);
    struct
    {
        // Four saves leave three older maps to back up, as the first finds nothing to replace.
        // Mode 0 keeps none, mode 1 overwrites its single .BAK, and mode 2 keeps all three
        // although the clock stays at 500, so equal times must still give different names.
        int mode, backups;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}};
    for(auto &c : cases)
    {
        fixedstring cmd;
        formatfixed(cmd, "rm -rf %s", dir);
        // Each mode starts without the directory, or backups of the mode before would be counted
        // too. The first save has to create it again.
        ASSERT_EQ(system(cmd), 0);
        savebak = c.mode;
        gameclock = 500;
        // three saves within one game millisecond
        for(int i = 0; i < 4; i++) ASSERT_TRUE(writemapfile("x", false));
        EXPECT_EQ(countfiles(dir, "BAK"), c.backups) << c.mode;
        EXPECT_EQ(countfiles(dir, "ogz"), 1);
        EXPECT_EQ(countfiles(dir, "tmp"), 0);
    }
    savebak = 0;
    gameclock = 0;
}

TEST_F(mapnames, failedsavekeepstheoldmap)
{
    ASSERT_TRUE(writemapfile("keep", false));
    dynarray<uint8_t> before;
    ASSERT_TRUE(filebytes("packages/base/keep.ogz", before));
    // The added light makes the new map differ from the saved one. Without it, equal bytes at the
    // end would prove nothing.
    addentity(entlight, vec3(5, 5, 600));
    // a directory where the temporary file would go makes every write fail
    fixedstring blocker;
    formatfixed(blocker, "%spackages/base/keep.ogz.tmp", home);
    ASSERT_EQ(mkdir(blocker, 0755), 0);
    // Mode 2 would add a backup under a new name, so the count of zero at the end shows that a
    // save which fails at its temporary file makes no backup.
    savebak = 2;
    EXPECT_FALSE(writemapfile("keep", false));
    EXPECT_STREQ(maptest::lastline(), "could not write map to packages/base/keep.ogz");
    dynarray<uint8_t> after;
    ASSERT_TRUE(filebytes("packages/base/keep.ogz", after));
    // The lengths must match before memcmp runs, or it could read past the end of the shorter
    // array.
    ASSERT_EQ(after.length, before.length);
    EXPECT_EQ(memcmp(after.data, before.data, before.length), 0);
    fixedstring dir;
    formatfixed(dir, "%spackages/base", home);
    EXPECT_EQ(countfiles(dir, "BAK"), 0);
}

TEST_F(mapnames, savecurrentmapusesthecurrentnameoruntitled)
{
    runscript("savecurrentmap");
    EXPECT_STREQ(maptest::lastline(), "wrote map file packages/base/untitled.ogz");
    copyfixed(client.current, "pack/room");
    runscript("savecurrentmap");
    EXPECT_STREQ(maptest::lastline(), "wrote map file packages/pack/room.ogz");
}

TEST_F(mapnames, objofanemptyworldholdsthecommentline)
{
    // a world without any cube: no vertex arrays to export
    freecubearray(octroot);
    // The old tree has just been freed, so octroot needs new cubes before the rebuild walks it.
    octroot = alloccubes(cubeemptyword);
    rebuildworldgeometry(false);
    runscript("writeobj level");
    dynarray<uint8_t> text;
    fixedstring path;
    formatfixed(path, "level.obj");
    ASSERT_TRUE(filebytes(path, text)); // gzread reads plain files as they are
    // The file's bytes carry no terminator, so one is added before they are compared as a C
    // string.
    text.append(0);
    EXPECT_STREQ((const char *)text.data, "# obj file of tormaquelin level\n");
}

TEST_F(mapnames, objofanewmapholdsitsfloor)
{
    runscript("writeobj level");
    dynarray<uint8_t> text;
    ASSERT_TRUE(filebytes("level.obj", text));
    text.append(0);
    const char *t = (const char *)text.data;
    EXPECT_EQ(strncmp(t, "# obj file of tormaquelin level\n", 32), 0);
    // The leading newline ties the match to the start of a line, and the space after the letter
    // keeps out longer keywords such as "vt" or "vn".
    EXPECT_NE(strstr(t, "\nv "), nullptr);
    EXPECT_NE(strstr(t, "\nf "), nullptr);
}

TEST_F(mapnames, objoutsidethehomeorunwritableisrefused)
{
    // names beside the home, its own so that no other run meets them
    std::string top(home, strlen(home) - 1), base = top.substr(top.rfind('/') + 1);
    fixedstring full;
    formatfixed(full, "%sfull.obj", home);
    ASSERT_EQ(symlink("/dev/full", full), 0); // a link is replaced, never written through
    fixedstring blocked;
    formatfixed(blocked, "%sblocked.obj", home);
    ASSERT_EQ(mkdir(blocked, 0755), 0); // a directory where the file would go
    // With a home of /tmp/x/, top is /tmp/x and base is x, so the first case aims at
    // /tmp/x_escaped.obj by way of "..", and the second at /tmp/x_absolute.obj by its full path.
    // Writes to /dev/full fail, so the last case stays silent only if the link itself is replaced.
    const struct { std::string command, line; } cases[] = {
        {"writeobj ../" + base + "_escaped", "could not write ../" + base + "_escaped.obj"},
        {"writeobj " + top + "_absolute", "could not write " + top + "_absolute.obj"},
        {"writeobj blocked", "could not write blocked.obj"},
        {"writeobj full", ""},
    };
    for(auto &c : cases)
    {
        runscript(c.command.c_str());
        EXPECT_EQ(std::string(maptest::lastline()), c.line) << c.command;
        // Clearing the line keeps one case's message from answering for the next, above all for
        // the last case, which expects no message.
        copyfixed(maptest::lastline(), "");
    }
    EXPECT_FALSE(pathexists((top + "_escaped.obj").c_str()));
    EXPECT_FALSE(pathexists((top + "_absolute.obj").c_str()));
    struct stat st;
    // lstat does not follow links, so this holds only when a regular file has taken the link's
    // place.
    EXPECT_TRUE(lstat(full, &st) == 0 && S_ISREG(st.st_mode));
}

// Takes the place of rename through replacemapfile: it reports failure as rename does and touches
// no file.
static int failingrename(const char *, const char *) { return -1; }

// a save whose last step fails leaves the old map, whole and loadable, under its name
TEST_F(mapnames, failedfinalrenamekeepstheoldmap)
{
    fixedstring dir;
    formatfixed(dir, "%spackages/base", home);
    for(int mode : {0, 1, 2})
    {
        savebak = mode;
        replacemapfile = rename;
        ASSERT_TRUE(writemapfile("kept", false)) << mode;
        dynarray<uint8_t> before;
        ASSERT_TRUE(filebytes("packages/base/kept.ogz", before));
        addentity(entlight, vec3(5, 5, 600));
        replacemapfile = failingrename;
        EXPECT_FALSE(writemapfile("kept", false)) << mode;
        // The real rename returns at once, so that the next round can save its old map and later
        // tests are not affected.
        replacemapfile = rename;
        EXPECT_STREQ(maptest::lastline(), "could not write map to packages/base/kept.ogz") << mode;
        dynarray<uint8_t> after;
        ASSERT_TRUE(filebytes("packages/base/kept.ogz", after)) << mode;
        ASSERT_EQ(after.length, before.length) << mode;
        EXPECT_EQ(memcmp(after.data, before.data, before.length), 0) << mode;
        // The temporary file was fully written when the rename failed, so the save has to remove
        // it itself.
        EXPECT_EQ(countfiles(dir, "tmp"), 0) << mode;
        EXPECT_TRUE(loadmap("kept", nullptr)) << mode;
    }
    savebak = 0;
}

// the backup holds the old map while the map holds the new one; a stale
// temporary file of a killed save goes with the next save
TEST_F(mapnames, backupisacompleteoldmap)
{
    savebak = 1;
    ASSERT_TRUE(writemapfile("two", false));
    dynarray<uint8_t> first, second, backup;
    ASSERT_TRUE(filebytes("packages/base/two.ogz", first));
    fixedstring stale;
    formatfixed(stale, "%spackages/base/two.ogz.tmp", home);
    FILE *f = fopen(stale, "w");
    ASSERT_NE(f, nullptr);
    fputs("left by a save that was killed", f);
    fclose(f);
    addentity(entlight, vec3(5, 5, 600));
    ASSERT_TRUE(writemapfile("two", false));
    ASSERT_TRUE(filebytes("packages/base/two.ogz", second));
    ASSERT_TRUE(filebytes("packages/base/two.BAK", backup));
    // Different lengths show that the light reached the second map, so a backup equal to the first
    // cannot be a copy of the new one.
    EXPECT_NE(second.length, first.length);
    ASSERT_EQ(backup.length, first.length);
    EXPECT_EQ(memcmp(backup.data, first.data, first.length), 0);
    EXPECT_FALSE(pathexists(stale));
    savebak = 0;
}
