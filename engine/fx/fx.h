// Effects: particles, decals, water and reflections, sky, glare, the depth
// effect, grass, the liquid fog and tint, the drawing of the material surfaces
// far to near, and the scene captures (the glare scene, cube faces, water
// views and the environment maps captured when a rebuild of the geometry is
// done).
#pragma once
#include <stdint.h>
#include "util/geom.h"
#include "util/containers.h"

struct dynent;

void setupparticles();    // once at start-up, after the standard shaders; again when maxparticles changes
void loaddecals();        // once at start-up
void tickparticles();     // once a frame, after the camera update
void releaseparticlegl(); // resetgl
void freereflections();   // resetgl and the world reset
void freeglaretarget();   // resetgl
void freedepthfx();       // resetgl

// ---------------------------------------------------------------------------
// Drawing a frame, in the order the frame calls them

void captureglare();
void capturedepthfx();
void capturereflections();
void pickreflections();   // this frame's water planes and their queries
bool skyneedslimit();     // the sky is then drawn first, limited to sky faces
void drawsky(int farplane, bool limited);
void drawdecals(int update);
void drawwater();
void drawgrass();         // after the water, in the main view and the refractions
void drawparticles(int timestep); // 0 in extra views
void blendglare();
void showglaredebug();    // the HUD's views of the glare and depth-effect targets
void showdepthfxdebug();
extern int debugglare, debugdepthfx;
extern int reflectionpasscount; // water reflection passes of the frame

// ---------------------------------------------------------------------------
// Particles, as the game modules emit them.  A kind is a row of the table of
// 37 (renderer, colour, size); a kind outside it, or one without a renderer,
// emits nothing.  Emitters do nothing while the shadow map is drawn or once the
// game's objects are drawn in the frame (particlesuppressed).

// count particles around p (radius 150), fades spread up to 3 x fade
void emitsplash(int kind, int count, int fade, const vec3 &p);
// the same on frames where the emission timer fired, and then only one in chance
void emitsplashtimed(int kind, int count, int fade, const vec3 &p, int chance);
// particles along the segment, two a unit, at most maxtrail
void emittrail(int kind, int fade, const vec3 &from, const vec3 &to);
// One text within 128 units of the camera.  A text starting with "@" is copied
// (and drawn without the "@"); any other must outlive the particle.
void emittext(const vec3 &p, const char *text, int kind, int fade);
void emitmeter(const vec3 &p, float value, int kind, int fade); // value 0..1 filled
// one band from one point to another; a tracked renderer moves it with its owner
void emitflare(const vec3 &from, const vec3 &to, int fade, int kind, dynent *owner);
// an explosion sphere growing to maxsize; a negative fade lasts 25 ms a unit of growth
void emitfireball(const vec3 &p, float maxsize, int kind, int fade);
// drops the tracked particles of an owner; null drops every tracked particle
void dropownerparticles(dynent *owner);
void wipeparticles(); // every particle of every renderer, at the map reset

// ---------------------------------------------------------------------------
// The fog of a medium mix (liquidfog.cpp): start and end distances and colour.
struct fogsettings
{
    float start = 0, end = 0;
    vec3 colour;
};
// what applyfog sets, without touching GL
fogsettings computefog(int fogmat, float fogblend, int abovemat);
// the GL fog and clear colour of the camera's medium, fogblend of it over abovemat
void applyfog(int fogmat, float fogblend, int abovemat);
// one medium's share: colour weight cw, distance weight dw
void addfogparams(int mat, float &start, float &end, float cw, float dw, vec3 &colour);
// one medium's share of the screen tint
void addliquidtint(int mat, vec3 &colour, float weight);

// ---------------------------------------------------------------------------
// What the map reset and the material faces ask of the effects

void removealldecals(); // the map reset
// glare: the glare pass is on; waterfallrefract: waterfalls refract what lies
// behind them
extern int glare, waterfallrefract;
struct matface;
struct gltexture;
// one lava top face: into the open primitive, or its own while vertwater animates
void drawlavaface(const matface &m, gltexture *tex, float scale);
// the waterfalls' refraction texture on unit tmu, its matrix on unit matrixtmu
void bindwaterfallrefraction(int tmu, int matrixtmu);

// ---------------------------------------------------------------------------
// What the render targets and the water and cube-map views read

// the water views: refraction and its alpha fade, the fixed path's refraction fog
extern int waterrefract, waterfade, refractfog;
// water and reflection settings the rest of the engine reads
extern int waterreflect, waterspec;

// The depth effect: its settings, and what depthfxbounds gathers each frame
// (the count of soft particles, their depth ranges and the box around them).
struct vec3;
extern int depthfxrect, depthfxfilter, depthfxprecision, fpdepthfx, depthfxemuprecision, depthfxscale, depthfxfpscale;
extern int depthfxcount;
extern float depthfxdepths[4];
extern vec3 depthfxmin, depthfxmax;
extern bool depthfxing; // the depth-effect pass is being drawn
void depthfxbounds();

// ---------------------------------------------------------------------------
// What the world pass asks of the reflections

struct vertexarray;
struct ivec3;

// ---------------------------------------------------------------------------
// Decals, as the game modules and the particles make them

// A decal of a type (0 scorch, 1 blood, 2 bullet) cut from the faces around
// centre that face along surface (a unit normal); info picks the picture's
// quarter where the type has them.  Nothing is made while decals is off or
// farther than maxdecaldistance from the camera.
void spawndecal(int type, const vec3 &centre, const vec3 &surface, float radius, const uint8_t colour[3], int info);

// ---------------------------------------------------------------------------
// Sky and glare (sky.cpp, glare.cpp)

// the cloud box's six textures as the sky box's, and the cloud layer's; a
// null entry draws the placeholder
extern gltexture *cloudtextures[6], *cloudoverlaytex;
// what the last drawsky found: the box faces needed (lf, rt, ft, bk, dn, up
// in bits 0..5) and the lowest sky height to reach down to (0: no cut)
extern int skyfacemask, skyfloor;

// ---------------------------------------------------------------------------
// Material faces in drawing order (matorder.cpp)

// the camera point and the axes the camera looks along most, first to last
struct matfaceview
{
    ivec3 ref;
    int axes[3];
};
void setupmatfaceview(matfaceview &v, const vec3 &campos, float yaw, float pitch, bool reflecting, float mirrorz);
// the view of the pass being drawn: the camera, mirrored in a reflection
void currentmatfaceview(matfaceview &v);
// < 0 when a is drawn before b (farther), > 0 after, 0 undecided
int comparematfaces(const matface &a, const matface &b, const matfaceview &v);
// the faces the current pass draws, far to near
void collectvisiblematfaces(dynarray<matface *> &out);

// ---------------------------------------------------------------------------
// Material drawing (matdraw.cpp)

void drawmaterials();
void drawfallface(const matface &m, gltexture *tex, float scale, float inset, int kind);
void drawmatoutlines(const dynarray<matface *> &faces);
void drawmatfacequad(int orient, int x, int y, int z, int ext1, int ext2, float inset);
