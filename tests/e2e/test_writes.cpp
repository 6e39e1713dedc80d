// What the running game writes at a script's word stays under its home
// directory, and a write that cannot be made is said on the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "harness.h"

using namespace e2e;

TEST(writes, screenshotsstayinthehomeandfailedwritesaresaid)
{
    std::string top = freshdir("tmwrites"), home = top + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/full", (home + "/full.bmp").c_str()), 0); // a disk with no room left
    std::string absolute = top + "/absolute.bmp";
    runresult r = rungame("screenshot ../shot.bmp; screenshot sub/../../shot2.bmp; screenshot " + absolute +
                          "; screenshot full.bmp; screenshot fine.bmp; quit", { "-lnosuchmap" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    for(const std::string &name : { std::string("../shot.bmp"), std::string("../shot2.bmp"), absolute, std::string("full.bmp") })
        EXPECT_TRUE(r.hasline("could not write " + name)) << name << "\n" << r.out;
    EXPECT_FALSE(fileexists(top + "/shot.bmp"));
    EXPECT_FALSE(fileexists(top + "/shot2.bmp"));
    EXPECT_FALSE(fileexists(absolute));
    EXPECT_TRUE(readbmp(home + "/fine.bmp").valid()) << r.out;
    EXPECT_FALSE(r.contains("could not write fine.bmp")) << r.out;
}

TEST(writes, execreadsonlybelowthedatafolders)
{
    std::string top = freshdir("tmexec"), home = top + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_TRUE(writefile(top + "/outside.cfg", "echo ran outside\n"));
    ASSERT_TRUE(writefile(home + "/inside.cfg", "echo ran inside\n"));
    runresult r = rungame("exec " + top + "/outside.cfg; exec ../outside.cfg; exec inside.cfg; exec data/../../x.cfg; quit",
                          { "-lnosuchmap" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.contains("ran outside")) << r.out;
    EXPECT_TRUE(r.hasline("ran inside")) << r.out;
    for(const std::string &name : { top + "/outside.cfg", std::string("../outside.cfg"), std::string("data/../../x.cfg") })
        EXPECT_TRUE(r.hasline("could not read \"" + name + "\"")) << name << "\n" << r.out;
}
