// The console: line store limits, the plain standard-output copy, categories,
// filters and scrolling.
#include "tests/core/scriptfixture.h"
#include <string>

namespace
{
struct consoletest : scripttest
{
    void SetUp() override
    {
        scripttest::SetUp();
        clearconsole();
        if(fullconsoleshown()) toggleconsole();
    }
    void TearDown() override
    {
        setintvar("maxcon", 200, true);
        confilter = fullconfilter = 0xFFFFFF;
        if(fullconsoleshown()) toggleconsole();
        clearconsole();
        scripttest::TearDown();
    }
    // prints one line per category, oldest first
    static void printlines(const int *categories, int n)
    {
        for(int i = 0; i < n; i++) consoleprint(categories[i], "line %d", i);
    }
    static int skip(int n)
    {
        conskip(&n);
        return conskipposition();
    }
};
}

TEST_F(consoletest, settingsarepersistentwiththeirrangesanddefaults)
{
    const struct { const char *name; int minv, def, maxv; } cases[] = {
        { "maxcon", 10, 200, 1000 }, { "consize", 0, 5, 100 }, { "confade", 0, 30, 60 },
        { "fullconsize", 0, 75, 100 }, { "confilter", 0, 0xFFFFFF, 0xFFFFFF }, { "fullconfilter", 0, 0xFFFFFF, 0xFFFFFF },
    };
    for(const auto &c : cases)
    {
        ident *id = findident(c.name);
        ASSERT_NE(id, nullptr) << c.name;
        EXPECT_EQ(id->kind, kindint) << c.name;
        EXPECT_EQ(id->flagbits, (int)bitpersistent) << c.name;
        EXPECT_EQ(id->rangemin, c.minv) << c.name;
        EXPECT_EQ(id->initialvalue.i, c.def) << c.name;
        EXPECT_EQ(id->rangemax, c.maxv) << c.name;
    }
}

TEST_F(consoletest, storeskeepsmaxconplusonelinesandtrimsonchange)
{
    run("maxcon 10");
    for(int i = 0; i < 20; i++) consoleinfo("message %d", i);
    ASSERT_EQ(consolelinecount(), 11);
    EXPECT_STREQ(consolelineat(0).text, "message 19");
    EXPECT_STREQ(consolelineat(10).text, "message 9");
    // the same value again still runs the hook, which trims at once
    run("maxcon 10");
    ASSERT_EQ(consolelinecount(), 10);
    EXPECT_STREQ(consolelineat(9).text, "message 10");
}

TEST_F(consoletest, afullconsolereusestheoldestbuffer)
{
    run("maxcon 10");
    for(int i = 0; i < 11; i++) consoleinfo("message %d", i);
    const char *oldest = consolelineat(10).text;
    consoleinfo("newest");
    EXPECT_EQ(consolelineat(0).text, oldest);
    EXPECT_EQ(consolelinecount(), 11);
}

TEST_F(consoletest, standardoutputgetstheplaincopyandthestorekeepsthecodes)
{
    testing::internal::CaptureStdout();
    const char *stored = consoleprint(lineecho, "\f3red\f~ and \f1blue\ttab\x01");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "red and blue\ttab\n");
    EXPECT_STREQ(stored, "\f3red\f~ and \f1blue\ttab\x01");
    EXPECT_STREQ(consolelineat(0).text, stored);
    EXPECT_EQ(consolelineat(0).category, lineecho);
}

TEST_F(consoletest, longmessagesarecutat259characters)
{
    std::string longtext(400, 'x');
    testing::internal::CaptureStdout();
    consoleprint(linewarning, "%s", longtext.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strlen(consolelineat(0).text), 259u);
    EXPECT_EQ(out, std::string(259, 'x') + "\n");
}

TEST_F(consoletest, linesrecordcategoryandclock)
{
    realclock = 1234;
    consoleinfo("info");
    consoleprint(lineerror, "refused");
    realclock = 0;
    ASSERT_EQ(consolelinecount(), 2);
    EXPECT_EQ(consolelineat(0).category, lineerror);
    EXPECT_EQ(consolelineat(1).category, lineinfo);
    EXPECT_EQ(consolelineat(1).addedat, 1234);
    EXPECT_EQ(takelines(), std::string("info|refused"));
}

TEST_F(consoletest, scrollingonanemptyconsolestaysat0)
{
    EXPECT_EQ(skip(0), 0);
    EXPECT_EQ(skip(5), 0);
    EXPECT_EQ(skip(-5), 0);
}

TEST_F(consoletest, scrollingcountsonlylinesthefiltershows)
{
    // index 0 is the newest: E . . E . E . .  (E = error)
    const int oldestfirst[] = { lineinfo, lineinfo, lineerror, lineinfo, lineerror, lineinfo, lineinfo, lineerror };
    printlines(oldestfirst, 8);
    const struct { int filter, start, n, expect; } cases[] = {
        { 0xFFFFFF, 0, 3, 3 },   // every line counts
        { 0xFFFFFF, 0, 100, 7 }, // stops at the oldest line
        { 0xFFFFFF, 5, -2, 3 },
        { 0xFFFFFF, 3, -100, 0 },
        { lineerror, 0, 1, 3 },  // steps over the lines the filter hides
        { lineerror, 0, 2, 5 },
        { lineerror, 0, 3, 7 },  // fewer error lines than asked: the oldest line
        { lineerror, 5, -1, 3 },
        { lineerror, 5, -2, 0 },
        { lineerror, 6, 1, 7 },  // nothing matching beyond: still the oldest line
        { lineerror, 4, 0, 4 },  // 0 only clamps
        { 0, 2, 3, 7 },          // nothing matches
    };
    for(const auto &c : cases)
    {
        // reach the start through all lines, then scroll with the filter
        confilter = 0xFFFFFF;
        skip(-100);
        skip(c.start);
        confilter = c.filter;
        EXPECT_EQ(skip(c.n), c.expect) << "filter " << c.filter << " from " << c.start << " by " << c.n;
    }
}

TEST_F(consoletest, thefullconsolescrollswithitsownfilter)
{
    const int oldestfirst[] = { lineerror, lineinfo, lineinfo, lineinfo };
    printlines(oldestfirst, 4);
    confilter = lineerror;
    run("toggleconsole");
    ASSERT_TRUE(fullconsoleshown());
    run("conskip 1");
    EXPECT_EQ(conskipposition(), 1);
    run("toggleconsole");
    EXPECT_FALSE(fullconsoleshown());
    run("conskip 1");
    EXPECT_EQ(conskipposition(), 3);
}

TEST_F(consoletest, apositionbeyondtrimmedlinesisclampedbeforestepping)
{
    for(int i = 0; i < 12; i++) consoleinfo("message %d", i);
    EXPECT_EQ(skip(11), 11);
    run("maxcon 10");
    EXPECT_EQ(skip(0), 9);
    EXPECT_EQ(skip(-2), 7);
}

// every line one row of 30: the font's line height
static int onerow(const char *, int) { return 30; }

TEST_F(consoletest, normalviewfadesoldlinesandkeepsconsize)
{
    realclock = 1000;
    consoleinfo("old");
    realclock = 32000;
    consoleinfo("young");
    // 31 seconds later the first line is too old to count
    consoleview v = computeconsoleview(640, 480, 30, 32000, onerow);
    EXPECT_EQ(v.first, 0);
    EXPECT_EQ(v.last, 0);
    EXPECT_EQ(v.wrapwidth, 3 * 640 - 2 * 10 - 20);
    EXPECT_EQ(v.used, 4 * 10 + 30);
    // nothing young: nothing drawn
    EXPECT_EQ(computeconsoleview(640, 480, 30, 90000, onerow).last, -1);
    // without fading the last consize lines stay
    confade = 0;
    for(int i = 0; i < 8; i++) consoleinfo("more %d", i);
    v = computeconsoleview(640, 480, 30, 90000, onerow);
    EXPECT_EQ(v.last - v.first + 1, consize);
    EXPECT_EQ(v.first, 0);
    confade = 30;
}

TEST_F(consoletest, fullviewscrolledtotheendstaysfilled)
{
    for(int i = 0; i < 40; i++) consoleinfo("line %d", i);
    toggleconsole();
    // 75% of 3 x 480 is 1080: 36 whole rows of 30
    consoleview v = computeconsoleview(640, 480, 30, 0, onerow);
    EXPECT_TRUE(v.panel);
    EXPECT_EQ(v.available, 1080);
    EXPECT_EQ(v.used, 1080 + 20 + 20);
    EXPECT_EQ(v.last - v.first + 1, 36);
    // scrolled back to the oldest line the view still shows 36 lines, ending there
    skip(100);
    v = computeconsoleview(640, 480, 30, 0, onerow);
    EXPECT_EQ(v.last, 39);
    EXPECT_EQ(v.first, 4);
}

