// Glare: what glows in the scene is drawn into a small target each frame,
// blurred, and added over the finished frame, so bright surfaces bleed light
// over their surroundings.  Only the shader paths have it.  Where the scene is
// read back, the blur and the blend keep to the box of what it lit.
#include <math.h>
#include "engine/fx/skyinternal.h"
#include "engine/fx/captureinternal.h"
#include "engine/render/render.h"
#include "engine/core/core.h"

INTVARF(glaresize, 6, 8, 10, bitpersistent);
INTVAR(glare, 0, 0, 1, bitpersistent);
INTVAR(blurglare, 0, 4, 7, bitpersistent);
INTVAR(blurglaresigma, 1, 50, 200, bitpersistent);
INTVAR(debugglare, 0, 0, 1, 0);
// set on software renderers, where waiting for the scene costs less than the
// black it would blur and add
INTVAR(glarebounds, 0, 0, 1, 0);
FLOATVAR(glarescale, 1, bitpersistent);

glaretexture glaretarget;

// ---------------------------------------------------------------------------
// Where the glare scene lit something

texelbox litbox(const unsigned char *rgba, int w, int h)
{
    texelbox b = { w, h, -1, -1 };
    for(int y = 0; y < h; y++)
    {
        const unsigned char *row = rgba + size_t(y) * w * 4;
        int first = 0, last = w - 1;
        while(first < w && !(row[4 * first] | row[4 * first + 1] | row[4 * first + 2])) first++;
        if(first == w) continue;
        while(!(row[4 * last] | row[4 * last + 1] | row[4 * last + 2])) last--;
        if(first < b.x1) b.x1 = first;
        if(last > b.x2) b.x2 = last;
        if(y < b.y1) b.y1 = y;
        b.y2 = y;
    }
    return b;
}

static void cutrect(int x1, int y1, int x2, int y2, int w, int h, int rect[4])
{
    if(x1 < 0) x1 = 0;
    if(y1 < 0) y1 = 0;
    if(x2 > w) x2 = w;
    if(y2 > h) y2 = h;
    rect[0] = x1;
    rect[1] = y1;
    rect[2] = x2 > x1 ? x2 - x1 : 0;
    rect[3] = y2 > y1 ? y2 - y1 : 0;
}

void glareblurrects(const texelbox &lit, int reach, int w, int h, int across[4], int down[4])
{
    if(lit.empty())
    {
        // nothing lit: black blurs to black
        for(int i = 0; i < 4; i++) across[i] = down[i] = 0;
        return;
    }
    cutrect(lit.x1 - reach, lit.y1 - reach, lit.x2 + reach + 1, lit.y2 + reach + 1, w, h, down);
    cutrect(lit.x1 - reach, lit.y1 - 2 * reach, lit.x2 + reach + 1, lit.y2 + 2 * reach + 1, w, h, across);
}

void glareblendrect(const texelbox &glow, int texw, int texh, int vw, int vh, int rect[4])
{
    // a pixel filters the two texels about (pixel centre) * tex / view - 1/2;
    // a texel and a pixel more on every side keep clear of rounding
    double sx = double(vw) / texw, sy = double(vh) / texh;
    cutrect(int(floor((glow.x1 - 1) * sx)) - 1, int(floor((glow.y1 - 1) * sy)) - 1, int(ceil((glow.x2 + 2) * sx)) + 1,
            int(ceil((glow.y2 + 2) * sy)) + 1, vw, vh, rect);
}

bool glaretexture::drawcontent()
{
    drawglarescene();
    litknown = glarebounds && capfbo && target == GL_TEXTURE_2D;
    if(litknown)
    {
        static dynarray<unsigned char> pixels;
        pixels.ensurecapacity(vieww * viewh * 4);
        glReadPixels(0, 0, vieww, viewh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data);
        lit = litbox(pixels.data, vieww, viewh);
    }
    return true;
}

bool glaretexture::blurpassrect(int pass, int &x, int &y, int &w, int &h)
{
    if(!litknown) return rendertarget::blurpassrect(pass, x, y, w, h);
    int across[4], down[4];
    glareblurrects(lit, blurreach(blursize), vieww, viewh, across, down);
    const int *r = pass ? down : across;
    x = r[0];
    y = r[1];
    w = r[2];
    h = r[3];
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
    // with the lit texels known, the black elsewhere need not be added
    bool cut = glaretarget.litknown && !glIsEnabled(GL_SCISSOR_TEST);
    if(cut)
    {
        if(glaretarget.lit.empty()) return;
        int reach = blurreach(blurglare), view[4], rect[4];
        const texelbox &lit = glaretarget.lit;
        texelbox glow = { lit.x1 - reach, lit.y1 - reach, lit.x2 + reach, lit.y2 + reach };
        glGetIntegerv(GL_VIEWPORT, view);
        glareblendrect(glow, glaretarget.texturew, glaretarget.textureh, view[2], view[3], rect);
        glScissor(view[0] + rect[0], view[1] + rect[1], rect[2], rect[3]);
        glEnable(GL_SCISSOR_TEST);
    }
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
    if(cut) glDisable(GL_SCISSOR_TEST);
}

void showglaredebug()
{
    if(glare) glaretarget.showdebug();
}
