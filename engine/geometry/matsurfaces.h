// Material surfaces: the flat faces of water, lava, glass and the editor's
// material volumes.  The geometry builder collects and merges them per vertex
// array, prepvamaterials annotates them once after a rebuild, and
// drawmaterials draws them far to near.
#pragma once
#include <stdint.h>
#include "util/util.h"

struct cube;
struct mapentity;
struct gltexture;

// One material face.  ext1 runs along the face's first in-plane axis
// (faceuaxis), ext2 along the second (facevaxis); origin is the corner with
// the smallest coordinates, origin[d] the face's plane.
struct matface
{
    ivec3 origin;
    uint16_t ext1, ext2;
    int16_t depth;    // water tops: mean depth of the body of water
    uint8_t material; // material under the group mask, plus matfaceeditonly
    uint8_t orient;
    union
    {
        mapentity *light;  // water tops: the light of the body, or null
        uint8_t fallflags; // water and lava sides
        uint16_t envmap;   // glass: environment map index, 0 none
    };

    matface() : ext1(0), ext2(0), depth(0), material(0), orient(0), light(nullptr) {}
    matface(int material, int orient, const ivec3 &origin, int ext1, int ext2)
        : origin(origin), ext1(uint16_t(ext1)), ext2(uint16_t(ext2)), depth(0), material(uint8_t(material)),
          orient(uint8_t(orient)), light(nullptr)
    {
    }
};

enum
{
    matfaceeditonly = 0x80, // shown in edit mode only
    fallintoliquid = 1,     // the bottom edge meets a liquid
    falloutofliquid = 2     // the top edge starts at a visible liquid surface
};

// extent of a face along axis c: ext1, ext2, or 0 across its plane
inline int matfaceextent(const matface &m, int c)
{
    int d = m.orient >> 1;
    return c == faceuaxis(d) ? m.ext1 : (c == facevaxis(d) ? m.ext2 : 0);
}

// ---------------------------------------------------------------------------
// Collecting, merging, annotating (matsurfaces.cpp)

extern int optmats; // merge the faces of a plane into rectangles

// Appends the cube's material faces (at most one per orientation); every
// orientation with a glass face gets its bit in both masks.
void collectmatfaces(const cube &c, int x, int y, int z, int size, dynarray<matface> &faces, uint8_t &vismask,
                     uint8_t &facemask);
// sorts and merges in place; the merged faces are the first ones of the result
int mergematfaces(matface *m, int n);
// annotates the faces of vertex arrays first .. end - 1 (end 0: all) and loads
// the textures of the liquids present
void prepvamaterials(int first, int end);
// the annotation alone: returns bit k set for every volume kind k present
int annotatevamaterials(int first, int end);
// the light a body of water keeps when one of its faces brings another
mapentity *widerlight(mapentity *body, mapentity *face);
// loads the textures of the material kinds present (a bit per material)
void loadmaterialtextures(int present);
