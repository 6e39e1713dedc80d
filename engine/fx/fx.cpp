#include "engine/fx/fx.h"
#include "engine/world/world.h"
#include "engine/core/core.h"

// no effect exists yet: nothing to prepare, advance or release
void setupparticles() {}
void loaddecals() {}
void tickparticles() {}
void releaseparticlegl() {}
void freereflections() {}
void freeglaretarget() {}
void freedepthfx() {}

// nothing to draw yet
void tickdynlights() {}
void captureglare() {}
void capturedepthfx() {}
void capturereflections() {}
void pickreflections() {}
bool skyneedslimit() { return false; }
void drawsky(int farplane, bool limited) {}
void drawdecals(int update) {}
void drawwater() {}
void drawgrass() {}
void drawparticles(int timestep) {}
void blendglare() {}
void showglaredebug() {}
void showdepthfxdebug() {}
int debugglare = 0, debugdepthfx = 0;
int reflectionpasscount = 0;
INTVAR(reflectdist, 0, 2000, 10000, 0);

// no dynamic light exists yet: none is visible, chosen or bound
void gathervisibledynlights() {}
void pickvadynlights(vertexarray *va) {}
int binddynlightparams(vertexarray *va, const ivec3 &offset) { return 0; }
void dynlightcolourat(const vec3 &pos, vec3 &colour) {}

// The liquid colours travel in the map header; all zero means the default.
static void headercolour(const uint8_t *c, int dr, int dg, int db, unsigned char &r, unsigned char &g, unsigned char &b)
{
    bool set = c[0] || c[1] || c[2];
    r = set ? c[0] : dr;
    g = set ? c[1] : dg;
    b = set ? c[2] : db;
}
void watertint(unsigned char &r, unsigned char &g, unsigned char &b) { headercolour(curmapheader.watercolour, 20, 70, 80, r, g, b); }
void lavatint(unsigned char &r, unsigned char &g, unsigned char &b) { headercolour(curmapheader.lavacolour, 255, 64, 0, r, g, b); }
INTVAR(waterfog, 0, 150, 10000, bitoverrideonly);
INTVAR(lavafog, 0, 50, 10000, bitoverrideonly);

// nothing reflects, refracts or fades yet; the settings keep their defaults
int waterrefract = 1, waterfade = 1, refractfog = 1;
gltexture *skyboxtextures[6] = {};
// no soft particles: nothing is gathered
int depthfxrect = 0, depthfxfilter = 1, depthfxprecision = 0, fpdepthfx = 0, depthfxemuprecision = 1, depthfxscale = 64,
    depthfxfpscale = 4096;
int depthfxcount = 0;
float depthfxdepths[4] = { 0, 0, 0, 0 };
vec3 depthfxmin(1e16f, 1e16f, 1e16f), depthfxmax(0, 0, 0);
bool depthfxing = false;
void depthfxbounds() { depthfxcount = 0; }
