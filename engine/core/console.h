// The console: the program's one reporting channel.  Every message is written
// at once to standard output without colour codes and kept as a console line,
// newest first, for the HUD to draw.
#pragma once
#include <stdarg.h>

// Categories are bits, so filters are masks of them.
enum linecategory
{
    lineinfo = 1,       // ordinary information (consoleinfo)
    linewarning = 2,
    lineerror = 4,      // errors and refused operations
    linedebug = 8,      // debug listings
    lineinit = 16,      // start-up information
    lineecho = 32,      // echo, map titles
    linechat = 256,
    lineteamchat = 512,
    linegameinfo = 1024, // game events
    lineviewedkill = 2048, // kills the viewed player took part in
    lineotherkill = 4096   // every other kill
};

enum { consolelinesize = 260 };

// The real clock in milliseconds: the shell's main loop advances it, console
// lines and every other unit read it.
extern int realclock;

struct consoleline
{
    char *text;   // owned buffer of consolelinesize bytes, always terminated
    int category; // one linecategory bit
    int addedat;  // realclock when added
};

// Formats (cut at 259 characters), prints the plain copy and stores the line;
// returns the stored text (colour codes kept), valid until the line is reused.
const char *consoleprint(int category, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
const char *consoleinfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
const char *consoleprintv(int category, const char *fmt, va_list args);

// tests: every printed line is handed here as well when set (colour codes kept)
extern void (*consolecapture)(int category, const char *text);

// The line store, index 0 the newest.
int consolelinecount();
const consoleline &consolelineat(int i);
void clearconsole(); // drops every line and the scroll position (tests, start-up)

// Settings (all persistent).
extern int maxcon, consize, confade, fullconsize, confilter, fullconfilter;

// The view: the full-console flag and how many matching lines it is scrolled back.
bool fullconsoleshown();
void toggleconsole();
int conskipposition();
void conskip(int *n); // the script command: scrolls by n matching lines

// Which lines the console shows, in its coordinates (three times the HUD's).
// lines: the indices to draw, oldest first; used: the height the drawn console takes.
struct consoleview
{
    int first = 0, last = -1;  // the shown range of line indices (first newest), empty when last < first
    int filter = 0;            // categories drawn within the range
    int wrapwidth = 0, border = 0, gap = 0;
    int available = 0, used = 0;
    bool panel = false;        // the full console's darkened panel
};
// measure gives the wrapped height of a text at a width
consoleview computeconsoleview(int w, int h, int lineheight, int now, int (*measure)(const char *text, int width));

