// Reduced frames drawn into textures: the glare scene (only what glows), one
// face of a cube map, and the view reflected in or refracted through a water
// plane.  Each sets the pass flags the drawing parts test, draws in a fixed
// order and restores what it changed.  The environment maps are captured from
// the cube faces at the end of every rebuild that collected their probes.
#pragma once
#include "util/geom.h"
#include "engine/render/render.h"

struct dynent;

extern int reflectmms, envmapsize;

// the six faces at pos into a new cube texture of 2^n texels a side
GLuint captureenvmap(const vec3 &pos, int n);

// the camera of cube-map faces, made on first use
dynent &cubemapcamera();

void drawglarescene();
void rendercubeface(int size, const vec3 &pos, float yaw, float pitch, const cubemapside &side);
// a plane below zero is the waterfall refraction
void renderwaterview(float z, bool refract, bool clear);

// ---------------------------------------------------------------------------
// What a water view will do, decided before any GL is touched

struct waterviewsettings
{
    int renderpath;
    bool fbo;
    int waterfog, waterrefract, waterfade, refractfog, reflectclip, caustics;
};

struct waterviewplan
{
    bool clearonly;       // a refraction without water fog is just the water colour
    float reflectz;
    bool reflect;
    int refractmode;
    bool fadepass, fogpass;
    bool glfogoff;        // the fixed path fogs by turning GL fog off instead
    bool clip;            // the oblique near plane at the water
    float clipplane[4];
    bool sky, caustics;
};
waterviewplan planwaterview(float z, bool refract, float camz, const waterviewsettings &s);

// The height of the clip plane, before mirroring, for a camera at camz.
float waterclipheight(float z, float camz, int reflectclip, int refractmode);

// the fog of a cube face at a point of this material: water or lava, else air
int cubefacefog(int material);
