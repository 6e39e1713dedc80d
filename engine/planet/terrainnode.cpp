// Terrain nodes: building one (samples, factories, tiles, normals, heights,
// vertices in the planet's terrain buffer), finding the nodes next to it, splitting with its coarser
// neighbours made first, merging where no finer neighbour leans on it, the
// level-of-detail pass and the height at a face point.
#include <math.h>
#include <string.h>
#include "engine/planet/bodyinternal.h"

// Grows and shrinks the quadtrees of the ground and turns each new node into drawable vertices.
// updatelod walks down from a node and, for each quadrant, either drops the subtree through
// mergechild or calls split and goes on into the child. split asks for nodes across its edges,
// which can call split again on coarser nodes, so one request may build several nodes before its
// own. build passes its data from step to step through these three shared grids, which hold one
// node at a time, so builds must not overlap. Links between neighbours are kept on both sides:
// build sets them and the destructor clears them.
nodesample nodesamples[samplecount];
vec3 nodenormals[tilesize * tilesize];
imagebuffer nodetile;

const vertexformat &planetvertexformat()
{
    static vertexformat f = []() {
        vertexformat v;
        // These offsets follow planetvertex by hand: pos is three 4-byte floats, so the normal
        // starts at byte 12. Moving either field means changing them here.
        v.position = 0;
        v.normal = 12;
        v.colour = -1;
        v.texcoordsize[0] = v.texcoordsize[1] = 2;
        v.texcoord[0] = int16_t(offsetof(planetvertex, colourst));
        v.texcoord[1] = int16_t(offsetof(planetvertex, normalst));
        v.stride = sizeof(planetvertex);
        return v;
    }();
    return f;
}

// With slot at -1 and both tiles at notile, the destructor has nothing to hand back for a node
// that was not built.
terrainnode::terrainnode(planetbody *p, terrainnode *up)
    : parent(up), children{nullptr, nullptr, nullptr, nullptr}, slot(-1), planet(p), neighbours{nullptr, nullptr, nullptr, nullptr},
      quadorder{0, 1, 2, 3}, bounds{0, 0, 1, 1}, colourtile(notile), normaltile(notile), bits(0)
{
}

terrainnode *terrainnode::rootnode(planetbody *planet, int face)
{
    terrainnode *n = new terrainnode(planet, nullptr);
    n->build(face, -1);
    return n;
}

terrainnode *terrainnode::childnode(terrainnode *up, int q)
{
    terrainnode *n = new terrainnode(up->planet, up);
    n->build(up->face(), q);
    return n;
}

terrainnode::~terrainnode()
{
    if(normaltile != notile) planet->atlas.free(normaltile);
    if(colourtile != notile) planet->atlas.free(colourtile);
    planet->terrain.give(slot);
    if(parent)
    {
        // The parent's entry and each neighbour's pointer back are cleared, since split, neighbour
        // and canmerge follow them later.
        parent->children[quadrant()] = nullptr;
        for(terrainnode *n : neighbours)
            if(n)
                for(terrainnode *&back : n->neighbours)
                    if(back == this) back = nullptr;
    }
    for(TRefHolder<CPlanetaryFactory> &f : planet->factories)
        if(f->affects(this)) f->freenode(this);
    heights.release();
}

void deletesubtree(terrainnode *node)
{
    if(!node) return;
    // Each child's destructor writes null into node->children, so this node must still be alive
    // here.
    for(terrainnode *c : node->children) deletesubtree(c);
    delete node;
}

// ---------------------------------------------------------------------------
// Neighbours

// per quadrant and edge: the own child (neighbour -1) or the neighbour across
// the edge, then the quadrant of the child wanted on the same face and, by this
// node's face, on the face across
static const struct
{
    // An inner side stays in this node: quadrant 0 across edge 1 is child 1. On an outer side this
    // is the edge to cross: quadrant 0 across edge 0 leads to child 2 of neighbours[0] on the same
    // face, but from face 0 onto another face to child 3, because the axes of two faces need not
    // line up.
    int8_t neighbour, quadrant;
    uint8_t otherface[6];
} neighbourtable[4][4] = {
    {{0, 2, {3, 0, 1, 2, 2, 1}}, {-1, 1, {}}, {-1, 2, {}}, {3, 1, {1, 1, 0, 3, 1, 1}}},
    {{0, 3, {1, 2, 0, 3, 3, 0}}, {1, 0, {0, 0, 1, 2, 0, 0}}, {-1, 3, {}}, {-1, 0, {}}},
    {{-1, 0, {}}, {-1, 3, {}}, {2, 0, {1, 2, 0, 3, 0, 3}}, {3, 3, {3, 3, 1, 2, 3, 3}}},
    {{-1, 1, {}}, {1, 2, {2, 2, 0, 3, 2, 2}}, {2, 1, {3, 0, 1, 2, 1, 2}}, {-1, 2, {}}},
};

// Returns null for a bad quadrant or edge, a missing link or a missing child. Even with create set
// the result must be tested, as split may refuse.
terrainnode *terrainnode::neighbour(int q, int e, bool create)
{
    if(q < 0 || q > 3 || e < 0 || e > 3) return nullptr;
    const auto &entry = neighbourtable[q][e];
    if(entry.neighbour < 0)
    {
        // the sibling quadrant is made like any coarser neighbour
        if(create) split(entry.quadrant);
        return children[entry.quadrant];
    }
    terrainnode *n = neighbours[entry.neighbour];
    if(!n) return nullptr;
    int wanted = n->face() == face() ? entry.quadrant : entry.otherface[face()];
    if(create) n->split(wanted);
    return n->children[wanted];
}

terrainnode *terrainnode::edgeneighbour(int e, bool create)
{
    if(!parent) return e >= 0 && e < 4 ? neighbours[e] : nullptr;
    return parent->neighbour(quadrant(), e, create);
}

// Looks links up with create false, so it builds nothing, and build can call it on the new node
// and its neighbours without starting further builds.
void terrainnode::refreshneighbours()
{
    if(!parent) return;
    for(int e = 0; e < 4; e++) neighbours[e] = parent->neighbour(quadrant(), e, false);
}

void terrainnode::split(int q)
{
    // the two outer edges of each quadrant, which border this node's neighbours
    static const int outer[4][2] = {{0, 3}, {0, 1}, {2, 3}, {2, 1}};
    if(q < 0 || q > 3 || children[q]) return;
    // the level is a 5-bit field: a node of the last level stays a leaf
    if(level() == nodelevelmask) return;
    // Both outer neighbours must exist at this node's level, or the new child would border ground
    // two levels coarser. The recursion climbs towards the roots, where it ends. The limits are
    // tested afterwards because nodes built on the way use up the same node count and atlas room.
    if(!edgeneighbour(outer[q][0], true) || !edgeneighbour(outer[q][1], true)) return;
    if(planet->nodescreated >= planet->nodelimit) return;
    // a node without its two tiles would be drawn from wherever its face
    // coordinates fall in the atlas: the quadrant stays as it is
    if(!planet->atlas.hasroom(2)) return;
    planet->nodescreated++;
    childnode(this, q);
}

// Tells whether this node may be deleted. If it is at level 5 and a neighbour has a level 6 child
// on the shared edge, deleting it would put that child beside level 4, so it must stay.
bool terrainnode::canmerge()
{
    // the two children of each neighbour along the shared edge
    static const int along[4][2][2] = {
        {{0, 0}, {1, 0}}, {{1, 1}, {3, 1}}, {{3, 2}, {2, 2}}, {{2, 3}, {0, 3}},
    };
    if(children[0] || children[1] || children[2] || children[3]) return false;
    for(int e = 0; e < 4; e++)
        if(neighbours[e] && (neighbour(along[e][0][0], along[e][0][1], false) ||
                             neighbour(along[e][1][0], along[e][1][1], false)))
            return false;
    return true;
}

// Removes child q from the bottom up and returns true if the quadrant ends without a child. On
// false, descendants that could go are already gone.
bool terrainnode::mergechild(int q)
{
    terrainnode *c = children[q];
    if(!c) return true;
    bool all = true;
    // The call stands before && all, so the remaining children are still merged after one has
    // failed.
    for(int i = 0; i < 4; i++) all = c->mergechild(i) && all;
    if(!all || !c->canmerge()) return false;
    delete c;
    return true;
}

// ---------------------------------------------------------------------------
// Building

void terrainnode::fillsamples()
{
    // The 17 inner samples span 16 steps: column 1 lies on umin and column 17 on umax. Columns 0
    // and 18 lie one step outside, where u may leave 0..1 while the face number stays the same;
    // rows do likewise with v.
    float du = (bounds[2] - bounds[0]) / 16, dv = (bounds[3] - bounds[1]) / 16;
    nodesample *s = nodesamples;
    for(int r = 0; r < samplerow; r++)
        for(int c = 0; c < samplerow; c++, s++)
        {
            s->u = bounds[0] + (c - 1) * du;
            s->v = bounds[1] + (r - 1) * dv;
            s->height = planet->radius;
            s->face = uint8_t(face());
            s->flag = 0;
        }
}

// Adds the cross products of two opposite triangles at each inner sample, one towards the next row
// and column, one towards the previous. Normals on the node's edge therefore need the outer ring
// of samples.
void terrainnode::makenormals()
{
    for(int r = 1; r <= tilesize; r++)
        for(int c = 1; c <= tilesize; c++)
        {
            auto at = [](int row, int col) {
                const nodesample &s = nodesamples[row * samplerow + col];
                return sampledir(s, s.height);
            };
            vec3 a = at(r, c), b = at(r - 1, c), cc = at(r, c - 1), d = at(r + 1, c), e = at(r, c + 1);
            vec3 n = (d - a).cross(e - a) + (b - a).cross(cc - a);
            float len = n.length();
            nodenormals[(r - 1) * tilesize + (c - 1)] = len > 0 ? n / len : n;
        }
}

static unsigned char normalbyte(float c)
{
    // Maps -1 to 0, 0 to 128 and 1 to 256, which is cut to 255.
    int b = int(128 * c + 128);
    return (unsigned char)(b > 255 ? 255 : (b < 0 ? 0 : b));
}

void terrainnode::encodenormals()
{
    // the normal tile needs the tile's shape even when no colour factory made it
    if(!nodetile.storage || nodetile.width != tilesize || nodetile.height != tilesize || nodetile.channels != 3)
        nodetile.init(tilesize, tilesize, 1, 3, 0x1907 /* GL_RGB */, 0x1401 /* GL_UNSIGNED_BYTE */);
    unsigned char *p = nodetile.data;
    for(const vec3 &n : nodenormals)
    {
        float len = n.length();
        vec3 unit = len > 0 ? n / len : n;
        *p++ = normalbyte(unit.x);
        *p++ = normalbyte(unit.y);
        *p++ = normalbyte(unit.z);
    }
}

void terrainnode::makevertices()
{
    heights.init(gridsize, gridsize, 1, 1, 0x1906 /* GL_ALPHA */, 0x1406 /* GL_FLOAT */);
    float *h = (float *)heights.data;
    for(int r = 0; r < gridsize; r++)
        for(int c = 0; c < gridsize; c++)
        {
            // Every second inner sample becomes a vertex. The last, r = c = 8, reads sample row
            // and column 17 but normal row and column 16, because the normals have no outer ring.
            const nodesample &s = nodesamples[(1 + 2 * r) * samplerow + 1 + 2 * c];
            h[r * gridsize + c] = s.height;
            planetvertex &v = vertices[r * gridsize + c];
            vec3 p = sampledir(s, s.height);
            const vec3 &n = nodenormals[2 * r * tilesize + 2 * c];
            v.pos[0] = p.x, v.pos[1] = p.y, v.pos[2] = p.z;
            v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
            v.u = s.u;
            v.v = s.v;
        }
}

void terrainnode::build(int f, int q)
{
    colourtile = normaltile = notile;
    int lvl = parent ? (parent->level() + 1) & nodelevelmask : 0;
    // Face 4, quadrant 2, level 3 gives 4 + 16 + 96 = 116. A root's q of -1 is stored as 0.
    bits = uint32_t(f & nodefacemask) | uint32_t((q < 0 ? 0 : q) & 3) << nodequadshift | uint32_t(lvl) << nodelevelshift;
    for(int i = 0; i < 4; i++) quadorder[i] = uint8_t(i);
    if(parent)
    {
        // This comes before the refresh, because the neighbours find the new node through its
        // parent's children.
        parent->children[q] = this;
        refreshneighbours();
        for(terrainnode *n : neighbours)
            if(n) n->refreshneighbours();
        const float *pb = parent->bounds;
        float um = parent->umid(), vm = parent->vmid();
        // Bit 0 of q picks the high u half and bit 1 the high v half: child 1 of a root covers u
        // 0.5..1 and v 0..0.5.
        bounds[0] = q & 1 ? um : pb[0];
        bounds[2] = q & 1 ? pb[2] : um;
        bounds[1] = q & 2 ? vm : pb[1];
        bounds[3] = q & 2 ? pb[3] : vm;
    }
    else
    {
        bounds[0] = bounds[1] = 0;
        bounds[2] = bounds[3] = 1;
    }
    fillsamples();
    // The factories run in list order on the same samples, so each sees the heights left by those
    // before it.
    for(TRefHolder<CPlanetaryFactory> &fac : planet->factories)
        if(fac->affects(this)) fac->buildnode(this);
    if(nodetile.storage)
    {
        colourtile = uint16_t(planet->atlas.alloc());
        // The colours must go up before encodenormals writes the normals into the same nodetile.
        if(colourtile < planet->atlas.count) planet->atlas.upload(colourtile);
    }
    makenormals();
    normaltile = uint16_t(planet->atlas.alloc());
    encodenormals();
    if(normaltile < planet->atlas.count) planet->atlas.upload(normaltile);
    makevertices();
    // Needs both tile numbers and the face coordinates stored by makevertices, and must run before
    // the vertices are uploaded.
    maptiles();
    // If take enlarges the buffer, it sends again only nodes that already own a slot, so this
    // node's vertices are uploaded separately afterwards.
    slot = planet->terrain.take(this);
    planet->terrain.upload(slot, vertices);
}

// ---------------------------------------------------------------------------
// Level of detail

void terrainnode::updatelod()
{
    // what is hidden and culled may change: the frame's list is made again
    planet->terrain.stale = true;
    bits &= ~(uint32_t(3) << nodecamerashift | uint32_t(0xFF) << nodehiddenshift);
    const planetbody &p = *planet;
    float um = umid(), vm = vmid();
    float ulow = (bounds[0] + um) / 2, uhigh = (bounds[2] + um) / 2;
    float vlow = (bounds[1] + vm) / 2, vhigh = (bounds[3] + vm) / 2;
    float cr = p.cullradius;
    vec3 centre[4] = {
        facetodir(face(), ulow, vlow, cr), facetodir(face(), uhigh, vlow, cr),
        facetodir(face(), ulow, vhigh, cr), facetodir(face(), uhigh, vhigh, cr),
    };
    float dist[4];
    for(int q = 0; q < 4; q++) dist[q] = p.camera.distanceto(centre[q]);

    // the camera's quadrant first, the one opposite it last
    static const uint8_t orders[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {1, 0, 3, 2}, {3, 1, 2, 0}};
    float cu, cv;
    dirtoface(face(), p.camera, cu, cv);
    // High u adds 2 and high v adds 1, the reverse of the quadrant numbers, so row 1 of the table
    // starts with quadrant 2.
    int order = cu < um ? (cv < vm ? 0 : 1) : (cv < vm ? 2 : 3);
    memcpy(quadorder, orders[order], 4);

    float size = (centre[0] - centre[3] * (p.radius / cr)).length();
    if(size < p.maxheight) size = p.maxheight;
    // The ground of a quadrant lies within this of its centre: across the
    // quadrant and up and down over the whole relief.  Culling by less cuts
    // holes where the ground lies far below the centres.
    float reach = (centre[0] - centre[3]).length() + fmaxf(cr - p.lowestground, p.highestground - cr);
    float margin = size > reach ? size : reach;
    float width = (bounds[2] - bounds[0]) * p.radius;
    // Width halves with each level. Since size is at least maxheight, a relief of 8000 gives a
    // node 7 wide a split distance of 0, which stops refinement there.
    float splitdistance = width > 0.001f * size ? p.lodfactor * powf(width, p.lodexponent) : 0;

    for(int i = 0; i < 4; i++)
    {
        int q = quadorder[i];
        float qu0 = q & 1 ? um : bounds[0], qu1 = q & 1 ? bounds[2] : um;
        float qv0 = q & 2 ? vm : bounds[1], qv1 = q & 2 ? bounds[3] : vm;
        bool holdscamera = p.cameraface == face() && p.camu >= qu0 && p.camu <= qu1 && p.camv >= qv0 && p.camv <= qv1;
        // The bounds include both ends, so a camera on a midline is held by two quadrants. The old
        // value is cleared first, or 1 and 2 would combine to 3.
        if(holdscamera) bits = (bits & ~(uint32_t(3) << nodecamerashift)) | uint32_t(q) << nodecamerashift;
        else
        {
            // Taking off the margin allows for the quadrant's nearest ground. A sightdistance of 0
            // or less turns this test off.
            if(p.sightdistance > 0 && dist[q] - margin > p.sightdistance)
            {
                // draw skips the quadrant by this bit, even where a finer neighbour keeps
                // mergechild from removing the child.
                bits |= 1u << (nodehiddenshift + q);
                mergechild(q);
                continue;
            }
            bool outside = false;
            for(int k = 0; k < 4 && !outside; k++)
            {
                const float *pl = p.frustum[k];
                // One plane with the centre more than margin behind it is enough to cull the
                // quadrant.
                outside = pl[0] * centre[q].x + pl[1] * centre[q].y + pl[2] * centre[q].z + pl[3] < -margin;
            }
            if(outside)
            {
                bits |= 1u << (nodeculledshift + q);
                mergechild(q);
                continue;
            }
        }
        if(dist[q] > splitdistance) mergechild(q);
        else
        {
            split(q);
            // split may have refused, and then the quadrant stays a leaf of this node.
            if(children[q]) children[q]->updatelod();
        }
    }
}

float terrainnode::heightat(float u, float v) const
{
    const terrainnode *n = this;
    for(;;)
    {
        float um = n->umid(), vm = n->vmid();
        // A point on a midline goes to the lower-numbered quadrant.
        int q = u <= um && v <= vm ? 0 : (u >= um && v <= vm ? 1 : (u <= um && v >= vm ? 2 : 3));
        if(!n->children[q]) break;
        n = n->children[q];
    }
    float out = 0;
    // The point is rescaled to 0..1 across the node: u = 0.625 in a node from 0.5 to 0.75 becomes
    // 0.5.
    n->heights.sample(&out, (u - n->bounds[0]) / (n->bounds[2] - n->bounds[0]),
                      (v - n->bounds[1]) / (n->bounds[3] - n->bounds[1]));
    return out;
}
