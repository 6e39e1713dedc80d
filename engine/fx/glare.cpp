// Glare: what glows in the scene is drawn into a small target each frame,
// blurred, and added over the finished frame, so bright surfaces bleed light
// over their surroundings.  Only the shader paths have it.
#include "engine/fx/skyinternal.h"
#include "engine/fx/captureinternal.h"
#include "engine/render/render.h"
#include "engine/core/core.h"

INTVARF(glaresize, 6, 8, 10, bitpersistent);
INTVAR(glare, 0, 0, 1, bitpersistent);
INTVAR(blurglare, 0, 4, 7, bitpersistent);
INTVAR(blurglaresigma, 1, 50, 200, bitpersistent);
INTVAR(debugglare, 0, 0, 1, 0);
FLOATVAR(glarescale, 1, bitpersistent);

glaretexture glaretarget;

bool glaretexture::drawcontent()
{
    drawglarescene();
    return true;
}

// the next capture makes the target again at its new size
void var_glaresize() { freeglaretarget(); }

void freeglaretarget() { glaretarget.cleanup(true); }

static bool glareon() { return glare && renderpath != pathfixed; }

void captureglare()
{
    if(!glareon()) return;
    int size = 1 << glaresize;
    glaretarget.refresh(size, size, blurglare, blurglaresigma / 100.0f);
}

void blendglare()
{
    if(!glareon()) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    static shaderentry *glareshader = findshader("glare");
    if(glareshader) shader::activate(glareshader);
    glBindTexture(GL_TEXTURE_2D, glaretarget.rendertex);
    sendlocalparam("glarescale", parampixel, 0, glarescale, glarescale, glarescale, 0);
    // the shader puts these corners at the screen's, whatever the matrices
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0); glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1); glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1); glVertex3f(-1, 1, 0);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void showglaredebug()
{
    if(glare) glaretarget.showdebug();
}
