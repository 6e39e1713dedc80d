// Runs script text and collects the console lines it prints.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "engine/core/core.h"

struct scripttest : ::testing::Test
{
    // lines printed since the last take, "|"-separated, colour codes kept
    static inline char lines[4096];
    static inline int categories; // or of the categories of those lines

    static void capture(int category, const char *text)
    {
        size_t len = strlen(lines);
        snprintf(lines + len, sizeof(lines) - len, "%s%s", len ? "|" : "", text);
        categories |= category;
    }
    void SetUp() override
    {
        lines[0] = '\0';
        categories = 0;
        consolecapture = capture;
    }
    void TearDown() override { consolecapture = nullptr; }

    // the result of the script, "(none)" when it gave none
    static const char *run(const char *script)
    {
        static char out[1024];
        char *r = runscript(script);
        snprintf(out, sizeof(out), "%s", r ? r : "(none)");
        delete[] r;
        return out;
    }
    static const char *takelines()
    {
        static char out[4096];
        snprintf(out, sizeof(out), "%s", lines);
        lines[0] = '\0';
        categories = 0;
        return out;
    }
};

// A table row: a script, its result ("(none)" for none) and the console lines
// it prints, "|"-separated.  Tables instantiate the scriptcases suite.
struct scriptcase
{
    const char *script;
    const char *result;
    const char *lines;
};

struct scriptcases : scripttest, ::testing::WithParamInterface<scriptcase> {};

// rows are named by their place in the table
inline std::string scriptcasename(const ::testing::TestParamInfo<scriptcase> &row)
{
    return "row" + std::to_string(row.index);
}
