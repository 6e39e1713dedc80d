#include "engine/geometry/geometryinternal.h"

// Map models are drawn once the model subsystem exists.
void drawmapmodels() {}
void drawreflectedmapmodels() {}
