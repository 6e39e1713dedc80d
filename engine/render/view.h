// The view of the pass being drawn: the matrices GL has, the frame's field of
// view and far plane, and the flags that tell every drawing part which pass it
// is in (the glare scene, a cube face, a water view, the shadow casters).  The
// frame and the captures set them; everything that draws reads them.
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

// the game module's objects; outside the shadow pass they end the frame's emission
void rendergameobjects();
// the next frame draws its render targets after the scene (a rebuild changed it)
void skiprttpasses();

// mvp and invmodelview from modelview and projection
void computeviewmatrices(viewmatrixset &v);

// the pass flags
extern bool inglarepass, incubemappass, inreflectpass;
// 0 normal; 1 refraction with the camera below the plane; -1 refraction from
// above, and while the glare scene and the depth-effect obstacles are drawn
extern int refractmode;
extern bool waterfogpass, refractfadepass;
extern bool inshadowpass; // the shadow map's casters are being drawn

// draw calls and texture batches of this frame; the frame zeroes them
inline int drawcallcount = 0, texbatchcount = 0;
