// The least the models do for the map until the model registry lands: no
// slot exists, so no model has a box or loads.
#include "engine/models/models.h"

const char *mapmodelslotname(int slot) { return nullptr; }
bool mapmodelbox(int slot, vec3 &centre, vec3 &radius) { return false; }
bool preloadmapmodel(int slot) { return false; }
bool mapmodelcollision(int slot, float &radius, float &height, bool &collide) { return false; }
