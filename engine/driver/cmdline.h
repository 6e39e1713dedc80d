// The one-line editor at the bottom of the console: typing, history recall
// with the arrow keys and Tab completion of command names, files and words.
#pragma once
#include <stdio.h>

enum { maxcommandline = 259 }; // characters the line holds

// Key events while the line is open (from dispatchkey).
void editcommandline(int code, bool pressed, int unicode);

// true while the line is open and takes the keys
bool commandlineopen();

// Opens the line holding text (null closes it), with an optional action run
// on Enter (the line goes to the alias "commandbuf") and a prompt.
void opencommandline(const char *text, const char *action = nullptr, const char *prompt = nullptr);

// the text being edited, and the cursor (-1 = at the end)
const char *commandlinetext();
int commandlinecursor();

// Called by the HUD: draws the line growing upwards from y, wrapped at width;
// 0 and nothing drawn while it is closed. Returns the height used.
int drawcommandline(int x, int y, int width);

// The completion lines of the saved configuration.
void savecompletions(FILE *f);

// Text of the platform clipboard, cut to size - 1 characters; "" where no
// clipboard answers.
void clipboardtext(char *buf, int size);
// What a paste into the line reads: the platform clipboard, unless a test
// hands in a clipboard of its own.
extern void (*clipboardsource)(char *buf, int size);
