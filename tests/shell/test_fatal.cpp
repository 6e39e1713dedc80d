// fatalerror: printed once, boxed once, and never looping when it nests.
#include <gtest/gtest.h>
#include <unistd.h>
#include "engine/shell/shell.h"

// the death-test child prints to standard output; its standard error is what gtest reads
static void fatalfrom(int nesting, const char *text)
{
    dup2(2, 1);
    fatalcount = nesting;
    fatalerror("%s %d", text, 7);
}

TEST(fatal, printsandexitswithone)
{
    EXPECT_EXIT(fatalfrom(0, "could not find core textures"), ::testing::ExitedWithCode(1), "could not find core textures 7\n");
}

TEST(fatal, nestedoneprintsonly)
{
    EXPECT_EXIT(fatalfrom(1, "inside the clean-up"), ::testing::ExitedWithCode(1), "inside the clean-up 7\n");
}

TEST(fatal, thirdexitssilently)
{
    EXPECT_EXIT(fatalfrom(2, "never shown"), ::testing::ExitedWithCode(1), "^$");
}
