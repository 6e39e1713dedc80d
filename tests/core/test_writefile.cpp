// Writes at a script's word: a file takes its name only once it is whole, and
// no name or link in the home leads a write out of it.
#include <sys/stat.h>
#include <unistd.h>
#include <ftw.h>
#include <string>
#include "tests/core/scriptfixture.h"

namespace
{
    // Gives a file's bytes as text, with "(missing)" for a file that will not open, so a
    // comparison fails with a readable message. The character is kept in an int because EOF must
    // stay distinct from the byte 255.
    std::string readall(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "rb");
        if(!f) return "(missing)";
        std::string s;
        for(int c; (c = fgetc(f)) != EOF;) s += char(c);
        fclose(f);
        return s;
    }

    // Asks lstat, which looks at the name itself; stat would follow the link and report its
    // target. A name that does not exist counts as no link.
    bool islink(const std::string &path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
}

// Home and outside are siblings under one temporary folder, so a write that did leave the home
// would still land in the tree that TearDown deletes, where the tests can look for it.
struct writefiletest : scripttest
{
    std::string top, home, outside;

    void SetUp() override
    {
        scripttest::SetUp();
        char dir[] = "/tmp/tmwritesXXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        top = dir;
        home = top + "/home";
        outside = top + "/outside";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((home + "/real").c_str(), 0755), 0);
        sethomepath(home.c_str());
    }
    void TearDown() override
    {
        sethomepath("");
        // FTW_DEPTH hands over a folder after its contents, so remove finds it empty. FTW_PHYS
        // reports links as links, so the ones the tests plant are deleted and not walked through.
        nftw(top.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
        scripttest::TearDown();
    }

    // One whole write: open, fill, finish. False means that either the opening was refused, in
    // which case finishwrite is not called, or the finish failed.
    bool write(const char *name, const char *text)
    {
        filereplacement w;
        if(!openforwrite(w, name, "w")) return false;
        fputs(text, w.file);
        return finishwrite(w, name);
    }
};

TEST_F(writefiletest, afiletakesitsnameonlywhole)
{
    // The folder sub does not exist yet, so this write has to create it too; the second one
    // replaces an existing file.
    ASSERT_TRUE(write("sub/a.txt", "first"));
    ASSERT_TRUE(write("sub/a.txt", "second"));
    EXPECT_EQ(readall(home + "/sub/a.txt"), "second");
    EXPECT_FALSE(access((home + "/sub/a.txt.tmp").c_str(), F_OK) == 0);
    EXPECT_STREQ(takelines(), "");

    // the rename cannot replace a directory: it stays, and so does nothing else
    ASSERT_EQ(mkdir((home + "/taken").c_str(), 0755), 0);
    EXPECT_FALSE(write("taken", "x"));
    EXPECT_STREQ(takelines(), "could not write taken");
    struct stat st;
    EXPECT_TRUE(stat((home + "/taken").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_FALSE(access((home + "/taken.tmp").c_str(), F_OK) == 0);
}

TEST_F(writefiletest, linksnevertakeawriteoutofthehome)
{
    ASSERT_EQ(symlink((home + "/real").c_str(), (home + "/in").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (home + "/out").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (home + "/real/up").c_str()), 0);
    // Even the parent of this target is missing, so creating folders through the link would leave
    // a trace at top/nothing, which is checked at the end.
    ASSERT_EQ(symlink((top + "/nothing/there").c_str(), (home + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/victim").c_str(), (home + "/file.txt").c_str()), 0);
    // This link sits on the temporary name that a write to x.txt uses. Opening it as it stands
    // would overwrite the victim file outside.
    ASSERT_EQ(symlink((outside + "/victim").c_str(), (home + "/x.txt.tmp").c_str()), 0);
    FILE *v = fopen((outside + "/victim").c_str(), "w");
    ASSERT_TRUE(v);
    fputs("victim", v);
    fclose(v);
    struct
    {
        const char *name;
        bool written;
        const char *landsat; // below the home, when written
    } cases[] = {
        { "in/a.txt", true, "real/a.txt" },
        { "in/deeper/a.txt", true, "real/deeper/a.txt" },
        { "out/a.txt", false, nullptr },
        { "out/new/a.txt", false, nullptr },
        { "real/up/a.txt", false, nullptr },
        { "dangling/a.txt", false, nullptr },
        { "dangling/new/a.txt", false, nullptr },
        // a link in the name's own place is replaced, never written through
        { "file.txt", true, "file.txt" },
        { "x.txt", true, "x.txt" },
    };
    for(auto &c : cases)
    {
        EXPECT_EQ(write(c.name, "written"), c.written) << c.name;
        // A refusal prints one line that names the file and a success prints nothing; taking the
        // lines here also empties them for the next case.
        EXPECT_EQ(std::string(takelines()), c.written ? "" : std::string("could not write ") + c.name) << c.name;
        if(c.landsat) EXPECT_EQ(readall(home + "/" + c.landsat), "written") << c.name;
    }
    EXPECT_FALSE(islink(home + "/file.txt"));
    EXPECT_EQ(readall(outside + "/victim"), "victim");
    EXPECT_FALSE(access((outside + "/a.txt").c_str(), F_OK) == 0);
    EXPECT_FALSE(access((outside + "/new").c_str(), F_OK) == 0);
    EXPECT_FALSE(access((top + "/nothing").c_str(), F_OK) == 0);

    // without a home the working directory is where writes stay
    sethomepath("");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    // The same links serve again, now reached from the working directory. That directory belongs
    // to the whole process, so the checks up to the chdir back are EXPECTs, which do not leave the
    // test early.
    ASSERT_EQ(chdir(home.c_str()), 0);
    EXPECT_FALSE(write("out/b.txt", "x"));
    EXPECT_TRUE(write("in/b.txt", "x"));
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_FALSE(access((outside + "/b.txt").c_str(), F_OK) == 0);
    EXPECT_EQ(readall(home + "/real/b.txt"), "x");
}
