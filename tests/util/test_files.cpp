/*
 * Checks path text handling, the choice between home, package and working directories, file
 * reading and listing, byte order and the random generator. The path text and number tests touch
 * no files. The rest run in a fixture that changes into a fresh temporary directory, where their
 * relative names are resolved, and that clears the global homepath and searchdirs before and after
 * each test. Tests of the lookup fill these through sethomepath and addsearchdir, then compare the
 * path that locatefile gives.
 */
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include "util/files.h"

namespace {

TEST(paths, normalisepath)
{
    // The rules behind the rows: backslashes turn into slashes, a <...> prefix is kept as it
    // stands, and the part after & is handled by itself. What is left after removing a .. pair is
    // not looked at again, so a/b/../../c stops at a/../c, and a final . or .. stays. An unclosed
    // < leaves the text alone.
    struct { const char *in, *out; } cases[] = {
        {"data/./foo", "data/foo"},
        {"a/b/../c", "a/c"},
        {"a/b/../../c", "a/../c"},
        {"../x", "../x"},
        {"a/.", "a/."},
        {"a\\b\\c", "a/b/c"},
        {"a/b/..", "a/b/.."},
        {"<mad:x\\y>p\\q", "<mad:x\\y>p/q"},
        {"<nomodifierend\\a", "<nomodifierend\\a"},
        {"a\\.\\b&c\\d", "a/b&c/d"},
        {"a/../b&c/./d", "b&c/d"},
        {"x&<m\\n>y\\z", "x&<m\\n>y/z"},
    };
    for(auto &c : cases)
    {
        fixedstring text;
        copyfixed(text, c.in);
        EXPECT_STREQ(normalisepath(text), c.out) << c.in;
    }
}

TEST(paths, normalisedpathofoverlongtext)
{
    fixedstring expect;
    copyfixed(expect, "x/");
    char in[301];
    memcpy(in, "x/./", 4);
    // 296 letters follow x/./, and 255 of them survive the cut to 259. Dropping ./ then leaves 257
    // characters.
    memset(in + 4, 'a', 296);
    in[300] = '\0';
    // only the first 259 characters take part: "x/./" and 255 letters
    const char *out = normalisedpath(in);
    EXPECT_EQ(strlen(out), 257u);
    EXPECT_EQ(strncmp(out, "x/aaa", 5), 0);
}

TEST(paths, directorypart)
{
    // The last slash decides when there is one; a backslash counts only in a name without slashes,
    // so a\b/c\d gives a\b.
    struct { const char *in, *out; } cases[] = {
        {"a/b/c.cfg", "a/b"},
        {"a\\b", "a"},
        {"a\\b/c\\d", "a\\b"},
        {"plain", ""},
    };
    for(auto &c : cases) EXPECT_STREQ(directorypart(c.in), c.out) << c.in;
}

TEST(paths, joinpath)
{
    struct { const char *dir, *name, *prefix, *out; } cases[] = {
        {"packages/base", "stone.png", nullptr, "packages/base/stone.png"},
        {"packages/base", "<mad:1/2/3>stone.png", nullptr, "<mad:1/2/3>packages/base/stone.png"},
        {"d", "<a><b>x.jpg", "<p>", "<p><a><b>d/x.jpg"},
        {"d", "x.jpg", "<p>", "<p>d/x.jpg"},
    };
    for(auto &c : cases) EXPECT_STREQ(joinpath(c.dir, c.name, c.prefix), c.out) << c.name;
    char longname[301];
    memset(longname, 'n', 300);
    longname[300] = '\0';
    EXPECT_EQ(strlen(joinpath("d", longname, "<p>")), 259u);
}

TEST(paths, issafename)
{
    // A .. is refused as a whole path step, so ..b and ... pass. The parts on both sides of & are
    // checked separately, without their <...> prefix, so a leading slash there is refused too.
    struct { const char *name; bool safe; } cases[] = {
        {"base/metl3", true},
        {"dir\\file.cfg", true},
        {"a/..b/...", true},
        {"<mad:1>stone.png&other.png", true},
        {"/etc/passwd", false},
        {"\\share\\x", false},
        {"C:/x", false},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"a\\..\\b", false},
        {"a/..", false},
        {"ok.png&../x", false},
        {"ok.png&/x", false},
        {"<mad:1>/x", false},
    };
    for(auto &c : cases) EXPECT_EQ(issafename(c.name), c.safe) << c.name;
}

// a fresh temporary tree as the working directory, with home and package
// directories unset; everything is removed again afterwards
struct filesfixture : testing::Test
{
    char root[PATH_MAX];
    char oldcwd[PATH_MAX];

    void SetUp() override
    {
        ASSERT_TRUE(getcwd(oldcwd, sizeof(oldcwd)));
        strcpy(root, "/tmp/tmfilesXXXXXX");
        ASSERT_TRUE(mkdtemp(root));
        ASSERT_EQ(chdir(root), 0);
        resetdirs();
    }

    void TearDown() override
    {
        resetdirs();
        // Leave the tree before it is deleted. root is absolute, so it still holds from here.
        EXPECT_EQ(chdir(oldcwd), 0);
        // FTW_DEPTH visits the contents before their directory, as remove needs an empty one;
        // FTW_PHYS keeps links from being followed out of the tree.
        nftw(root, [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
    }

    static void resetdirs()
    {
        homepath[0] = '\0';
        for(int i = 0; i < searchdirs.length; i++) delete[] searchdirs[i];
        searchdirs.shrink(0);
    }

    static void writefile(const char *path, const char *text)
    {
        FILE *f = fopen(path, "wb");
        ASSERT_TRUE(f) << path;
        fputs(text, f);
        fclose(f);
    }

    static void makedirs(const char *const *dirs, int n)
    {
        for(int i = 0; i < n; i++) ASSERT_TRUE(makedirectory(dirs[i])) << dirs[i];
    }
};

TEST_F(filesfixture, homeandpackagedirsendinseparator)
{
    sethomepath("home\\user");
    EXPECT_STREQ(homepath, "home/user/");
    sethomepath("other/");
    EXPECT_STREQ(homepath, "other/");
    addsearchdir("pkg\\one");
    addsearchdir("pkg/two/");
    ASSERT_EQ(searchdirs.length, 2);
    EXPECT_STREQ(searchdirs[0], "pkg/one/");
    EXPECT_STREQ(searchdirs[1], "pkg/two/");
}

TEST_F(filesfixture, configinworkingdirwithhome)
{
    makedirectory("home/");
    writefile("config.cfg", "x");
    sethomepath("home");
    // Reading falls back to the working directory because home has no such file. Writing and
    // appending go to home even though the file exists here.
    EXPECT_STREQ(locatefile("config.cfg", "r"), "config.cfg");
    EXPECT_STREQ(locatefile("config.cfg", "w"), "home/config.cfg");
    EXPECT_STREQ(locatefile("config.cfg", "a"), "home/config.cfg");
}

TEST_F(filesfixture, writecreatesdirectoriesinhome)
{
    makedirectory("home");
    sethomepath("home");
    // Asking for a write path already creates packages/base under home, which lets the later open
    // succeed.
    const char *path = locatefile("packages/base/newmap.ogz", "wb");
    EXPECT_STREQ(path, "home/packages/base/newmap.ogz");
    EXPECT_TRUE(pathexists("home/packages/base"));
    FILE *f = fopenlocated("packages/base/newmap.ogz", "wb");
    ASSERT_TRUE(f);
    fclose(f);
    EXPECT_TRUE(pathexists("home/packages/base/newmap.ogz"));
}

TEST_F(filesfixture, writewithouthomestaysinworkingdir)
{
    addsearchdir("pkg");
    EXPECT_STREQ(locatefile("sub/file.cfg", "w"), "sub/file.cfg");
}

TEST_F(filesfixture, readorderhomepackagesworkingdir)
{
    const char *dirs[] = {"home", "one", "two", "home/maps", "one/maps", "two/maps", "maps"};
    makedirs(dirs, 7);
    sethomepath("home");
    addsearchdir("one");
    addsearchdir("two");
    struct { const char *file, *expect; } order[] = {
        {"maps/a.ogz", "maps/a.ogz"},
        {"two/maps/a.ogz", "two/maps/a.ogz"},
        {"one/maps/a.ogz", "one/maps/a.ogz"},
        {"home/maps/a.ogz", "home/maps/a.ogz"},
    };
    // each file added takes precedence over those before it
    for(auto &o : order)
    {
        writefile(o.file, "x");
        EXPECT_STREQ(locatefile("maps/a.ogz", "rb"), o.expect);
    }
    // A file found nowhere comes back under its own name, so opening it fails in the usual way.
    EXPECT_STREQ(locatefile("maps/missing.ogz", "r"), "maps/missing.ogz");
}

TEST_F(filesfixture, gzopenlocatedreadsfrompackage)
{
    makedirectory("pkg");
    gzFile out = gzopen("pkg/z.gz", "wb9");
    ASSERT_TRUE(out);
    gzputs(out, "packed");
    gzclose(out);
    addsearchdir("pkg");
    gzFile in = gzopenlocated("z.gz", "rb");
    ASSERT_TRUE(in);
    char buf[16] = {0};
    EXPECT_EQ(gzread(in, buf, sizeof(buf) - 1), 6);
    gzclose(in);
    EXPECT_STREQ(buf, "packed");
}

TEST_F(filesfixture, readwholefile)
{
    writefile("empty.cfg", "");
    writefile("three.cfg", "abc");
    // An empty file gives null just as a missing one does. A real result ends in a zero that len
    // leaves out, and the caller frees it with delete[].
    EXPECT_EQ(readwholefile("empty.cfg"), nullptr);
    EXPECT_EQ(readwholefile("missing.cfg"), nullptr);
    int len = -1;
    char *text = readwholefile("three.cfg", &len);
    ASSERT_TRUE(text);
    EXPECT_EQ(len, 3);
    EXPECT_STREQ(text, "abc");
    delete[] text;
}

TEST_F(filesfixture, pathexistsformodes)
{
    makedirectory("d/");
    EXPECT_TRUE(pathexists("d"));
    EXPECT_FALSE(pathexists("d/new.cfg", "r"));
    EXPECT_TRUE(pathexists("d/new.cfg", "w"));
    EXPECT_FALSE(pathexists("e/new.cfg", "w"));
    EXPECT_FALSE(makedirectory("d"));
}

static int comparenames(char *const *a, char *const *b) { return strcmp(*a, *b); }

// Uses names up: the strings are freed and the array emptied, so a test can fill it again. Sorting
// by strcmp puts capitals before small letters.
static void sortednames(dynarray<char *> &names, fixedstring &joined)
{
    qsort(names.data, names.length, sizeof(char *), (int (*)(const void *, const void *))comparenames);
    joined[0] = '\0';
    for(int i = 0; i < names.length; i++)
    {
        if(i) appendfixed(joined, " ");
        appendfixed(joined, names[i]);
        delete[] names[i];
    }
    names.shrink(0);
}

TEST_F(filesfixture, listdirfiles)
{
    const char *dirs[] = {"list", "list/sub.cfg"};
    makedirs(dirs, 2);
    writefile("list/a.cfg", "");
    writefile("list/B.CFG", "");
    writefile("list/c.txt", "");
    dynarray<char *> names;
    fixedstring joined;
    // With an extension the match ignores case, directories count as well, and the extension is
    // cut off. Without one, names come whole and include the . and .. entries.
    EXPECT_TRUE(listdirfiles("list", "cfg", names));
    sortednames(names, joined);
    EXPECT_STREQ(joined, "B a sub");
    EXPECT_TRUE(listdirfiles("list", nullptr, names));
    sortednames(names, joined);
    EXPECT_STREQ(joined, ". .. B.CFG a.cfg c.txt sub.cfg");
    EXPECT_FALSE(listdirfiles("nolist", "cfg", names));
    EXPECT_EQ(names.length, 0);
}

TEST_F(filesfixture, collectfilescountssearchabledirs)
{
    const char *dirs[] = {"home", "home/m", "one", "one/m", "two", "m"};
    makedirs(dirs, 6);
    writefile("m/w.cfg", "");
    writefile("home/m/h.cfg", "");
    writefile("one/m/p.cfg", "");
    sethomepath("home");
    addsearchdir("one");
    addsearchdir("two");
    dynarray<char *> names;
    // The three are home, one and the working directory; two has no m and adds nothing.
    EXPECT_EQ(collectfiles("m", "cfg", names), 3);
    fixedstring joined;
    sortednames(names, joined);
    EXPECT_STREQ(joined, "h p w");
}

TEST(byteorder, fromlittleendian)
{
    unsigned char bytes[8] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    // Works in place; 4 is the element size and 2 the count. Lowest byte first, 00 01 00 00 means
    // 256, whatever the order of the machine.
    fromlittleendian(bytes, 4, 2);
    unsigned int values[2];
    memcpy(values, bytes, sizeof(values));
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 256u);
}

TEST(random, randomintstaysinrange)
{
    // A fixed seed makes each run draw the same numbers.
    randomseed(12345);
    // n = 1 must always give 0
    const int ranges[] = {1, 2, 3, 7, 1000, 1 << 24, INT_MAX};
    for(int n : ranges)
        for(int i = 0; i < 2000; i++)
        {
            int r = randomint(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
        }
}

TEST(random, matchesreferencetwisterfromsamestate)
{
    // the standard library's MT19937 loaded with our multiplicative seeding
    // must produce the same stream
    const unsigned int seed = 4357;
    std::ostringstream state;
    // The | 1 keeps the first word odd, and odd times odd stays odd, so no word is ever 0. The
    // product wraps at 32 bits.
    unsigned int word = seed | 1;
    for(int i = 0; i < 624; i++, word *= 69069u) state << word << ' ';
    std::istringstream in(state.str());
    std::mt19937 reference;
    in >> reference;
    randomseed(seed);
    // 2000 numbers use up the 624-word state three times, so the refill is compared as well as the
    // seeding.
    for(int i = 0; i < 2000; i++) ASSERT_EQ(randomnumber(), (unsigned int)reference()) << i;
}

} // namespace
