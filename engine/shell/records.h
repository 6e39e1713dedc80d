// The records the module seam hands around: the engine's part of every world
// entity, with the engine's entity kinds and its stored form, and the list of
// them the game module keeps.
#pragma once
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"

enum
{
    entnone = 0,
    entlight = 1,
    entmapmodel = 2,
    entplayerstart = 3,
    entenvmap = 4,
    entparticles = 5,
    entsound = 6,
    entspotlight = 7,
    enginekinds = 8 // kinds from here up belong to the game module
};

enum { storedentitysize = 24 }; // position, five attributes, kind, reserved byte

// The engine's part of every entity record; the game module derives its own
// record from it (trivially destructible: the engine deletes records as this type).
struct mapentity
{
    vec3 entpos;
    int16_t entattrs[5];
    uint8_t entkind;
    uint8_t entpad;
    // run-time fields
    uint8_t entspawned = 0, entlinked = 0, entsounding = 0, enttrigstate = 0;
    uint8_t entdrawqueued = 0; // the map-model pass has queued its model in this pass
    vec3 enttint = vec3(1, 1, 1), entaim = vec3(0, 0, 1);
    float entaimshare = 1; // of enttint from entaim's side; the rest from every side
    int entreserved = -1;
    int enttrigmillis = 0;
    mapentity *entattached = nullptr;

    mapentity() : entpos(0, 0, 0), entattrs{0, 0, 0, 0, 0}, entkind(0), entpad(0) {}

    // the 24 stored bytes, little-endian
    void storebytes(uint8_t out[storedentitysize]) const;
    void loadbytes(const uint8_t in[storedentitysize]);
};

dynarray<mapentity *> &mapentities(); // the module's entity vector (an empty one without module)
