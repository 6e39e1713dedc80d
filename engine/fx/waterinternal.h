// What the water surfaces and the reflection slots share inside the effects:
// the slot records, the settings both read and the small decisions taken
// before any GL is touched (kept apart so they can be checked on their own).
#pragma once
#include <stdint.h>
#include "util/util.h"
#include "util/geom.h"

struct matface;
struct queryrecord;

// the settings of the water and reflection units
extern int waterreflect, waterrefract, waterenvmap, waterfallrefract, refractfog;
extern int watersubdiv, waterlod, waterspec;
extern int reflectsize, maxreflect, waterfade, oqwater, maskreflect, reflectscissor, reflectvfc;

// Liquid surfaces lie this far below the face the octree stores.
const float liquidsink = 1.1f;
// the camera exactly on the drawn surface still counts as above it
inline bool cameraunderwater(float camz, int height) { return camz < height - liquidsink; }

// One water plane whose faces share reflection and refraction textures.
struct reflectslot
{
    int height = -1;         // -1 free
    int depth = 0;           // deepest face of the plane this frame
    unsigned int tex = 0, refracttex = 0;
    int lastused = 0, lastrendered = 0; // realclock stamps
    queryrecord *query = nullptr;
    dynarray<matface *> faces;
    float texmatrix[16];     // clip space of the frame its textures were rendered in, to 0..1

    bool usedthisframe(int now) const { return height != -1 && lastused == now; }
};
enum { maxreflectslots = 16 };
extern reflectslot reflectslots[maxreflectslots], waterfallslot;
extern int reflectionsused, lastreflectpick, lastcapturedslot;

// GL-free parts of the slot work, so the tests can drive them.
// the face's plane into a slot; textures are made unless nowater or make is false
void addreflectionsurface(matface &m);
void addwaterfallsurface(matface &m);
// the edge of the reflection textures: 1 << reflectsize, halved to fit the
// window without framebuffer objects, then to fit the hardware limit
int reflecttexturesize(int sizebits, bool fbo, int winw, int winh, int hwlimit);
// the slots capturereflections renders this frame, in order: it writes their
// indices and returns how many; the rotation position moves on
int capturerotation(int now, bool queriesok, int *out);
// which views a slot gets for a camera at camz: 1 reflection, 2 refraction
int slotviews(const reflectslot &s, float camz, bool reflect, bool refract);
// The screen box of a slot's faces under the model-view-projection mvp
// (column-major) with the projection's x and y scales px, py: false when the
// faces fill the view (no scissor); angles and the pixel scissor otherwise.
bool reflectionbounds(const reflectslot &s, const float *mvp, float px, float py, int size, int originx, int originy,
                      float angles[4], int scissor[4]);
// the slot's projective matrix from the frame's model-view-projection
void refreshtexmatrix(reflectslot &s, const float *mvp);

// Water decisions: the depth parameter of a face (f, 1 - f), the
// fixed-function alpha, and the wave level of detail.
float waterdepthfade(int depth, int fogdist);
float waterdepthparam(int depth, int fogdist, bool above, bool reflects);
float waterffalpha(int depth, int fogdist, bool nowaterpath, bool refract, bool reflects, bool above);
// the grid step wanted for the square at (x, y, z) of the size, seen from cam
unsigned wavestep(const vec3 &cam, int x, int y, int z, int size, int lod, int subdiv);
// the wave height of (x, y) inside the square x1, y1 .. x1 + size at time t
float waveheight(float x, float y, int x1, int y1, int size, float z, float t);

// Drawing liquid tops (kind 1 water, 2 lava) with the variant of the current
// draw: a flat quad into the open GL_QUADS batch, a grid of strips over the
// square of a step, and the level-of-detail walk, which returns the step the
// square wanted (at least twice its size: nothing drawn, the caller merges).
void drawwaterquad(int x, int y, int z, int xsize, int ysize, int kind);
void drawwavegrid(int step, int x, int y, int z, int size, int kind);
unsigned subdividewaves(int x, int y, int z, int size, int kind);
