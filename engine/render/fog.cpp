// Fog, the liquid tint, the shaders' fog plane, depth offsets and the oblique
// near plane.  The fog distance of a medium mix blends on a logarithmic curve
// while its colour blends linearly, so fog thins quickly as the camera leaves
// the water.
#include <math.h>
#include <string.h>
#include "engine/render/fog.h"
#include "engine/render/view.h"
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "engine/world/world.h"
#include "engine/fx/fx.h"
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
// Fog of the medium

static void addliquidfog(const unsigned char rgb[3], int liquidfog, float &end, float cw, float dw, vec3 &colour)
{
    colour += vec3(rgb[0], rgb[1], rgb[2]) * (cw / 255);
    int e = 4 * liquidfog;
    if(e < 32) e = 32;
    if(e > fog) e = fog;
    end += dw * e;
}

void addfogparams(int mat, float &start, float &end, float cw, float dw, vec3 &colour)
{
    unsigned char rgb[3];
    switch(mat)
    {
        case materialwater:
            watertint(rgb[0], rgb[1], rgb[2]);
            addliquidfog(rgb, waterfog, end, cw, dw, colour);
            break;
        case materiallava:
            lavatint(rgb[0], rgb[1], rgb[2]);
            addliquidfog(rgb, lavafog, end, cw, dw, colour);
            break;
        default:
            colour += vec3((fogcolour >> 16) & 0xFF, (fogcolour >> 8) & 0xFF, fogcolour & 0xFF) * (cw / 255);
            start += dw * ((fog + 64) / 8);
            end += dw * fog;
            break;
    }
}

fogsettings computefog(int fogmat, float fogblend, int abovemat)
{
    fogsettings f;
    float logblend = logf(1 + 255 * fogblend) / logf(256);
    addfogparams(fogmat, f.start, f.end, fogblend, logblend, f.colour);
    if(fogblend < 1) addfogparams(abovemat, f.start, f.end, 1 - fogblend, 1 - logblend, f.colour);
    return f;
}

void applyfog(int fogmat, float fogblend, int abovemat)
{
    fogsettings f = computefog(fogmat, fogblend, abovemat);
    GLfloat colour[4] = { f.colour.x, f.colour.y, f.colour.z, 1 };
    glFogf(GL_FOG_START, f.start);
    glFogf(GL_FOG_END, f.end);
    glFogfv(GL_FOG_COLOR, colour);
    glClearColor(colour[0], colour[1], colour[2], 1);
    if(renderpath != pathfixed) loadfogplane(0, 0, false);
}

void addliquidtint(int mat, vec3 &colour, float weight)
{
    if(mat != materialwater && mat != materiallava)
    {
        colour += vec3(weight, weight, weight);
        return;
    }
    unsigned char rgb[3];
    if(mat == materialwater) watertint(rgb[0], rgb[1], rgb[2]);
    else lavatint(rgb[0], rgb[1], rgb[2]);
    int m = rgb[0] > rgb[1] ? rgb[0] : rgb[1];
    if(rgb[2] > m) m = rgb[2];
    int d = 32 + 7 * m / 8;
    if(d > 255) d = 255;
    for(int k = 0; k < 3; k++)
    {
        float c = float(rgb[k]) / d;
        colour[k] += weight * (c > 0.4f ? c : 0.4f);
    }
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
