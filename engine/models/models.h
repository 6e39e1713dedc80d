// Models: the registry of loaded models and their formats. Until the model
// code lands this holds the entries the shell and the world call;
// modelsleast.cpp does the least for the map-model services.
#pragma once
#include "util/geom.h"

// deletes every model of the registry (at exit)
void freeallmodels();
// drops the GL side of every loaded model; they rebuild it when next drawn
void releasemodelsgl();

// ---------------------------------------------------------------------------
// Map models, as the map files, entity editing and lighting ask for them

// the map-model slot's name, or null when the slot does not exist
const char *mapmodelslotname(int slot);
// the cached (or first computed) box of the slot's model; false when it does not load
bool mapmodelbox(int slot, vec3 &centre, vec3 &radius);
bool preloadmapmodel(int slot); // with the progress text
// a map model's collision box from its model commands; false when it does not load
bool mapmodelcollision(int slot, float &radius, float &height, bool &collide);
