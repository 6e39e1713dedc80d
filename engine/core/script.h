// The script language: statements, words, blocks, $ and @ expansion, command
// calls by signature, alias calls with arguments, script files and sleeps.
#pragma once
#include "engine/core/ident.h"
#include "util/containers.h"

// Runs script text; returns the owned result of the last statement that gave
// one (release with delete[]), or null.
char *runscript(const char *text);
// runscript, result read as an integer (strtol rules, base 0), 0 when none.
int runscriptint(const char *text);
// Reads a script file through the file search path and runs it; false when it
// cannot be read.  Prints nothing.
bool runscriptfile(const char *name);
// The script command: runscriptfile, with an error line when it fails.
void exec(const char *name);

// The D signature letter asks whether a key action is running and queues the
// release of that key: the shell's key map sets this (null: no key action runs).
// It answers the key's name, or null.
extern const char *(*keyreleasehook)(const char *script);

// How a command hands a value back to the executor.
extern char *scriptresult; // owned, taken by the executor after each call
void result(const char *text);
void returnint(int n);

// The same for commands that hand a run's result on without copying: the
// text comes with its allocated size, and handresult takes it over.
char *runscriptsized(const char *text, int &size);
void handresult(char *text, int size);

// Writes n as decimal text into buf (12 bytes are enough); returns the length.
int formatscriptint(char *buf, int n);

// Helpers of the list and string commands.
char *joinwords(char **words, int count, bool withblanks); // owned text
int listlength(const char *list);
char *listelement(const char *list, int n); // owned copy of element n
void splitlist(const char *list, dynarray<char *> &elements); // owned copies appended

// Delayed scripts.  runsleeps is called once a frame by the main loop with the
// game clock after the frame's step; sleeps are due relative to that clock.
void addsleep(int ms, const char *script); // the script command "sleep"
void runsleeps(int now);
void clearsleep(int maponly);
int dropsleeps(bool maponly);
int pendingsleeps();

// Deepest nesting of runs (alias calls, exec, parentheses, blocks a command
// runs) before the executor refuses to go deeper and abandons the statement.
enum { maxscriptdepth = 1000 };

// Text that scripts build (joins, formats, replacements, expanded blocks) is
// refused beyond this many bytes: false after an error line, and the running
// statement is abandoned.
enum : size_t { maxscripttext = size_t(64) << 20 };
bool scripttextfits(size_t length);

// One pass of a script loop (loop, while): every million passes the abort
// poll runs, and a map's scripts get at most maplooplimit passes in one call.
// False, after an error line, when the loop must stop.
bool scriptloopstep();
extern bool (*scriptabortpoll)(); // set by the shell: true when Escape went down or the program must quit
extern int maplooplimit;
