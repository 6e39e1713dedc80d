// The frame driver: one complete frame in its fixed order of passes.  The
// order is what the drawing parts rely on: view matrices and fog are set
// before anything draws, the world's depth is complete before the effects and
// the HUD comes last.
#pragma once
#include "util/geom.h"

void renderframe(int w, int h);

// The medium at the camera: which fog, how far blended toward the medium
// above, and the caustics strength of the world pass.
struct fogmedium
{
    int fogmat = 0;   // 0 air, 1 water, 2 lava
    float fogblend = 1;
    int abovemat = 0; // the medium above the liquid's surface
    float caustics = 0;
};
// The surface of the liquid mat above pos: its height and the medium above it.
void findliquidsurface(const vec3 &pos, int mat, float &surface, int &abovemat);
// the rule once the surface is known
fogmedium fogmediumat(int mat, float surface, int abovemat, float camz, bool caustics, bool shaderpath);
