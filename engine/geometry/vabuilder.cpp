// The vertex-array builder: collects one cell's faces, sky and extras, shares
// vertices, sorts triangles into texture batches and makes the array.  Each
// thread that builds arrays has a builder of its own.
#include <math.h>
#include <stddef.h>
#include <string.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"

thread_local vabuilder vabuild;
thread_local uint16_t receivermin[3] = {0xFFFF, 0xFFFF, 0xFFFF}, receivermax[3] = {0, 0, 0};
thread_local double borderskyarea = 0;

bool vabuilder::hascontent() const
{
    return !vertices.empty() || !matsurfs.empty() || !borderskyindices.empty() || !explicitskyindices.empty() ||
           !grassfaces.empty() || !modellists.empty();
}

// ---------------------------------------------------------------------------
// Vertex sharing

enum { vertexhashsize = 8192, maxbuildvertices = 65535 };
// chain heads and links are a vertex index + 1, 0 none: each thread's table starts empty
static thread_local int vertexhash[vertexhashsize];
static thread_local dynarray<int> vertexchain;
// the buckets in use: most cells are empty or small, and clearing the whole
// table for each made a world of many cells quadratic
static thread_local dynarray<int> usedbuckets;

// A vertex's first eight bytes are its position and u, the next four its v
// and two normal bytes: whole words compare faster than field by field.
static_assert(offsetof(buildvertex, u) == 6 && offsetof(buildvertex, v) == 8 && offsetof(buildvertex, n) == 10,
              "buildvertex packs its position, coordinates and normal into its first 13 bytes");
static inline uint64_t vertexword0(const buildvertex &v)
{
    uint64_t w;
    memcpy(&w, &v, 8);
    return w;
}
static inline uint32_t vertexword1(const buildvertex &v)
{
    uint32_t w;
    memcpy(&w, reinterpret_cast<const char *>(&v) + 8, 4);
    return w;
}

// by position alone, so every vertex a position may share is in one chain
// (newest first, so which one is found does not depend on the bucket)
static inline int vertexbucket(uint64_t word0)
{
    uint64_t h = (word0 & 0xFFFFFFFFFFFFull) * 0x9E3779B97F4A7C15ull;
    return int(h >> (64 - 13)) & (vertexhashsize - 1);
}
static_assert(vertexhashsize == 1 << 13, "the bucket takes the top 13 bits of the position's hash");

// the vertex and its chain link grow together, written in place
static inline int appendbuildvertex(const buildvertex &v, int bucket)
{
    dynarray<buildvertex> &verts = vabuild.vertices;
    int index = verts.length;
    if(index >= maxbuildvertices) return -1;
    if(index == verts.capacity) verts.ensurecapacity(index + 1);
    if(vertexchain.length == vertexchain.capacity) vertexchain.ensurecapacity(vertexchain.length + 1);
    verts.data[index] = v;
    verts.length = index + 1;
    int head = vertexhash[bucket];
    if(!head) usedbuckets.append(bucket);
    vertexchain.data[vertexchain.length++] = head;
    vertexhash[bucket] = index + 1;
    return index;
}

static inline int sharedvertex(const buildvertex &v)
{
    uint64_t w0 = vertexword0(v);
    uint32_t w1 = vertexword1(v);
    int bucket = vertexbucket(w0);
    const buildvertex *verts = vabuild.vertices.data;
    const int *chain = vertexchain.data;
    for(int i = vertexhash[bucket] - 1; i >= 0; i = chain[i] - 1)
    {
        const buildvertex &b = verts[i];
        if(vertexword0(b) == w0 && vertexword1(b) == w1 && b.n[2] == v.n[2] && b.coordkey == v.coordkey) return i;
    }
    return appendbuildvertex(v, bucket);
}

int addbuildvertex(const buildvertex &v) { return sharedvertex(v); }

// border sky: any vertex at the position with the plain normal will do
static int addskyvertex(const uint16_t pos[3])
{
    buildvertex v = {pos[0], pos[1], pos[2], 0, 0, {128, 128, 128}, 0};
    int bucket = vertexbucket(vertexword0(v));
    for(int i = vertexhash[bucket] - 1; i >= 0; i = vertexchain[i] - 1)
    {
        const buildvertex &b = vabuild.vertices[i];
        if(b.x == v.x && b.y == v.y && b.z == v.z && b.n[0] == 128 && b.n[1] == 128 && b.n[2] == 128) return i;
    }
    return appendbuildvertex(v, bucket);
}

// ---------------------------------------------------------------------------
// Texture batches

struct batchkey
{
    uint16_t slot, lightmapid, envmap;
    bool operator==(const batchkey &o) const { return slot == o.slot && lightmapid == o.lightmapid && envmap == o.envmap; }
};
inline unsigned int hashkey(const batchkey &k) { return unsigned(k.slot) + unsigned(k.lightmapid) * 9741u; }
inline bool keysequal(const batchkey &a, const batchkey &b) { return a == b; }

struct batchnode
{
    int redirectid = 0;
    dynarray<uint16_t> lists[6];
    batchkey key = {0, 0, 0};
    bool inkeys = false; // its key is among the batch keys
    int chainnext = -1;  // the next node of its bucket
};

// The batch nodes of the cell being built, found by key through fixed
// buckets and walked bucket by bucket, the newest first within one.  The
// nodes and their lists stay from cell to cell and only the buckets in use
// are cleared: a world of many small cells allocates and clears next to
// nothing for each.
struct batchnodetable
{
    enum { buckets = 1024 };
    int heads[buckets];
    dynarray<batchnode *> nodes; // the first used ones in use
    int used = 0;
    dynarray<int> usedbuckets;

    batchnodetable() { memset(heads, -1, sizeof(heads)); }
    ~batchnodetable()
    {
        for(batchnode *n : nodes) delete n;
    }

    batchnode *lookup(const batchkey &k, bool insert)
    {
        int b = int(hashkey(k) & (buckets - 1));
        for(int i = heads[b]; i >= 0; i = nodes[i]->chainnext) if(nodes[i]->key == k) return nodes[i];
        if(!insert) return nullptr;
        if(used == nodes.length) nodes.append(new batchnode);
        batchnode *n = nodes[used];
        n->key = k;
        if(heads[b] < 0) usedbuckets.append(b);
        n->chainnext = heads[b];
        heads[b] = used++;
        return n;
    }

    template<class F> void enumerate(F f)
    {
        std::sort(usedbuckets.data, usedbuckets.data + usedbuckets.length);
        for(int b : usedbuckets)
            for(int i = heads[b]; i >= 0; i = nodes[i]->chainnext) f(*nodes[i]);
    }

    void clear()
    {
        for(int b : usedbuckets) heads[b] = -1;
        usedbuckets.shrink(0);
        for(int i = 0; i < used; i++)
        {
            batchnode &n = *nodes[i];
            for(dynarray<uint16_t> &l : n.lists) l.shrink(0);
            n.redirectid = 0;
            n.inkeys = false;
        }
        used = 0;
    }
};

enum { maxlistindices = 65532, maxborderskyindices = 65529 };
static thread_local batchnodetable batchtable;
static thread_local dynarray<batchkey> batchkeys;

// neighbouring faces mostly share a batch; cleared with the table
static thread_local batchnode *lastbatchnode = nullptr;

static batchnode &batchnodeof(const batchkey &k)
{
    if(!lastbatchnode || !(lastbatchnode->key == k)) lastbatchnode = batchtable.lookup(k, true);
    return *lastbatchnode;
}

static texslot &batchslot(int slot) { return texslotbyindex(slot, false); }

int comparebatchkeys(const batchkey &a, const batchkey &b)
{
    if(a.slot == b.slot)
    {
        if(a.lightmapid != b.lightmapid) return a.lightmapid < b.lightmapid ? -1 : 1;
        if(a.envmap != b.envmap) return a.envmap < b.envmap ? -1 : 1;
        return 0;
    }
    if(renderpath != pathfixed)
    {
        texslot &sa = batchslot(a.slot), &sb = batchslot(b.slot);
        // any fixed order that keeps equal shaders together
        if(sa.shader != sb.shader) return uintptr_t(sa.shader) < uintptr_t(sb.shader) ? -1 : 1;
        if(sa.params.length != sb.params.length) return sa.params.length < sb.params.length ? -1 : 1;
    }
    return a.slot < b.slot ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Faces

int shadowfacing(const uint16_t corners[4][3])
{
    vec3 c[4];
    for(int k = 0; k < 4; k++) c[k] = vec3(corners[k][0] * 0.125f, corners[k][1] * 0.125f, corners[k][2] * 0.125f);
    if(c[0] == c[2]) return 0;
    vec3 e = c[2] - c[0];
    int mask = 0;
    if(c[1] != c[0] && c[1] != c[2] && (c[1] - c[0]).cross(e).dot(shadowdir) > 0) mask |= 1;
    if(c[3] != c[0] && c[3] != c[2] && e.cross(c[3] - c[0]).dot(shadowdir) > 0) mask |= 2;
    static const int tricorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for(int t = 0; t < 2; t++)
    {
        if(!(mask & (1 << t))) continue;
        for(int k = 0; k < 3; k++)
        {
            const uint16_t *p = corners[tricorners[t][k]];
            for(int a = 0; a < 3; a++)
            {
                if(p[a] < receivermin[a]) receivermin[a] = p[a];
                if(p[a] > receivermax[a]) receivermax[a] = p[a];
            }
        }
    }
    return mask;
}

// the page of a baked lightmap id with the texture it went into, or null
static const lmpage *usablepage(int lmid, const lightmapgltexture *&tex)
{
    tex = nullptr;
    if(lmid < lmidreserved || lmid - lmidreserved >= lmpages.length) return nullptr;
    int p = lmid - lmidreserved;
    const lmpage *page = lmpages[p];
    bool usable = page->lmkind == 0 ||
                  (page->lmkind == 1 && p + 1 < lmpages.length && lmpages[p + 1]->lmkind == 2);
    // a page that was never uploaded has no texture to sample
    if(!usable || page->lmtex < 0 || page->lmtex >= lightmapgltextures.length) return nullptr;
    tex = &lightmapgltextures[page->lmtex];
    if(tex->texw <= 0 || tex->texh <= 0) return nullptr;
    return page;
}

static int16_t lightmapcoord(float texel, int size) { return int16_t(ceilf(texel * 32767.0f / size)); }

// one point of a t-joint on the edge a..b at line parameter s
static bool tjointvertex(const buildvertex &a, const buildvertex &b, int s, buildvertex &out)
{
    int d[3] = {int(b.x) - int(a.x), int(b.y) - int(a.y), int(b.z) - int(a.z)};
    int axis = edgedominantaxis(d);
    if(d[axis] < 0)
        for(int k = 0; k < 3; k++) d[k] = -d[k];
    if(!d[axis]) return false;
    reduceedgestep(d);
    const uint16_t pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    int sa = pa[axis] / d[axis], sb = pb[axis] / d[axis];
    if(sa == sb) return false;
    float w = float(s - sa) / float(sb - sa);
    uint16_t p[3];
    for(int k = 0; k < 3; k++) p[k] = uint16_t(pa[k] + (s - sa) * d[k]);
    out.x = p[0];
    out.y = p[1];
    out.z = p[2];
    out.u = int16_t(a.u + (b.u - a.u) * w);
    out.v = int16_t(a.v + (b.v - a.v) * w);
    for(int k = 0; k < 3; k++) out.n[k] = uint8_t(a.n[k] + (int(b.n[k]) - int(a.n[k])) * w);
    out.coordkey = a.coordkey;
    return true;
}

// appends one triangle; false when the list is full and the face must end
static bool emittriangle(dynarray<uint16_t> &list, int i0, int i1, int i2, bool textured)
{
    if(i0 == i1 || i1 == i2 || i0 == i2) return true;
    if(list.length > maxlistindices) return false;
    if(list.length + 3 > list.capacity) list.ensurecapacity(list.length + 3);
    uint16_t *out = list.data + list.length;
    out[0] = uint16_t(i0);
    out[1] = uint16_t(i1);
    out[2] = uint16_t(i2);
    list.length += 3;
    if(textured) vabuild.trianglecount++;
    return true;
}

void emitface(int orient, const uint16_t corners[4][3], int slot, const lightsurface *surface,
              const uint8_t *normals, int firsttjoint, int envmap)
{
    bool shaders = renderpath != pathfixed;
    int facing = shaders && slot ? shadowfacing(corners) : 0;

    const lightmapgltexture *tex = nullptr;
    const lmpage *page = surface ? usablepage(surface->lmid, tex) : nullptr;
    buildvertex verts[4];
    const bool lightcoords = !nolights && page, facenormals = shaders && normals;
    const uint32_t coordkey = !shaders && slot ? uint32_t(slot) * 3 + (orient >> 1) + 1 : 0;
    for(int k = 0; k < 4; k++)
    {
        buildvertex &v = verts[k];
        v.x = corners[k][0];
        v.y = corners[k][1];
        v.z = corners[k][2];
        v.u = v.v = 0;
        if(lightcoords)
        {
            float tx = surface->lmtexcoords[2 * k] / 255.0f * (surface->lmwidth - 1),
                  ty = surface->lmtexcoords[2 * k + 1] / 255.0f * (surface->lmheight - 1);
            v.u = lightmapcoord(tx + (surface->lmx + page->lmoffsetx) + 0.5f, tex->texw);
            v.v = lightmapcoord(ty + (surface->lmy + page->lmoffsety) + 0.5f, tex->texh);
        }
        if(facenormals) memcpy(v.n, normals + 3 * k, 3);
        else v.n[0] = v.n[1] = v.n[2] = 128;
        v.coordkey = coordkey;
    }
    int index[4];
    for(int k = 0; k < 4; k++)
        if((index[k] = sharedvertex(verts[k])) < 0) return;

    if(!slot)
    {
        for(int k = 0; k < 4; k++)
            if(corners[k][2] / 8 < vabuild.skyfloor) vabuild.skyfloor = corners[k][2] / 8;
        vabuild.skyfacemask |= 0x3F & ~(1 << orient);
    }

    batchnode *node = nullptr;
    if(slot)
    {
        int lmid = 0;
        if(surface) lmid = surface->lmid < lmidreserved ? surface->lmid : (page ? page->lmtex : 0);
        batchkey key = {uint16_t(slot), uint16_t(lmid), uint16_t(envmap)};
        node = &batchnodeof(key);
    }

    int chain = firsttjoint;
    for(int t = 0; t < 2; t++)
    {
        dynarray<uint16_t> &list = slot ? node->lists[2 * (orient >> 1) + ((facing >> t) & 1)] : vabuild.explicitskyindices;
        // pivot, current and last corner of the fan over edges 2t and 2t + 1
        int pivot = index[t ? 0 : 2], cur = index[t ? 2 : 0], last = index[t ? 3 : 1];
        for(int half = 0; half < 2; half++)
        {
            int edge = 2 * t + half, edgebyte = 4 * orient + edge;
            const buildvertex &a = verts[edge], &b = verts[(edge + 1) & 3];
            while(chain >= 0 && chain < tjoints.length && tjoints[chain].edge < edgebyte) chain = tjoints[chain].next;
            for(; chain >= 0 && chain < tjoints.length && tjoints[chain].edge == edgebyte; chain = tjoints[chain].next)
            {
                buildvertex q;
                if(!tjointvertex(a, b, tjoints[chain].param, q)) continue;
                int qi = sharedvertex(q);
                if(qi < 0) return;
                if(!emittriangle(list, pivot, cur, qi, slot != 0)) return;
                cur = qi;
            }
            if(!half)
            {
                int oldpivot = pivot;
                pivot = cur;
                cur = last;
                last = oldpivot;
            }
        }
        if(!emittriangle(list, pivot, cur, last, slot != 0)) return;
    }
}

// ---------------------------------------------------------------------------
// World-border sky

static thread_local dynarray<mergeface> borderskyrects[6];
// sortmergefaces marks the cubes it merges; the border rectangles have none
static thread_local cubeextension borderskyext;
static thread_local cube borderskyowner = {nullptr, {0}, {0}, &borderskyext};

bool isfullboundaryface(const cube &c, int orient)
{
    return !c.isempty() && faceonboundary(c, orient) && faceedgeword(c, orient) == cubesolidword;
}

int openborderfaces(const cube &c, int x, int y, int z, int size, int out[6])
{
    int n = 0;
    const int pos[3] = {x, y, z};
    for(int o = 0; o < 6; o++)
    {
        int p = pos[o >> 1];
        bool onborder = o & 1 ? p + size == worldspan : p == 0;
        if(onborder && !isfullboundaryface(c, o)) out[n++] = o;
    }
    return n;
}

void clipfacerect(const cube &c, int orient, const ivec3 &origin, int size, mergerec &rect)
{
    mergerec box = {0xFFFF, 0, 0xFFFF, 0};
    clipfacebounds(c, orient, origin, size, rect, box);
    rect.umin = std::max(rect.umin, box.umin);
    rect.umax = std::min(rect.umax, box.umax);
    rect.vmin = std::max(rect.vmin, box.vmin);
    rect.vmax = std::min(rect.vmax, box.vmax);
}

void collectborderskyfaces(const cube &c, const ivec3 &origin, int size)
{
    if(c.issolid()) return;
    int open[6];
    int n = openborderfaces(c, origin.x, origin.y, origin.z, size, open);
    for(int i = 0; i < n; i++)
    {
        int b = open[i], d = facedim(b), u = faceuaxis(d), v = facevaxis(d);
        mergerec rect;
        rect.umin = uint16_t((origin[u] & (maxleafsize - 1)) * 8);
        rect.umax = uint16_t(rect.umin + size * 8);
        rect.vmin = uint16_t((origin[v] & (maxleafsize - 1)) * 8);
        rect.vmax = uint16_t(rect.vmin + size * 8);
        clipfacerect(c, b, origin, size, rect);
        if(rect.umin >= rect.umax || rect.vmin >= rect.vmax) continue;
        borderskyarea += double((int(rect.vmax - rect.vmin) * int(rect.umax - rect.umin) + 63) / 64);
        mergeface &f = borderskyrects[b].appendnew();
        f.bounds = rect;
        f.c = &borderskyowner;
    }
}

void emitborderskyfaces(const ivec3 &origin, int size)
{
    for(int o = 0; o < 6; o++)
    {
        dynarray<mergeface> &rects = borderskyrects[o];
        if(rects.empty()) continue;
        vabuild.skyfacemask |= 0x3F & ~(1 << (o ^ 1));
        int n = sortmergefaces(o, rects.data, rects.length);
        int d = facedim(o), u = faceuaxis(d), v = facevaxis(d);
        for(int i = 0; i < n; i++)
        {
            const mergerec &r = rects[i].bounds;
            int index[4];
            bool added = true;
            for(int k = 0; k < 4 && added; k++)
            {
                const ivec3 &corner = cubecorners[facecorners[o][3 - k]];
                uint16_t pos[3];
                pos[d] = uint16_t((origin[d] & (maxleafsize - 1)) * 8 + (corner[d] ? size * 8 : 0));
                pos[u] = corner[u] ? r.umax : r.umin;
                pos[v] = corner[v] ? r.vmax : r.vmin;
                index[k] = addskyvertex(pos);
                if(index[k] < 0) added = false;
                else if(pos[2] / 8 < vabuild.skyfloor) vabuild.skyfloor = pos[2] / 8;
            }
            if(!added || vabuild.borderskyindices.length > maxborderskyindices) break;
            static const int quad[6] = {0, 1, 2, 0, 2, 3};
            for(int k = 0; k < 6; k++) vabuild.borderskyindices.append(uint16_t(index[quad[k]]));
        }
        rects.shrink(0);
    }
}

// ---------------------------------------------------------------------------
// Ambient merging and batch order

static bool hasambientlumel(int lmid)
{
    return lmid >= lmidreserved && lmid < lightmapgltextures.length && lightmapgltextures[lmid].ambientx >= 0;
}

static int texturekind(int lmid) { return lightmapgltextures[lmid].texkind == 1 ? 1 : 0; }

// the node of an ambient key whose slot has a shader, with the lightmap kind
// that shader samples; null for any other key
static batchnode *shadedambientnode(const batchkey &k, int &kind)
{
    if(k.lightmapid != 0) return nullptr;
    const shaderentry *s = batchslot(k.slot).shader;
    if(!s) return nullptr;
    kind = s->type >= 0 && (s->type & shaderbumplightmap) ? 1 : 0;
    return batchtable.lookup(k, false);
}

static void dropbatchkey(batchnode &n)
{
    batchkeys.removeall(n.key);
    n.inkeys = false;
}

// every node with triangles becomes a key; ambient nodes of a slot that
// also has a lightmap with an ambient lumel are folded into that lightmap
static void collectbatchkeys(dynarray<batchkey> &ambient)
{
    batchtable.enumerate([&](batchnode &node) {
        const batchkey key = node.key;
        bool hastris = false;
        for(int j = 0; j < 6; j++) if(!node.lists[j].empty()) hastris = true;
        if(!hastris || node.redirectid >= 1) return;
        if(key.lightmapid == 0)
        {
            ambient.append(key);
            node.redirectid = -1;
        }
        else if(hasambientlumel(key.lightmapid))
        {
            batchkey ak = {key.slot, 0, key.envmap};
            if(batchnode *a = batchtable.lookup(ak, false))
            {
                if(a->redirectid == 0) ambient.append(ak);
                else if(a->redirectid == -1) dropbatchkey(*a);
                if(a->redirectid < 1) a->redirectid = key.lightmapid;
            }
        }
        batchkeys.append(key);
        node.inkeys = true;
    });
}

// shaded ambient batches sample the ambient lumel of a lightmap
// texture of their kind that is already bound nearby
static void redirectambientbatches()
{
    int current[2] = {0, 0}, first[2] = {0, 0}, firstindex[2] = {-1, -1};
    for(int i = 0; i < batchkeys.length; i++)
    {
        const batchkey &k = batchkeys[i];
        if(k.lightmapid >= lmidreserved)
        {
            int id = hasambientlumel(k.lightmapid) ? k.lightmapid : 0;
            int kind = k.lightmapid < lightmapgltextures.length ? texturekind(k.lightmapid) : 0;
            current[kind] = id;
            if(!first[kind] && id)
            {
                first[kind] = id;
                firstindex[kind] = i;
            }
        }
        else
        {
            int kind = 0;
            batchnode *n = shadedambientnode(k, kind);
            if(current[kind] && n && n->redirectid < 1) n->redirectid = current[kind];
        }
    }
    if(!first[0] && !first[1]) return;
    int end = std::max(firstindex[0], firstindex[1]);
    for(int i = 0; i < end; i++)
    {
        int kind = 0;
        batchnode *n = shadedambientnode(batchkeys[i], kind);
        if(first[kind] && n) n->redirectid = first[kind];
    }
}

// points the ambient triangles at the lumel and hands them to the lit batch
static void mergeambientbatch(const batchkey &key)
{
    batchnode *n = batchtable.lookup(key, false);
    if(!n || n->redirectid < 1 || n->redirectid >= lightmapgltextures.length) return;
    int target = n->redirectid;
    const lightmapgltexture &tex = lightmapgltextures[target];
    if(tex.ambientx < 0 || tex.texw <= 0 || tex.texh <= 0) return;
    int16_t ua = lightmapcoord(tex.ambientx + 0.5f, tex.texw), va = lightmapcoord(tex.ambienty + 0.5f, tex.texh);
    for(int j = 0; j < 6; j++)
    {
        dynarray<uint16_t> &list = n->lists[j];
        for(int i = 0; i < list.length; i++)
        {
            buildvertex &v = vabuild.vertices[list[i]];
            if(!v.u && !v.v)
            {
                v.u = ua;
                v.v = va;
            }
            else if(v.u != ua || v.v != va)
            {
                buildvertex copy = v;
                copy.u = ua;
                copy.v = va;
                int c = addbuildvertex(copy);
                if(c >= 0) list[i] = uint16_t(c);
            }
        }
    }
    batchkey litkey = {key.slot, uint16_t(target), key.envmap};
    batchnode *lit = batchtable.lookup(litkey, false);
    // moved only into a batch that is drawn, so no triangle is lost or drawn twice
    if(!lit || lit == n || !lit->inkeys) return;
    for(int j = 0; j < 6; j++)
    {
        lit->lists[j].appendn(n->lists[j].data, n->lists[j].length);
        n->lists[j].shrink(0);
    }
}

void optimisebatches()
{
    dynarray<batchkey> ambient;
    collectbatchkeys(ambient);
    batchkeys.sortby<comparebatchkeys>();
    redirectambientbatches();
    for(int i = 0; i < ambient.length; i++) mergeambientbatch(ambient[i]);
    if(!vabuild.matsurfs.empty())
    {
        int n = mergematfaces(vabuild.matsurfs.data, vabuild.matsurfs.length);
        if(n < vabuild.matsurfs.length) vabuild.matsurfs.shrink(n);
    }
}

// ---------------------------------------------------------------------------
// Filling the array

// Staging takes what the builder holds into the array and its staged record,
// on the thread that built it; placing puts the staged vertices and indices
// into the pending buffers, in the order the arrays were made, where the range
// (and each index's vertex base) is known.

static ivec3 rangeblock(0, 0, 0); // the block of the current range

static void stagevertices(vertexarray *va, stagedarray &s)
{
    int count = vabuild.vertices.length;
    va->vertexcount = count;
    va->vertexbuffer = 0;
    va->vertexdata = nullptr;
    va->lowvertex = 0;
    va->highvertex = uint16_t(count - 1);
    va->vertexbase = 0;
    s.buildtriangles = vabuild.trianglecount;
    s.vertices.shrink(0);
    if(!count) return;
    int bytes = count * vertexformatsize();
    s.vertices.ensurecapacity(bytes);
    s.vertices.advance(bytes);
    convertvertices(vabuild.vertices.data, count, s.vertices.data, vec3(blockorigin(va->cellorigin)) * 8);
}

static void placevertices(vertexarray *va, const stagedarray &s)
{
    int count = va->vertexcount;
    if(!count) return;
    // a range holds one block (its vertices are relative to it) within 16-bit counts
    int skycount = va->borderskycount + va->explicitskycount;
    if(pendingvbocount(vbovertices) &&
       (rangeblock != blockorigin(va->cellorigin) || pendingvbocount(vbovertices) + count > vbosize ||
        s.buildtriangles * 3 + pendingvbocount(vboindices) > 65535 ||
        skycount + pendingvbocount(vboskyindices) > 65535))
        startpendingrange();
    rangeblock = blockorigin(va->cellorigin);
    va->vertexbase = uint16_t(pendingvbocount(vbovertices));
    uint8_t *out = appendpendingvbo(va, vbovertices, count, vertexformatsize());
    memcpy(out, s.vertices.data, s.vertices.length);
    va->lowvertex += va->vertexbase;
    va->highvertex += va->vertexbase;
}

static void stagesky(vertexarray *va, stagedarray &s)
{
    va->skyindexbuffer = 0;
    va->borderskycount = vabuild.borderskyindices.length;
    va->explicitskycount = vabuild.explicitskyindices.length;
    s.sky.shrink(0);
    s.sky.appendn(vabuild.borderskyindices.data, va->borderskycount);
    s.sky.appendn(vabuild.explicitskyindices.data, va->explicitskycount);
}

static void placesky(vertexarray *va, const stagedarray &s)
{
    int total = s.sky.length;
    if(!total) return;
    va->skyindexdata = intptr_t(pendingvbobytes(vboskyindices));
    uint16_t *out = (uint16_t *)appendpendingvbo(va, vboskyindices, total, 2);
    memcpy(out, s.sky.data, total * 2);
    if(va->vertexbase)
        for(int i = 0; i < total; i++) out[i] += va->vertexbase;
}

// A batch counts its indices in 16 bits: the indices of list j that still fit
// after `written`; the rest of the batch is left out, whole triangles at a time.
static int fittingindices(const batchnode *n, int j, int written)
{
    enum { maxbatchindices = 65535 };
    return n ? std::min(n->lists[j].length, maxbatchindices - written) : 0;
}

static void stagebatches(vertexarray *va, stagedarray &s)
{
    va->batchcount = batchkeys.length;
    va->indexbuffer = 0;
    va->indexdata = 0;
    s.indices.shrink(0);
    // reserved from the lists themselves; the triangle count follows what is stored
    int total = 0;
    for(int i = 0; i < batchkeys.length; i++)
    {
        const batchnode *n = batchtable.lookup(batchkeys[i], false);
        int written = 0;
        for(int j = 0; j < 6; j++) written += fittingindices(n, j, written);
        total += written;
    }
    va->trianglecount = total / 3;
    if(batchkeys.empty()) return;
    va->batches = new texbatch[batchkeys.length]();
    s.indices.ensurecapacity(total);
    for(int i = 0; i < batchkeys.length; i++)
    {
        const batchkey &k = batchkeys[i];
        batchnode *n = batchtable.lookup(k, false);
        texbatch &b = va->batches[i];
        b.slotindex = k.slot;
        b.lightmapid = n && n->redirectid >= 1 ? uint16_t(n->redirectid) : k.lightmapid;
        b.envmapid = k.envmap;
        int written = 0;
        for(int j = 0; j < 6; j++)
        {
            int lo = 0xFFFF, hi = 0, count = fittingindices(n, j, written);
            for(int x = 0; x < count; x++)
            {
                uint16_t idx = n->lists[j][x];
                if(idx < lo) lo = idx;
                if(idx > hi) hi = idx;
            }
            if(count) s.indices.appendn(n->lists[j].data, count);
            written += count;
            b.listlow[j] = uint16_t(lo);
            b.listhigh[j] = uint16_t(hi);
            b.listends[j] = uint16_t(written);
        }
    }
}

static void placebatches(vertexarray *va, const stagedarray &s)
{
    if(!va->batchcount) return;
    va->indexdata += intptr_t(pendingvbobytes(vboindices));
    uint16_t *out = (uint16_t *)appendpendingvbo(va, vboindices, s.indices.length, 2);
    uint16_t base = va->vertexbase;
    // an array's vertices fit its range, so no index passes 16 bits with its base
    for(int i = 0; i < s.indices.length; i++) out[i] = uint16_t(s.indices[i] + base);
    if(!base) return;
    for(int i = 0; i < va->batchcount; i++)
    {
        texbatch &b = va->batches[i];
        for(int j = 0; j < 6; j++)
        {
            if(b.listends[j] == (j ? b.listends[j - 1] : 0)) continue; // an empty list keeps its bounds
            b.listlow[j] = uint16_t(b.listlow[j] + base);
            b.listhigh[j] = uint16_t(b.listhigh[j] + base);
        }
    }
}

static int slottexturekinds(int slot)
{
    const texslot &s = batchslot(slot);
    int kinds = 0;
    for(int i = 0; i < s.images.length; i++) kinds |= 1 << s.images[i].kind;
    return kinds;
}

void stagevertexarray(vertexarray *va, stagedarray &staged)
{
    // the sky counts first: the vertices' range is chosen with them
    stagesky(va, staged);
    stagevertices(va, staged);
    va->matsurfcount = vabuild.matsurfs.length;
    if(va->matsurfcount)
    {
        va->matsurfaces = new matface[va->matsurfcount];
        for(int i = 0; i < va->matsurfcount; i++) va->matsurfaces[i] = vabuild.matsurfs[i];
    }
    stagebatches(va, staged);
    va->texturekinds = 0;
    for(int i = 0; i < va->batchcount; i++) va->texturekinds |= slottexturekinds(va->batches[i].slotindex);
    if(!vabuild.grassfaces.empty())
    {
        va->grassfaces = new dynarray<grassface>;
        va->grassfaces->appendn(vabuild.grassfaces.data, vabuild.grassfaces.length);
        vabuild.grassfaces.shrink(0);
    }
    if(!vabuild.modellists.empty())
    {
        va->modellists = new dynarray<cubeentlists *>;
        va->modellists->appendn(vabuild.modellists.data, vabuild.modellists.length);
    }
}

void placevertexarray(vertexarray *va, const stagedarray &staged)
{
    placevertices(va, staged);
    placesky(va, staged);
    placebatches(va, staged);
}

void resetbuilder()
{
    if(usedbuckets.length > vertexhashsize / 4) memset(vertexhash, 0, sizeof(vertexhash));
    else for(int b : usedbuckets) vertexhash[b] = 0;
    usedbuckets.shrink(0);
    vabuild.vertices.shrink(0);
    vertexchain.shrink(0);
    vabuild.trianglecount = 0;
    vabuild.skyfacemask = 0;
    vabuild.skyfloor = 2147483647;
    batchtable.clear();
    lastbatchnode = nullptr;
    vabuild.borderskyindices.shrink(0);
    vabuild.explicitskyindices.shrink(0);
    vabuild.matsurfs.shrink(0);
    vabuild.modellists.shrink(0);
    vabuild.grassfaces.shrink(0);
    batchkeys.shrink(0);
}
