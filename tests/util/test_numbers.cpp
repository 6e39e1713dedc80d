/*
 * Pins how text becomes numbers: parseint skips leading spaces, takes a sign and a hex or octal
 * prefix, and both parsers stop at the first character that does not fit, giving 0 when no number
 * was read.
 */
#include <gtest/gtest.h>
#include "util/numbers.h"

namespace {

TEST(numbers, parseintfollowsstrtolandsaturates)
{
    // A leading 0 means octal, so "010" is 8, while "08" stops before the 8 and gives 0.
    struct { const char *text; int value; } cases[] = {
        {"42", 42},
        {"-17", -17},
        {"  8", 8},
        {"0x1F", 31},
        {"0X10", 16},
        {"-0x10", -16},
        {"010", 8},
        {"08", 0},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"0xFFFFFFFF", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        // the short decimal words read without the library, and their edges
        {"999999999", 999999999},
        {"-999999999", -999999999},
        {"1234567890", 1234567890},
        {"7 8", 7},
        {"7-", 7},
        {"+5", 5},
        {"--1", 0},
        {"-", 0},
        {"0", 0},
        {"-0", 0},
    };
    for(auto &c : cases) EXPECT_EQ(parseint(c.text), c.value) << c.text;
    EXPECT_FLOAT_EQ(parsefloat("1.5"), 1.5f);
    EXPECT_FLOAT_EQ(parsefloat("-2e1x"), -20.0f);
    EXPECT_FLOAT_EQ(parsefloat("x"), 0.0f);
}

} // namespace
