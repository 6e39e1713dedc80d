// Stand-ins for the parts of the renderer that are not built yet: the frame
// driver and the camera.  Each is weak, so the real one replaces it by being
// linked in; a frame is only cleared (and the full-screen shader drawn).
#include "engine/render/render.h"
#include "engine/core/core.h"

#define STANDIN __attribute__((weak))

// ---------------------------------------------------------------------------
// Frame, camera, render targets

STANDIN dynent *playerent = nullptr;
STANDIN dynent *cameraent = nullptr;
STANDIN vec3 aimpoint(0, 0, 0);
STANDIN int extravertcount = 0, extravavertcount = 0;

STANDIN void renderframe(int w, int h)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    drawfullscreenshader(w, h);
    glEnable(GL_CULL_FACE);
}

STANDIN void updatecameraaim() {}
STANDIN void applymouselook(int dx, int dy) {}
STANDIN void freeshadowmap() {}
