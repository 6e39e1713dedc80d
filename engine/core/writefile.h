// Files that commands write at a user's or a map's word: they land under the
// home directory (when one is set) and never by a name that leads out of it,
// and a write that does not reach the file is said on the console.
#pragma once
#include <stdio.h>

// The located path to write the (normalised) name to, or null after the
// console line "could not write %s" when the name is absolute or has a ".."
// component. The path is a shared buffer, as locatefile's.
const char *writablepath(const char *name);
// writablepath, opened; null after the same line when it cannot be opened.
FILE *openforwrite(const char *name, const char *mode);
// Closes what openforwrite gave; false after the line when any byte did not
// reach the file (a full or read-only disk).
bool finishwrite(FILE *f, const char *name);
// the console line of a write that failed
void writefailed(const char *name);
