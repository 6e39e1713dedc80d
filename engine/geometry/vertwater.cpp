// The wave setting of water and lava tops.  The merged tops of the material
// surfaces follow the wave squares, so switching it builds the geometry anew.
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"

INTVARF(vertwater, 0, 1, 1, bitpersistent);
void var_vertwater() { rebuildworldgeometry(false); }
