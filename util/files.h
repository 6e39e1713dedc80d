// File location (home directory, package directories, working directory),
// path helpers, directory listing, whole-file reads, byte order and the one
// random-number generator. Path functions return shared static buffers:
// use or copy the result before calling the same function again.
#pragma once
#include <stdio.h>
#include <zlib.h>
#include "util/containers.h"
#include "util/text.h"

// both end in '/' when set; an empty homepath means there is no home directory
extern fixedstring homepath;
extern dynarray<char *> searchdirs;

void sethomepath(const char *dir);
void addsearchdir(const char *dir);

char *normalisepath(char *text);
const char *normalisedpath(const char *text);
const char *directorypart(const char *path);
const char *joinpath(const char *dir, const char *name, const char *prefix = nullptr);

// names from the network or from map data must pass this before any path is
// built from them: nothing absolute, no ".." component
bool issafename(const char *name);

const char *locatefile(const char *name, const char *mode);
FILE *fopenlocated(const char *name, const char *mode);
gzFile gzopenlocated(const char *name, const char *mode);
// the text is terminated and belongs to the caller (release with delete[])
char *readwholefile(const char *name, int *length = nullptr);

// A whole-file rewrite that never leaves a half-written file under the name:
// the bytes go to "<path>.tmp" beside it (a stale one is replaced), reach the
// disk, and only then are renamed over the path. The path is already located.
struct filereplacement
{
    FILE *file = nullptr;
    fixedstring path, temp;

    bool begin(const char *target, const char *mode = "w");
    // false, with the temporary file removed and the old file as it was,
    // when any byte did not reach the disk or the rename failed
    bool commit();
    void discard(); // the temporary file goes, the old file stays
};
// Creates the file afresh for writing (a file or link of that name is removed
// first, and no link is followed); the descriptor, or -1 (as where a directory
// has the name).
int createnewfile(const char *path);
// The directory of the path, with every link in it resolved (the nearest one
// that exists when it does not yet), is top or lies below it; an empty top is
// the working directory.
bool directoryinside(const char *path, const char *top);
// the written bytes of an open file, or of a closed one by its path, reach the disk
bool synctodisk(FILE *f);
bool synctodisk(const char *path);
// a second name for a file: a hard link, or a copy where links cannot be made;
// false when neither could be made (a copy cut short is removed)
bool duplicatefile(const char *from, const char *to);

bool makedirectory(const char *path);
bool pathexists(const char *path, const char *mode = "r");
// the names are heap copies (delete[]) without the dot and the extension
bool listdirfiles(const char *dir, const char *ext, dynarray<char *> &files);
int collectfiles(const char *dir, const char *ext, dynarray<char *> &files);

void fromlittleendian(void *data, int size, int count);

unsigned int randomnumber();
void randomseed(unsigned int seed);
int randomint(int n);
