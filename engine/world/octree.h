// The octree of cubes with their extensions and the two events told before
// it frees them, the lightmap surface records of a cube, the geometry of one
// cube and its faces, the clip-plane ring, materials, remipping and face
// merging.
#pragma once
#include <stdint.h>
#include <vector>
#include "util/util.h"
#include "engine/render/render.h"

struct cube;
struct cubeextension;
struct vertexarray;   // owned by the geometry builder
struct lightsurface;  // lightmap record of one face
struct cubeentlists;  // entity links of one cube
struct clipplanes;
struct mergerec;

// ---------------------------------------------------------------------------
// Octree cubes and cube extensions

// the shape of a cube as three edge words (x, y, z edges)
enum : uint32_t
{
    cubeemptyword = 0,          // every edge collapsed
    cubesolidword = 0x80808080u // every edge runs from 0 to 8
};

enum
{
    facebits = 0x3F,     // the six face bits of mergedfaces, mergeroots, facevis
    materialbits = 0x3F, // the bits a cube's material byte may use
    maxleafsize = 4096   // no leaf is larger; face positions are relative to this block
};

struct cube
{
    cube *subcubes;        // 8 children in child-index order, null for a leaf
    uint8_t edgebytes[12]; // byte 4·d + i: edge i of dimension d, low nibble start, high nibble end
    uint16_t facetex[6];   // texture slot per orientation
    cubeextension *extinfo;

    // word d holds the four edges of dimension d, byte 0 the least significant
    uint32_t edgeword(int d) const
    {
        const uint8_t *e = &edgebytes[4 * d];
        return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
    }
    void setedgeword(int d, uint32_t w)
    {
        uint8_t *e = &edgebytes[4 * d];
        e[0] = uint8_t(w); e[1] = uint8_t(w >> 8); e[2] = uint8_t(w >> 16); e[3] = uint8_t(w >> 24);
    }
    void setshape(uint32_t w) { setedgeword(0, w); setedgeword(1, w); setedgeword(2, w); }
    // emptiness is read from the x word alone; validation keeps the other two in step
    bool isempty() const { return edgeword(0) == cubeemptyword; }
    bool issolid() const
    {
        return edgeword(0) == cubesolidword && edgeword(1) == cubesolidword && edgeword(2) == cubesolidword;
    }
};

struct cubeextension
{
    uint8_t matid;        // material byte
    uint8_t facevis;      // per-face flags of the geometry builder
    uint8_t mergedfaces;  // bit o: face o belongs to a merged or shrunk rectangle
    uint8_t mergeroots;   // bit o: face o carries a record in mergerecs
    uint8_t passvisible, passopen; // a leaf's facevisibility bits by face, found by a build (see facebitssince)
    uint8_t pooled;       // from one of the octree's own pools, not the general allocator
    vertexarray *vertarray;
    clipplanes *clipdata; // cached collision shape, owned by the clip-plane ring
    lightsurface *lightsurfs; // own array of 6, the shared bright set, or null
    uint8_t *facenormals; // 6 faces × 4 corners × 3 bytes, or null
    cubeentlists *entlists;
    mergerec *mergerecs;  // one per set bit of mergeroots, in orientation order
    int vaslot;           // index in the geometry builder's list, -1 none
    // the build that first found passvisible and passopen after the leaf last
    // changed, 0 none; the marking of a changed box clears it in every cube it reaches
    uint32_t facebitssince;
};

// The world: 8 root cubes that span worldspan units (2^worldbits).
extern cube *octroot;
extern int worldspan, worldbits;
extern int cubearrays;       // allocated 8-cube arrays
extern thread_local ivec3 lastfoundpos; // origin and size of the cube found by the thread's latest lookup
extern thread_local int lastfoundsize;

// the material of a cube, 0 without extension, cut to the defined bits
inline int cubematerial(const cube &c) { return c.extinfo ? c.extinfo->matid & materialbits : 0; }
// origin of child i of a cube at origin o whose children have size half
inline ivec3 childorigin(const ivec3 &o, int i, int half)
{
    return ivec3(o.x + (i & 1) * half, o.y + ((i >> 1) & 1) * half, o.z + ((i >> 2) & 1) * half);
}

cube *alloccubes(uint32_t faceword);
// Cube arrays for a thread that builds a part of the world beside the start
// thread, which owns the pool: the start thread takes them ahead, the other
// thread's arrays come from and go back to them while it builds, and the
// arrays it made and freed are counted here until the start thread adds them.
// The start thread may count apart meanwhile with a lease of its own that
// draws on the pool, so that neither writes what the other reads.
struct alignas(64) cubearraylease
{
    enum { slots = 3 };                      // the leases that may build at once, beside the start thread
    int slot = 0;                            // the lease's own below slots
    std::vector<cube *> arrays;
    std::vector<cubeextension *> extensions; // pooled ones it freed
    int counted = 0;
    bool frompool = false;
};
// the start thread: arrays until the lease holds n
void leasecubearrays(cubearraylease &lease, int n);
// on the building thread, about its own part; null ends it
void buildfromlease(cubearraylease *lease);
// the start thread, while the other does not build: the count into cubearrays
void countcubelease(cubearraylease &lease);
// and at the end, the arrays left back in the pool
void endcubelease(cubearraylease &lease);
cubeextension *getcubeextension(cube &c);
void freecube(cube &c);
// freecube, but the cube's own extension stays, as empty as a new one
void freecubekeepingextension(cube &c);
// an extension made as empty as a new one, where it came from kept
void clearextension(cubeextension &e);
void freecubearray(cube *c);
int countcubes(const cube &c);
void validatecubes(cube *c, int size);
bool subdividecube(cube &c, bool fullcheck, bool brighten);
cube &findcubeat(int x, int y, int z, int size);
// While one lives, findcubeat starts from the deepest array of its previous
// path that holds the point.  Making or freeing a cube array drops the path;
// only for walks that move no cube array from one parent to another.
struct cubelookupreuse
{
    cubelookupreuse();
    ~cubelookupreuse();
    cubelookupreuse(const cubelookupreuse &) = delete;
    cubelookupreuse &operator=(const cubelookupreuse &) = delete;
};
cube &adjacentcube(int x, int y, int z, int step, int size, int orient);
int materialat(const vec3 &pos);
// the four lines printcube prints for a cube at origin o of the given size
void printcubelines(const cube &c, const ivec3 &o, int size, fixedstring lines[4]);
void printcube();

// The octree's two events: the floors above that hang their own data on
// cubes listen, and are told before the octree frees it.
struct cubeevent
{
    enum { maxlisteners = 4 };
    void (*listeners[maxlisteners])(cube *c) = {};
    int count = 0;

    void listen(void (*fn)(cube *c));
    void fire(cube *c) const;
};
extern cubeevent subtreesfreeing;   // freecube, freecubearray: the 8-cube array of a subtree about to go
extern cubeevent extensionsfreeing; // a cube whose extension is about to go, still in place

// ---------------------------------------------------------------------------
// Lightmap surface records of a cube (baked by the geometry's lightmaps)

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
// the cube has records of its own, neither none nor the bright set
inline bool ownssurfaces(const cubeextension &e) { return e.lightsurfs && e.lightsurfs != brightsurfaces; }
// own records of 6 (kept if it has them), none, or the shared bright set
void newcubesurfaces(cube &c);
void freecubesurfaces(cube &c);
void setbrightsurfaces(cube &c);

// ---------------------------------------------------------------------------
// Cube corners, faces and face visibility.  Face o lies across dimension
// d = o / 2 and spans u = (d + 2) mod 3 and v = (d + 1) mod 3.

extern const ivec3 cubecorners[8];    // corner numbering of the face tables
extern const int facecorners[6][4];   // outline order
extern const int faceedges[6][4];     // edge indices 4·d + i lying in the face
extern const int faceedgesbyaxis[6][4]; // the same, the two along v first

// the collision shape of one cube
struct clipplanes
{
    vec3 o, r;       // centre and half extent of the corners' box
    int size;        // planes in use
    plane p[12];     // slanted visible faces, normals out of the cube
    cube *clipowner; // the cube the physics cache filled this for, null when released
};

// The ring of 1024 clip-plane records shared by collision and the ray casts: a
// record counts for a cube only while its clipowner is that cube.
enum { clipringsize = 1024 };
clipplanes &cachedclipplanes(cube &c, int x, int y, int z, int size);
// detaches the cube's cached collision planes
void releaseclipplanes(cube &c);
// inside the box (bounds included) and no plane more than 0.001 in front
bool pointinclipplanes(const clipplanes &p, const vec3 &v);
// a ray against a record; the distance is 0.1 past the entry, at least 0
bool rayclipplanes(const clipplanes &p, const vec3 &o, const vec3 &ray, float &dist);
// the same, writing the entry surface's normal into rayhitnormal
bool rayclipplanesnormal(const clipplanes &p, const vec3 &o, const vec3 &ray, float &dist);
extern vec3 rayhitnormal; // normal of the surface the last ray cast hit

void getcubecorner(const cube &c, int d, int b1, int b2, int bd, ivec3 &out);
void setcubecorner(cube &c, int d, int b1, int b2, int bd, const ivec3 &p);
void cornerpoint(const ivec3 &corner, const cube &c, ivec3 &out);
void faceedgeend(uint32_t dimword, cube &c);
bool faceisflat(const cube &c, int orient);
// whether face o lies on the cube's own side (its four edge ends there); the
// geometry build asks it of every face of a large world, so it is inline
inline bool faceonboundary(const cube &c, int orient)
{
    uint32_t w = c.edgeword(orient >> 1);
    return orient & 1 ? (w & 0xF0F0F0F0u) == cubesolidword : (w & 0x0F0F0F0Fu) == 0;
}
// the four edges lying in face o, one byte each
inline uint32_t faceedgeword(const cube &c, int orient)
{
    const int *e = faceedges[orient];
    return uint32_t(c.edgebytes[e[0]]) | uint32_t(c.edgebytes[e[1]]) << 8 | uint32_t(c.edgebytes[e[2]]) << 16 |
           uint32_t(c.edgebytes[e[3]]) << 24;
}
int visibletexface(const cube &c, int orient);
vec3 &cornerposf(const cube &c, int x, int y, int z, int size, vec3 &out, int corner, bool full);
void cornerposfixed(const cube &c, int x, int y, int z, int size, uint16_t out[3], int corner, bool full);
int facebend(const cube &c, int orient);
int triangulationcorner(const cube &c, int orient, int i);
void trianglecornersfixed(const cube &c, int x, int y, int z, int size, int orient, uint16_t out[4][3]);
void facevertices(const cube &c, int orient, const ivec3 &origin, int size, const mergerec &bounds,
                  uint16_t verts[4][3], plane *facepl);
int faceplanes(const cube &c, int orient, const vec3 corners[8], plane out[2]);
bool isfacevisible(const cube &c, int orient, int x, int y, int z, int size, int mat, int openmat, int matmask);
// isfacevisible without material for both openings with one neighbour lookup:
// facevisiblebit as (0, 0, matvolume) answers, faceopenbit as (0, materialnoclip, matclip)
enum { facevisiblebit = 1, faceopenbit = 2 };
int facevisibility(const cube &c, int orient, int x, int y, int z, int size);
// the same for a face whose neighbour is a sibling of the same size, known without a lookup
int facevisibilitybeside(const cube &c, int orient, int x, int y, int z, int size, const cube &sibling);
// the same against a neighbour already found (nb at nbpos, of nbsize); c itself
// as its own neighbour stands for the world's boundary
int facevisibilityagainst(const cube &c, int orient, int x, int y, int z, int size, const cube &nb, const ivec3 &nbpos,
                          int nbsize);
int visiblefacecorners(const cube &c, int x, int y, int z, int size, uint16_t corners[8][3], bool visible[6]);
void cubeclipplanes(const cube &c, int x, int y, int z, int size, clipplanes &out);
bool cubeshapeconvex(const cube &c);
void convertoldmap();
void convertoldedges(cube &c);

// ---------------------------------------------------------------------------
// Materials

// the ids and groups of the material byte come from the renderer's vocabulary
extern int showmat, glassenv, waterfallenv;

int matfacevisible(const cube &c, int orient, int x, int y, int z, int size, int matmask);

// ---------------------------------------------------------------------------
// Remip and face merging

// a face rectangle on the face's u and v axes, in block-relative eighths
struct mergerec
{
    uint16_t umin, umax, vmin, vmax;
};

struct mergeface
{
    mergerec bounds;
    cube *c;
};

extern int mipvis, minface, maxmerge;

// folds every group of 8 leaves that subdivides back to the same children
void remiptree();
// remiptree for a world without merged faces that changed only inside the
// box [lo, hi) since its last remip
void remipregion(const ivec3 &lo, const ivec3 &hi);
bool remipcube(cube &c, const ivec3 &origin, int h);
// what a caller knows of the cubes round a group of 8 that the remip would look at
struct foldsurroundings
{
    // the cube beyond face o of child j is solid however the tree holds it
    virtual bool solidbeyond(int j, int orient) const = 0;

  protected:
    ~foldsurroundings() = default;
};
// Whether a remip folds a leaf split into these children (leaves of one
// material) whatever else the tree holds: they are alike, or every face of
// theirs with another texture than the fold picks is hidden by a sibling or
// by what round says is solid.  The leaf the fold makes, but for its
// extension, which would be a new one with the material and the bright
// surface set.
bool foldsonitsown(const cube &leaf, cube children[8], const foldsurroundings *round, cube &folded);
void shapefromchildren(cube &r);
int pickparenttex(const cube &c, int orient);
void mergefaces(cube *c, const ivec3 &origin, int size);
void mergeallfaces();
bool facemergeinfo(cube &c, int orient, const ivec3 &origin, int size, ivec3 &normal, int &offset, mergeface &f);
bool shrinkfacebounds(cube &c, int orient, const ivec3 &origin, int size, mergeface &f);
void clipfacebounds(const cube &node, int orient, const ivec3 &origin, int size, const mergerec &f, mergerec &box);
int mergedfacelevel(int orient, const ivec3 &origin, int size, const mergerec &bounds, const uint16_t verts[4][3]);
int sortmergefaces(int orient, mergeface *list, int n);
int mergefacerecord(int orient, mergeface *list, int n, mergeface f);
void addmergerec(cube &c, int orient, const mergerec &bounds);
void freemergerecs(cube &c);
