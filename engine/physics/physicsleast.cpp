// The least the physics does for entity editing until dropping entities
// lands: a dropped entity stays where it was put.
#include "engine/physics/physics.h"

void dropmapentity(mapentity &e) {}
