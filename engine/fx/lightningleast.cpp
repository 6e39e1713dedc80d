// Lightning draws nothing until its bolts land: the renderer keeps, tracks,
// ages and drops its particles like every list renderer.
#include "engine/fx/particlesinternal.h"

void lightningrenderer::beginparts() {}
void lightningrenderer::endparts() {}
void lightningrenderer::drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) {}
