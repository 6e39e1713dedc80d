// Files that commands write at a user's or a map's word: they land under the
// home directory (when one is set) and never by a name or a link that leads
// out of it; a write that does not reach the file is said on the console and
// leaves an older file of that name as it was.
#pragma once
#include <stdio.h>
#include "util/files.h"

// The located path to write the (normalised) name to, or null when the name
// is absolute, has a ".." component, or leads to a directory that, with its
// links resolved, is not under the home (the working directory without one).
// Missing directories on the way are made. The path is a shared buffer, as
// locatefile's.
const char *checkedwritepath(const char *name);
// checkedwritepath, with the console line "could not write %s" when it refuses.
const char *writablepath(const char *name);
// Opens a writable path for the name: the bytes go to a file beside it, which
// takes the name over only at finishwrite. False after the line when it cannot.
bool openforwrite(filereplacement &w, const char *name, const char *mode);
// Puts the written file in place; false after the line (the temporary file
// gone, an older file whole) when any byte did not reach the disk.
bool finishwrite(filereplacement &w, const char *name);
// the console line of a write that failed
void writefailed(const char *name);
