// The depth effect: each frame with explosions that cut into the world, a
// small target receives the depth of the geometry around them, which the soft
// explosion shaders read to fade their fragments near walls and floors.  This
// holds its settings, the gathering of the area to draw and its debug view.
#include "engine/fx/explosioninternal.h"
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/core/core.h"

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

bool depthfxready() { return depthfx && depthfxtarget.rendertex && depthfxcount > 0; }

void capturedepthfx()
{
    if(!depthfx || renderpath == pathfixed) return;
    glDisable(GL_FOG);
    int size = 1 << depthfxsize;
    depthfxtarget.refresh(size, size, blurdepthfx, blurdepthfxsigma / 100.0f);
    glEnable(GL_FOG);
}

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
    float m = 4.0f * t.blursize;
    marktilesfor(t.blurtiles, x1, y1, x2, y2, t.vieww ? m / t.vieww : 0, t.viewh ? m / t.viewh : 0);
}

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
    depthfxcount = balls.gatherdepthranges(depthfxparts, depthfxdepths, 4, depthfxmin, depthfxmax);
    finishdepthbox(depthfxtarget, viewmatrices.mvp, depthfxcount, depthfxmin, depthfxmax);
}

void showdepthfxdebug()
{
    if(depthfx) depthfxtarget.showdebug();
}
