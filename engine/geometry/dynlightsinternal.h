// The dynamic lights as their file keeps them, for its tests: the live lights
// in expiry order and the frame's usable ones, nearest first.
#pragma once
#include "util/containers.h"
#include "util/geom.h"

struct dynlightrec
{
    vec3 origin;
    float radius, startradius; // at the peak, at birth
    float liveradius, viewdistance; // this frame's (tickdynlights, gathervisibledynlights)
    vec3 colour, startcolour, livecolour;
    int fadetime, peaktime, expiretime; // expiretime: gameclock at birth + peak + fade
    int flags;
};

enum { maxframedynlights = 63 }; // a light's one-based index fits 6 bits

// ordered by expiretime; lights of equal expiry in creation order
extern dynarray<dynlightrec> activedynlights;
// indices into activedynlights, by viewdistance
extern dynarray<int> framedynlights;
