// What the units of the world geometry share among themselves: the builder,
// merged faces, t-joints, the frustum, the occlusion-query pool and the state
// of one world pass.
#pragma once
#include "engine/geometry/geometry.h"

struct texslot;
struct mergerec;

// ---------------------------------------------------------------------------
// Settings of the geometry unit

extern int floatvtx, printvbo, vbosize, lodsize, filltjoints, vacubemax, vacubesize, vacubemin;

// ---------------------------------------------------------------------------
// Shared GL buffer blocks (vertexarray.cpp)

enum { vbovertices = 0, vboindices = 1, vboskyindices = 2 };
void makevbo(int kind, const uint8_t *data, int size, vertexarray **arrays, int count);
void dropvbo(uint32_t id);
uint8_t *appendpendingvbo(vertexarray *va, int kind, int count, int elemsize);
int pendingvbocount(int kind);          // elements waiting in the kind's pending block
vertexarray *firstpendingarray(int kind); // first array waiting on it, or null
void flushpendingvbos(int kind);        // -1: vertices, indices, sky indices
vertexarray *newvertexarray(int x, int y, int z, int size);

// ---------------------------------------------------------------------------
// The builder (vabuilder.cpp): one cell's geometry before it becomes an array

struct buildvertex
{
    uint16_t x, y, z;   // eighths, block-relative
    int16_t u, v;       // lightmap coordinates
    uint8_t n[3];       // normal bytes
};

struct vabuilder
{
    dynarray<buildvertex> vertices;
    dynarray<matface> matsurfs;          // collectmatfaces appends here
    dynarray<cubeentlists *> modellists; // cube entity lists holding map models
    dynarray<grassface> grassfaces;
    dynarray<uint16_t> borderskyindices, explicitskyindices;
    int trianglecount = 0;
    int skyfacemask = 0;
    int skyfloor = 2147483647; // block-relative units
    // true when there is anything to make an array of
    bool hascontent() const;
};
extern vabuilder vabuild;

// per-array state beside the builder
extern uint16_t receivermin[3], receivermax[3]; // eighths, block-relative
extern double borderskyarea;

void convertvertices(const buildvertex *v, int count, uint8_t *out, const vec3 &blockorigin8);
int addbuildvertex(const buildvertex &v);
void emitface(int orient, const uint16_t corners[4][3], int slot, const lightsurface *surface,
              const uint8_t *normals, int firsttjoint, int envmap);
int shadowfacing(const uint16_t corners[4][3]);
int openborderfaces(const cube &c, int x, int y, int z, int size, int out[6]);
bool isfullboundaryface(const cube &c, int orient);
void clipfacerect(const cube &c, int orient, const ivec3 &origin, int size, mergerec &rect);
void collectborderskyfaces(const cube &c, const ivec3 &origin, int size);
void emitborderskyfaces(const ivec3 &origin, int size);
void optimisebatches();
void fillvertexarray(vertexarray *va);
void resetbuilder();

// ---------------------------------------------------------------------------
// Subdivision and merged faces (vasubdivide.cpp)

struct mergedface
{
    uint8_t orient;
    uint16_t slot, envmap;
    uint16_t corners[4][3];
    const lightsurface *surface;
    const uint8_t *normals;
    int firsttjoint;
};
extern dynarray<mergedface> mergelevels[13];
extern int maxmergelevel, mergeflags;

// ---------------------------------------------------------------------------
// T-joints (tjoints.cpp)

struct tjoint
{
    int next;
    uint16_t param;
    uint8_t edge; // 4 x orientation + edge number
};
extern dynarray<tjoint> tjoints;
void reduceedgestep(int step[3]);
// the dominant axis of an edge direction, as the t-joint lines pick it
int edgedominantaxis(const int d[3]);

// ---------------------------------------------------------------------------
// Frustum (visibility.cpp)

extern plane frustumplanes[5]; // left, right, bottom, top, forward
extern float frustumfog, boxnearoffset[5], boxfaroffset[5];
extern float halffovx, halffovy;
extern int oqfrags, oqreflect, oqdist, oqgeom, oqbatch, zpass;
void setviewfrustum(float yaw, float pitch, const vec3 &eye, float left, float right, float bottom, float top);
// the cube's frustum state: 0 inside, 1 crossing, 2 fogged, 3 outside
int cubefrustumstate(const ivec3 &o, int size);
// outside one of the five planes (the first step of the cube test)
bool cubeoutsideplanes(const ivec3 &o, int size);
int vaviewdistance(const vertexarray *va, const vec3 &eye);
void buildreflectedlist(dynarray<vertexarray *> &list, int forced);

// ---------------------------------------------------------------------------
// Occlusion queries (occlusion.cpp)

struct queryrecord
{
    const void *queryowner;
    uint32_t queryid;
    int querysamples; // -1 until read
};
void flipquerybanks();
queryrecord *allocquery(const void *owner);
bool queryhidden(queryrecord *q);
int readquerysamples(queryrecord *q); // waits for the result
void resetqueryowners();
struct worldpassstate;
void drawarrayquerybox(worldpassstate &state, queryrecord *q, vertexarray *va);
void drawquerybox(const ivec3 &o, const ivec3 &size, const vec3 &eye, int shift, const ivec3 &offset);

// ---------------------------------------------------------------------------
// One world pass (worldpass.cpp, texbatches.cpp)

struct worldpassstate
{
    bool colormaskon = true, depthmaskon = true;
    bool glowunitenabled = false, needglowpass = false;
    uint32_t curvertbuf = 0;
    float fogplanez = -1;
    int diffuseunit = 0, lightmapunit = 1, glowunit = -1, fogunit = -1, causticsunit = -1;
    float passcolour[4] = {1, 1, 1, 1};
    float glowcolour[3] = {1, 1, 1};
    uint32_t unittextures[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    texslot *curslot = nullptr;
    float texgenparams[4] = {0, 0, 0, 0};
    int texgendim = -1;
    bool glowtexgendone = false;
    int dynlightcount = 0;
    uint32_t dynlightmask = 0;
};

extern ivec3 renderoffset; // (-1, -1, -1) none
bool setrenderoffset(vertexarray *va, bool shadow);
void setvertexpointers(worldpassstate &state, int pass, vertexarray *va);
// draws every triangle of the array with its buffers already bound
void drawalltriangles(vertexarray *va);

void queuebatches(vertexarray *va, const texbatch *first, int count, intptr_t indexpos);
void drawbatchlist(worldpassstate &state, int pass);
