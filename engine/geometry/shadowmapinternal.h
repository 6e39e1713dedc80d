// The shadow map: one orthographic view along the shadow direction over a
// square in front of the camera, into which dynamic objects draw themselves
// as casters; the world then samples it through the shadow-map variants of
// its shaders.  Casters mark their footprint in the target's scissor box and
// tile mask so that only that area is drawn, blurred and received.  What the
// rest of the engine asks of it is in the door.
#pragma once
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"

extern int shadowmapsize, shadowmapradius, shadowmapheight, shadowmapdist, fpshadowmap, shadowmapprecision;
extern int shadowmapambient, blurshadowmap, blursmsigma, shadowmapcasters, shadowmapangle, shadowmapbias;
extern int shadowmappeelbias, smdepthpeel, smoothshadowmappeel;

extern float shadowoffset[2];  // sub-texel shifts of the current map
extern vec3 shadowfocus;       // top centre of the current shadow volume
extern double shadowprojection[16], shadowmodelview[16];

struct shadowmaptexture : rendertarget
{
    shadowmaptexture() : rendertarget("shadow map") {}
    const GLenum *colourformatlist() const override;
    bool swapsafterblur() const override { return true; }
    bool drawcontent() override;
    bool drawrect(int &x, int &y, int &w, int &h) override;
    bool blurrect(int &x, int &y, int &w, int &h) override;
    void clearcontent() override;
    void drawdebugoverlay(int w, int h) override;
    bool debugflipped() const override { return false; }
};
extern shadowmaptexture shadowmaptarget;

void setshadowdir(int angle);

// ---------------------------------------------------------------------------
// The arithmetic, free of GL

vec3 shadowdirofangle(float degrees);
// the direction from the mean of the models toward the mean of the sky
// lights; false (dir untouched) when it has no horizontal part
bool shadowdirfrommeans(const vec3 &lights, const vec3 &models, vec3 &dir);

// The view of this refresh from the camera (eye position, degrees) and the
// map's view size: the shifts, the focus and what the footprints need.
void setshadowview(const vec3 &camera, float yaw, float pitch, int vieww, int viewh);
// the map's direction of projection in the turned view (L)
vec3 shadowprojectiondir();

// The footprint of a caster (centre, radius, half height) in -1..1 of the map.
void shadowmapbounds(const vec3 &centre, float radius, float halfheight, float &x1, float &y1, float &x2, float &y2);

// The colour of shadowed areas (0..1 each) from the setting, the map's
// ambient and its sky light.
void shadowambientcolour(int setting, int ambient, const unsigned char skylight[3], float out[3]);
