#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

INTVAR(caustics, 0, 1, 1, bitpersistent);
// with framebuffer objects the shadow map is rendered here, before the world
void drawworldgeometry(float causticstrength, bool fogpass)
{
    if(capfbo) drawshadowmap();
}
void drawreflectedworld(bool caustics, bool fogpass) {}
