// Models: the registry of loaded models and their formats. Until the model
// code lands this holds the entries the shell calls and the records a dynent
// keeps for its model.
#pragma once
#include "util/geom.h"

// deletes every model of the registry (at exit)
void freeallmodels();
// drops the GL side of every loaded model; they rebuild it when next drawn
void releasemodelsgl();

// one resolved animation, kept in a dynent's blend records
struct animsel
{
    int word = 0;
    int firstframe = 0, range = 0;
    int starttime = 0;
    float speed = 0; // ms per frame
    int seed = 0;
};

// A dynent's record of one animation slot, written only by model drawing.  The
// owner is the part that wrote it last, compared by identity alone.
struct animblendrecord
{
    animsel previous, current;
    int switchtime = -1;
    const void *ownerpart = nullptr;
};

// the cached lighting of a drawn model
struct lightinfo
{
    vec3 colour = vec3(1, 1, 1);
    vec3 direction = vec3(0, 0, 1);
    int updatetime = -1;
};
