// What the units of the potentially-visible set share: the stored view cells
// and their tree, the water-plane table, the node template the generator
// builds from the octree, the per-thread builder and the generator's run.
#pragma once
#include <stdlib.h>
#include <atomic>
#include "engine/geometry/geometryinternal.h"

struct cube;
struct SDL_Thread;

// ---------------------------------------------------------------------------
// The stored PVS (pvs.cpp)

// One node of the view-cell tree; a leaf child holds a view-cell index (-1 for
// none), an inner child owns its node.
struct cellnode
{
    uint8_t leafmask = 0xFF;
    union cellchild
    {
        int index;
        cellnode *child;
    } children[8];

    cellnode()
    {
        for(cellchild &c : children) c.index = -1;
    }
    bool isleaf(int k) const { return (leafmask >> k) & 1; }
};

// one unique view cell's bytes in pvsbytes: water bytes, then 9-byte records
struct pvscell
{
    int offset, length;
};

enum
{
    maxwaterplanes = 32,
    pvsrecordsize = 9,
    maxpvsworld = 32768 // the generator's boxes are 16-bit
};

struct pvswaterplane
{
    int height = -1; // -1: the entry of every non-horizontal water surface
    dynarray<const matface *> surfaces; // during generation only
};

extern cellnode *cellroot;
extern dynarray<pvscell> pvscells;
extern dynarray<uint8_t> pvsbytes;
extern pvswaterplane pvswaterplanes[maxwaterplanes];
extern int pvswaterplanecount;

extern int pvs, waterpvs, lockpvs;
extern uint8_t *pinnedpvs; // owned copy of one cell's records, or null
extern uint32_t pinnedwaterbits;
extern int pinnedwaterheights[maxwaterplanes];

// frees the inner descendants of a node, not the node itself
void freecellnodes(cellnode *n);
// the view-cell index holding the position, -1 for none
int lookupviewcell(const vec3 &pos);
// the water mask of a cell's w leading bytes, little-endian
uint32_t readwaterbits(const uint8_t *bytes, int w);
// the byte lengths the view-cell records may take: water bytes w = length mod 9
inline int cellwaterbytes(int length) { return length % pvsrecordsize; }
// pins the view cell at the camera (printing where), or unpins
void pinviewcell(bool pin);
// pins a copy of the records (ownership of nothing passes)
void pinrecords(const uint8_t *records, int length, uint32_t waterbits, const int heights[maxwaterplanes]);
// the figures pvsstats and genpvs print: cells, kB and average bytes
void pvssummary(int &cells, float &kb, int &average);

// ---------------------------------------------------------------------------
// The node template, water planes and view cells (pvsnodes.cpp)

// The solid box bytes give the box per axis in eighths of the node's side (low
// nibble start, high nibble end); all three 0xFF: no solid box.
struct visnode
{
    uint8_t solid[3];
    uint8_t flags;  // visnodeboxhidden, visnodehidden
    int firstchild; // index of the first of eight children, 0 for a leaf
    bool haschildren() const { return firstchild != 0; }
    bool hassolid() const { return solid[0] != 0xFF; }
    bool isfull() const { return solid[0] == 0x80 && solid[1] == 0x80 && solid[2] == 0x80; }
    bool ishidden() const { return flags & 2; }
};
// A hidden node's descendants count as hidden without flags of their own.
// The builder's copies also carry: touched, the copy differs from the
// template; reached, a shaft was once handed to it; pending, it holds shafts
// its children have not met yet; visible, a part of it was found visible
// since it last received a shaft.
enum
{
    visnodeboxhidden = 1,
    visnodehidden = 2,
    visnodetouched = 4,
    visnodereached = 8,
    visnodepending = 16,
    visnodevisible = 32
};

extern dynarray<visnode> visnodes;
extern dynarray<const matface *> waterfallsurfaces;
extern uint16_t pvsbounds[6]; // min x, y, z, max x, y, z of every array's geometry

void computepvsbounds();
void collectwaterplanes();
// the root record and the template below it
void buildvisnodetemplate();
void buildvisnodes(const cube *cubes, int parent, const ivec3 &origin, int childsize);
bool closedcube(const cube &c);
int countviewcells(const cube *cubes, const ivec3 &origin, int childsize, int viewcellsize);
void findviewcells(cellnode *node, const cube *cubes, const ivec3 &origin, int childsize, int viewcellsize);

// ---------------------------------------------------------------------------
// One thread's view-cell computation (pvsblockers.cpp, pvsshafts.cpp, pvsbuilder.cpp)

typedef uint16_t pvsbox[6]; // min x, y, z, max x, y, z

// a plane through an edge of the view cell and an edge of the blocker, exact
// in integers: value a * X[i] + b * X[j] + c for the corner indices of a box
struct edgeplane
{
    int64_t a, b, c;
    uint8_t neara, nearb, fara, farb;
};

struct cullshaft
{
    int box[6]; // S
    edgeplane planes[8];
    int planecount = 0;
};

// A shaft's tests: its box's six sides, then its planes.  A plane's value at
// a cube's nearest and farthest corners is its value at the cube's origin plus
// the side times a constant.  A cube inside a test's side is so with all its
// parts: below a cube across a shaft only the tests it lies across are made.
struct cubeshaft
{
    enum { outside, across, inside };
    enum { alltests = 0x3FFF };
    struct plane
    {
        int64_t a, b, c, nearstep, farstep;
        int da, db, fara, farb;
        // for two places at once: {0, a}, {b, b}, {-nearstep, -farstep}
        int64_t stepa[2], stepb[2], bounds[2];
    };
    int lo[3], hi[3];
    int count;
    plane planes[8];

    cubeshaft() : count(0) {}
    explicit cubeshaft(const cullshaft &s);
    // where the cube lies, making the tests in the mask; across gives the
    // tests it lies across
    int classify(const ivec3 &o, int size, int tests, int &across) const;
    // the same for the eight children of the node at o, those in the mask:
    // the children outside, and the tests each other child lies across
    int classifychildren(const ivec3 &o, int half, int tests, int children, int across[8]) const;
    bool holds(const int X[6]) const; // the box lies inside
};

// one shaft in a node's list of those its children have not met, with the
// tests the node lies across
struct pendingshaft
{
    int shaft, next, tests;
};

struct pvsbuilder
{
    SDL_Thread *thread = nullptr;
    visnode *nodes;  // the template's copy for the current cell
    int nodecount;
    pvsbox cellbox;
    visnode *lookuppath[32];
    int lookuplevel = 0;
    ivec3 lookuporigin;
    int lookupshafts = -1; // the shafts there were when the path was last reset
    int lookupresets = 0;  // how often the path was reset
    // The answers of recent line scans, kept till the path is next reset:
    // with no new shaft the same line gives the same answer.
    struct scananswer
    {
        int resets = -1;
        int line[5]; // the two fixed coordinates, first, last, along + 4 across
        bool blocks;
        int maxlo, minhi;
    } scananswers[4096];
    int recentnext = 0, recentcount = 0;
    pvsbox recentblockers[32];
    dynarray<uint8_t> output;
    uint32_t watermask = 0;
    int waterbytes = 0;
    struct searchstep
    {
        visnode *node;
        ivec3 origin;
        int size;
    } searchpath[32]; // the inner nodes the blocker search is in
    int searchdepth = 0;
    dynarray<int> touched; // the nodes changed since the copy was last like the template
    bool filled = false;
    dynarray<cubeshaft> shafts; // this cell's
    dynarray<pendingshaft> pending;
    // Per inner node, into pending; -1 for none.  Kept by the node's first
    // child over eight: the groups of children never overlap, and the heads
    // of a region share fewer cache lines.
    int *pendinghead;

    explicit pvsbuilder(int templatelength)
        : nodes(allocnodes(templatelength)), nodecount(templatelength),
          pendinghead(new int[headcount(templatelength)])
    {
        for(int i = 0; i < headcount(templatelength); i++) pendinghead[i] = -1;
    }
    static int headcount(int templatelength) { return (templatelength > 0 ? templatelength : 1) / 8 + 1; }
    int &pendingheadof(const visnode &n) { return pendinghead[n.firstchild >> 3]; }
    ~pvsbuilder()
    {
        free(nodes);
        delete[] pendinghead;
    }
    // on a cache line, so each eight children the template keeps together share one
    static visnode *allocnodes(int length)
    {
        size_t bytes = (size_t(length > 0 ? length : 1) * sizeof(visnode) + 63) & ~size_t(63);
        return static_cast<visnode *>(aligned_alloc(64, bytes));
    }
    pvsbuilder(const pvsbuilder &) = delete;
    pvsbuilder &operator=(const pvsbuilder &) = delete;
};

// the shaft of blocker B seen from the view cell C
void buildshaft(const int B[6], const uint16_t C[6], cullshaft &s);
// the blocker search and shaft culling of the builder's nodes
void findblockers(pvsbuilder &b, visnode &n, const ivec3 &origin, int size);
void hidevisnode(pvsbuilder &b, visnode &n);
// before a node of the builder's copy changes
inline void touchvisnode(pvsbuilder &b, visnode &n)
{
    if(n.flags & visnodetouched) return;
    n.flags |= visnodetouched;
    b.touched.append(int(&n - b.nodes));
}

// the child of a node at o whose octant holds the view cell's middle
inline int nearestchild(const pvsbuilder &b, const ivec3 &o, int half)
{
    int near = 0;
    for(int a = 0; a < 3; a++)
        if(2 * (o[a] + half) <= int(b.cellbox[a]) + int(b.cellbox[a + 3])) near |= 1 << a;
    return near;
}

// The shafts (pvsshafts.cpp): a new one is laid on the root; flushing a node
// hands its shafts to its children; whether a node is hidden, found from the
// shafts it and its descendants hold.  Nodes are flushed from the root down.
void castshaft(pvsbuilder &b, const cullshaft &s);
void flushvisnode(pvsbuilder &b, visnode &n, const ivec3 &o, int size);
bool resolvebelow(pvsbuilder &b, visnode &n, const ivec3 &o, int size);
// whether a node not hidden itself needs resolvebelow to tell: not when no
// shaft ever reached below it, nor when a part was found visible and no
// shaft came since
inline bool needsresolving(const visnode &n)
{
    return (n.flags & visnodereached) && n.haschildren() && (n.flags & (visnodevisible | visnodepending)) != visnodevisible;
}
inline bool resolvehidden(pvsbuilder &b, visnode &n, const ivec3 &o, int size)
{
    if(n.ishidden()) return true;
    return needsresolving(n) && resolvebelow(b, n, o, size);
}
void visnodesolidbox(const visnode &n, const ivec3 &origin, int size, pvsbox &out);

// the cell's records into output and its water mask
void computeviewcell(pvsbuilder &b, const ivec3 &origin, int size);
bool compactvisnodes(pvsbuilder &b, visnode &n, const ivec3 &origin, int size, int leafsize);
bool encodevisnode(pvsbuilder &b, visnode &n, int pos);
// the compacted tree from the root into output
void encodeviewcell(pvsbuilder &b);
bool boxinhiddennodes(pvsbuilder &b, visnode &n, const ivec3 &origin, int half, const ivec3 &boxorigin,
                      const ivec3 &boxsize);

// ---------------------------------------------------------------------------
// The generator's run (pvsgen.cpp)

extern int maxpvsblocker, pvsleafsize, pvsthreads;
extern std::atomic<bool> pvsaborted;
// starts a worker thread; SDL_CreateThread unless a test stands in
extern SDL_Thread *(*pvsthreadstarter)(int (*fn)(void *), void *data);

// a view cell found by the walk: computed at once or queued
void dispatchviewcell(int *slot, const ivec3 &origin, int size);
// appends the builder's cell to the stored PVS, sharing identical cells
int storeviewcell(pvsbuilder &b);
