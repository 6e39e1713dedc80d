// The folders' objects call down the order: no object needs a symbol that
// only a higher folder defines, except the known upward calls of
// tests/layering/upwardcalls.txt, and every call listed there is still made.
// The check is shown on a planted pair of objects, the lower calling up.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/layering/symbolorder.h"
#include "tests/layering/folderlines.h"
#include "tests/layering/testsupport.h"

namespace
{
    const char *const listheading =
        "# The calls that still go up the folders' order, as the objects' symbols show\n"
        "# them: the calling folder, the folder that defines the symbol, the symbol.\n"
        "# This list only shrinks.  The layering test fails on an upward call that is\n"
        "# not listed and on a listed one that no object makes any more; it writes the\n"
        "# live list to upwardcalls.txt in the build directory.\n";

    // the upward uses of the folders of a list CMake wrote into the build directory
    std::vector<upwarduse> usesin(const char *listname, std::vector<folderobjects> &folders)
    {
        folders = readfolderobjects(readtextfile(std::string(TM_BINARY_DIR) + "/" + listname));
        std::vector<upwarduse> uses;
        std::string error;
        EXPECT_TRUE(findupwarduses(TM_NM, folders, uses, error)) << error;
        return uses;
    }
}

TEST(symbolorder, aplantedupwardcallisnamed)
{
    std::vector<folderobjects> folders;
    std::vector<upwarduse> uses = usesin("fixtureobjects.txt", folders);
    ASSERT_EQ(folders.size(), 2u);
    // the call down and shared(), of which the lower folder has its own copy, are no upward calls
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].listline(), "low high planted()");

    struct
    {
        const char *known;
        std::vector<std::string> expected;
    } cases[] = {
        { "", { "tests/fixtures/folderlines/low.cpp.o names planted(), defined in high (above low)" } },
        { "# known\n\nlow high planted()\n", {} },
        { "low high planted()\nlow high gone()\n", { "low high gone(): listed as an upward call, but no object makes it any more" } },
    };
    for(auto &c : cases) EXPECT_EQ(checkupwarduses(uses, c.known), c.expected) << c.known;
}

TEST(symbolorder, thetreecallsuponlywherelisted)
{
    std::vector<folderobjects> folders;
    std::vector<upwarduse> uses = usesin("folderobjects.txt", folders);
    ASSERT_GT(folders.size(), 10u);

    std::string live = listheading;
    for(const std::string &l : upwardlist(uses, folders)) live += l + "\n";
    FILE *f = fopen(TM_BINARY_DIR "/upwardcalls.txt", "w");
    if(f)
    {
        fputs(live.c_str(), f);
        fclose(f);
    }
    std::vector<std::string> broken = checkupwarduses(uses, readtextfile(TM_SOURCE_DIR "/tests/layering/upwardcalls.txt"));
    EXPECT_TRUE(broken.empty()) << joinedlines(broken) << "(the live list is in " TM_BINARY_DIR "/upwardcalls.txt)";

    // each upward call goes to a folder its line lists as upward, so the line tells what the folder still needs
    std::vector<folderline> lines = treefolderlines();
    for(const upwarduse &u : uses)
    {
        bool listed = false;
        for(const folderline &l : lines)
            if(l.name == u.folder)
                for(const std::string &up : l.upward) listed = listed || up == u.definer;
        EXPECT_TRUE(listed) << u.folder << " calls " << u.symbol << " in " << u.definer << ", which its line does not list as upward";
    }
}
