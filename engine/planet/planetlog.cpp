// The planet log: entries of a header with the UTC time and the severity,
// the text and an empty line, each line flushed so the file is whole after
// every call; the one-call operations test the level before formatting.
// The file has a bound, and a check that fails frame after frame is written
// when it starts and when it stops, so a long game cannot fill the disk.
// The calendar arithmetic is our own (cycles of 1461 days from 2000), shared
// by the time stamp and the day-of-year helpers.
#include <string.h>
#include <time.h>
#include "engine/planet/planetinternal.h"

planetlog *curplanetlog = nullptr;

const char *const buildstamp = __DATE__ " " __TIME__;

static const char *const severitytable[8] = {"", "CRITICAL", "ERROR", "WARNING", "INFORMATION", "NOTICE", "DEBUG", "SPAM"};

planetlog::planetlog() : stream(nullptr), level(0), written(0), full(false), failingcount(0)
{
    memcpy(severitynames, severitytable, sizeof(severitynames));
    name[0] = '\0';
}

planetlog::planetlog(int level, const char *name) : planetlog()
{
    setup(level, name);
    open();
}

planetlog::~planetlog() { close(); }

void planetlog::setup(int newlevel, const char *newname)
{
    level = newlevel;
    strncpy(name, newname ? newname : "", sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
}

void planetlog::open()
{
    if(stream) return;
    char file[sizeof(name) + 8];
    snprintf(file, sizeof(file), "%s.log", name);
    stream = fopen(planetwritepath(file), "w");
    written = 0;
    full = false;
    failingcount = 0;
}

void planetlog::close()
{
    if(stream) fclose(stream);
    stream = nullptr;
}

// the bytes of an entry: the header line, the text line and the empty line
static size_t entrybytes(const char *text) { return 19 + 2 + 10 + 12 + 1 + strlen(text) + 1 + 1; }

static const char fullnotice[] = "The log is full: later entries are dropped.";

void planetlog::write(int severity, const char *text)
{
    if(!stream || full) return;
    // room is kept for the entry that says the file is full
    if(written + entrybytes(text) + entrybytes(fullnotice) > planetloglimit)
    {
        full = true;
        severity = sevnotice;
        text = fullnotice;
    }
    char stamp[20];
    planettimestamp(planetclock(), stamp);
    const char *sevname = severity >= 0 && severity < 8 ? severitynames[severity] : "";
    fprintf(stream, "%s  Severity: %-12.12s\n", stamp, sevname);
    fflush(stream);
    fprintf(stream, "%s\n", text);
    fflush(stream);
    fputs("\n", stream);
    fflush(stream);
    written += entrybytes(text);
}

void planetlog::writef(int severity, const char *fmt, va_list args)
{
    char text[16384];
    vsnprintf(text, sizeof(text), fmt, args);
    write(severity, text);
}

void planetlog::writeassertion(const char *fmt, const char *component, int line, int failures)
{
    if(!admits(sevcritical)) return;
    char text[512];
    snprintf(text, sizeof(text), fmt, component, line, failures);
    write(sevcritical, text);
}

void planetlog::assertionfailed(const char *component, int line)
{
    for(int i = 0; i < failingcount; i++)
    {
        failingpoint &p = failing[i];
        if(p.line == line && !strcmp(p.component, component))
        {
            p.failures++;
            p.thisframe = true;
            return;
        }
    }
    // with every slot taken a point is written at each failure, as the file's bound still holds
    if(failingcount < maxfailing) failing[failingcount++] = {component, line, 1, true};
    writeassertion("Assertion failure at ..\\engine\\planet\\EngineCore/%s:%d", component, line, 1);
}

void planetlog::endframe()
{
    for(int i = 0; i < failingcount;)
    {
        failingpoint &p = failing[i];
        if(p.thisframe)
        {
            p.thisframe = false;
            i++;
            continue;
        }
        writeassertion("Assertion at ..\\engine\\planet\\EngineCore/%s:%d holds again after %d failures", p.component,
                       p.line, p.failures);
        failing[i] = failing[--failingcount];
    }
}

#define PLANETLOGCALL(fn, severity) \
    void fn(const char *fmt, ...) \
    { \
        if(!curplanetlog || !curplanetlog->admits(severity)) return; \
        va_list args; \
        va_start(args, fmt); \
        curplanetlog->writef(severity, fmt, args); \
        va_end(args); \
    }
PLANETLOGCALL(logcritical, sevcritical)
PLANETLOGCALL(logerror, severror)
PLANETLOGCALL(logwarning, sevwarning)
PLANETLOGCALL(loginfo, sevinformation)
PLANETLOGCALL(logdebug, sevdebug)
PLANETLOGCALL(logspam, sevspam)
#undef PLANETLOGCALL

// ---------------------------------------------------------------------------
// Calendar

static const int monthlengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isleapyear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

static int monthlength(int year, int month) { return month == 2 && isleapyear(year) ? 29 : monthlengths[month - 1]; }

int dayofyear(const calendardate &date)
{
    int day = date.day - 1;
    for(int m = 1; m < date.month && m <= 12; m++) day += monthlength(date.year, m);
    return day;
}

void setdayofyear(calendardate &date, int day)
{
    int left = day + 1, month = 1;
    while(month < 12 && left > monthlength(date.year, month)) left -= monthlength(date.year, month++);
    date.month = uint8_t(month);
    date.day = uint8_t(left);
}

static long long floordiv(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

void planettimestamp(long long seconds, char out[20])
{
    long long days = floordiv(seconds, 86400), secs = seconds - days * 86400;
    // four years from a leap year: 366 + 3 * 365 days
    long long cycles = floordiv(days, 1461);
    int year = int(2000 + cycles * 4), rest = int(days - cycles * 1461);
    for(;;)
    {
        int len = isleapyear(year) ? 366 : 365;
        if(rest < len) break;
        rest -= len;
        year++;
    }
    calendardate date = {int16_t(year), 1, 1};
    setdayofyear(date, rest);
    // secs lies in 0..86399
    unsigned int daysecs = unsigned(secs), hours = daysecs / 3600 % 24, minutes = daysecs / 60 % 60;
    snprintf(out, 20, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(year) % 10000u, date.month % 100u, date.day % 100u,
             hours, minutes, daysecs % 60);
}

long long planetclock()
{
    // 2000-01-01 00:00:00 UTC in seconds since 1970
    return (long long)time(nullptr) - 946684800LL;
}
