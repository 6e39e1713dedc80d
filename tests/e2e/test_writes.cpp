// What the running game writes at a script's word stays under its home
// directory, and a write that cannot be made is said on the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "harness.h"
#include "tests/fixtures/filebytes.h"

using namespace e2e;

TEST(writes, screenshotsstayinthehomeandfailedwritesaresaid)
{
    std::string top = freshdir("tmwrites"), home = top + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    // a link in a picture's place is replaced by the picture, never written through
    ASSERT_EQ(symlink("/dev/full", (home + "/full.bmp").c_str()), 0);
    std::string absolute = top + "/absolute.bmp";
    runresult r = rungame("screenshot ../shot.bmp; screenshot sub/../../shot2.bmp; screenshot " + absolute +
                          "; screenshot full.bmp; screenshot fine.bmp; quit", { emptyworld }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    for(const std::string &name : { std::string("../shot.bmp"), std::string("../shot2.bmp"), absolute })
        EXPECT_TRUE(r.hasline("could not write " + name)) << name << "\n" << r.out;
    EXPECT_FALSE(fileexists(top + "/shot.bmp"));
    EXPECT_FALSE(fileexists(top + "/shot2.bmp"));
    EXPECT_FALSE(fileexists(absolute));
    for(const char *name : { "fine.bmp", "full.bmp" })
    {
        EXPECT_TRUE(readbmp(home + "/" + name).valid()) << name << "\n" << r.out;
        EXPECT_FALSE(r.contains(std::string("could not write ") + name)) << r.out;
    }
    struct stat st;
    EXPECT_TRUE(lstat((home + "/full.bmp").c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

// The home on a disk with no room left (a small tmpfs in a mount namespace of
// the game's own): screenshot and writeobj say they failed, and the older
// files of their names stay whole.
TEST(writes, afulldiskleavestheolderfileswhole)
{
    if(access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
    std::string home = freshdir("tmfull");
    // inside the namespace: mount, lay the old files, fill the disk, run the
    // game, then tell what is left, as the tmpfs goes with the namespace
    std::string script = "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 99; "
                         "printf old > \"$0/shot.bmp\"; printf old > \"$0/o.obj\"; "
                         "dd if=/dev/zero of=\"$0/filler\" bs=4096 2>/dev/null; "
                         "\"$@\"; s=$?; rm \"$0/filler\"; "
                         "echo \"shot $(cat \"$0/shot.bmp\")\"; echo \"obj $(cat \"$0/o.obj\")\"; "
                         "echo \"left $(ls -A \"$0\" | tr '\\n' ' ')\"; exit $s";
    runresult r = run({ "/usr/bin/unshare", "-rm", "sh", "-c", script, home, gamebinary(), "-q" + home, emptyworld,
                        "-xcleargui 0; screenshot shot.bmp; writeobj o; quit" },
                      {}, gametimeoutms, sourcedir());
    if(r.status == 99 || r.contains("unshare failed")) GTEST_SKIP() << "no mount namespace here:\n" << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("could not write shot.bmp")) << r.out;
    EXPECT_TRUE(r.hasline("could not write o.obj")) << r.out;
    EXPECT_TRUE(r.hasline("shot old")) << r.out;
    EXPECT_TRUE(r.hasline("obj old")) << r.out;
    EXPECT_TRUE(r.hasline("left o.obj shot.bmp ")) << "no temporary file stays\n" << r.out;
}

// A map package brings links in the home to a folder outside it; every command
// that writes, run from the map's configuration, refuses a name through one,
// and a link in the place of the file itself is replaced, never written through.
TEST(writes, nowritingcommandfollowsalinkoutofthehome)
{
    std::string top = freshdir("tmlinks"), home = top + "/home", outside = top + "/outside";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_TRUE(installfixturemap(home, "lit"));
    ASSERT_EQ(symlink(outside.c_str(), (home + "/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (home + "/packages/link").c_str()), 0);
    for(const char *name : { "lightmap_lit_0.bmp", "config.cfg" })
        ASSERT_EQ(symlink((outside + "/victim").c_str(), (home + "/" + name).c_str()), 0);
    const std::string picture = filebytes::bmp24(4, 4, 128, 128, 255);
    ASSERT_TRUE(writefile(outside + "/victim", "victim"));
    ASSERT_TRUE(writefile(outside + "/n2.bmp", picture));
    ASSERT_TRUE(writefile(home + "/n.bmp", picture));
    ASSERT_TRUE(writefile(home + "/packages/base/lit.cfg",
                          "screenshot link/x.bmp\nwriteobj link/o\nflipnormalmapy link/n.bmp n.bmp\n"
                          "mergenormalmaps n.bmp link/n2.bmp\ntextfocus t\ntextsave link/t.txt\nsavemap link/m\n"
                          "writecfg\necho the map goes on\n"));
    // the lightmaps take the map's name once it is loaded
    runresult r = rungame("dumplms; echo still here; quit", { "-llit" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "could not write link/x.bmp", "could not write link/o.obj", "could not write link/n.bmp",
                            "could not write link/n2.bmp", "could not write link/t.txt",
                            "could not write map to packages/link/m.ogz", "the map goes on", "still here" }))
        << r.out;
    EXPECT_EQ(readfile(outside + "/victim"), "victim");
    EXPECT_EQ(readfile(outside + "/n2.bmp"), picture);
    for(const char *name : { "x.bmp", "o.obj", "n.bmp", "t.txt", "m.ogz", "victim.tmp" })
        EXPECT_FALSE(fileexists(outside + "/" + name)) << name;
    EXPECT_TRUE(readbmp(home + "/lightmap_lit_0.bmp").valid()) << r.out;
    struct stat st;
    for(const char *name : { "lightmap_lit_0.bmp", "config.cfg" })
        EXPECT_TRUE(lstat((home + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << name;
}

TEST(writes, execreadsonlybelowthedatafolders)
{
    std::string top = freshdir("tmexec"), home = top + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_TRUE(writefile(top + "/outside.cfg", "echo ran outside\n"));
    ASSERT_TRUE(writefile(home + "/inside.cfg", "echo ran inside\n"));
    runresult r = rungame("exec " + top + "/outside.cfg; exec ../outside.cfg; exec inside.cfg; exec data/../../x.cfg; quit",
                          { emptyworld }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.contains("ran outside")) << r.out;
    EXPECT_TRUE(r.hasline("ran inside")) << r.out;
    for(const std::string &name : { top + "/outside.cfg", std::string("../outside.cfg"), std::string("data/../../x.cfg") })
        EXPECT_TRUE(r.hasline("could not read \"" + name + "\"")) << name << "\n" << r.out;
}
