// World geometry and visibility: vertex arrays and their builder, the world
// renderer with its occlusion queries, lightmaps, the visibility set and the
// shadow map, the entity links of the octree, smooth normals for the bake,
// the material surfaces, the road every model takes to the screen (drawmodel,
// its batches and planar shadows, the map-model pass) and the dynamic lights
// both of them use; a rebuild tells the floors above when it is done.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"
#include "engine/geometry/matsurfaces.h"

struct cube;
struct lightsurface; // lightmap record of one face (engine/world/octree.h)
struct mapentity;
struct cubeentlists;
struct queryrecord;

// ---------------------------------------------------------------------------
// Lightmaps

// node of a page's rectangle-packing tree; inner nodes have two children
struct packbox
{
    packbox *packchild[2] = {nullptr, nullptr};
    uint16_t packx = 0, packy = 0, packw = 512, packh = 512;
    int packavail = 512;
};
void freepacktree(packbox &b);

// one 512 x 512 page of baked lumels
struct lmpage
{
    int lmkind = 0;   // 0 plain, 1 colour page of a bump-mapped pair, 2 its light-direction page
    int lmtex = -1;   // lightmapgltextures index, -1 not uploaded
    int lmoffsetx = -1, lmoffsety = -1;
    packbox packroot;
    int lmcount = 0, lmlumels = 0;
    int ambientx = -1, ambienty = -1;
    uint8_t *lmdata;  // 512 rows of 512 RGB lumels

    lmpage();
    ~lmpage();
    lmpage(const lmpage &) = delete;
    lmpage &operator=(const lmpage &) = delete;
};

// one GL lightmap texture; entries 0..5 are the reserved 1 x 1 textures
struct lightmapgltexture
{
    int texw = 0, texh = 0, texkind = 0;
    uint32_t glid = 0;
    int ambientx = -1, ambienty = -1;
};

inline dynarray<lmpage *> lmpages;
inline dynarray<lightmapgltexture> lightmapgltextures;
// every face draws with reserved textures 2 and 3 while set
inline bool unlitlightmaps = false;
void reservelightmaptextures();
void uploadlightmaps();
void freelightmaps();
void rotatelmdirections();

// ---------------------------------------------------------------------------
// Vertex arrays.  Positions are eighths of a unit relative to the array's
// 4096-aligned block.

// one texture batch: the triangles of one slot, lightmap texture and env map,
// in six lists (x, y, z axis; each not facing, then facing the shadow light)
struct texbatch
{
    uint16_t slotindex, lightmapid, envmapid;
    uint16_t listends[6];  // cumulative index counts from the batch's first index
    uint16_t listlow[6];   // lowest vertex per list, 0xFFFF when empty
    uint16_t listhigh[6];  // highest vertex per list, 0 when empty
    // on the fixed path the diffuse coordinates the vertices carry for the
    // batch: worked out from these mapping parameters on the first draw
    float coordparams[4];
    uint8_t coordrotation;
    uint8_t coordstate;    // coordsfilled, coordsscrolled, and bit d: orientation d reads them
};
enum { coordsfilled = 0x80, coordsscrolled = 0x40 };

struct grassface
{
    uint16_t corners[4][3];  // eighths, block-relative
    lightsurface *surface;
    uint16_t slot;
};

struct vertexarray
{
    vertexarray *parent = nullptr;
    dynarray<vertexarray *> children;
    vertexarray *nextvisible = nullptr;   // the frame's near-to-far visible list
    vertexarray *nextreflected = nullptr; // the arrays visible in the water view being drawn
    // the vertex pointer of the array's range: its byte offset in the GL buffer,
    // or the place in the client copy without GL buffers
    uint8_t *vertexdata = nullptr;
    uint16_t vertexbase = 0;              // first vertex within the range
    intptr_t indexdata = 0;               // byte offset in the shared index buffer (a pointer without GL buffers)
    intptr_t skyindexdata = 0;
    // vertexbuffer names the range: arrays with the same one share the vertex
    // pointer, the render offset and the index buffers; the others are GL buffers
    // (or client copies) shared with other ranges
    uint32_t vertexbuffer = 0, vertexbufferobject = 0, indexbuffer = 0, skyindexbuffer = 0;
    uint16_t lowvertex = 0, highvertex = 0;
    texbatch *batches = nullptr;          // new[], owned
    matface *matsurfaces = nullptr;       // new[], owned; merged material faces
    int vertexcount = 0, trianglecount = 0, batchcount = 0;
    int texturekinds = 0;
    int borderskycount = 0, explicitskycount = 0;
    int skyfacemask = 0;
    int skyfloor = 2147483647;
    int matsurfcount = 0;
    int viewdistance = 0;
    double borderskyarea = 0;
    ivec3 cellorigin;
    int cellsize = 0;
    ivec3 geometrymin, geometrymax;
    ivec3 receivermin, receivermax;
    ivec3 volumemin, volumemax;
    ivec3 boundsmin = ivec3(-1, -1, -1), boundsmax = ivec3(-1, -1, -1);
    uint8_t frustumstate = 3;
    uint8_t occlusionstate = 0;
    queryrecord *occlusionquery = nullptr;
    queryrecord *reflectionquery = nullptr;
    dynarray<cubeentlists *> *modellists = nullptr;
    dynarray<grassface> *grassfaces = nullptr;
    dynarray<uint8_t> *grasssamples = nullptr; // the grass renderer's, freed with the array
    // 1 merged faces collected below, 2 a cube below has merged faces that are
    // not merge roots, 4 merged faces emitted here
    int buildflags = 0;
    uint32_t dynlightmask = 0;
    uint8_t inshadowmap = 0;
    bool unlinking = false; // freed together with others, already out of the lists
    int queryboxslot = -1;  // its box in the static box buffer, -1 none

    // from a pool of their own: a large world has hundreds of thousands
    static void *operator new(size_t bytes);
    static void operator delete(void *p);
};

// occlusion states: 0 drawn; 1 hidden; 2 hidden again; 3 its parent is hidden
enum { vaoccluded = 2 };

// every vertex array in creation order, and those without a parent
inline dynarray<vertexarray *> vertexarrays, rootvertexarrays;
// the frame's visible list (near to far) and the current water view's list
inline vertexarray *visiblehead = nullptr, *reflectedhead = nullptr;
inline int explicitskytotal = 0;
inline double borderskytotal = 0;

void freevertexarray(vertexarray *va, bool reparent);
// the array's model box, as entity links change it
void vamarkstale(vertexarray *va);           // full box stale (-1 in its first component)
bool vaisstale(vertexarray *va);
void vaaddmodelset(vertexarray *va, cubeentlists *set);
void varemovemodelset(vertexarray *va, cubeentlists *set); // every occurrence; frees an empty list
// vertex arrays for the OBJ export: false past the last one or for one without buffers
int objvertexarraycount();
bool objvertexarray(int i, dynarray<vec3> &positions, dynarray<uint16_t> &indices, int &firstvertex);
void freesubtreearrays(cube *c);
void refreshvabounds(vertexarray *va, bool force);
void refreshallvabounds(bool force);
// copies of the array's indices and vertices in the current vertex format
bool readvertexarray(vertexarray *va, uint16_t *&indices, uint8_t *&vertices);
int vertexformatsize();
int diffusecoordoffset(); // fixed path: where a vertex's two floats of diffuse coordinates start
int vertexbuiltsize();    // the first bytes of a vertex, which the build makes: the rest the first draw fills

void buildvertexarrays();
void rebuildworldgeometry(bool envmaps);
// Told at the end of every rebuild, with whether it collected the
// environment-map probes (the effects then capture them).
typedef void (*worldrebuiltcall)(bool envmaps);
dynarray<worldrebuiltcall> &worldrebuilt();
// A parent cube (and an empty leaf outside every array) keeps face masks in
// its face-texture bytes: 0 closed sides, 1 visible faces, 2..9 each child's.
// The decals walk them.
uint8_t *cubefacemasks(cube &c);

void clearallsurfaces(cube *c);

// lighting: the light entity whose falloff at the point is strongest, null for none
mapentity *strongestlight(const vec3 &pos, const vec3 &normal);
// the lighting's cache of lights by cell: the cells of one light (-1 all)
void flushlightcache(int index);
// the entity's colour and light direction at the given height above it
void relightentity(mapentity &e, float height);
// the 32 caustics textures, once
void loadcausticframes();

// baking: the 250 ms timer sets bakecheck; Escape or a request to quit sets bakeaborted
extern bool bakecheck, bakeaborted;
void pollbakeabort();

// ---------------------------------------------------------------------------
// World drawing, as the frame and the HUD use it

// frustum, PVS and the visible list of the frame, from cameraent and the view matrices
void computevisibility(float fov, float fovy);
// frustum state of a sphere: 0 inside, 1 crossing, 2 fogged, 3 outside
int spherevisibility(float radius, const vec3 &centre);
// the light-entity indices that can reach the cell of (x, y); valid until the next lookup
dynarray<int> &lightsincell(float x, float y);
void setclipfrustum(float z, float left, float right, float bottom, float top);
void restoreviewfrustum();
void drawworldgeometry(float causticstrength, bool fogpass);
void drawwireoutline();
void drawmapmodels();
int queriesused();          // occlusion queries of this frame
// the box lies in arrays that are out of view, hidden by the PVS or occluded
bool boxhiddenbyvas(const ivec3 &origin, const ivec3 &size);

// One hardware occlusion query from the two banks that alternate frame by
// frame; a record counts only while its owner still names the reader.
struct queryrecord
{
    const void *queryowner;
    uint32_t queryid;
    int querysamples; // -1 until read
};
extern int oqfrags; // samples below which a query reads as hidden, 0 no queries
queryrecord *allocquery(const void *owner); // null when this frame's bank is used up
// waits for the result, unless nowait: an unfinished query then counts as visible
bool queryhidden(queryrecord *q, bool nowait = false);
// the faces of the box that face the eye, positions shifted and offset as the arrays draw them
void drawquerybox(const ivec3 &o, const ivec3 &size, const vec3 &eye, int shift, const ivec3 &offset);

// ---------------------------------------------------------------------------
// The potentially-visible set

int viewcellcount();        // stored PVS view cells, 0 without a PVS
// the view cell at the camera, once a frame before visibility is computed
void pickviewcell(const vec3 &campos);
// the PVS hides the box (origin, size) from the camera's view cell; false
// without PVS data.  Allocates nothing.
bool pvsboxhidden(const ivec3 &origin, const ivec3 &size);
// the water plane of this height is hidden from the camera's view cell
bool pvswaterhidden(int height);
void clearpvs(); // frees the PVS data and the pinned view cell

// The PVS section of a map stream.  Reading checks every count, length,
// record and tree entry and builds a record apart from the stored PVS; a bad
// section prints one warning and gives null, and the map loads without it.
struct mapreader;
struct mapwriter;
struct pvssection;
pvssection *readpvssection(mapreader &r, int cellcount, int worldbits, const char *mapname);
void usepvssection(pvssection *s); // replaces the stored PVS, taking the record over
void freepvssection(pvssection *s);
void writepvssection(mapwriter &w); // only with viewcellcount above 0

// the world statistics of the HUD
struct worldstats
{
    int worldtris = 0, worldverts = 0;   // of all vertex arrays
    int visibletris = 0, visibleverts = 0; // drawn this frame
    int vacount = 0;
};
inline worldstats worldstatcounters;

extern int caustics, outline; // outline: the editor outline colour, 0 none
extern int fullbright;         // every face lit at one level instead of its lightmap

// ---------------------------------------------------------------------------
// Sky surfaces of the arrays in view, for the sky (skyvas.cpp)

// what the last drawskyvas saw: the sky indices of the arrays it visited, the
// OR of their sky-box face bits, the lowest sky height that matters (0: the
// box must reach down whole) and the array it drew last (null: none)
inline int borderskydrawn = 0, explicitskydrawn = 0;
inline int skyfacesseen = 0, skyfloorseen = 2147483647;
inline vertexarray *lastskyarray = nullptr;
// One array's sky into a face mask and floor: a side or bottom face at or
// above the eye needs the whole box below it.
void gatherarraysky(const vertexarray &va, float eyez, int &faces, int &floor);
// Draws the sky triangles of the arrays in view (in a reflection, of the
// tree above the water plane), only the explicit sky faces or all; occluded
// arrays whose sky their bounds hide are skipped.  True when any sky index
// was counted.
bool drawskyvas(bool explicitonly);
// one array's sky triangles, setting up the state for the first of a call
void drawarraysky(vertexarray *va, bool explicitonly);
// the reflection's walk of the arrays and their subtrees
void drawreflectedskyvas(dynarray<vertexarray *> &list, int forced);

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
void setunlitlighting();

// ---------------------------------------------------------------------------
// Static light at a point (lighting.cpp)

// the static light reaching p and its main direction; at least floor on each
// channel (3D windows ask with no entity and 0.5). Returns the share of the
// colour that comes from the direction; the rest (the floor, the sky) reaches
// from every side.
float lightatpoint(const vec3 &p, vec3 &colour, vec3 &dir, const mapentity *skip, float floor);

// ---------------------------------------------------------------------------
// Models on the screen (modeldraw.cpp, modelbatch.cpp): every model the
// program shows goes through drawmodel, which culls, lights and draws it, or
// batches it between beginmodelbatches and flushmodelbatches so that each
// model's render state is set up once a pass.  The flags are the models
// door's (cullview and the rest).

struct lightinfo;
struct modelattachment;
struct dynent;

// Draws (or batches) one instance of the named model.  The light record is
// the caller's (a dynent's own when null and d is given); attachments end
// with a null name; speed is ms per frame where the animation sets none.
void drawmodel(lightinfo *light, const char *name, int anim, const vec3 &pos, float yaw, float pitch, int flags,
               dynent *d, modelattachment *attachments, int basetime, float speed = 0);
void beginmodelbatches();
// a player or monster in the pose characterpose gives it, drawn through drawmodel
void drawcharacter(dynent *d, const char *name, modelattachment *attachments, int attack, int attackdelay, int lastaction,
                   int lastpain, float sink);
void beginmodelquery(queryrecord *q); // the instances batched from now on share the query
void closemodelquery();
void flushmodelbatches();

// ---------------------------------------------------------------------------
// Dynamic lights (dynlights.cpp): short coloured point lights of explosions
// and projectiles, which the world pass hands to the arrays' shaders and
// drawmodel adds to a model's light.

void tickdynlights(); // once a frame: expires lights; the game module adds its own; this frame's radius and colour
int gathervisibledynlights();         // once a world pass; the count of usable lights
int pickvadynlights(vertexarray *va); // stores and returns the array's dynlightmask
// the shader parameters of the array's lights relative to the render offset; their count
int binddynlightparams(vertexarray *va, const ivec3 &offset);

// the radius shrinks to 0 in the fade-out; it grows from the start radius over
// the whole life; the colour stays at its peak and does not dim
enum { dynlightshrink = 1, dynlightgrow = 2, dynlightsteady = 4 };
// A light living peak + fade ms: from the start radius and colour to the peak
// ones over peak ms, then fading out over fade ms.  Fade and peak 0 last one
// frame and belong in igameclient::addgamelights.  None on the fixed-function
// path or farther than dynlightdist from the camera.
void spawndynlight(const vec3 &origin, float radius, const vec3 &colour, int fade, int peak, int flags,
                   float startradius, const vec3 &startcolour);
// adds the light of every dynamic light that reaches pos (model lighting)
void dynlightcolourat(const vec3 &pos, vec3 &colour);
extern int maxdynlights, dynlightdist;

// ---------------------------------------------------------------------------
// Water in the views (visibility.cpp, matsurfaces.cpp)

extern int reflectdist; // how far reflected and refracted geometry reaches
extern int vertwater;   // water and lava tops animate in wave squares

// ---------------------------------------------------------------------------
// The light bake of the editor's commands (lightbake.cpp)

// the quality preset of the next bake (-2..3); false for any other
bool setlightquality(int q);
// every face's lightmap made anew (calclight, after its remip), and the faces
// without one baked (patchlight); each ends with the rebuilt geometry and its
// console line, and Escape aborts either
void bakelightmaps();
void patchlightmaps();

// ---------------------------------------------------------------------------
// Entity links of the octree (entitylinks.cpp): every entity of nonzero kind
// is listed in the cubes its box touches

extern int octaentsize;
bool entlinkbox(mapentity &e, ivec3 &bmin, ivec3 &bsize);
void setentlink(int mode, int index);
inline void unlinkentity(int index) { setentlink(2, index); }
inline void relinkentity(int index) { setentlink(3, index); }
void linkallents();
// the entity link leaf size for a box of the given sizes and ends
int entleafsize(const ivec3 &bmin, const ivec3 &bsize);
// entity lists of one cube and of a whole tree (before it is freed)
void releaseentlists(cube &c);
void releasetreelists(cube *arr);
// the octree frees a cube's lists through this
void freeentlists(cube &c);

// ---------------------------------------------------------------------------
// Vertex normals for lightmap baking (normals.cpp)

extern int lerpangle, lerpsubdiv, lerpsubdivsize;

struct lumelvertex
{
    vec3 normal;
    float u, v;
};

struct lumeledge
{
    const lumelvertex *from, *to;
    float u, du;
    vec3 normal, dn;
};

void buildnormals();
int addnormal(const ivec3 &origin, const uint16_t corner[3], const vec3 &normal);
void averagednormal(const ivec3 &origin, const uint16_t corner[3], const vec3 &facenormal, vec3 &out);
void clearnormalhash();
void alloccubenormals(cube &c);
void freecubenormals(cube &c);
void projectpolygon(const vec3 &origin, const vec3 *pos, const vec3 *normals, const vec3 &axis1, const vec3 &axis2,
                    lumelvertex *out, int &count);
void beginnormallerp(const lumelvertex *v, int count, lumeledge &left, lumeledge &right);
void lerpnormalat(float row, const lumelvertex *v, int count, lumeledge &left, lumeledge &right, vec3 &normal,
                  vec3 &gradient);

// ---------------------------------------------------------------------------
// The shadow map (shadowmap.cpp): dynamic objects cast into it, the world
// receives it

extern int shadowmap, debugsm;
extern vec3 shadowdir; // horizontal part of length 0.7071068, z 1
void drawshadowmap();  // the frame's pass
void freeshadowmap();
void showshadowmapdebug(); // the HUD's view of the target
// Registers a caster of the shadow pass; false when it cannot be seen in the map.
bool markshadowcaster(const vec3 &centre, float radius, float halfheight);
// whether a sphere may fall into the map during the shadow pass
bool touchesshadowmap(const vec3 &centre, float radius);
// the direction from the map's lights, unless shadowmapangle sets it
void shadowdirfromlights();
