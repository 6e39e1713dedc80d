// What the units of the world geometry share among themselves: the builder,
// merged faces, t-joints, the frustum, the occlusion-query pool and the state
// of one world pass.
#pragma once
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "engine/models/models.h"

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
// room for count elements of the array in the kind's pending batch
uint8_t *appendpendingvbo(vertexarray *va, int kind, int count, int elemsize);
int pendingvbocount(int kind);          // elements in the kind's current range
int pendingvbobytes(int kind);          // bytes waiting in the kind's batch
// the next array starts a new range (a new vertex pointer); a full batch is uploaded first
void startpendingrange();
void flushpendingvbos(int kind);        // -1: vertices, indices, sky indices
// vertex bytes of a batch's buffers (1 MiB; 0 gives each range buffers of its own)
void setvbobatchbytes(int bytes);

// An array's contents as its builder made them, before they take their place
// in the shared buffers: the vertices converted, the sky and batch indices
// counted from the array's first vertex.  Threads make arrays into these; the
// buffers take them in the order the arrays were made.
struct stagedarray
{
    dynarray<uint8_t> vertices;
    dynarray<uint16_t> sky, indices;
    int buildtriangles = 0; // the builder's own triangle count
};
// the array of the builder's contents, staged (any thread)
vertexarray *makevertexarray(int x, int y, int z, int size, stagedarray &staged);
// its place in the buffers and the lists (the thread that draws)
void addvertexarray(vertexarray *va, const stagedarray &staged);
vertexarray *newvertexarray(int x, int y, int z, int size); // both at once

// ---------------------------------------------------------------------------
// The builder (vabuilder.cpp): one cell's geometry before it becomes an array

struct buildvertex
{
    uint16_t x, y, z;   // eighths, block-relative
    int16_t u, v;       // lightmap coordinates
    uint8_t n[3];       // normal bytes
    // fixed path: the slot and orientation whose diffuse coordinates it
    // carries, which no other may share (0 none)
    uint32_t coordkey;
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
// each thread building arrays has a builder of its own
extern thread_local vabuilder vabuild;

// per-array state beside the builder
extern thread_local uint16_t receivermin[3], receivermax[3]; // eighths, block-relative
extern thread_local double borderskyarea;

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
void stagevertexarray(vertexarray *va, stagedarray &staged);
void placevertexarray(vertexarray *va, const stagedarray &staged);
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
extern thread_local dynarray<mergedface> mergelevels[13];
extern thread_local int maxmergelevel, mergeflags;

// ---------------------------------------------------------------------------
// T-joints (tjoints.cpp)

struct tjoint
{
    int next;
    uint16_t param;
    uint8_t edge; // 4 x orientation + edge number
};
extern dynarray<tjoint> tjoints;

// one face edge on its line, from parameter start to start + length
enum
{
    edgestartfree = 1, // the start is not the end of an earlier edge of the line
    edgeendfree = 2,   // the end is not the start of a later edge
    edgereversed = 4,  // the edge runs against the line
    edgeshared = 8     // another face has the identical edge
};
struct tjointedge
{
    cube *owner;
    int start;
    uint16_t length;
    uint8_t edge, flags;
    int end() const { return start + length; }
};
// an exact line: every point is origin + t x step, t an integer
struct tjointline
{
    int step[3], origin[3];
    int axis;         // dominant axis of the step
};
struct linepoint
{
    int edge;  // index in the line's edges
    int param; // where on the line
};
// the t-joint points of one line's edges, given in the order the walk met them
// (their flags start free, reversed as found; drops and sharing are written back)
void findlinetjoints(tjointedge *const *edges, int count, dynarray<linepoint> &points);
void reduceedgestep(int step[3]);
// the dominant axis of an edge direction, as the t-joint lines pick it
int edgedominantaxis(const int d[3]);

// ---------------------------------------------------------------------------
// Frustum (visibility.cpp)

extern plane frustumplanes[5]; // left, right, bottom, top, forward
extern float frustumfog, boxnearoffset[5], boxfaroffset[5];
extern float halffovx, halffovy;
extern int oqreflect, oqdist, oqgeom, oqbatch, zpass, zpasslit, oqruns;
void setviewfrustum(float yaw, float pitch, const vec3 &eye, float left, float right, float bottom, float top);
// the cube's frustum state: 0 inside, 1 crossing, 2 fogged, 3 outside
int cubefrustumstate(const ivec3 &o, int size);
// outside one of the five planes (the first step of the cube test)
bool cubeoutsideplanes(const ivec3 &o, int size);
int vaviewdistance(const vertexarray *va, const vec3 &eye);
// from the eye to the nearest point of the box, 0 inside
float boxviewdistance(const ivec3 &bmin, const ivec3 &bmax, const vec3 &eye);
void buildreflectedlist(dynarray<vertexarray *> &list, int forced);

// ---------------------------------------------------------------------------
// The map-model pass (mapmodelpass.cpp)

extern int oqmm;
// the animation word of a map model by its trigger state, and its start time
int mapmodelanimword(const mapentity &e, int &basetime);

// ---------------------------------------------------------------------------
// Occlusion queries (occlusion.cpp)

void flipquerybanks();
int readquerysamples(queryrecord *q); // waits for the result
void resetqueryowners();
struct worldpassstate;
void drawarrayquerybox(worldpassstate &state, queryrecord *q, vertexarray *va);
// the array's query is its own or its run's: the answer of its box last frame
bool ownsquery(const vertexarray *va);
// The box of an array believed hidden joins the run of such boxes asked in
// one query, which it takes as its own; false when it may not (it showed a
// sample last frame) or no record is left.  A run ends where an array is drawn.
bool joinqueryrun(vertexarray *va);
void endqueryrun();
// the query of the array's run over the boxes of all its members, when the array is its first
void drawrunquery(worldpassstate &state, vertexarray *va);
// the boxes of the static box buffer no longer match the arrays' bounds
void staleallqueryboxes();
// where an array's vertices are drawn from: its block's middle, (0, 0, 0) with float vertices
ivec3 arrayrenderoffset(const vertexarray *va);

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
    bool litunits = false; // the lit pass's client arrays are enabled beside the vertex array
    // fixed path, lit pass: the diffuse unit may read its coordinates from the vertices
    bool diffusecoords = false, diffusetexgen = false;
};

extern ivec3 renderoffset; // (-1, -1, -1) none
bool setrenderoffset(vertexarray *va, bool shadow);
void activeunit(int unit); // the active texture unit, where there are several
// the array's buffers (with GL buffers) and the vertex pointer at its positions
void bindarraygeometry(const vertexarray *va);
void unbindworldbuffers(); // with GL buffers: none bound
void setvertexpointers(worldpassstate &state, int pass, vertexarray *va);
// draws every triangle of the array with its buffers already bound
void drawalltriangles(vertexarray *va);
// count indices of the array from the bound element buffer (or the pointer), one draw call
void drawrange(const vertexarray *va, int count, intptr_t indices);

void queuebatches(vertexarray *va, const texbatch *first, int count, intptr_t indexpos);
// the diffuse coordinates in the array's vertices, worked out again where a slot maps otherwise now
void preparediffusecoords(vertexarray *va);
void drawbatchlist(worldpassstate &state, int pass);

// ---------------------------------------------------------------------------
// Visibility, occlusion and the geometry-only passes (visibility.cpp,
// occlusion.cpp, geompasses.cpp, pvs.cpp)

extern plane savedfrustumplanes[5];
extern vertexarray *distbuckets[64];
// the array's cube against the frustum for the main view's walk
void classifyvas(dynarray<vertexarray *> &list, bool parentoutside);
// the fog ramp texture and the caustics frames of the world pass (worldpass.cpp)
void freeworldpassgl();
// octants of a cube with midpoint m that the box [o, e) overlaps, bit i = child i
int octantmask(const ivec3 &o, const ivec3 &e, const ivec3 &m);
// the faces of a query box that face the eye, bit i in the order -x, +x, -y, +y, -z, +z
int queryboxfaces(const ivec3 &o, const ivec3 &size, const vec3 &eye);
// vertex k (0..3) of face f of a query box, as drawquerybox writes it
vec3 queryboxvertex(int f, int k, const ivec3 &o, const ivec3 &size, int shift, const ivec3 &offset);
// which visible arrays each geometry-only pass leaves out
bool wireoutlineskips(const vertexarray *va);
bool shadowreceiverskips(const vertexarray *va);
bool depthfxskips(const vertexarray *va, const vec3 &bbmin, const vec3 &bbmax);
// the "depthscale" and "depthoffsets" parameters of the depth-effect pass
void depthfxparams(float range, const float *offsets, int count, float scale[4], float offset[4]);

// ---------------------------------------------------------------------------
// Subdivision, t-joints and the rebuild (vasubdivide.cpp, tjoints.cpp, rebuild.cpp)

int subdividearrays(cube *c, int x, int y, int z, int size, int level);
vertexarray *buildarray(cube &c, int x, int y, int z, int size, int level); // null: nothing to draw
// What lies across one side of a cube: a cube of its size (whose children
// border its children) or a larger leaf; none at the world's boundary.
struct parentside
{
    const cube *side = nullptr;
    ivec3 pos = ivec3(0, 0, 0);
    int size = 0;
};
// the sides of child i of the array c at o (children of size s), from the sides of their parent
void childsides(const cube *c, const ivec3 &o, int s, const parentside sides[6], int i, parentside out[6]);
// the facevisibility bits of the leaves among the 8 children c of size s at (x, y, z), by face
// (known: bit f of leaf i's entry when its face f is left to the caller)
void childfacebits(const cube *c, int x, int y, int z, int size, const parentside sides[6], int visible[8], int open[8],
                   const uint8_t *known = nullptr);
// whether the 8 children c are solid leaves without material, buried on every
// side (the parent's sides): none of their faces shows
bool buriedsolidleaves(const cube *c, const parentside sides[6]);
// a solid leaf without material (an edit leaves bright surfaces in its
// extension): it hides any face against it, and a solid one's faces hide
// against any neighbour of its kind
inline bool plainsolidleaf(const cube &c) { return !c.subcubes && c.issolid() && !cubematerial(c); }
// every side's leaves that touch the cube are plain solid, or the side is the world's boundary
bool solidsides(const parentside sides[6]);
// bit i: child i of the 8 children c has 8 children, all solid leaves without material
int plainsolidchildren(const cube *c);
// buriedsolidleaves of the children of child i of c, against the sides childsides gives
// it from the sides of c; plain from plainsolidchildren(c)
bool buriedchildleaves(const cube *c, const parentside sides[6], int i, int plain);
// sides: what lies across each side of c (null: looked up face by face);
// facebits of a leaf: its faces' visible bits | open bits << 8 (-1: unknown)
void buildsubtree(cube &c, int x, int y, int z, int size, int level, uint8_t &visible, uint8_t &closed,
                  const parentside *sides = nullptr, int facebits = -1);
void emitleafcube(cube &c, int x, int y, int z, int size, uint8_t &visible, uint8_t &closed, int facebits = -1);
void emitmergedlevel(int level);
void collectmergedfaces(cube &c, const ivec3 &origin, int size, int threshold);
void recollectmergedfaces(cube &c, const ivec3 &origin, int size, int threshold);
void computefacemasks(cube &c, uint8_t &visible, uint8_t &closed);
// boxes in world units around the builder's vertices and volume material faces
void vertexbounds(const ivec3 &origin, int size, ivec3 &bmin, ivec3 &bmax);
void volumebounds(const ivec3 &origin, int size, ivec3 &bmin, ivec3 &bmax);

// the whole t-joint pass over the world: chains in the cubes' vaslot; it
// also leaves every leaf's face visibility in its extension (passvisible, passopen)
void findalltjoints();
// threads for the walk of a world of at least minimumarrays cube arrays (0: as many as the machine has, up to 8)
void settjointwalkthreads(int threads, int minimumarrays);
// the same for the subdivision of the whole world into arrays, with the depth
// of the cubes below which its threads take their parts (0: by the world's size)
void setsubdivisionthreads(int threads, int minimumarrays, int partdepth = 0);
// set while the build may read those instead of looking the neighbours up
extern bool passfacesknown;
// The builds that find face bits are counted, and a leaf's facebitssince
// says from which one its bits stand: from facebitsvalid on they are the
// world's until the leaf or a neighbour changes.  A rebuild of the whole
// world starts anew.
extern uint32_t facebitsbuild, facebitsvalid;

void preloadbatchtextures();
void preloadbatchtextures(vertexarray *va);
// told as each step of rebuildworldgeometry ends (null as it starts); for the benchmark
extern void (*rebuildprobe)(const char *step);

// ---------------------------------------------------------------------------
// Lightmap pages and textures (lightmap.cpp)

// the sampler's current lightmap: lmcurwidth x lmcurheight RGB lumels, row-major
enum { maxlmsize = 128 };
extern uint8_t lumelbuffer[maxlmsize * maxlmsize * 3], lightdirbuffer[maxlmsize * maxlmsize * 3];
extern int lmcurwidth, lmcurheight;
extern uint32_t lightmappreview; // GL name of the bake's preview, 0 none
extern int batchlightmaps, roundlightmaptex, convertlms, lightcompress;

bool packboxinsert(packbox &b, uint16_t &x, uint16_t &y, uint16_t w, uint16_t h);
// direction pages (kind 2) take the given position; the others pack it
bool insertintopage(lmpage &p, int &x, int &y, const uint8_t *lumels, int w, int h);
void insertlightmap(int kind, int &x, int &y, uint16_t &lmid);
void packlightmap(int kind, lightsurface &s);
void clearlightmapdedup();
// one reserved 1 x 1 texture (entries 0..5)
void uploadreservedlightmap(int index, uint8_t r, uint8_t g, uint8_t b);
// page i into a texture of width texw at tile (x, y); convert folds the
// direction page into the colour for the fixed-function path
void copylightmaptile(int page, uint8_t *dst, int texw, int x, int y, bool convert);
void dumplms();
int lightambient(); // the map's ambient level, 0..255

// ---------------------------------------------------------------------------
// Static light at a point (lighting.cpp)

extern int lightcachesize, fullbrightlevel, mmskylight;
// shadowraycast modes: world only, with map models, with alpha-tested map models
enum { raygeometry = 128, raymapmodels = 131, raymapmodelsalpha = 135 };

void skylightat(const vec3 &p, const vec3 &n, float offset, uint8_t out[3], int mode, const mapentity *skip);
// a fixed set of upward sky directions and what the bake's shortcuts need of it
struct skyfan
{
    const vec3 *dirs;
    int count;
    float spread, leastz, leastpart; // most sideways per unit of height, least upward part, least part not zero
    const float (*slopes)[2] = nullptr; // x and y per unit of height of each ray, when kept
};
// while a bake holds the map of column tops (skyceiling.cpp), for the fan's
// rays from p moved out by offset: 1 when every one escapes the world, 0 when
// one that reaches the height escapes, -1 when the map cannot tell
int skyceilingat(const vec3 &p, float offset, const skyfan &fan, float &height);
// the same for one ray from o along d
int skyceilingalong(const vec3 &o, const vec3 &d, float &height);
// a bit for each ray of the fan sure to stop in the lowest run of solid cubes
// over the whole column of p above it, of the rays wanted
unsigned skyraysblocked(const vec3 &p, float offset, const skyfan &fan, unsigned wanted = ~0u);
void buildskyceiling();
void freeskyceiling();

// ---------------------------------------------------------------------------
// The world pass and its texture batches (worldpass.cpp, texbatches.cpp)

extern int glowpass, batchgeom, causticscale, causticmillis;

// one queued texture batch; entries link by index into batchentries
struct batchentry
{
    const texbatch *entrybatch;
    texslot *entryslot;
    intptr_t entryindices; // the batch's first index in the array's index data
    vertexarray *entryarray;
    int entrynext;         // next entry of the list, -1 at the end
    int entrygroupnext;    // next entry merged into this one's group, -1 at the end
};
extern dynarray<batchentry> batchentries;
extern int firstbatch; // -1 while the list is empty
void resetbatchlist();

// the slot's shader, the standard world shader for a slot without one
struct shaderentry *slotworldshader(const texslot &slot);
// tangent and binormal by texture rotation and orientation axis (x, y, z)
extern const float texaxes[6][3][2][3];
// S scale, S offset, T scale, T offset of the slot at the clock
void computetexgenparams(const texslot &slot, int clock, float params[4]);
// the texture-coordinate planes of an orientation axis, relative to the render offset
void texgenplanes(const float params[4], int rotation, int orient, const ivec3 &offset, float s[4], float t[4]);
// the glow colour of the slot at the clock, pulsing toward its pulse colour
vec3 slotglowcolour(const texslot &slot, int clock);

void setarrayfog(worldpassstate &state, int pass);
void drawarray(worldpassstate &state, vertexarray *va, int pass, bool fogpass, bool withquery);
void drawarraydepth(worldpassstate &state, vertexarray *va);
void drawfoggedarrays(worldpassstate &state, bool withquery);
void setuplitunits(worldpassstate &state, float causticstrength, bool fogpass);
void cleanuplitunits(worldpassstate &state);
// target: the primary colour whose alpha takes the frame blend, null to set it now
void setupcaustics(int unit, float strength, float *target);
void drawextrapass(worldpassstate &state, int pass, bool fogpass);
void enabletexgen(int n);
void disabletexgen(int n);

// ---------------------------------------------------------------------------
// Vertex arrays and the builder (vertexarray.cpp, vabuilder.cpp)

int vbousecount(uint32_t id); // arrays sharing the block, 0 once it is gone
// the 4096-aligned block whose corner a cell's vertex positions are relative to
ivec3 blockorigin(const ivec3 &cell);

// ---------------------------------------------------------------------------
// Baking (lightbake.cpp, lumels.cpp)

extern int lightprecision, lighterror, bumperror, lightlod, worldlod, ambient, blurlms, blurskylight, edgetolerance,
    adaptivesample, patchnormals;
// the quality preset of the bake under way (q = 1 before the first)
extern int lightshadows, lightaalevel, lightmodelshadows;
// the face being baked: its shader uses light directions, its orientation and texture rotation
extern bool lightbump;
extern int lightface, lightrotation;
// the lights that reach the face (of its first triangle) and of its second triangle
extern dynarray<const mapentity *> facelights, facelights2;

// falloff times the spot cone of a light at dist along dir (unit, from the
// light); false when the cone leaves the point out
bool lightfalloff(const mapentity &l, const vec3 &dir, float dist, float &f);
bool skybrighter(); // some sky channel above the ambient level
// used lumels as a whole percentage of the pages' room, 0 without pages
int pagepercent(long long used, int pages);
// the check point of the bake's loops: false once it is aborted
bool bakecontinues();
bool bakecubes(cube *c, int x, int y, int z, int size);
// every cube of the world with the bake's ray shortcuts in place; false when aborted
bool bakeworld();
void bakecube(cube &c, int x, int y, int z, int size);
bool gatherfacelights(const vec3 &o, float size, const vec3 corners[4], const vec3 normals[4], const vec3 *second);
// lumels per world unit of a face whose smaller extent is the given one
float lumeldensity(int smallest);
// columns, rows and the rows of the first part of a lightmap
void lightmapsize(float width, float height1, float height2, bool twoplanes, float density, int &w, int &h, int &rows1);
// plane normals, corners in triangulation order with their normals, the
// second triangle's normals (corners 0, 2, 3) or null
bool setupsurface(const vec3 planes[2], int planecount, const vec3 c[4], const vec3 n[4], const vec3 *second,
                  uint8_t texcoords[8]);

extern const float sampleoffsets[8][2];
int samplesperpoint();
vec3 &lumelsample(int c, int r, int slot);
void lightatsample(float tolerance, const dynarray<const mapentity *> &lights, const vec3 &p, const vec3 &n, vec3 &out,
                   int column, int row);
bool neighbourslit(int c, int r);
void blurlumels(int radius);
// rows [y0, y1) of the lightmap; the call that ends at the last row finishes it
bool samplelumels(float density, int y0, int y1, const vec3 &origin, const lumelvertex *poly, int polycount,
                  const vec3 &ustep, const vec3 &vstep);

// ---------------------------------------------------------------------------
// Drawing, batches and planar shadows (modeldraw.cpp, modelbatch.cpp,
// planarshadow.cpp)

// one batched draw
struct modelinstance
{
    vec3 pos, lightcolour, lightdir;
    float lightshare;
    int anim;
    float yaw, pitch, speed;
    int basetime, flags;
    dynent *d;
    int attached;        // its first record in the batched attachments, -1 none
    queryrecord *query;  // drawn inside this query, null none
};

struct modelbatchrecord
{
    model *batchmodel = nullptr;
    dynarray<modelinstance> instances;
};

// the pool's entries in use this pass, -1 while batching is off
extern int activebatchcount;
extern dynarray<modelbatchrecord *> modelbatchpool;
extern dynarray<modelattachment> batchedattachments;
extern queryrecord *currentmodelquery;

// the model's batch of this pass (made or reused), with one new instance
modelinstance &appendmodelinstance(model *m);
void drawbatchedinstance(model *m, modelinstance &inst);

// the samples query that is open around drawn models, null none; opening one
// ends the open one first (no query is opened for null)
queryrecord *openmodelquery();
void startmodelquery(queryrecord *q);
void endmodelquery();

// a planar shadow is drawn for these flags with the current settings
bool stencilshadowwanted(int flags);
// the word a draw of this pass uses: geometry only with the shadow intensity
// in the shadow pass, else with the translucent and fullbright bits of flags
int passanimword(int anim, int flags, int basetime);

// The dark copy of the model on the floor below its bounding sphere (centre
// and radius in world space), between the model's beginrender and finishrender.
void drawplanarshadow(const vec3 &lightdir, model *m, int anim, const vec3 &pos, const vec3 &centre, float radius,
                      float yaw, float pitch, float speed, int basetime, dynent *d, int flags, modelattachment *a);
// the direction shadows fall along: the scene's, or from the model's light
vec3 planarshadowdirection(int flags, const vec3 &lightdir);
// the GL matrix (columns) that projects along dir onto the plane
void planarshadowmatrix(const plane &p, const vec3 &dir, float m[16]);
// whether the current target has a stencil the shadows may use
bool stencilusable();
// the alpha of a shadow on a floor at height floorz
float planarshadowalpha(int anim, int basetime, float floorz);

// the box of a model's sphere as the octree sees it: hidden by the PVS or by occluded arrays
bool modelboxhidden(const vec3 &centre, float radius);

// ---------------------------------------------------------------------------
// The world receiving the shadow map (shadowmap.cpp)

// whether world geometry in the box may receive the shadow
bool vareceivesshadow(const vec3 &bbmin, const vec3 &bbmax);
void beginshadowreceive();
void shadowreceiveoffset(const vec3 &origin, float scale);
void endshadowreceive();
