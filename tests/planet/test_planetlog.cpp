// The planet log: the three-line entry with its fixed severity column, the
// level test of the one-call operations, the file in the home directory, its
// bound, checks that keep failing, the time stamp and the calendar helpers.
#include <regex>
#include <time.h>
#include "planetfixture.h"
#include "engine/planet/EngineCore/Reference.h"
#include "engine/planet/planetinternal.h"

TEST_F(planetlogged, entryformat)
{
    loginfo("hello %d", 7);
    logspam("tail");
    std::string text = logtext();
    std::regex entry("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Severity: INFORMATION \nhello 7\n\n"
                     "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Severity: SPAM        \ntail\n\n");
    EXPECT_TRUE(std::regex_match(text, entry)) << text;
}

TEST_F(planetlogged, severitycolumnandnames)
{
    for(int s = 0; s <= 7; s++) log.write(s, "x");
    // an unknown severity writes an empty name rather than reading past the table
    log.write(9, "x");
    std::vector<planettest::entry> got = entries();
    ASSERT_EQ(got.size(), 9u);
    const char *names[] = {"", "CRITICAL", "ERROR", "WARNING", "INFORMATION", "NOTICE", "DEBUG", "SPAM", ""};
    for(int s = 0; s <= 8; s++)
    {
        std::string column = got[s].header.substr(21);
        EXPECT_EQ(column.size(), 10u + 12u) << got[s].header;
        EXPECT_EQ(column, "Severity: " + (std::string(names[s]) + "            ").substr(0, 12)) << s;
    }
}

TEST_F(planetlogged, levelsadmit)
{
    const struct { int level; int written; } cases[] = {{0, 0}, {1, 1}, {4, 4}, {6, 5}, {7, 6}};
    for(const auto &c : cases)
    {
        log.close();
        log.setup(c.level, "test");
        log.open(); // truncates the file
        logcritical("c");
        logerror("e");
        logwarning("w");
        loginfo("i");
        logdebug("d");
        logspam("s");
        EXPECT_EQ(int(entries().size()), c.written) << "level " << c.level;
    }
    // at level 6 the debug line stays and the spam line goes
    log.close();
    log.setup(6, "test");
    log.open();
    logdebug("d");
    logspam("s");
    EXPECT_TRUE(logged("d"));
    EXPECT_FALSE(logged("s"));
}

TEST_F(planetlogged, nocurrentlogwritesnothing)
{
    curplanetlog = nullptr;
    logcritical("nowhere %s", "at all");
    curplanetlog = &log;
    EXPECT_EQ(logtext(), "");
}

TEST_F(planetlogged, textiswrittenasitis)
{
    // write takes text: a '%' in it (a compiler's info log) is no format
    log.write(sevinformation, "100% of %s and %d");
    EXPECT_TRUE(logged("100% of %s and %d"));
    // messages are cut to 16383 characters
    std::string big(20000, 'a');
    loginfo("%s", big.c_str());
    EXPECT_TRUE(logged(std::string(16383, 'a')));
}

TEST_F(planetlogged, fileinhomedirectoryandreopen)
{
    planetlog other(4, "Planet_Quad");
    ASSERT_NE(other.stream, nullptr);
    other.write(sevwarning, "first");
    other.open(); // already open: kept, nothing truncated
    other.write(sevwarning, "second");
    other.close();
    std::string text = planettest::readtext(path("Planet_Quad.log"));
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    // a file that cannot be made leaves the stream failed and drops entries
    sethomepath("/proc/nonexistent-home");
    planetlog failed(4, "Planet_Quad");
    EXPECT_EQ(failed.stream, nullptr);
    failed.write(sevcritical, "dropped");
}

// However long a game runs, the file stops at its bound with one entry that
// says so; opened again it starts afresh.
TEST_F(planetlogged, filehasabound)
{
    const std::string line(200, 'x');
    for(int i = 0; i < planetloglimit / 200 + 100; i++) log.write(sevdebug, line.c_str());
    logcritical("past the bound");
    std::string text = logtext();
    EXPECT_LE(text.size(), size_t(planetloglimit));
    EXPECT_GT(text.size(), size_t(planetloglimit) - 1000);
    std::vector<planettest::entry> got = entries();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().text, "The log is full: later entries are dropped.");
    EXPECT_EQ(severityof(got.back().text), "NOTICE");
    EXPECT_FALSE(logged("past the bound"));
    log.close();
    log.open();
    logcritical("again");
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_TRUE(logged("again"));
}

// A check that fails frame after frame is written when it starts failing and
// when it has held again for a whole frame, with its count; one failing
// beside it is written by itself, and failing again later starts over.
TEST_F(planetlogged, failingcheckwrittenwhenitchanges)
{
    const std::string tile = "..\\engine\\planet\\EngineCore/Texture:214";
    const std::string free = "..\\engine\\planet\\EngineCore/Texture:154";
    for(int frame = 0; frame < 200; frame++)
    {
        for(int i = 0; i < 30; i++) planetassertfailed("Texture", 214);
        if(frame == 50) planetassertfailed("Texture", 154);
        log.endframe();
    }
    EXPECT_EQ(count("Assertion failure at " + tile), 1);
    EXPECT_EQ(count("Assertion failure at " + free), 1);
    EXPECT_EQ(count("Assertion at " + free + " holds again after 1 failures"), 1);
    EXPECT_EQ(entries().size(), 3u);
    log.endframe();
    EXPECT_EQ(count("Assertion at " + tile + " holds again after 6000 failures"), 1);
    EXPECT_EQ(severityof("Assertion at " + tile + " holds again after 6000 failures"), "CRITICAL");
    planetassertfailed("Texture", 214);
    EXPECT_EQ(count("Assertion failure at " + tile), 2);
    EXPECT_EQ(entries().size(), 5u);
}

TEST(planetcalendar, dayofyear)
{
    const struct { int year, month, day, expected; } cases[] = {
        {2009, 12, 31, 364}, {2000, 12, 31, 365}, {2004, 12, 31, 365}, {2100, 12, 31, 364},
        {2009, 1, 1, 0},     {2009, 3, 1, 59},    {2008, 3, 1, 60},    {1900, 3, 1, 59},
    };
    for(const auto &c : cases)
    {
        calendardate d = {int16_t(c.year), uint8_t(c.month), uint8_t(c.day)};
        EXPECT_EQ(dayofyear(d), c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
    EXPECT_TRUE(isleapyear(2000));
    EXPECT_FALSE(isleapyear(2100));
}

TEST(planetcalendar, setdayofyear)
{
    const struct { int year, day, month, dayofmonth; } cases[] = {
        {2008, 59, 2, 29}, {2009, 59, 3, 1}, {2009, 0, 1, 1}, {2009, 364, 12, 31}, {2000, 365, 12, 31}, {2009, 31, 2, 1},
    };
    for(const auto &c : cases)
    {
        calendardate d = {int16_t(c.year), 0, 0};
        setdayofyear(d, c.day);
        EXPECT_EQ(d.month, c.month) << c.year << " day " << c.day;
        EXPECT_EQ(d.day, c.dayofmonth) << c.year << " day " << c.day;
    }
}

TEST(planetcalendar, timestampmatchesutc)
{
    const long long since2000 = 946684800LL;
    // the leap days of 2000 and 2004, year ends and a moment in 2099
    const long long moments[] = {0, 59 * 86400LL + 3723, 60 * 86400LL, 366 * 86400LL - 1, 1241401475LL - since2000,
                                 1709208000LL - since2000, 4102444799LL - since2000, 86399};
    for(long long m : moments)
    {
        char ours[20], theirs[32];
        planettimestamp(m, ours);
        time_t t = time_t(m + since2000);
        struct tm utc;
        gmtime_r(&t, &utc);
        strftime(theirs, sizeof(theirs), "%Y-%m-%d %H:%M:%S", &utc);
        EXPECT_STREQ(ours, theirs) << m;
    }
    char stamp[20];
    planettimestamp(1241401475LL - since2000, stamp);
    EXPECT_STREQ(stamp, "2009-05-04 01:44:35");
}

TEST(planetcalendar, buildstamp)
{
    // "May  4 2009 01:54:35": the compiler's date, a blank, its time
    EXPECT_TRUE(std::regex_match(buildstamp, std::regex("[A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d")))
        << buildstamp;
}
