// Stand-ins for the parts of the renderer that are not built yet: the shader
// entries the shell calls, the frame driver and the camera.  Each is weak, so
// the real one replaces it by being linked in; a frame is only cleared.
#include "engine/render/render.h"
#include "engine/core/core.h"

#define STANDIN __attribute__((weak))

// ---------------------------------------------------------------------------
// Shaders

STANDIN int shaders = -1, shaderprecision = 0;

// only while the shader system does not register them itself (in whichever
// order the two initialisers run, its record is the one that stays)
static bool registerstandinvar(const char *name, int minv, int maxv, int *storage)
{
    if(!identknown(name)) registerintvar(name, minv, *storage, maxv, storage, nullptr, 0);
    return true;
}
[[maybe_unused]] static bool shadersregistered = registerstandinvar("shaders", -1, 1, &shaders);
[[maybe_unused]] static bool precisionregistered = registerstandinvar("shaderprecision", 0, 2, &shaderprecision);

STANDIN shaderentry *stdshaders[stdshadercount] = {};

STANDIN void loadstdshaders()
{
    if(!runscriptfile("data/stdshader.cfg")) fatalerror("cannot find shader definitions");
}

STANDIN void freeshaders() { resettmucache(); }
STANDIN void recompileshaders() {}
STANDIN void activateshader(shaderentry *s) {}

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
