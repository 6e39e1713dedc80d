// The bounds of the script language: one depth for every kind of nesting, the
// size of text that scripts build, and loops that can be ended.
#include "tests/core/scriptfixture.h"
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace
{
struct scriptlimits : scripttest
{
    // the lines taken since the last call, as one string
    std::string lines() { return takelines(); }
    static std::string repeat(const std::string &s, int n)
    {
        std::string out;
        for(int i = 0; i < n; i++) out += s;
        return out;
    }
    // an alias holding 1 << bits letters, built by the script itself
    void makebig(const char *name, int bits)
    {
        std::string script = std::string(name) + " = x; loop i " + std::to_string(bits) + " [" + name + " = (concatword $" +
                             name + " $" + name + ")]";
        run(script.c_str());
        ASSERT_EQ(strlen(aliasvalue(name)), size_t(1) << bits);
    }
};

// every way a script nests counts into the one depth, and the statement that
// went too deep is abandoned while the next one runs; the line names the
// kind of run that would have gone deeper
TEST_F(scriptlimits, everynestingendswithaline)
{
    const struct { std::string script, line; } cases[] = {
        { "dr = [dr]; dr", "alias recursion too deep: dr" },
        { repeat("(", 20000) + repeat(")", 20000), "block recursion too deep: " + repeat("(", 40) },
        { repeat("if 1 [", 3000) + repeat("]", 3000), "script recursion too deep: if 1 [if 1 [" },
        { "dw = [while 1 [dw]]; dw", "script recursion too deep: 1" },
        { "dl = [loop i 1 [dl]]; dl", "" },
        { "dat = [result [@(dat)]]; dat", "" },
        { "dand = [&& 1 [dand]]; dand", "" },
    };
    for(const auto &c : cases)
    {
        std::string script = c.script + "\nresult after";
        EXPECT_STREQ(run(script.c_str()), "after") << c.line;
        std::string printed = lines();
        EXPECT_NE(printed.find("recursion too deep: "), std::string::npos) << printed.substr(0, 200);
        EXPECT_EQ(printed.compare(0, c.line.size(), c.line), 0) << printed.substr(0, 200);
        EXPECT_EQ(printed.find('|'), std::string::npos) << "one line: " << printed.substr(0, 200);
    }
}

TEST_F(scriptlimits, afilethatexecsitselfends)
{
    char dir[] = "/tmp/tmexecselfXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    sethomepath(dir);
    std::string file = std::string(dir) + "/self.cfg";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("exec self.cfg\n", f);
    fclose(f);
    EXPECT_STREQ(run("exec self.cfg; result after"), "after");
    EXPECT_STREQ(takelines(), "exec recursion too deep: self.cfg");
    sethomepath("");
    remove(file.c_str());
    rmdir(dir);
}

TEST_F(scriptlimits, execrefusesnamesoutsidethedatafolders)
{
    for(const char *name : { "/etc/passwd", "../x.cfg", "data/../../x.cfg", "..\\x.cfg" })
    {
        exec(name);
        EXPECT_EQ(lines(), std::string("could not read \"") + name + "\"");
    }
}

// what the heap holds, large blocks (mapped apart) included
size_t heapinuse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// deep levels give their buffers back as they return
TEST_F(scriptlimits, deepnestsholdnomemoryafterwards)
{
    std::string payload(64 << 10, 'a');
    std::string script = repeat("result (", 400) + "result " + payload + repeat(")", 400);
    run("result (result (result [warm]))"); // the few levels any script keeps
    size_t before = heapinuse();
    EXPECT_EQ(strlen(run(script.c_str())), sizeof(char[1024]) - 1); // the fixture's result buffer cuts it
    size_t after = heapinuse();
    EXPECT_STREQ(takelines(), "");
    EXPECT_LT(after, before + (8 << 20)) << "kept " << (after - before) << " bytes";
}

TEST_F(scriptlimits, doublingtextstopsatthelimit)
{
    run("sdbl = x");
    EXPECT_STREQ(run("loop i 31 [sdbl = (concatword $sdbl $sdbl)]; result after"), "after");
    EXPECT_STREQ(takelines(), "script text too long (134217728 bytes)");
    EXPECT_EQ(strlen(aliasvalue("sdbl")), maxscripttext);
    run("sdbl = x");
}

TEST_F(scriptlimits, everyjoinandformatismeasured)
{
    makebig("sbig", 25); // 32 MiB: three of them are too many
    const char *cases[] = {
        "concat $sbig $sbig $sbig",
        "concatword $sbig $sbig $sbig",
        "echo $sbig $sbig $sbig",
        "format %1%1%1 $sbig",
        "strreplace $sbig x xxx",
        "result [@sbig@sbig@sbig]",
    };
    for(const char *c : cases)
    {
        std::string script = std::string("sout = (") + c + "); result after";
        EXPECT_STREQ(run(script.c_str()), "after") << c;
        std::string printed = lines();
        EXPECT_EQ(printed.compare(0, 21, "script text too long "), 0) << c << ": " << printed.substr(0, 100);
        EXPECT_STREQ(aliasvalue("sout"), "") << c; // the assignment was abandoned
    }
    EXPECT_EQ(strlen(run("concatword $sbig $sbig")), sizeof(char[1024]) - 1); // twice is just the limit
    EXPECT_STREQ(takelines(), "");
    run("sbig = x");
}

int polls = 0, pollanswer = 0;
bool testpoll()
{
    polls++;
    return polls >= pollanswer;
}

TEST_F(scriptlimits, loopsendwhentheabortkeywasdown)
{
    bool (*oldpoll)() = scriptabortpoll;
    scriptabortpoll = testpoll;
    const char *cases[] = { "while 1 [wc = (+ $wc 1)]", "loop i 2000000000 [wc = (+ $wc 1)]" };
    for(const char *c : cases)
    {
        polls = 0;
        pollanswer = 1; // the first poll, after a million passes, finds Escape
        run("wc = 0");
        std::string script = std::string(c) + "; result after";
        EXPECT_STREQ(run(script.c_str()), "after") << c;
        EXPECT_STREQ(takelines(), "script loop aborted") << c;
        EXPECT_EQ(polls, 1) << c;
        int passes = atoi(aliasvalue("wc"));
        EXPECT_GE(passes, 999998) << c;
        EXPECT_LE(passes, 1000000) << c;
    }
    scriptabortpoll = oldpoll;
}

TEST_F(scriptlimits, mapscriptsgetaboundednumberofpasses)
{
    int oldlimit = maplooplimit;
    maplooplimit = 1000;
    overridemode = true;
    const struct { const char *script, *lines; } cases[] = {
        { "loop i 999 []; loop i 1 []", "" },           // the whole budget
        { "loop i 1001 []", "script loop limit reached" },
        { "loop i 40 [loop j 40 []]", "script loop limit reached" }, // one budget for nested loops
        { "while 1 []", "script loop limit reached" },
    };
    for(const auto &c : cases)
    {
        EXPECT_STREQ(run((std::string(c.script) + "; result after").c_str()), "after") << c.script;
        EXPECT_STREQ(takelines(), c.lines) << c.script;
    }
    // a map's delayed script is a map's script too
    dropsleeps(false);
    runsleeps(1);
    run("sleep 1 [while 1 []]");
    overridemode = false;
    runsleeps(10);
    EXPECT_STREQ(takelines(), "script loop limit reached");
    // other scripts are not limited
    EXPECT_STREQ(run("wp = 0; loop i 5000 [wp = (+ $wp 1)]; result $wp"), "5000");
    EXPECT_STREQ(takelines(), "");
    maplooplimit = oldlimit;
}
}
