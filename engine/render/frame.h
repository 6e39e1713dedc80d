// The frame driver: one complete frame in its fixed order of passes.  The
// order is what the drawing parts rely on: view matrices and fog are set
// before anything draws, the world's depth is complete before the effects and
// the HUD comes last.
#pragma once
#include "util/geom.h"

// the view as GL has it, column-major
struct viewmatrixset
{
    float modelview[16], projection[16];
    float mvp[16];          // projection x modelview
    float invmodelview[16]; // inverse of the rigid modelview
};
extern viewmatrixset viewmatrices;
extern float viewaspect, viewfovy; // wobbled under water
extern int viewfar;                // twice the world size
extern bool rttearlyok;            // without framebuffer objects: render targets before the scene
extern bool particlesuppressed;    // from the game objects to the end of the frame: no emission
// vertices drawn outside the world's arrays this frame (text, HUD), for the statistics
extern int extravertcount, extravavertcount;
extern int wireframe;

void renderframe(int w, int h);
void rendergameobjects();
void skiprttpasses();

// mvp and invmodelview from modelview and projection
void computeviewmatrices(viewmatrixset &v);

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
