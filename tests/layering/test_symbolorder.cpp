// The folders' objects call down the order: no object needs a symbol that
// only a higher folder defines.  The check is shown on a planted pair of
// objects, the lower calling up.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/layering/symbolorder.h"
#include "tests/layering/folderlines.h"
#include "tests/layering/testsupport.h"

namespace
{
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

TEST(symbolorder, thetreecallsonlydown)
{
    std::vector<folderobjects> folders;
    std::vector<upwarduse> uses = usesin("folderobjects.txt", folders);
    ASSERT_GT(folders.size(), 10u);
    // with nothing known, every upward call is a line of its own
    std::vector<std::string> broken = checkupwarduses(uses, "");
    EXPECT_TRUE(broken.empty()) << joinedlines(broken);
}
