// The decal groups as the decal files share them: the record of one kind of
// mark with its two rings (decals, and the triangles cut for them), and the
// scratch state of the decal being cut.  Tests read them here too.
#pragma once
#include <stdint.h>
#include "util/geom.h"

struct cube;
struct gltexture;

enum { decalrandomquarter = 1, decalrandomrotation = 2, decalinverse = 4, decaloverbright = 8, decaladdinverse = 16 };
enum { decalscorch = 0, decalblood = 1, decalbullet = 2, decaltypes = 3 };

// the layout GL is handed: position, texture coordinates, colour
struct decalvertex
{
    vec3 pos;
    float u, v;
    uint8_t colour[4];
};
static_assert(sizeof(decalvertex) == 24, "decal vertices are 24 bytes");

struct decalentry
{
    int birth;             // gameclock when made
    uint8_t colour[3];
    uint16_t firstvertex, endvertex; // its range in the vertex ring, wrapping like the ring
};

struct decalgroup
{
    const char *imagename;
    int flags, fadein, fadeout, lifetime; // lifetime -1: the decalfade setting
    gltexture *imagetex = nullptr;

    // live decals run from firstentry up to endentry, wrapping at entrycap
    decalentry *entries = nullptr;
    int entrycap = 0, firstentry = 0, endentry = 0;
    // their triangles, three vertices each; freevertices keeps 3 in reserve
    decalvertex *vertices = nullptr;
    int vertexcap = 0, firstvertex = 0, endvertex = 0, freevertices = 0;

    // the decal being cut
    ivec3 boxorigin, boxsize;
    vec3 centre, normal, tangent, bitangent;
    float radius = 0, offsetu = 0, offsetv = 0;
    uint8_t colour[3] = {0, 0, 0};
    int startvertex = 0; // where its vertices begin

    decalgroup(const char *imagename, int flags, int fadein, int fadeout, int lifetime)
        : imagename(imagename), flags(flags), fadein(fadein), fadeout(fadeout), lifetime(lifetime)
    {
    }

    bool hasdecals() const { return firstentry != endentry; }
    int nextentry(int i) const { return i + 1 >= entrycap ? 0 : i + 1; }
    // vertices from a to b in the ring, counting across the wrap
    int ringspan(int a, int b) const { return b >= a ? b - a : b + vertexcap - a; }
    int decalcount() const { return endentry >= firstentry ? endentry - firstentry : endentry + entrycap - firstentry; }

    void allocrings(int maxtris);
    void freerings();
    void empty();
    void gathercubes(cube *c, const ivec3 &origin, int size, const uint8_t *childmasks, int excluded);
    void addfacetriangles(const cube &c, int face, const vec3 pos[8], bool solid);
    void addpolygon(const vec3 &n, const vec3 *poly, int count);
    int freeoldest(); // the vertices given back; -1 when no decal is left
    void expire(int life);
    void fade(int life);
    void colourentry(const decalentry &e, int strength);
    void render();
};

// one pass of clipping against n·x + d >= 0; the count written to out
int clippolygon(const vec3 *in, int count, const vec3 &n, float d, vec3 *out);

// the three kinds in type order
extern decalgroup decalgroups[decaltypes];
extern int maxdecaltris, decalfade, dbgdec, decals, maxdecaldistance;
// the rings of every group at maxdecaltris, without touching the pictures
void allocdecalrings();
// the tangent of a decal's picture on a surface of this unit normal, before
// its random turn; never zero
vec3 decaltangent(const vec3 &normal);
