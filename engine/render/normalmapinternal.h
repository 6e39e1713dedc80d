// Normal-map tools for authors: a copy with the y channel inverted, and the
// sum of two maps, both written as uncompressed 24-bit TGA.  The script
// commands flipnormalmapy and mergenormalmaps are built on the two
// functions below, which work on decoded pictures only.
#pragma once
#include "util/containers.h"

struct SDL_Surface;

enum { tgaheadersize = 18 };

// The header of an uncompressed, bottom-up 24-bit TGA of w x h.
void puttgaheader(dynarray<unsigned char> &out, int w, int h);

// Both take 24-bit pictures (any channel order) and append a whole TGA file
// to out; false, with nothing appended, for a picture they cannot take.
bool flipnormalmapy(SDL_Surface *source, dynarray<unsigned char> &out);
// first must be at least as large as second; the result has second's size
bool mergenormalmaps(SDL_Surface *first, SDL_Surface *second, dynarray<unsigned char> &out);
