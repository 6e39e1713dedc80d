// Effects: particles, decals, water and reflections, sky, glare, the depth
// effect, dynamic lights and grass. Until they land this holds the entries
// the shell calls at start-up, once a frame and on a GL reset, and what the
// world's map life and material drawing ask of them (fxleast.cpp).
#pragma once
#include "util/geom.h"

void setupparticles();    // once at start-up, after the standard shaders
void loaddecals();        // once at start-up
void tickparticles();     // once a frame, after the camera update
void releaseparticlegl(); // resetgl
void freereflections();   // resetgl and the world reset
void freeglaretarget();   // resetgl
void freedepthfx();       // resetgl

// ---------------------------------------------------------------------------
// Drawing a frame, in the order the frame calls them

void tickdynlights();     // expires lights; the game module adds its own
void captureglare();
void capturedepthfx();
void capturereflections();
void pickreflections();   // this frame's water planes and their queries
bool skyneedslimit();     // the sky is then drawn first, limited to sky faces
void drawsky(int farplane, bool limited);
void drawdecals(int update);
void drawwater();
void drawgrass();
void drawparticles(int timestep); // 0 in extra views
void blendglare();
void showglaredebug();    // the HUD's views of the glare and depth-effect targets
void showdepthfxdebug();
extern int debugglare, debugdepthfx;
extern int reflectionpasscount; // water reflection passes of the frame

// ---------------------------------------------------------------------------
// Water and lava colours and fog

void watertint(unsigned char &r, unsigned char &g, unsigned char &b);
void lavatint(unsigned char &r, unsigned char &g, unsigned char &b);
extern int waterfog, lavafog;

// ---------------------------------------------------------------------------
// What the map reset and the material faces ask of the effects

void wipeparticles();   // the map reset
void removealldecals();
// vertwater: water and lava surfaces animate; glare: the glare pass is on;
// waterfallrefract: waterfalls refract what lies behind them
extern int vertwater, glare, waterfallrefract;
// the map's waterfall colour, else the water colour
void waterfalltint(unsigned char &r, unsigned char &g, unsigned char &b);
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

// the six sky-box textures in the order lf, rt, ft, bk, dn, up; null before a sky box is set
extern gltexture *skyboxtextures[6];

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
// What the world pass asks of the dynamic lights and reflections

struct vertexarray;
struct ivec3;
extern int reflectdist; // how far reflected and refracted geometry reaches
void gathervisibledynlights();         // once a world pass
void pickvadynlights(vertexarray *va); // the array's dynlightmask
// the shader parameters of the array's lights relative to the render offset; their count
int binddynlightparams(vertexarray *va, const ivec3 &offset);
// adds the colour of every dynamic light reaching the point (models light themselves with it)
void dynlightcolourat(const vec3 &pos, vec3 &colour);
