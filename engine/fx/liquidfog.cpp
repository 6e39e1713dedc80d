// The fog of the medium the camera is in and the screen tint under a liquid.
// The fog distance of a medium mix blends on a logarithmic curve while its
// colour blends linearly, so fog thins quickly as the camera leaves the water.
// The liquids' colours and fog distances are the water's.
#include <math.h>
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/core/core.h"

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
