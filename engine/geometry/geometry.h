// World geometry and visibility: vertex arrays, lightmaps and the baker.
// Until the geometry builder lands this holds the entries the world calls,
// each doing the least its callers rely on.
#pragma once
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"

struct cube;
struct matface;   // material face record (engine/world/matsurfaces.h)
struct mapentity;

// lightmap record of one face (16 bytes, the same in memory and in map files)
struct lightsurface
{
    uint8_t lmtexcoords[8];
    uint8_t lmwidth, lmheight;
    uint16_t lmx, lmy;
    uint16_t lmid; // 0..5 reserved textures (2 bright), 6 and up baked pages
};

enum { lmidambient = 0, lmidbright = 2, lmiddark = 4, lmidreserved = 6 };

// the shared set every not-yet-lit cube points at: zero except lmid 2
extern lightsurface brightsurfaces[6];

// geometry batch of an octree subtree; the builder adds its buffers and lists
struct vertexarray
{
    // 1 merged faces collected below, 2 a cube below has merged faces that are
    // not merge roots, 4 merged faces emitted here
    int buildflags;

    // what the material surfaces read and annotate; the builder fills them
    matface *matfaces = nullptr; // the array's material faces, merged (new[], owned by the array)
    int matfacecount = 0;
    ivec3 vaorigin;              // the cube the array was built from
    int vasize = 0;
    int occluded = 0;            // occlusion state; vaoccluded and above are not drawn
    vertexarray *nextvisible = nullptr;   // the frame's visible list
    vertexarray *nextreflected = nullptr; // the arrays visible in the water view being drawn
};

enum { vaoccluded = 2 };

// every vertex array of the world in creation order, and the heads of the
// frame's two visible lists (filled by the visibility pass)
inline dynarray<vertexarray *> vertexarrays;
inline vertexarray *visibleva = nullptr, *reflectedva = nullptr;

void freevertexarray(vertexarray *va, bool reparent);
void rebuildworldgeometry(bool envmaps);

void newcubesurfaces(cube &c);
void freecubesurfaces(cube &c);
void setbrightsurfaces(cube &c);

// lighting: the light entity whose falloff at the point is strongest, null for none
mapentity *strongestlight(const vec3 &pos, const vec3 &normal);
// the 32 caustics textures, once
void loadcausticframes();

// baking: the 250 ms timer sets bakecheck; Escape sets bakeaborted
extern bool bakecheck, bakeaborted;
void pollbakeabort();

// ---------------------------------------------------------------------------
// World drawing, as the frame and the HUD use it

// frustum, PVS and the visible list of the frame, from cameraent and the view matrices
void computevisibility(float fov, float fovy);
void drawworldgeometry(float causticstrength, bool fogpass);
void drawwireoutline();
void drawmapmodels();
int queriesused();          // occlusion queries of this frame
int viewcellcount();        // stored PVS view cells, 0 without a PVS
void pickviewcell(const vec3 &campos);

// draw calls and texture batches of this frame; the frame zeroes them
inline int drawcallcount = 0, texbatchcount = 0;
// the world statistics of the HUD
struct worldstats
{
    int worldtris = 0, worldverts = 0;   // of all vertex arrays
    int visibletris = 0, visibleverts = 0; // drawn this frame
    int vacount = 0, lmpagecount = 0;
};
inline worldstats worldstatcounters;

extern int caustics, outline; // outline: the editor outline colour, 0 none

// the views of the render targets and water planes
void drawreflectedworld(bool caustics, bool fogpass); // the arrays visible in a water view
void drawreflectedmapmodels();                         // reflection, refraction and glare views, no queries
void drawshadowreceivers();                            // the shadow map's depth peel, in the current scissor box
// the world inside the box into the depth-effect target; a negative count splits the ranges
void drawdepthfxobstacles(const vec3 &bbmin, const vec3 &bbmax, float scale, const float *ranges, int count);

// the world renderer's and lighting's GL objects and state (a GL reset, map changes)
void freeworldrender();
void freelightmapgltextures();
void resetlighting();
