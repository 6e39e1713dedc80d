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

bool makedirectory(const char *path);
bool pathexists(const char *path, const char *mode = "r");
// the names are heap copies (delete[]) without the dot and the extension
bool listdirfiles(const char *dir, const char *ext, dynarray<char *> &files);
int collectfiles(const char *dir, const char *ext, dynarray<char *> &files);

void fromlittleendian(void *data, int size, int count);

unsigned int randomnumber();
void randomseed(unsigned int seed);
int randomint(int n);
