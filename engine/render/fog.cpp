// The fog settings, the 1D ramp of the depth fog below water, the shaders'
// fog plane, depth offsets and the oblique near plane.
#include <math.h>
#include <string.h>
#include "engine/render/fog.h"
#include "engine/render/view.h"
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "engine/render/texture.h"
#include "engine/core/core.h"

INTVAR(fog, 16, 4000, 1000024, bitoverrideonly);
INTVAR(fogcolour, 0, 0x8099B3, 0xFFFFFF, bitoverrideonly);
FLOATVAR(polygonoffsetfactor, -3.0f, 0);
FLOATVAR(polygonoffsetunits, -3.0f, 0);
FLOATVAR(depthoffset, 0.01f, 0);
INTVAR(reflectclip, 0, 6, 64, 0);

float reflectz = 1e16f;
float clipmatrix[16];

bool reflectingview() { return reflectz < 1e15f && reflectclip != 0; }

// ---------------------------------------------------------------------------
// The fog ramp

static GLuint fogramptex = 0;

// The fog's share from the water's surface (s = 0) to the fog distance (s = 1).
// A ramp of two texels under bilinear filtering would rise only between their
// centres, from a quarter to three quarters of the way: shallow water would
// get no tint at all. Enough texels make the half-texel ends vanish.
void makefogramp()
{
    enum { ramplength = 256 };
    uint8_t ramp[ramplength][2];
    int n = ramplength;
    for(int i = 0; i < n; i++)
    {
        ramp[i][0] = 255;
        ramp[i][1] = uint8_t(i * 255 / (n - 1));
    }
    if(!fogramptex) glGenTextures(1, &fogramptex);
    uploadteximage(fogramptex, n, 1, ramp, clamps | clampt, false, GL_LUMINANCE_ALPHA, GL_TEXTURE_1D, false, true);
}

unsigned int fogramptexture()
{
    if(!fogramptex) makefogramp();
    return fogramptex;
}

void bindfogramp()
{
    if(!fogramptex) makefogramp();
    glBindTexture(GL_TEXTURE_1D, fogramptex);
}

void freefogramp()
{
    if(!fogramptex) return;
    glDeleteTextures(1, &fogramptex);
    fogramptex = 0;
}

// ---------------------------------------------------------------------------
// Fog plane of the shaders

static void sendfogplane(const float selector[4], const float plane[4], bool immediate)
{
    if(immediate)
    {
        sendenvparamv("fogselect", paramvertex, 8, selector);
        sendenvparamv("fogplane", paramvertex, 9, plane);
    }
    else
    {
        queueenvparamv("fogselect", paramvertex, 8, selector);
        queueenvparamv("fogplane", paramvertex, 9, plane);
    }
}

void loadfogplane(float scale, float offset, bool immediate, float selecty, float selectz)
{
    float selector[4] = { 1, selecty, selectz, 0 }, plane[4] = { 0, 0, 0, 0 };
    if(scale || offset)
    {
        selector[0] = 0;
        plane[2] = scale;
        plane[3] = -offset;
    }
    sendfogplane(selector, plane, immediate);
}

void loadfogplanev(const float plane[4], bool immediate)
{
    static const float noselect[4] = { 0, 0, 0, 0 };
    sendfogplane(noselect, plane, immediate);
}

// ---------------------------------------------------------------------------
// Depth offset: a nudge of the projection's depth pulls coplanar geometry in
// front of the world; polygon offset is the fallback when it is 0.

void pushdepthoffset(GLenum mode)
{
    if(depthoffset == 0)
    {
        glPolygonOffset(polygonoffsetfactor, polygonoffsetunits);
        glEnable(mode);
        return;
    }
    bool reflecting = reflectingview();
    float m[16];
    memcpy(m, reflecting ? clipmatrix : viewmatrices.projection, sizeof(m));
    m[14] += depthoffset * viewmatrices.projection[10];
    glMatrixMode(GL_PROJECTION);
    if(!reflecting) glPushMatrix();
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
}

void popdepthoffset(GLenum mode)
{
    if(depthoffset == 0)
    {
        glDisable(mode);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    if(reflectingview()) glLoadMatrixf(clipmatrix);
    else glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// ---------------------------------------------------------------------------
// Oblique near plane

static float sign(float x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

void obliqueclipmatrix(float a, float b, float c, float d, float out[16])
{
    const float *inv = viewmatrices.invmodelview, *p = viewmatrices.projection;
    float q[4];
    for(int j = 0; j < 4; j++) q[j] = a * inv[4 * j] + b * inv[4 * j + 1] + c * inv[4 * j + 2] + d * inv[4 * j + 3];
    memcpy(out, p, 16 * sizeof(float));
    float corner[4] = { (sign(q[0]) + p[8]) / p[0], (sign(q[1]) + p[9]) / p[5], -1, (1 + p[10]) / p[14] };
    float s = 2 / (q[0] * corner[0] + q[1] * corner[1] + q[2] * corner[2] + q[3] * corner[3]);
    out[2] = q[0] * s;
    out[6] = q[1] * s;
    out[10] = q[2] * s + 1;
    out[14] = q[3] * s;
}

void pushprojection(const float matrix[16])
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(matrix);
    glMatrixMode(GL_MODELVIEW);
}

void popprojection()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
