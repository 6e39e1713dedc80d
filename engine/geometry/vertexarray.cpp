#include "engine/geometry/geometryinternal.h"

// Nothing builds vertex arrays yet, so an array has no lists to leave.
void freevertexarray(vertexarray *va, bool reparent) { delete va; }
