// Helpers the world's own files share: nibble access, face outlines in the
// face plane, the depth of a subdivided face and cube arrays reserved for
// another thread to fill.  Not for other folders.
#pragma once
#include <utility>
#include <vector>
#include "engine/world/world.h"

inline int edgestart(uint8_t e) { return e & 0x0F; }
inline int edgeend(uint8_t e) { return e >> 4; }
inline bool edgecollapsed(uint8_t e) { return edgestart(e) == edgeend(e); }

// actual position (nibbles 0..8) of the corner with bits bx, by, bz
inline ivec3 cornerat(const cube &c, int bx, int by, int bz)
{
    uint8_t ex = c.edgebytes[0 + by + 2 * bz], ey = c.edgebytes[4 + bz + 2 * bx], ez = c.edgebytes[8 + bx + 2 * by];
    return ivec3(bx ? edgeend(ex) : edgestart(ex), by ? edgeend(ey) : edgestart(ey), bz ? edgeend(ez) : edgestart(ez));
}
// the same for a corner of the face tables' numbering
inline ivec3 tablecorner(const cube &c, int corner)
{
    const ivec3 &cc = cubecorners[corner];
    return cornerat(c, cc.x >> 3, cc.y >> 3, cc.z >> 3);
}

inline ivec3 crossproduct(const ivec3 &a, const ivec3 &b)
{
    return ivec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Depth along axis d of a subdivided face at the middle (8) of the edge P-Q
// along axis a, points in doubled units 0..16; clears exact when the children
// cannot reproduce the parent there.
int edgemiddepth(const ivec3 &p, const ivec3 &q, int a, int d, bool &exact);

// a point of a face outline, in block-relative eighths on the face's u and v
struct facepoint
{
    int u, v;
    bool operator==(const facepoint &o) const { return u == o.u && v == o.v; }
    bool operator!=(const facepoint &o) const { return !(*this == o); }
};

enum { maxclippoints = 24 }; // 4 edges × (corner + 4 crossings) + 4 square corners

void faceoutline(const cube &c, int orient, const ivec3 &origin, int size, bool full, facepoint out[4]);
bool polygoninside(const facepoint *points, int count, const facepoint outline[4]);
int clippolytosquare(const facepoint outline[4], int u, int v, int size, facepoint out[maxclippoints]);
bool facecovered(const cube &node, int orient, const ivec3 &origin, int size, int openmat, int mat, int matmask,
                 const facepoint outline[4]);

// isfacevisible for a face whose neighbour is a sibling of the same size, known without a lookup
bool isfacevisiblebeside(const cube &c, int orient, int x, int y, int z, int size, int mat, int openmat, int matmask,
                         const cube &sibling);

// the children subdividecube(c, false, false) would give c, made in ch and
// without material, leaving the world alone; whether they reproduce c
bool subdividecopy(const cube &c, cube ch[8]);

// Cube arrays taken at once on this thread for a subtree that another thread
// fills: runs of consecutive arrays, handed out in order, each initialised as
// alloccubes does.
struct cubereserve
{
    std::vector<std::pair<void *, int>> runs;
    size_t next = 0;
    int used = 0; // of runs[next]
    cube *take(uint32_t faceword);
};
void reservecubes(cubereserve &r, int n);

// the progress screen of the world's long operations (remip, merging, normals)
void worldprogress(float fraction, const char *text);
