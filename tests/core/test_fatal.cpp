// fatalerror in the core alone: it prints, runs the clean-up handed in once,
// and ends the program with status 1.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include "engine/core/core.h"

namespace
{
    void printcleanup(const char *message) { printf("cleanup after: %s\n", message); }

    // the death-test child prints to standard output; its standard error is what gtest reads
    void fatalwith(void (*cleanup)(const char *), int nesting)
    {
        dup2(2, 1);
        fatalcleanup = cleanup;
        fatalcount = nesting;
        fatalerror("builtin declared with illegal type");
    }
}

TEST(fatal, printsrunsthecleanuponceandexitswithone)
{
    struct
    {
        void (*cleanup)(const char *);
        int nesting;
        const char *output;
    } cases[] = {
        { nullptr, 0, "^builtin declared with illegal type\n$" },
        { printcleanup, 0, "^builtin declared with illegal type\ncleanup after: builtin declared with illegal type\n$" },
        { printcleanup, 1, "^builtin declared with illegal type\n$" }, // inside the clean-up: no second one
    };
    for(auto &c : cases)
        EXPECT_EXIT(fatalwith(c.cleanup, c.nesting), ::testing::ExitedWithCode(1), c.output) << c.nesting;
}
