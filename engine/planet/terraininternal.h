// The ground of a planet: a cube blown up into a sphere, each of its six
// faces a quadtree of terrain nodes.  A node covers a square of face
// coordinates with a 9 x 9 vertex grid, a 9 x 9 height grid and two tiles of
// the planet's atlas (colour and normals); the trees split near the camera
// and merge far from it, and neighbours never differ by more than a level.
// The factories shape a new node through the shared scratch grids below.
#pragma once
#include <stdint.h>
#include "engine/planet/planet.h"
#include "util/geom.h"

class planetbody;

// ---------------------------------------------------------------------------
// Cube faces: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z; face coordinates u, v in 0..1.
// Edges of a face square: 0 v = 0, 1 u = 1, 2 v = 1, 3 u = 0.  Quadrants: 0 low
// u low v, 1 high u low v, 2 low u high v, 3 high u high v.

int cubeface(const vec3 &dir);
// face coordinates of a direction on the face, each clamped to 0..1
void dirtoface(int face, const vec3 &dir, float &u, float &v);
// the direction of (face, u, v) scaled to the length; not-a-number values
// for a face outside 0..5
vec3 facetodir(int face, float u, float v, float length);

// the face across each edge of a face
extern const uint8_t faceadjacency[6][4];

// ---------------------------------------------------------------------------
// Scratch grids of the node being built (one node is built at a time)

enum
{
    samplerow = 19,                         // samples per row, one ring outside the node
    samplecount = samplerow * samplerow,
    tilesize = 17,                          // inner samples per row: the tiles' texels
    gridsize = 9,                           // vertices per row
    vertexcount = gridsize * gridsize
};

struct nodesample
{
    float u, v;
    float height; // distance from the planet's centre
    uint8_t face, flag;
};

extern nodesample nodesamples[samplecount];
extern vec3 nodenormals[tilesize * tilesize];
// the node's colour tile, then its normal tile: 17 x 17 RGB bytes
extern imagebuffer nodetile;

// the unit-sphere point a sample lies over, times the length
inline vec3 sampledir(const nodesample &s, float length) { return facetodir(s.face, s.u, s.v, length); }

// ---------------------------------------------------------------------------
// Terrain nodes

struct planetvertex
{
    float pos[3];    // planet space
    float normal[3];
    float u, v;      // face coordinates
    // where the node's colour and normal tiles put the face point in the
    // atlas: the texture coordinates of units 0 and 1
    float colourst[2], normalst[2];
};

// where planetvertex keeps what, for the vertex buffer
const vertexformat &planetvertexformat();

enum
{
    notile = 0xFFFF,
    // bits of terrainnode::bits
    nodefacemask = 0x7,
    nodequadshift = 3,
    nodelevelshift = 5,
    nodelevelmask = 0x1F,
    nodecamerashift = 10,
    nodehiddenshift = 16, // + quadrant: beyond the horizon
    nodeculledshift = 20  // + quadrant: outside the view
};

struct terrainnode
{
    terrainnode *parent;
    terrainnode *children[4];
    int slot;            // where the planet's terrain buffer keeps the vertices; -1 none
    planetvertex vertices[vertexcount];
    imagebuffer heights; // 9 x 9 floats: each vertex's distance from the centre
    planetbody *planet;
    terrainnode *neighbours[4]; // same level, across edges 0..3
    uint8_t quadorder[4];
    float bounds[4];            // umin, vmin, umax, vmax
    uint16_t colourtile, normaltile;
    uint32_t bits;

    // a face root, built at once; the planet links the roots afterwards
    static terrainnode *rootnode(planetbody *planet, int face);
    // child q of the parent, built at once
    static terrainnode *childnode(terrainnode *parent, int q);
    // does not delete children: whoever deletes a node deletes its subtree first
    ~terrainnode();
    terrainnode(const terrainnode &) = delete;
    terrainnode &operator=(const terrainnode &) = delete;

    int face() const { return bits & nodefacemask; }
    int quadrant() const { return (bits >> nodequadshift) & 3; }
    int level() const { return (bits >> nodelevelshift) & nodelevelmask; }
    int camerabits() const { return (bits >> nodecamerashift) & 3; }
    bool hidden(int q) const { return bits & (1u << (nodehiddenshift + q)); }
    bool culled(int q) const { return bits & (1u << (nodeculledshift + q)); }
    float umid() const { return (bounds[0] + bounds[2]) * 0.5f; }
    float vmid() const { return (bounds[1] + bounds[3]) * 0.5f; }
    bool leaf() const { return !children[0] || !children[1] || !children[2] || !children[3]; }

    void build(int face, int q); // q -1 for a root
    // the node one level below this one next to quadrant q across edge e
    terrainnode *neighbour(int q, int e, bool create);
    // the node of this level across edge e
    terrainnode *edgeneighbour(int e, bool create);
    void split(int q);
    bool canmerge();
    bool mergechild(int q);
    void updatelod();
    // the triangles of the subtree's leaf quadrants in view, nearest first,
    // onto the planet's list of the frame; their count
    int draw();
    float heightat(float u, float v) const;
    // one leaf quadrant drawn from this node's vertices; its triangle count
    int drawquadrant(int q);

private:
    terrainnode(planetbody *planet, terrainnode *parent);
    void refreshneighbours();
    void fillsamples();
    void makenormals();
    void encodenormals();
    void makevertices();
    void maptiles();
};

// deletes the node with its whole subtree, children first
void deletesubtree(terrainnode *node);
