#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"

// Nothing is built yet, so nothing is visible, drawn or queried.
INTVAR(outline, 0, 0, 0xFFFFFF, 0);
void computevisibility(float fov, float fovy) {}
void drawwireoutline() {}
int queriesused() { return 0; }
int viewcellcount() { return 0; }
void pickviewcell(const vec3 &campos) {}
void drawshadowreceivers() {}
void drawdepthfxobstacles(const vec3 &bbmin, const vec3 &bbmax, float scale, const float *ranges, int count) {}
void freeworldrender() {}
