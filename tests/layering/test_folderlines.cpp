// The folder lines of CMakeLists.txt hold the folders' order: a folder names
// only folders on earlier lines, except the higher ones it lists as upward,
// and no folder reaches itself.  Planted lines of small files are named with
// the rule they break.
#include <gtest/gtest.h>
#include <dirent.h>
#include <string>
#include <vector>
#include "tests/layering/folderlines.h"
#include "tests/layering/testsupport.h"

namespace
{
    std::vector<folderline> fixturelines(const char *name)
    {
        return readfolderlines(readtextfile(std::string(TM_SOURCE_DIR) + "/tests/fixtures/folderlines/" + name));
    }
}

TEST(folderlines, thetreekeepsitsorder)
{
    std::vector<folderline> lines = treefolderlines();
    std::vector<std::string> broken = checkfolderlines(lines);
    EXPECT_TRUE(broken.empty()) << joinedlines(broken);
    // every folder of the engine was read, the lines spread over several text lines too
    DIR *d = opendir(TM_SOURCE_DIR "/engine");
    ASSERT_NE(d, nullptr);
    int folders = 0;
    while(dirent *e = readdir(d))
    {
        if(e->d_name[0] == '.') continue;
        folders++;
        bool found = false;
        for(const folderline &l : lines) found = found || l.dir == std::string("engine/") + e->d_name;
        EXPECT_TRUE(found) << e->d_name;
    }
    closedir(d);
    EXPECT_GT(folders, 10);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].name, "util");
}

TEST(folderlines, plantedlinesarenamedwiththeirrule)
{
    struct
    {
        const char *file;
        std::vector<std::string> expected;
    } cases[] = {
        { "clean.txt", {} },
        { "upward.txt", { "world names geometry, defined on a later line" } },
        { "cycle.txt", { "world names geometry, defined on a later line", "cycle: world -> geometry -> world" } },
        { "listed.txt",
          { "core lists nosuch as upward, which has no folder line", "world names nothere, which has no folder line",
            "world lists core as upward, but it is not above it", "geometry lists world as upward, but it is not above it" } },
    };
    for(auto &c : cases)
    {
        std::vector<folderline> lines = fixturelines(c.file);
        ASSERT_EQ(lines.size(), 4u) << c.file;
        EXPECT_EQ(checkfolderlines(lines), c.expected) << c.file;
    }
}

// The lines read as CMake reads them: a call over several text lines with a
// comment inside, LINKS and UPWARD up to the next keyword.
TEST(folderlines, thelinesgivetheincluderules)
{
    std::vector<folderline> lines = fixturelines("clean.txt");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].name, "editor");
    EXPECT_EQ(lines[3].dir, "engine/editor");
    EXPECT_EQ(lines[3].links, (std::vector<std::string>{ "core", "world" }));
    EXPECT_EQ(lines[2].links, (std::vector<std::string>{ "util", "core" }));
    EXPECT_EQ(lines[2].upward, (std::vector<std::string>{ "editor" }));

    lines.push_back({ "fps", "fpsgame", { "world", "editor" }, {} });
    layeringrules r = layeringfromlines(lines);
    EXPECT_EQ(r.order, (std::vector<std::string>{ "core", "world", "editor" }));
    ASSERT_EQ(r.seams.size(), 1u);
    EXPECT_EQ(r.seams[0].from, "world");
    EXPECT_EQ(r.seams[0].to, (std::vector<std::string>{ "editor" }));
    EXPECT_EQ(r.modules, (std::vector<std::string>{ "fpsgame" }));
}
