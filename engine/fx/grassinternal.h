// Grass: the records a vertex array's grass faces are sampled into, the
// sampling, and the culling, density and quad arithmetic the drawing uses.
// Nothing here touches GL but the drawing itself (grass.cpp).
#pragma once
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"

struct vertexarray;
struct lmpage;

extern int grass, grassdist, grasstaper, grassanimdist, grasssamples, grasslod, grasslodz, grassbillboard,
    grassbbcorrect, grassfalloff, grasswidth, grassheight, grassgrid, grassrand, grassblend, grasstest;

// A record is 10 bytes: word 0 the kind in bits 14..15 and, for samples and
// groups, the x offset from the array's origin; words 1 and 2 the y offset and
// the z offset in quarter units; then a sample's colour, a group's radius and
// sample count, or a texture switch's slot index.
enum { grassrecordsize = 10, grasskindmask = 0xC000, grassgroupbit = 0x4000, grasstexturebit = 0x8000 };
enum { maxgroupsamples = 65535 };

inline uint16_t grassword(const uint8_t *r, int at) { return uint16_t(r[at] | r[at + 1] << 8); }
inline void setgrassword(uint8_t *r, int at, int v)
{
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
inline int grasskind(const uint8_t *r) { return grassword(r, 0) & grasskindmask; }
// the record's place in the world
inline vec3 grassrecordpos(const uint8_t *r, const ivec3 &origin)
{
    return vec3(float((grassword(r, 0) & 0x3FFF) + origin.x), float(grassword(r, 2) + origin.y),
                grassword(r, 4) / 4.0f + origin.z);
}

// a lightmap position of a corner or sample
struct grassuv
{
    float u, v;
};

// Samples one triangle of the array's grass; with a page the colours come from
// its lumels, without one from the map's ambient value.
void rastergrasstriangle(vertexarray *va, const vec3 corners[3], const grassuv uv[3], const lmpage *page);
// a group record before the triangle's samples, unless its corners lie close together
bool addgrassgroup(vertexarray *va, const vec3 corners[3]);
// the array's record list, once (an empty one for an array without grass)
void buildgrasssamples(vertexarray *va);
// the lightmap page of a surface's lightmap id; null for the reserved ids and those past the pages
const lmpage *grasspage(int lmid);

// ---------------------------------------------------------------------------
// Drawing arithmetic

// What is drawn in the view being drawn: in the main view and refractions from
// above only what lies below the water plane z; in reflections and
// refractions from below only what reaches above it.
struct grassview
{
    bool below;
    float z;
};
grassview currentgrassview();
// a point from low to high hidden by the view's water plane
inline bool grasshidden(const grassview &v, float low, float high) { return v.below ? !(v.z > low) : high < v.z; }

// quad pairs of a sample at horizontal distance dist, height below the camera dz
int grassquadpairs(float dist, float dz);
// the blade height factor at distance d: 1 up to the taper, 0 at grassdist
float grasssizefactor(float d);

struct grassquad
{
    vec3 corners[4]; // b1, t1, t2, b2
    float s0, s1;    // texture columns
    bool drawn;
};
// Quad j of the 2n of a sample at p, seen at distance d, sized by s; seed is
// fixed for the record; the texture is texw pixels wide.
grassquad makegrassquad(uint32_t seed, const vec3 &p, float d, int j, float s, int n, int texw);
// the colour a sample is drawn in
void grasscolour(const uint8_t *r, uint8_t out[3]);
