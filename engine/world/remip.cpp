// Remipping folds groups of 8 leaves back into one leaf wherever the leaf,
// subdivided again, gives the same children; face merging then joins
// coplanar rectangles of one texture into larger ones, kept as merge records.
#include <stdlib.h>
#include <algorithm>
#include <string.h>
#include <atomic>
#include <vector>
#include "engine/world/octreeinternal.h"
#include "engine/core/core.h"
#include "util/threads.h"

INTVAR(mipvis, 0, 0, 1, 0);
INTVAR(minface, 0, 1, 1, 0);
INTVAR(maxmerge, 0, 6, 12, 0);

static int remipprogress = 0, remiptotal = 1, mergeprogress = 0;

// faces that may join: same orientation, texture and plane
struct mergekey
{
    uint8_t orient;
    uint16_t tex;
    ivec3 normal;
    int offset;
};

inline unsigned int hashkey(const mergekey &k)
{
    return unsigned(k.normal.x ^ k.normal.y ^ k.normal.z ^ k.offset ^ k.tex ^ k.orient);
}
inline bool keysequal(const mergekey &a, const mergekey &b)
{
    return a.orient == b.orient && a.tex == b.tex && a.normal == b.normal && a.offset == b.offset;
}

// holds faces only while one merge cell is collected, each thread's its own
static thread_local hashmap<mergekey, dynarray<mergeface>> mergetable(1024);

// While the merge cells are merged on threads, others read the tree, so none
// may make an extension: a cell that needs one is merged again on this thread
// afterwards, its writes meanwhile going to a scratch extension.
static thread_local bool mergingparts = false, partneedsextension = false;
static thread_local cubeextension mergescratch;

static cubeextension *mergeextension(cube &c)
{
    if(c.extinfo || !mergingparts) return getcubeextension(c);
    partneedsextension = true;
    return &mergescratch;
}

static inline int popcount6(int bits) { return __builtin_popcount(bits & facebits); }

void freemergerecs(cube &c)
{
    if(!c.extinfo) return;
    c.extinfo->mergeroots = 0;
    delete[] c.extinfo->mergerecs;
    c.extinfo->mergerecs = nullptr;
}

void addmergerec(cube &c, int orient, const mergerec &bounds)
{
    cubeextension *e = getcubeextension(c);
    int roots = e->mergeroots & facebits, bit = 1 << orient;
    int before = popcount6(roots & (bit - 1)), after = popcount6(roots & ~((bit << 1) - 1));
    if(roots & bit)
    {
        // a face holds one record; a second one replaces it
        e->mergerecs[before] = bounds;
        return;
    }
    mergerec *recs = new mergerec[before + after + 1];
    if(e->mergerecs)
    {
        memcpy(recs, e->mergerecs, before * sizeof(mergerec));
        memcpy(recs + before + 1, e->mergerecs + before, after * sizeof(mergerec));
        delete[] e->mergerecs;
    }
    recs[before] = bounds;
    e->mergerecs = recs;
    e->mergeroots = uint8_t(roots | bit);
}

// the four children at face o, in the order pickparenttex visits them
struct pickorder
{
    uint8_t child[6][4];
    constexpr pickorder() : child()
    {
        for(int o = 0; o < 6; o++)
            for(int pos = 0; pos < 4; pos++)
            {
                int d = o >> 1, s = o & 1, k = pos >> 1, l = pos & 1;
                child[o][pos] = uint8_t((s << d) + (k << ((d + 1) % 3)) + (l << ((d + 2) % 3)));
            }
    }
};
static constexpr pickorder pickchildren;

int pickparenttex(const cube &c, int orient)
{
    int d = facedim(orient);
    int candidates[4] = {0, 0, 0, 0};
    for(int pos = 0; pos < 4; pos++)
    {
        int i = pickchildren.child[orient][pos];
        const cube *ch = &c.subcubes[i];
        if(ch->isempty())
        {
            ch = &c.subcubes[i ^ (1 << d)];
            if(ch->isempty()) continue;
        }
        int t = ch->facetex[orient];
        // a texture seen twice wins at once
        for(int p = 0; p < 3; p++) if(candidates[p] && candidates[p] == t) return t;
        if(t) candidates[pos] = t;
    }
    for(int p = 0; p < 4; p++) if(candidates[p]) return candidates[p];
    return c.facetex[orient];
}

// the corners of shapefromchildren, the textures left as they are
static void cornersfromchildren(cube &r)
{
    static const int alternatives[7] = {1, 2, 4, 3, 5, 6, 7};
    const cube *ch = r.subcubes;
    r.setshape(cubeemptyword);
    for(int i = 0; i < 8; i++)
    {
        int src = i;
        if(ch[i].isempty())
        {
            src = -1;
            for(int a : alternatives) if(!ch[i ^ a].isempty()) { src = i ^ a; break; }
            if(src < 0) continue; // every child is empty, so is the parent
        }
        int bx = i & 1, by = (i >> 1) & 1, bz = (i >> 2) & 1;
        ivec3 p = cornerat(ch[src], bx, by, bz);
        p.x = (p.x + 8 * (src & 1)) >> 1;
        p.y = (p.y + 8 * ((src >> 1) & 1)) >> 1;
        p.z = (p.z + 8 * ((src >> 2) & 1)) >> 1;
        setcubecorner(r, 0, by, bz, bx, p);
    }
}

void shapefromchildren(cube &r)
{
    cornersfromchildren(r);
    for(int o = 0; o < 6; o++) r.facetex[o] = uint16_t(pickparenttex(r, o));
}

static const cube emptycube = {};

static bool sameshape(const cube &a, const cube &b)
{
    return a.edgeword(0) == b.edgeword(0) && a.edgeword(1) == b.edgeword(1) && a.edgeword(2) == b.edgeword(2);
}

// Whether the children rebuilt from the shape cornersfromchildren gives
// their parent are themselves, with that shape's edge words.  Only the
// children's shapes count, and a large world repeats a few groups of them
// many times over, so the latest answers are kept by those shapes.
struct shapetrial
{
    bool known, folds;
    uint32_t children[24];
    uint32_t words[3];
};
// each thread its own: the import folds on several
static thread_local shapetrial shapetrials[1024];

static bool shapefolds(const cube &c, uint32_t words[3])
{
    const cube *ch = c.subcubes;
    uint32_t shapes[24], hash = 2166136261u;
    for(int j = 0; j < 8; j++)
        for(int d = 0; d < 3; d++)
        {
            shapes[3 * j + d] = ch[j].edgeword(d);
            hash = (hash ^ shapes[3 * j + d]) * 16777619u;
        }
    shapetrial &kept = shapetrials[(hash ^ hash >> 10 ^ hash >> 20) & 1023];
    if(kept.known && !memcmp(kept.children, shapes, sizeof(shapes)))
    {
        memcpy(words, kept.words, sizeof(kept.words));
        return kept.folds;
    }
    cube rebuilt = c;
    rebuilt.extinfo = nullptr;
    cornersfromchildren(rebuilt);
    rebuilt.subcubes = nullptr;
    // the trial children live here, not in the world
    cube rebuiltchildren[8];
    bool folds = subdividecopy(rebuilt, rebuiltchildren);
    for(int j = 0; j < 8 && folds; j++)
        if(!sameshape(ch[j], rebuiltchildren[j])) folds = false;
    for(int d = 0; d < 3; d++) words[d] = rebuilt.edgeword(d);
    kept.known = true;
    kept.folds = folds;
    memcpy(kept.children, shapes, sizeof(shapes));
    memcpy(kept.words, words, sizeof(kept.words));
    return folds;
}

// a face into the array meets a sibling: no walk from the root
static bool childfacevisible(const cube *children, int j, int f, const ivec3 &o, int size)
{
    int d = facedim(f);
    if(((j >> d) & 1) != facecoord(f))
        return isfacevisiblebeside(children[j], f, o.x, o.y, o.z, size, 0, 0, 7, children[j ^ (1 << d)]);
    return isfacevisible(children[j], f, o.x, o.y, o.z, size, 0, 0, 7);
}

// do the children that rebuild into themselves match their parent's
// material and the textures just picked for it
static bool childrenmatch(const cube &c, const ivec3 &origin, int h, int mat)
{
    for(int j = 0; j < 8; j++)
        if(cubematerial(c.subcubes[j]) != mat) return false;
    int visible[6] = {0, 0, 0, 0, 0, 0};
    for(int j = 0; j < 8; j++)
    {
        const cube &child = c.subcubes[j];
        if(child.isempty()) continue;
        ivec3 o = childorigin(origin, j, h);
        for(int f = 0; f < 6; f++)
        {
            // a face of the rebuilt texture matches whether shown or not
            if(!mipvis && child.facetex[f] == c.facetex[f]) continue;
            if(!childfacevisible(c.subcubes, j, f, o, h)) continue;
            if(child.facetex[f] != c.facetex[f]) return false;
            visible[f] |= 1 << j;
        }
    }
    if(mipvis)
        for(int f = 0; f < 6; f++)
        {
            int d = facedim(f), side = 0;
            for(int j = 0; j < 8; j++) if(((j >> d) & 1) == facecoord(f)) side |= 1 << j;
            int shown = visible[f] & side;
            if(shown && shown != side) return false;
        }
    return true;
}

// When set, a remip looks only at the cubes that reach into this box; the
// others are as the last remip left them, which a remip would not change.
static const ivec3 *remipbox = nullptr;

static bool outsideremipbox(const ivec3 &origin, int s)
{
    const ivec3 &lo = remipbox[0], &hi = remipbox[1];
    for(int k = 0; k < 3; k++)
        if(origin[k] >= hi[k] || origin[k] + s <= lo[k]) return true;
    return false;
}

// Leaves all empty, or, without mipvis, all solid with the textures just picked
// for their parent; all of one material: remipcube's trial would fold them.
static bool uniformgroup(const cube &c, int mat)
{
    const cube *ch = c.subcubes;
    bool empty = sameshape(ch[0], emptycube);
    if(!empty && (mipvis || !ch[0].issolid())) return false;
    for(int j = 0; j < 8; j++)
    {
        if(cubematerial(ch[j]) != mat) return false;
        if(empty)
        {
            if(!sameshape(ch[j], emptycube)) return false;
            continue;
        }
        if(!ch[j].issolid() || memcmp(ch[j].facetex, c.facetex, sizeof(c.facetex))) return false;
    }
    return true;
}

bool remipcube(cube &c, const ivec3 &origin, int h)
{
    int s = 2 * h;
    // an inner cube the last remip left could not fold then and cannot now
    if(remipbox && (c.subcubes || s <= maxleafsize) && outsideremipbox(origin, s)) return !c.subcubes;
    // a world remipped by boxes has no merged faces to drop
    if(c.extinfo && !remipbox)
    {
        c.extinfo->mergedfaces = 0;
        freemergerecs(c);
    }
    if(!c.subcubes)
    {
        if(s <= maxleafsize) return true;
        subdividecube(c, true, true);
    }
    if((remipprogress++ & 2047) == 1) worldprogress(float(remipprogress) / float(remiptotal), "remipping...");
    // the children's extensions lie apart on the heap: fetch them together, not one miss after another
    for(int j = 0; j < 8; j++)
        if(const cubeextension *e = c.subcubes[j].extinfo) __builtin_prefetch(e, 1);
    int mat = cubematerial(c.subcubes[0]);
    bool mergeable = true;
    for(int j = 0; j < 8; j++)
    {
        // a remip of a box leaves every leaf as it is, in the box or not: no call for the many
        if(remipbox && !c.subcubes[j].subcubes && h <= maxleafsize) continue;
        if(!remipcube(c.subcubes[j], childorigin(origin, j, h), h >> 1)) mergeable = false;
    }
    c.setshape(cubesolidword);
    for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(pickparenttex(c, o));
    if(!mergeable || s > maxleafsize) return false;
    if(uniformgroup(c, mat))
    {
        // rebuilt, such a group gives itself back: the fold needs no trial
        uint32_t shape = c.subcubes[0].edgeword(0);
        freecube(c);
        c.setshape(shape);
        if(mat) getcubeextension(c)->matid = uint8_t(mat);
        setbrightsurfaces(c);
        return true;
    }

    // only the shape is rebuilt; the material is checked per child, and the
    // textures are c's, just picked from the same children
    uint32_t words[3];
    if(!shapefolds(c, words) || !childrenmatch(c, origin, h, mat)) return false;
    freecube(c);
    for(int d = 0; d < 3; d++) c.setedgeword(d, words[d]);
    if(mat) getcubeextension(c)->matid = uint8_t(mat);
    setbrightsurfaces(c);
    return true;
}

bool foldsonitsown(const cube &leaf, cube children[8], const foldsurroundings *round, cube &folded)
{
    // children all empty, or all solid and dressed alike, fold as uniformgroup
    // finds after the textures are picked (a texture of 0 is never picked)
    int mat = cubematerial(children[0]);
    bool empty = true, solid = !mipvis;
    for(int j = 0; j < 8 && (empty || solid); j++)
    {
        if(cubematerial(children[j]) != mat) empty = solid = false;
        if(!sameshape(children[j], emptycube)) empty = false;
        if(!children[j].issolid() || memcmp(children[j].facetex, children[0].facetex, sizeof(children[0].facetex))) solid = false;
    }
    for(int o = 0; o < 6 && solid; o++)
        if(!children[0].facetex[o] && leaf.facetex[o]) solid = false;
    if(empty || solid)
    {
        folded = leaf;
        folded.subcubes = nullptr;
        folded.extinfo = nullptr;
        folded.setshape(empty ? cubeemptyword : cubesolidword);
        if(solid) memcpy(folded.facetex, children[0].facetex, sizeof(folded.facetex));
        return true;
    }
    // the inner cube a remip would find: the leaf split into these children
    cube c = leaf;
    c.subcubes = children;
    c.extinfo = nullptr;
    c.setshape(cubesolidword);
    for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(pickparenttex(c, o));
    folded = c;
    folded.subcubes = nullptr;
    uint32_t words[3];
    if(mipvis || !shapefolds(c, words)) return false;
    for(int j = 0; j < 8; j++)
        if(cubematerial(children[j]) != mat) return false;
    for(int j = 0; j < 8; j++)
    {
        const cube &child = children[j];
        if(child.isempty() || !memcmp(child.facetex, c.facetex, sizeof(c.facetex))) continue;
        for(int f = 0; f < 6; f++)
        {
            if(child.facetex[f] == c.facetex[f]) continue;
            // a solid face against solid is hidden
            if(!child.issolid()) return false;
            int d = facedim(f);
            bool inward = ((j >> d) & 1) != facecoord(f);
            if(inward ? !children[j ^ (1 << d)].issolid() : !round || !round->solidbeyond(j, f)) return false;
        }
    }
    for(int d = 0; d < 3; d++) folded.setedgeword(d, words[d]);
    return true;
}

bool shrinkfacebounds(cube &c, int orient, const ivec3 &origin, int size, mergeface &f)
{
    ivec3 np = origin;
    np[facedim(orient)] += facecoord(orient) ? size : -size;
    const cube &nb = findcubeat(np.x, np.y, np.z, -size);
    mergerec box = {f.bounds.umax, f.bounds.umin, f.bounds.vmax, f.bounds.vmin};
    ivec3 nbpos = lastfoundpos;
    clipfacebounds(nb, orient ^ 1, nbpos, lastfoundsize, f.bounds, box);
    mergerec old = f.bounds;
    if(box.umin > f.bounds.umin) f.bounds.umin = box.umin;
    if(box.umax < f.bounds.umax) f.bounds.umax = box.umax;
    if(box.vmin > f.bounds.vmin) f.bounds.vmin = box.vmin;
    if(box.vmax < f.bounds.vmax) f.bounds.vmax = box.vmax;
    return memcmp(&old, &f.bounds, sizeof(old)) != 0;
}

void clipfacebounds(const cube &node, int orient, const ivec3 &origin, int size, const mergerec &f, mergerec &box)
{
    int d = facedim(orient);
    if(node.subcubes)
    {
        int half = size >> 1;
        for(int i = 0; i < 8; i++)
            if(((i >> d) & 1) == facecoord(orient))
                clipfacebounds(node.subcubes[i], orient, childorigin(origin, i, half), half, f, box);
        return;
    }
    int u = faceuaxis(d), v = facevaxis(d);
    int ustart = (origin[u] & (maxleafsize - 1)) * 8, vstart = (origin[v] & (maxleafsize - 1)) * 8;
    int u0 = std::max(ustart, int(f.umin)), u1 = std::min(ustart + 8 * size, int(f.umax));
    int v0 = std::max(vstart, int(f.vmin)), v1 = std::min(vstart + 8 * size, int(f.vmax));
    if(!node.isempty() && faceonboundary(node, orient))
    {
        const int *e = faceedgesbyaxis[orient];
        uint8_t ev1 = node.edgebytes[e[0]], ev2 = node.edgebytes[e[1]], eu1 = node.edgebytes[e[2]],
                eu2 = node.edgebytes[e[3]];
        int cu0 = std::max(ustart + size * std::max(edgestart(eu1), edgestart(eu2)), int(f.umin));
        int cu1 = std::min(ustart + size * std::min(edgeend(eu1), edgeend(eu2)), int(f.umax));
        int cv0 = std::max(vstart + size * std::max(edgestart(ev1), edgestart(ev2)), int(f.vmin));
        int cv1 = std::min(vstart + size * std::min(edgeend(ev1), edgeend(ev2)), int(f.vmax));
        if(cv1 - cv0 == v1 - v0)
        {
            if(cu1 - cu0 == u1 - u0) return; // fully covered here
            if(u0 == cu0) u0 = cu1;
            if(u1 == cu1) u1 = cu0;
        }
        else if(cu1 - cu0 == u1 - u0)
        {
            if(v0 == cv0) v0 = cv1;
            if(v1 == cv1) v1 = cv0;
        }
    }
    if(u0 == u1 || v0 == v1) return;
    box.umin = uint16_t(std::min(int(box.umin), u0));
    box.umax = uint16_t(std::max(int(box.umax), u1));
    box.vmin = uint16_t(std::min(int(box.vmin), v0));
    box.vmax = uint16_t(std::max(int(box.vmax), v1));
}

// the plane normal in lowest terms, so equal planes get equal keys
static void reducenormal(ivec3 &n)
{
    int m = 0;
    for(int k = 0; k < 3; k++)
    {
        int a = abs(n[k]);
        if(a && (!m || a < m)) m = a;
    }
    if(!m) return;
    if(n.x % m == 0 && n.y % m == 0 && n.z % m == 0)
    {
        n.x /= m;
        n.y /= m;
        n.z /= m;
    }
    while(!(n.x & 1) && !(n.y & 1) && !(n.z & 1))
    {
        n.x /= 2;
        n.y /= 2;
        n.z /= 2;
    }
}

bool facemergeinfo(cube &c, int orient, const ivec3 &origin, int size, ivec3 &normal, int &offset, mergeface &f)
{
    const int *e = faceedges[orient];
    uint8_t e1 = c.edgebytes[e[0]], e2 = c.edgebytes[e[1]], e3 = c.edgebytes[e[2]], e4 = c.edgebytes[e[3]];
    // only planar faces whose outline is a rectangle in the face plane
    if(e1 != e2 || e3 != e4 || edgecollapsed(e1) || edgecollapsed(e3) || facebend(c, orient)) return false;
    int d = facedim(orient), u = faceuaxis(d), v = facevaxis(d);
    ivec3 p[4];
    for(int k = 0; k < 4; k++) p[k] = tablecorner(c, facecorners[orient][k]);
    normal = crossproduct(p[1] - p[0], p[2] - p[0]);
    if(normal.iszero()) return false;
    reducenormal(normal);
    ivec3 block(origin.x & (maxleafsize - 1), origin.y & (maxleafsize - 1), origin.z & (maxleafsize - 1));
    int umin = p[0][u], umax = umin, vmin = p[0][v], vmax = vmin;
    for(int k = 1; k < 4; k++)
    {
        umin = std::min(umin, p[k][u]);
        umax = std::max(umax, p[k][u]);
        vmin = std::min(vmin, p[k][v]);
        vmax = std::max(vmax, p[k][v]);
    }
    f.c = &c;
    f.bounds.umin = uint16_t(umin * size + block[u] * 8);
    f.bounds.umax = uint16_t(umax * size + block[u] * 8);
    f.bounds.vmin = uint16_t(vmin * size + block[v] * 8);
    f.bounds.vmax = uint16_t(vmax * size + block[v] * 8);
    offset = -normal.dot(p[3] * size + block * 8);
    if(minface && faceonboundary(c, orient) && shrinkfacebounds(c, orient, origin, size, f))
        mergeextension(c)->mergedfaces |= uint8_t(1 << orient);
    return true;
}

int mergedfacelevel(int orient, const ivec3 &origin, int size, const mergerec &bounds, const uint16_t verts[4][3])
{
    int d = facedim(orient), u = faceuaxis(d), v = facevaxis(d);
    int dmin = verts[0][d], dmax = dmin;
    for(int k = 1; k < 4; k++)
    {
        dmin = std::min(dmin, int(verts[k][d]));
        dmax = std::max(dmax, int(verts[k][d]));
    }
    int i = 0;
    while((1 << i) < size) i++;
    if(i >= 12) return i;
    ivec3 fixed((origin.x & (maxleafsize - 1)) * 8, (origin.y & (maxleafsize - 1)) * 8, (origin.z & (maxleafsize - 1)) * 8);
    for(; i + 3 <= 14; i++)
    {
        int cell = 1 << (i + 3);
        ivec3 start(fixed.x & ~(cell - 1), fixed.y & ~(cell - 1), fixed.z & ~(cell - 1));
        if(start[d] <= dmin && dmax <= start[d] + cell && start[u] <= bounds.umin && bounds.umax <= start[u] + cell &&
           start[v] <= bounds.vmin && bounds.vmax <= start[v] + cell)
            return i;
    }
    return 12;
}

static void markmerged(cube &c, int orient) { mergeextension(c)->mergedfaces |= uint8_t(1 << orient); }

int mergefacerecord(int orient, mergeface *list, int n, mergeface f)
{
    bool joinedacross = false;
    for(;;)
    {
        if(n == 0)
        {
            list[0] = f;
            return 1;
        }
        bool joinedabove = false;
        for(int j = n - 1; j >= 0 && list[j].bounds.vmax >= f.bounds.vmin; j--)
        {
            const mergeface &e = list[j];
            if(e.bounds.vmax != f.bounds.vmin || e.bounds.umin != f.bounds.umin || e.bounds.umax != f.bounds.umax) continue;
            markmerged(*e.c, orient);
            markmerged(*f.c, orient);
            f.bounds.vmin = e.bounds.vmin;
            memmove(&list[j], &list[j + 1], (n - j - 1) * sizeof(mergeface));
            n--;
            joinedabove = true;
            break;
        }
        if(joinedabove)
        {
            if(n == 0)
            {
                list[0] = f;
                return 1;
            }
        }
        else if(joinedacross)
        {
            list[n] = f;
            return n + 1;
        }
        const mergeface &e = list[n - 1];
        if(e.bounds.vmin == f.bounds.vmin && e.bounds.vmax == f.bounds.vmax && e.bounds.umax == f.bounds.umin)
        {
            markmerged(*e.c, orient);
            markmerged(*f.c, orient);
            f.bounds.umin = e.bounds.umin;
            n--;
            joinedacross = true;
            continue;
        }
        list[n] = f;
        return n + 1;
    }
}

static int comparemergefaces(const void *a, const void *b)
{
    const mergerec &x = ((const mergeface *)a)->bounds, &y = ((const mergeface *)b)->bounds;
    if(x.vmax != y.vmax) return x.vmax < y.vmax ? -1 : 1;
    if(x.umin != y.umin) return x.umin < y.umin ? -1 : 1;
    return 0;
}

int sortmergefaces(int orient, mergeface *list, int n)
{
    if(n > 1) qsort(list, n, sizeof(mergeface), comparemergefaces);
    int count = 0;
    for(int i = 0; i < n; i++) count = mergefacerecord(orient, list, count, list[i]);
    return count;
}

static void flushmergetable()
{
    enumeratehashmap(mergetable, key, faces, {
        int n = sortmergefaces(key.orient, faces.data, faces.length);
        for(int i = 0; i < n; i++)
        {
            cube &c = *faces[i].c;
            if(c.extinfo && c.extinfo->mergedfaces & (1 << key.orient)) addmergerec(c, key.orient, faces[i].bounds);
        }
    });
    mergetable.clear();
}

// A cube of the merge size merges the faces inside it among themselves alone
// (the table is flushed after each), so each with children is a part that a
// thread may merge; so is each leaf too large to merge, whose faces look only
// at their neighbours.
struct mergepart
{
    cube *c;
    ivec3 o;
    int size;
    bool needsextension;
    cube *siblings = nullptr; // a large leaf: the array that holds it, at index
    int index = 0;
};

static void clearmerges(cube &c)
{
    if(!c.extinfo) return;
    freemergerecs(c);
    c.extinfo->mergedfaces = 0;
}

// leaf i of the array, too large to merge: only a shrunk face needs its record
static void largeleafrecords(cube *c, int i, const ivec3 &o, int size)
{
    cube &ch = c[i];
    for(int f = 0; f < 6; f++)
    {
        ivec3 normal;
        int offset;
        mergeface mf;
        if(childfacevisible(c, i, f, o, size) && facemergeinfo(ch, f, o, size, normal, offset, mf) && ch.extinfo &&
           ch.extinfo->mergedfaces & (1 << f))
            addmergerec(ch, f, mf.bounds);
    }
}

// mergefaces, leaving the parts in parts (when given) instead of merging them
static void mergefacesor(cube *c, const ivec3 &origin, int size, std::vector<mergepart> *parts)
{
    if(!mergingparts && !(mergeprogress++ & 2047)) worldprogress(float(mergeprogress) / float(cubearrays), "merging surfaces...");
    bool isroot = c == octroot;
    int mergesize = 1 << maxmerge;
    for(int i = 0; i < 8; i++)
    {
        cube &ch = c[i];
        ivec3 o = childorigin(origin, i, size);
        clearmerges(ch);
        if(parts && ch.subcubes && size == mergesize && !isroot)
        {
            parts->push_back({&ch, o, size >> 1, false});
            continue;
        }
        if(ch.subcubes) mergefacesor(ch.subcubes, o, size >> 1, parts);
        else if(!ch.isempty() && (size >= mergesize || isroot))
        {
            if(parts) parts->push_back({&ch, o, size, false, c, i});
            else largeleafrecords(c, i, o, size);
        }
        else if(!ch.isempty())
            for(int f = 0; f < 6; f++)
            {
                ivec3 normal;
                int offset;
                mergeface mf;
                if(!childfacevisible(c, i, f, o, size) || !facemergeinfo(ch, f, o, size, normal, offset, mf))
                    continue;
                mergekey key;
                key.orient = uint8_t(f);
                key.tex = ch.facetex[f];
                key.normal = normal;
                key.offset = offset;
                mergetable.lookup(key, true)->append(mf);
            }
        if(size == mergesize || isroot) flushmergetable();
    }
}

void mergefaces(cube *c, const ivec3 &origin, int size) { mergefacesor(c, origin, size, nullptr); }

static void mergepartof(mergepart &p)
{
    if(p.siblings)
    {
        largeleafrecords(p.siblings, p.index, p.o, p.size);
        return;
    }
    mergefaces(p.c->subcubes, p.o, p.size);
    flushmergetable();
}

// the parts on threads, this one drawing the progress screen between its own
static void mergeparts(std::vector<mergepart> &parts)
{
    std::atomic<size_t> next(0);
    std::atomic<int> merged(0);
    int threads = std::min(std::min(usablecpus(), 8), int(parts.size()));
    runonthreads(threads, [&](int t) {
        cubelookupreuse reuse;
        mergingparts = true;
        for(size_t k; (k = next++) < parts.size();)
        {
            partneedsextension = false;
            mergepartof(parts[k]);
            parts[k].needsextension = partneedsextension;
            merged++;
            if(!t) worldprogress(float(merged.load()) / float(parts.size()), "merging surfaces...");
        }
        mergingparts = false;
        mergescratch = cubeextension();
    });
    for(mergepart &p : parts)
        if(p.needsextension) mergepartof(p);
}

void mergeallfaces()
{
    mergeprogress = 0;
    cubelookupreuse reuse;
    std::vector<mergepart> parts;
    mergefacesor(octroot, ivec3(0, 0, 0), worldspan >> 1, &parts);
    mergeparts(parts);
}

void remiptree()
{
    remipprogress = 1;
    remiptotal = cubearrays;
    // neighbour lookups start near the last one; every array made or freed drops the kept path
    cubelookupreuse reuse;
    for(int i = 0; i < 8; i++) remipcube(octroot[i], childorigin(ivec3(0, 0, 0), i, worldspan >> 1), worldspan >> 2);
}

void remipregion(const ivec3 &lo, const ivec3 &hi)
{
    // a fold looks at the faces of its children's neighbours: one unit more each way
    ivec3 box[2] = {lo - ivec3(1, 1, 1), hi + ivec3(1, 1, 1)};
    remipbox = box;
    remiptree();
    remipbox = nullptr;
}
