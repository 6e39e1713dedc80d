// The console line store, its standard-output copy and the scrolling view.
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "util/containers.h"
#include "util/text.h"
#include <stdio.h>
#include <stdlib.h>

int realclock = 0;

void (*consolecapture)(int category, const char *text) = nullptr;

INTVARF(maxcon, 10, 200, 1000, bitpersistent);
INTVAR(consize, 0, 5, 100, bitpersistent);
INTVAR(confade, 0, 30, 60, bitpersistent);
INTVAR(fullconsize, 0, 75, 100, bitpersistent);
INTVAR(confilter, 0, 0xFFFFFF, 0xFFFFFF, bitpersistent);
INTVAR(fullconfilter, 0, 0xFFFFFF, 0xFFFFFF, bitpersistent);

// Made on first use and never destroyed: other units print from their static
// initialisers and destructors, before and after this unit's own statics.
static dynarray<consoleline> &conlines()
{
    static dynarray<consoleline> *lines = new dynarray<consoleline>;
    return *lines;
}

static bool fullconsole = false;
static int conskippos = 0;

static void droplinesbeyond(int keep)
{
    dynarray<consoleline> &lines = conlines();
    while(lines.length > keep) delete[] lines.last().text, lines.length--;
}

void var_maxcon() { droplinesbeyond(maxcon); }

int consolelinecount() { return conlines().length; }
const consoleline &consolelineat(int i) { return conlines()[i]; }

void clearconsole()
{
    droplinesbeyond(0);
    conskippos = 0;
}

// The newest line goes in front; past maxcon the oldest line's buffer is
// reused, so a steady stream of messages allocates nothing.
static consoleline &addline(int category)
{
    dynarray<consoleline> &lines = conlines();
    consoleline line;
    if(lines.length > maxcon)
    {
        line = lines.last();
        lines.length--;
    }
    else line.text = new char[consolelinesize];
    line.category = category;
    line.addedat = realclock;
    return lines.insertat(0, line);
}

const char *consoleprintv(int category, const char *fmt, va_list args)
{
    fixedstring text;
    formatfixedv(text, fmt, args);

    fixedstring plain;
    sanitizetext(plain, text, true, fixedstringsize - 1);
    fputs(plain, stdout);
    fputc('\n', stdout);
    fflush(stdout); // readers of a pipe see each line as it happens

    consoleline &line = addline(category);
    copybounded(line.text, text, consolelinesize);
    if(consolecapture) consolecapture(category, line.text);
    return line.text;
}

const char *consoleprint(int category, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const char *text = consoleprintv(category, fmt, args);
    va_end(args);
    return text;
}

const char *consoleinfo(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const char *text = consoleprintv(lineinfo, fmt, args);
    va_end(args);
    return text;
}

bool fullconsoleshown() { return fullconsole; }
int conskipposition() { return conskippos; }

void toggleconsole() { fullconsole = !fullconsole; }
SCRIPTCOMMAND(toggleconsole, "");

// Scrolls by |n| lines that the current view shows, towards older lines for a
// positive n; the position always names a line (0 on an empty console).
void conskip(int *n)
{
    const dynarray<consoleline> &lines = conlines();
    int filter = fullconsole ? fullconfilter : confilter;
    if(conskippos > lines.length - 1) conskippos = lines.length - 1;
    if(conskippos < 0) conskippos = 0;
    int dir = *n > 0 ? 1 : -1;
    for(int left = abs(*n); left > 0;)
    {
        int next = conskippos + dir;
        if(next < 0 || next >= lines.length) break;
        conskippos = next;
        if(lines[next].category & filter) left--;
    }
}
SCRIPTCOMMAND(conskip, "i");

consoleview computeconsoleview(int w, int h, int lineheight, int now, int (*measure)(const char *text, int width))
{
    consoleview v;
    const dynarray<consoleline> &lines = conlines();
    int f = lineheight;
    v.border = f / 3;
    v.gap = 2 * f / 3;
    v.wrapwidth = 3 * w - 2 * v.border - v.gap;
    int limit = 3 * h - 2 * v.border - v.gap;
    int start = conskippos < lines.length ? conskippos : lines.length;
    int counted = lines.length; // lines from here on do not count
    if(fullconsole)
    {
        v.filter = fullconfilter;
        v.available = f > 0 ? f * ((3 * h * fullconsize / 100) / f) : 0;
        if(v.available > limit) v.available = limit;
        v.panel = true;
    }
    else
    {
        v.filter = confilter;
        v.available = f * consize < limit ? f * consize : limit;
        if(confade > 0)
        {
            if(conskippos == 0)
            {
                // lines are newest first, so the young ones lead the store
                int young = 0;
                while(young < lines.length && now - lines[young].addedat < confade * 1000) young++;
                if(!young) return v;
                counted = young;
            }
            else if(start > 0) start--;
        }
    }
    // grow towards older lines; past the oldest, towards newer ones so a view
    // scrolled to the end stays filled
    int end = start, used = 0;
    for(;;)
    {
        int at;
        bool older = end < counted;
        if(older) at = end;
        else if(start > 0) at = start - 1;
        else break;
        if(lines[at].category & v.filter)
        {
            int lh = measure(lines[at].text, v.wrapwidth);
            if(used + lh > v.available) break;
            used += lh;
        }
        if(older) end++;
        else start--;
    }
    v.first = start;
    v.last = end - 1;
    v.used = fullconsole ? v.available + v.gap + 2 * v.border : 2 * v.border + used + 2 * v.border;
    return v;
}
