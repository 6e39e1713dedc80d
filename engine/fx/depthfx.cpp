// The depth effect: each frame with explosions that cut into the world, a
// small target receives the depth of the geometry around them, which the soft
// explosion shaders read to fade their fragments near walls and floors.  This
// holds its settings, the gathering of the area to draw and its debug view.
#include "engine/fx/explosioninternal.h"
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"

// Captures the depth of the geometry near up to four explosion balls into depthfxtarget.
// capturedepthfx passes size and blur to the target's refresh; preparecontent gathers the balls
// and marks the screen area, and drawcontent draws the obstacles in the box that the gathering
// left. Ball list, depths, box and count are globals shared by these steps, so the gathering has
// to come first.
INTVAR(depthfx, 0, 1, 1, bitpersistent);
INTVARF(depthfxsize, 6, 7, 12, bitpersistent);
INTVARF(depthfxrect, 0, 0, 1, bitpersistent);
INTVARF(depthfxfilter, 0, 1, 1, bitpersistent);
INTVARF(depthfxprecision, 0, 0, 1, bitpersistent);
INTVARF(fpdepthfx, 0, 0, 1, bitpersistent);
INTVAR(depthfxemuprecision, 0, 1, 1, bitpersistent);
INTVAR(depthfxfpscale, 1, 4096, 65536, bitpersistent);
INTVAR(depthfxscale, 1, 64, 256, bitpersistent);
INTVAR(depthfxblend, 1, 16, 64, bitpersistent);
INTVAR(depthfxmargin, 0, 16, 64, 0);
INTVAR(depthfxbias, 0, 1, 64, 0);
INTVAR(blurdepthfx, 0, 1, 7, bitpersistent);
INTVAR(blurdepthfxsigma, 1, 50, 200, bitpersistent);
INTVAR(depthfxscissor, 0, 2, 2, 0);
INTVAR(debugdepthfx, 0, 0, 1, 0);

depthfxtexture depthfxtarget;
int depthfxcount = 0;
particlerec *depthfxparts[4] = {};
float depthfxdepths[4] = { 0, 0, 0, 0 };
vec3 depthfxmin(1e16f, 1e16f, 1e16f), depthfxmax(0, 0, 0);
bool depthfxing = false;

// a new size, format or filter: the next capture makes the target again
void freedepthfx() { depthfxtarget.cleanup(true); }
void var_depthfxsize() { freedepthfx(); }
void var_depthfxrect() { freedepthfx(); }
void var_depthfxfilter() { freedepthfx(); }
void var_depthfxprecision() { freedepthfx(); }
void var_fpdepthfx() { freedepthfx(); }

// A target kept from an earlier frame is not enough: with no ball gathered the count is 0 and
// chooseshader falls back to a plain shader.
bool depthfxready() { return depthfx && depthfxtarget.rendertex && depthfxcount > 0; }

void capturedepthfx()
{
    if(!depthfx || renderpath == pathfixed) return;
    glDisable(GL_FOG);
    // The setting is a power of two: 7 asks for 128 by 128, and the limits 6 and 12 for 64 and
    // 4096. Sigma is kept in hundredths, so 50 is passed as 0.5.
    int size = 1 << depthfxsize;
    depthfxtarget.refresh(size, size, blurdepthfx, blurdepthfxsigma / 100.0f);
    glEnable(GL_FOG);
}

// The bits of i pick min or max on each axis. Since x1 starts at 1 and x2 at -1, a box wholly to
// the right, from 1.2 to 1.5, leaves x1 at 1 and is rejected, as is one that only touches the
// edge. The results are not clamped.
bool projectdepthbox(const float *mvp, const vec3 &bbmin, const vec3 &bbmax, float &x1, float &y1, float &x2, float &y2)
{
    x1 = y1 = 1;
    x2 = y2 = -1;
    for(int i = 0; i < 8; i++)
    {
        vec3 c(i & 1 ? bbmax.x : bbmin.x, i & 2 ? bbmax.y : bbmin.y, i & 4 ? bbmax.z : bbmin.z);
        float x = mvp[0] * c.x + mvp[4] * c.y + mvp[8] * c.z + mvp[12];
        float y = mvp[1] * c.x + mvp[5] * c.y + mvp[9] * c.z + mvp[13];
        float w = mvp[3] * c.x + mvp[7] * c.y + mvp[11] * c.z + mvp[15];
        x /= w;
        y /= w;
        x1 = fminf(x1, x), y1 = fminf(y1, y), x2 = fmaxf(x2, x), y2 = fmaxf(y2, y);
    }
    return !(x1 >= 1 || y1 >= 1 || x2 <= -1 || y2 <= -1);
}

void markdepthbox(rendertarget &t, const float *mvp, const vec3 &bbmin, const vec3 &bbmax)
{
    float x1, y1, x2, y2;
    if(!projectdepthbox(mvp, bbmin, bbmax, x1, y1, x2, y2)) return;
    x1 = fmaxf(x1, -1), y1 = fmaxf(y1, -1), x2 = fminf(x2, 1), y2 = fminf(y2, 1);
    t.growscissor(x1, y1, x2, y2);
    // The margin is in the rectangle's -1..1 units: blur 1 on a view 128 wide gives 4 / 128 =
    // 0.03125, which is two pixels. A view of size 0 gets no margin instead of a division by zero.
    float m = 4.0f * t.blursize;
    marktilesfor(t.blurtiles, x1, y1, x2, y2, t.vieww ? m / t.vieww : 0, t.viewh ? m / t.viewh : 0);
}

// Widens the caller's box in place, so it must run once per gathering. The marks are made after
// the margin is added and therefore cover it.
void finishdepthbox(rendertarget &t, const float *mvp, int count, vec3 &bbmin, vec3 &bbmax)
{
    float margin = float(depthfxmargin);
    vec3 m(margin, margin, margin);
    bbmin -= m;
    bbmax += m;
    if(depthfxscissor != 2 && count > 0) markdepthbox(t, mvp, bbmin, bbmax);
}

void depthfxbounds()
{
    depthfxmin = vec3(1e16f, 1e16f, 1e16f);
    depthfxmax = vec3(0, 0, 0);
    fireballrenderer &balls = *(fireballrenderer *)partrenderers[slotfireball];
    // The 4 must not exceed the length of depthfxparts and depthfxdepths.
    depthfxcount = balls.gatherdepthranges(depthfxparts, depthfxdepths, 4, depthfxmin, depthfxmax);
    finishdepthbox(depthfxtarget, viewmatrices.mvp, depthfxcount, depthfxmin, depthfxmax);
}

void showdepthfxdebug()
{
    if(depthfx) depthfxtarget.showdebug();
}

// ---------------------------------------------------------------------------
// The target

const GLenum depthfxformats[8] = { GL_FLOAT_R_NV, GL_RGB16F_ARB, GL_RGB16, GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, 0 };

const GLenum *depthfxformatentry(bool floattex, bool fbo, bool fpdepth, bool floatbuffer, bool recttexture, bool filtering,
                                 bool precision)
{
    // fpdepth is looked at before precision, which then has no say. With float textures and
    // framebuffer objects but both settings off, the list is entered at GL_RGBA.
    const GLenum *rgba = &depthfxformats[3], *half = &depthfxformats[1];
    if(!floattex || !fbo) return rgba;
    if(fpdepth)
    {
        // the one-channel float format cannot be filtered and only comes as a rectangle
        if(!floatbuffer || !recttexture || filtering) return half;
        return &depthfxformats[0];
    }
    return precision ? &depthfxformats[2] : rgba;
}

const GLenum *depthfxtexture::colourformatlist() const
{
    return depthfxformatentry(capfloattex, capfbo, fpdepthfx != 0, capfloatbuffer, usesrecttexture(), usesfiltering(),
                              depthfxprecision != 0);
}

bool depthfxtexture::screensized() const { return depthfxrect != 0; }
bool depthfxtexture::usesrecttexture() const { return depthfxrect && caprecttex; }
bool depthfxtexture::usesfiltering() const { return depthfxfilter != 0; }

bool depthfxtexture::preparecontent()
{
    // Must precede the tests below, which read the count and the scissor area it sets.
    depthfxbounds();
    if(depthfxcount > 0 && !scissorempty()) return true;
    return debugdepthfx != 0;
}

static bool highprecisionformat(GLenum f) { return f == GL_FLOAT_R_NV || f == GL_RGB16F_ARB || f == GL_RGB16; }

// the whole view, before the scissor narrows the drawing to the balls: what
// lies outside it reads as far (white) rather than as last frame's depths
void depthfxtexture::clearcontent()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool depthfxtexture::drawcontent()
{
    depthfxing = true;
    // While this is -1 chooseshader picks no soft shader, which would read the target being drawn.
    refractmode = -1;
    // The first two ways use depthfxfpscale and pass no ball depths; the last uses the smaller
    // depthfxscale and needs the depths gathered for this capture.
    if(highprecisionformat(colourformat)) drawdepthfxobstacles(depthfxmin, depthfxmax, float(depthfxfpscale), nullptr, 0);
    else if(depthfxemuprecision && !depthfxfilter)
        drawdepthfxobstacles(depthfxmin, depthfxmax, float(depthfxfpscale), nullptr, -3);
    else drawdepthfxobstacles(depthfxmin, depthfxmax, float(depthfxscale), depthfxdepths, depthfxcount);
    refractmode = 0;
    depthfxing = false;
    // False when debugdepthfx alone forced the drawing and no ball was gathered.
    return depthfxcount > 0;
}

void depthfxtexture::drawdebugoverlay(int w, int h)
{
    if(depthfxcount <= 0) return;
    if(!scissorempty())
    {
        glColor3f(0, 1, 0);
        debugbox(scissorx1, scissory1, scissorx2, scissory2, w, h, false);
    }
    glColor3f(0, 0, 1);
    mergeblurtiles(blurtiles, [&](const tilerect &r) {
        float x1, y1, x2, y2;
        tilebox(r, x1, y1, x2, y2);
        debugbox(x1, y1, x2, y2, w, h, false);
    });
    glColor3f(1, 1, 1);
}
