// The script language as a user meets it: start-up scripts given with -x print
// their results on standard output.
#include <gtest/gtest.h>
#include <regex>
#include "harness.h"

using namespace e2e;

// the lines the -x script printed: everything after the first map request
static std::vector<std::string> scriptlines(const runresult &r)
{
    std::vector<std::string> all = r.lines(), out;
    bool started = false;
    for(const std::string &l : all)
    {
        if(!started) { started = l == "init: localconnect"; continue; }
        out.push_back(l);
    }
    return out;
}

TEST(script, resultsonstandardoutput)
{
    struct { const char *script, *line; } cases[] = {
        { "echo (+ 2 3)", "5" },
        { "maxcon 0x20; echo $maxcon", "32" },
        { "maxcon 0100; echo $maxcon", "64" },
        { "echo (+ 0x10 010)", "24" },
        { "loop i 3 [echo $i]; echo [$i]", "$i" },
        { "echo (div 7 0) (mod -2147483648 -1) (div -2147483648 -1)", "0 0 -2147483648" },
        { "echo (format \"%1-%2\" a b)", "a-b" },
        { "echo (at \"a b c\" 1) (listlen \"a b c\") (substr \"hello\" 1 3)", "b 3 ell" },
        { "echo (strreplace \"aXbXc\" X Y)", "aYbYc" },
        { "alias f [result (* $arg1 2)]; echo (f 21)", "42" },
        { "maxcon 5000", "valid range for maxcon is 10..1000" },
        { "echo (&& 0 [echo never]) (|| 1 [echo never])", "0 1" },
    };
    std::string script;
    for(const auto &c : cases) { script += c.script; script += "; "; }
    runresult r = rungame(script + "quit", { emptyworld });
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = scriptlines(r);
    EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
    for(const auto &c : cases)
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.script << "\n" << r.out;
}

// sleeps due in the same frame run in the order given; these lie frames apart
TEST(script, sleepsrunintheirorder)
{
    runresult r = rungame("sleep 1200 [echo third; quit]; sleep 600 [echo second]; sleep 200 [echo first]; echo now",
                          { emptyworld });
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = scriptlines(r), want = { "now", "first", "second", "third" };
    std::vector<std::string> got;
    for(const std::string &l : lines)
        if(std::find(want.begin(), want.end(), l) != want.end()) got.push_back(l);
    EXPECT_EQ(got, want) << r.out;
}

TEST(script, printcubeshowsaleaf)
{
    // the empty start-up map holds root leaves of half the world; the latest
    // lookup (the geometry builder's) names one of them
    runresult r = rungame("printcube; quit", { emptyworld });
    ASSERT_EQ(r.status, 0) << r.out;
    std::string masked = std::regex_replace(r.out, std::regex("0x[0-9a-f]+"), "PTR");
    std::regex leaf("= PTR = \\((0|512), (0|512), (0|512)\\) @ 512\n x  (80808080|00000000)\n y  \\4\n z  \\4\n");
    EXPECT_TRUE(std::regex_search(masked, leaf)) << r.out;
}

// a script that would loop for ever gives way to Escape, as long operations do
TEST(script, endlessloopendsbyescape)
{
    runresult r = rungame("pushkeyevent 27 1 0; pushkeyevent 27 0 0; while 1 []; echo after the loop; quit",
                          { emptyworld }, "", {}, 60000);
    ASSERT_FALSE(r.timedout) << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "script loop aborted", "after the loop" })) << r.out;
}
