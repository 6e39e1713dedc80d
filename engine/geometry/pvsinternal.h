// What the units of the potentially-visible set share: the stored view cells
// and their tree, the water-plane table, the node template the generator
// builds from the octree, the per-thread builder and the generator's run.
#pragma once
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
enum { visnodeboxhidden = 1, visnodehidden = 2 };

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
// One thread's view-cell computation (pvsblockers.cpp, pvsbuilder.cpp)

typedef uint16_t pvsbox[6]; // min x, y, z, max x, y, z

struct pvsbuilder
{
    SDL_Thread *thread = nullptr;
    visnode *nodes;  // the template's copy for the current cell
    int nodecount;
    pvsbox cellbox;
    visnode *lookuppath[32];
    int lookuplevel = 0;
    ivec3 lookuporigin;
    int recentnext = 0, recentcount = 0;
    pvsbox recentblockers[32];
    dynarray<uint8_t> output;
    uint32_t watermask = 0;
    int waterbytes = 0;

    explicit pvsbuilder(int templatelength) : nodes(new visnode[templatelength > 0 ? templatelength : 1]), nodecount(templatelength) {}
    ~pvsbuilder() { delete[] nodes; }
    pvsbuilder(const pvsbuilder &) = delete;
    pvsbuilder &operator=(const pvsbuilder &) = delete;
};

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

// the shaft of blocker B seen from the view cell C
void buildshaft(const int B[6], const uint16_t C[6], cullshaft &s);
// the blocker search and shaft culling of the builder's nodes
void findblockers(pvsbuilder &b, visnode &n, const ivec3 &origin, int size);
void hidevisnode(pvsbuilder &b, visnode &n);
void visnodesolidbox(const visnode &n, const ivec3 &origin, int size, pvsbox &out);

// the cell's records into output and its water mask
void computeviewcell(pvsbuilder &b, const ivec3 &origin, int size);
bool compactvisnodes(pvsbuilder &b, visnode &n, int size, int leafsize);
bool encodevisnode(pvsbuilder &b, visnode &n, int pos);
// the compacted tree from the root into output
void encodeviewcell(pvsbuilder &b);
bool boxinhiddennodes(const pvsbuilder &b, const visnode &n, const ivec3 &origin, int half, const ivec3 &boxorigin,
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
