// Entity editing and the predecessor-map import with the real program.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string.h>
#include <sys/stat.h>
#include "harness.h"
#include "tests/fixtures/kvad/kgzwriter.h"

using namespace e2e;

TEST(entedit, editsundoredoandsave)
{
    std::string home = freshdir("tmentedit");
    runresult r = rungame("newent light 1 2 3 4; edittoggle; newent light 64 255 255 255; echo got (entget); "
                          "newent lamp 1 2 3 4; undo; echo undone (entget); redo; echo redone (entget); "
                          "savemap e2eents; quit",
                          {emptyworld}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("operation only allowed in edit mode")) << r.out;
    EXPECT_TRUE(r.contains("got light 64 255 255 255")) << r.out;
    EXPECT_TRUE(r.contains("unknown entity type \"lamp\"")) << r.out;
    EXPECT_TRUE(r.contains("undone none? 64 255 255 255")) << r.out;
    EXPECT_TRUE(r.contains("redone light 64 255 255 255")) << r.out;
    // header, "fps" game data, no texture order, then the one entity's 24 bytes
    std::string b = gunzip(home + "/packages/base/e2eents.ogz");
    ASSERT_GT(b.size(), size_t(207 + 24)) << r.out;
    EXPECT_EQ(le32(b, 16), 1);
    const size_t ent = 196 + 5 + 4 + 2;
    EXPECT_EQ(le16(b, ent + 12), 64);
    EXPECT_EQ(le16(b, ent + 14), 255);
    EXPECT_EQ(le16(b, ent + 18), 255);
    EXPECT_EQ((unsigned char)b[ent + 22], 1);

    // loading it gives the entity back
    runresult l = rungame("edittoggle; entselect 1; echo loaded (entget); quit", {"-le2eents"}, home);
    EXPECT_EQ(l.status, 0) << l.out;
    EXPECT_TRUE(l.contains("loaded light 64 255 255 255")) << l.out;
}

static void writekgz(const std::string &home, const char *name, const kgz::writer &w)
{
    std::string dir = home + "/packages";
    mkdir(dir.c_str(), 0755);
    dir += "/kvad";
    mkdir(dir.c_str(), 0755);
    ASSERT_TRUE(w.write((dir + "/" + name + ".kgz").c_str()));
}

TEST(entedit, importkvad)
{
    std::string home = freshdir("tmkvad");
    kgz::writer w;
    w.header("KVAD", 5, 2, 1);
    w.entity(2, 2, 1, 64, 1, 200, 0, 0);
    for(int y = 0; y < 4; y++)
        for(int x = 0; x < 4; x++)
        {
            if(x == 0 || y == 0 || x == 3 || y == 3) w.solid();
            else w.column(4, 0, 6);
        }
    writekgz(home, "room", w);
    runresult r = rungame("importkvad room; echo size (mapsize) name (mapname); edittoggle; entselect 1; "
                          "echo ent (entget); quit",
                          {emptyworld}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("read kvad map packages/kvad/room.kgz (")) << r.out;
    EXPECT_TRUE(r.contains("size 12")) << r.out;
    EXPECT_TRUE(r.contains("ent light 64 200 0 0")) << r.out;
}

TEST(entedit, importkvadbadsquareisfatal)
{
    std::string home = freshdir("tmkvad");
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    w.solid();
    w.byte(99);
    writekgz(home, "bad", w);
    runresult r = rungame("importkvad bad; echo still running; quit", {emptyworld}, home);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.contains("while reading map: type out of range: 99 @ 1")) << r.out;
    EXPECT_FALSE(r.contains("still running")) << r.out;
}

// A few bytes of runs can ask for the largest grid, every column open from the
// lowest floor to the highest ceiling: millions of cubes. Escape ends the
// import at its progress screen, as other long operations, and leaves an
// empty world.
TEST(entedit, escapeendsalongimport)
{
    std::string home = freshdir("tmkvad");
    kgz::writer w;
    w.header("KVAD", 5, 9, 0);
    w.column(1, -128, 127);
    for(int left = 512 * 512 - 1; left > 0; left -= 255) w.run(left < 255 ? left : 255);
    writekgz(home, "huge", w);
    runresult r = rungame("pushkeyevent 27 1 0; importkvad huge; echo size (mapsize); quit", {emptyworld}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({"importkvad aborted", "size 10"})) << r.out;
    EXPECT_FALSE(r.contains("read kvad map")) << r.out;
}

// Frames in edit mode draw the selected boxes and their markers.
TEST(entedit, drawsselectioninframes)
{
    std::string home = freshdir("tmentedit");
    runresult r = rungame("edittoggle; newent light 64 255 0 0; newent spotlight 30 0 0 0; newent playerstart; "
                          "entselect 1; sleep 500 [echo drawn (enthavesel); quit]",
                          {emptyworld}, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("drawn 3")) << r.out;
}
