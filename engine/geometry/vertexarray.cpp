// Vertex arrays: the records, their shared GL buffer blocks, freeing, bounds
// and reading their geometry back.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "util/recordpool.h"
#include "util/threads.h"

// ---------------------------------------------------------------------------
// Vertex formats

// The fixed path's vertices end in the diffuse texture's coordinates, which
// the first draw fills in (convertvertices leaves them zero).
int vertexformatsize()
{
    if(renderpath != pathfixed) return floatvtx ? 20 : 16;
    return diffusecoordoffset() + 8;
}

int diffusecoordoffset() { return (floatvtx ? 12 : 8) + (nolights ? 0 : 4); }

int vertexbuiltsize() { return renderpath != pathfixed ? vertexformatsize() : diffusecoordoffset(); }

// one loop for each layout, so no vertex asks which layout it is in
template<bool floats, bool lightcoords, bool shaders>
static void convertlayout(const buildvertex *v, int count, uint8_t *out, const vec3 &blockorigin8)
{
    for(int i = 0; i < count; i++)
    {
        const buildvertex &b = v[i];
        if(floats)
        {
            float *f = (float *)out;
            f[0] = b.x + blockorigin8.x;
            f[1] = b.y + blockorigin8.y;
            f[2] = b.z + blockorigin8.z;
            out += 12;
        }
        else
        {
            // eighths around the block centre: 0 becomes -32768, the far side 0
            int16_t *s = (int16_t *)out;
            s[0] = int16_t(int(b.x) - 0x8000);
            s[1] = int16_t(int(b.y) - 0x8000);
            s[2] = int16_t(int(b.z) - 0x8000);
            s[3] = 0;
            out += 8;
        }
        if(lightcoords)
        {
            int16_t *t = (int16_t *)out;
            t[0] = b.u;
            t[1] = b.v;
            out += 4;
        }
        if(shaders)
        {
            out[0] = b.n[0];
            out[1] = b.n[1];
            out[2] = b.n[2];
            out[3] = 0;
            out += 4;
        }
        else
        {
            memset(out, 0, 8);
            out += 8;
        }
    }
}

void convertvertices(const buildvertex *v, int count, uint8_t *out, const vec3 &blockorigin8)
{
    bool shaders = renderpath != pathfixed, lightcoords = shaders || !nolights;
    if(shaders)
    {
        if(floatvtx) convertlayout<true, true, true>(v, count, out, blockorigin8);
        else convertlayout<false, true, true>(v, count, out, blockorigin8);
    }
    else if(lightcoords)
    {
        if(floatvtx) convertlayout<true, true, false>(v, count, out, blockorigin8);
        else convertlayout<false, true, false>(v, count, out, blockorigin8);
    }
    else if(floatvtx) convertlayout<true, false, false>(v, count, out, blockorigin8);
    else convertlayout<false, false, false>(v, count, out, blockorigin8);
}

// ---------------------------------------------------------------------------
// Shared blocks

struct vboentry
{
    uint32_t id; // 0 for a free slot
    int uses;
    uint8_t *clientcopy; // null with GL buffers
};

// The use counts by block id, an open table that grows with the blocks: a
// world of many cells has hundreds of thousands of them.
static dynarray<vboentry> vboslots; // a power of two long
static int vbocount = 0;

static uint32_t vboslot(uint32_t id)
{
    uint32_t h = id * 0x9E3779B1u;
    return (h ^ (h >> 16)) & uint32_t(vboslots.length - 1);
}

static vboentry *findvbo(uint32_t id)
{
    if(!id || vboslots.empty()) return nullptr;
    for(uint32_t i = vboslot(id);; i = (i + 1) & uint32_t(vboslots.length - 1))
    {
        if(vboslots[i].id == id) return &vboslots[i];
        if(!vboslots[i].id) return nullptr;
    }
}

static vboentry *addvbo(uint32_t id)
{
    if(2 * (vbocount + 1) > vboslots.length)
    {
        dynarray<vboentry> old;
        old.appendn(vboslots.data, vboslots.length);
        int size = vboslots.length ? 2 * vboslots.length : 1024;
        vboslots.shrink(0);
        vboslots.ensurecapacity(size);
        for(int i = 0; i < size; i++) vboslots.append(vboentry{0, 0, nullptr});
        vbocount = 0;
        for(const vboentry &e : old) if(e.id) *addvbo(e.id) = e;
    }
    uint32_t i = vboslot(id);
    while(vboslots[i].id && vboslots[i].id != id) i = (i + 1) & uint32_t(vboslots.length - 1);
    if(!vboslots[i].id) vbocount++;
    vboslots[i] = vboentry{id, 0, nullptr};
    return &vboslots[i];
}

// the slot is freed and the entries after it moved up, so every lookup still reaches its own
static void removevbo(vboentry *e)
{
    uint32_t mask = uint32_t(vboslots.length - 1), hole = uint32_t(e - vboslots.data);
    vboslots[hole].id = 0;
    vbocount--;
    for(uint32_t j = (hole + 1) & mask; vboslots[j].id; j = (j + 1) & mask)
    {
        uint32_t home = vboslot(vboslots[j].id);
        bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if(stays) continue;
        vboslots[hole] = vboslots[j];
        vboslots[j].id = 0;
        hole = j;
    }
}
static uint32_t nextclientvbo = 1;

// Arrays whose vertices share one pointer (of one 4096-aligned block and
// within the 16-bit limits) form a range, known to the drawing by its id in
// vertexbuffer; the ranges of a batch share one GL buffer of each kind, so a
// world of many small arrays costs few buffer objects.
static int batchbytes = 1 << 20; // vertex bytes after which a batch is uploaded

void setvbobatchbytes(int bytes) { batchbytes = bytes; }

struct pendingvbo
{
    dynarray<uint8_t> bytes;
    dynarray<vertexarray *> arrays;
    int rangestart = 0; // bytes before the current range
    int count = 0;      // elements of the current range
};
static pendingvbo pendingvbos[3];
static uint32_t lastrangeid = 0;

// ids only the drawing compares: never 0 (no range) nor all ones (a pass's own buffer)
static uint32_t newrangeid()
{
    if(++lastrangeid == 0xFFFFFFFFu) lastrangeid = 1;
    return lastrangeid;
}

static uint32_t makebuffer(int kind, const uint8_t *data, int size, uint8_t *&client)
{
    client = nullptr;
    if(!capvbo)
    {
        client = new uint8_t[size > 0 ? size : 1];
        if(size > 0) memcpy(client, data, size);
        return nextclientvbo++;
    }
    GLenum target = kind == vbovertices ? GL_ARRAY_BUFFER_ARB : GL_ELEMENT_ARRAY_BUFFER_ARB;
    GLuint name = 0;
    pglGenBuffersARB(1, &name);
    pglBindBufferARB(target, name);
    pglBufferDataARB(target, size, data, GL_STATIC_DRAW_ARB);
    pglBindBufferARB(target, 0);
    return name;
}

void makevbo(int kind, const uint8_t *data, int size, vertexarray **arrays, int count)
{
    uint8_t *client = nullptr;
    uint32_t id = makebuffer(kind, data, size, client);
    vboentry *e = addvbo(id);
    e->uses = count;
    e->clientcopy = client;
    if(printvbo) consoleprint(linedebug, "vbo %d: type %d, size %d, %d uses", int(id), kind, size, count);
    for(int i = 0; i < count; i++)
    {
        vertexarray *va = arrays[i];
        switch(kind)
        {
            case vbovertices:
                va->vertexbufferobject = id;
                if(client) va->vertexdata = client + intptr_t(va->vertexdata);
                break;
            case vboindices:
                va->indexbuffer = id;
                if(client) va->indexdata += intptr_t(client);
                break;
            case vboskyindices:
                va->skyindexbuffer = id;
                if(client) va->skyindexdata += intptr_t(client);
                break;
        }
    }
}

void dropvbo(uint32_t id)
{
    vboentry *e = findvbo(id);
    if(!e || e->uses <= 0) return;
    if(--e->uses > 0) return;
    if(e->clientcopy) delete[] e->clientcopy;
    else if(capvbo)
    {
        GLuint name = id;
        pglDeleteBuffersARB(1, &name);
    }
    removevbo(e);
}

uint8_t *appendpendingvbo(vertexarray *va, int kind, int count, int elemsize)
{
    pendingvbo &p = pendingvbos[kind];
    if(kind == vbovertices)
    {
        // the array's vertices lie in the current range, at its offset in the batch
        if(!p.count) newrangeid();
        va->vertexbuffer = lastrangeid;
        va->vertexdata = (uint8_t *)intptr_t(p.rangestart);
    }
    p.count += count;
    p.arrays.append(va);
    int at = p.bytes.length, n = count * elemsize;
    // room for a whole batch at the first array, so a build's bytes seldom
    // move as they grow (the pages are only touched as they are written)
    if(!p.bytes.capacity && kind != vboskyindices) p.bytes.ensurecapacity(std::max(n, batchbytes));
    p.bytes.ensurecapacity(at + n);
    p.bytes.advance(n);
    return p.bytes.data + at;
}

int pendingvbocount(int kind) { return pendingvbos[kind].count; }

int pendingvbobytes(int kind) { return pendingvbos[kind].bytes.length; }

// Within a build the staging keeps its room for the next batch; at the end
// it goes with its upload: a batch at a time is ever held twice.
static void uploadpending(int kind, bool keeproom)
{
    pendingvbo &p = pendingvbos[kind];
    if(!p.bytes.empty()) makevbo(kind, p.bytes.data, p.bytes.length, p.arrays.data, p.arrays.length);
    if(keeproom)
    {
        p.bytes.shrink(0);
        p.arrays.shrink(0);
        p.rangestart = p.count = 0;
        return;
    }
    p.~pendingvbo();
    new (&p) pendingvbo();
}

void startpendingrange()
{
    for(pendingvbo &p : pendingvbos)
    {
        p.rangestart = p.bytes.length;
        p.count = 0;
    }
    if(pendingvbos[vbovertices].bytes.length >= batchbytes)
        for(int k = vbovertices; k <= vboskyindices; k++) uploadpending(k, true);
}

void flushpendingvbos(int kind)
{
    if(kind < 0)
    {
        for(int k = vbovertices; k <= vboskyindices; k++) uploadpending(k, false);
        return;
    }
    uploadpending(kind, false);
}

// ---------------------------------------------------------------------------
// Records

ivec3 blockorigin(const ivec3 &cell)
{
    const int high = ~(maxleafsize - 1);
    return ivec3(cell.x & high, cell.y & high, cell.z & high);
}

// at most a few large worlds' worth kept between worlds; the subdivision's
// threads make arrays too, so the pool is taken under a lock
static recordpool &arraypool()
{
    static recordpool pool(sizeof(vertexarray), 64);
    return pool;
}
static std::mutex arraypoollock;

// The subdivision's threads make arrays by the hundred thousand: each takes
// its records a few dozen at a time, so they seldom wait on one another for
// the lock, and gives back the rest when it ends.
struct arrayrecordcache
{
    enum { batch = 32 };
    void *records[batch];
    int count = 0;
    ~arrayrecordcache()
    {
        if(!count) return;
        std::lock_guard<std::mutex> hold(arraypoollock);
        while(count > 0) arraypool().give(records[--count]);
    }
};
static thread_local arrayrecordcache arraycache;

void *vertexarray::operator new(size_t)
{
    if(!onstartthread())
    {
        arrayrecordcache &cache = arraycache;
        if(!cache.count)
        {
            std::lock_guard<std::mutex> hold(arraypoollock);
            while(cache.count < arrayrecordcache::batch) cache.records[cache.count++] = arraypool().take();
        }
        return cache.records[--cache.count];
    }
    std::lock_guard<std::mutex> hold(arraypoollock);
    return arraypool().take();
}

void vertexarray::operator delete(void *p)
{
    std::lock_guard<std::mutex> hold(arraypoollock);
    arraypool().give(p);
}

vertexarray *makevertexarray(int x, int y, int z, int size, stagedarray &staged)
{
    optimisebatches();
    vertexarray *va = new vertexarray;
    va->cellorigin = ivec3(x, y, z);
    va->cellsize = size;
    va->skyfacemask = vabuild.skyfacemask;
    va->skyfloor = vabuild.skyfloor == 2147483647 ? 2147483647 : vabuild.skyfloor + blockorigin(va->cellorigin).z;
    va->borderskyarea = borderskyarea;
    stagevertexarray(va, staged);
    return va;
}

void addvertexarray(vertexarray *va, const stagedarray &staged)
{
    placevertexarray(va, staged);
    worldstatcounters.worldverts += va->vertexcount;
    worldstatcounters.worldtris += va->trianglecount;
    worldstatcounters.vacount++;
    vertexarrays.append(va);
}

vertexarray *newvertexarray(int x, int y, int z, int size)
{
    // kept from array to array: its lists grow once
    static stagedarray staged;
    vertexarray *va = makevertexarray(x, y, z, size, staged);
    addvertexarray(va, staged);
    return va;
}

// the array's own buffers and records, once it is out of every list
static void releasevertexarray(vertexarray *va)
{
    worldstatcounters.worldverts -= va->vertexcount;
    worldstatcounters.worldtris -= va->trianglecount;
    worldstatcounters.vacount--;
    if(va->vertexbufferobject) dropvbo(va->vertexbufferobject);
    if(va->indexbuffer) dropvbo(va->indexbuffer);
    if(va->skyindexbuffer) dropvbo(va->skyindexbuffer);
    delete[] va->batches;
    delete[] va->matsurfaces;
    delete va->modellists;
    delete va->grassfaces;
    delete va->grasssamples;
    delete va;
}

void freevertexarray(vertexarray *va, bool reparent)
{
    if(!va) return;
    vertexarrays.removeall(va);
    vertexarray *parent = va->parent;
    if(!parent) rootvertexarrays.removeall(va);
    // A parent never keeps a pointer to a freed child, and a child never to a
    // freed parent: without reparenting the children are left without one.
    if(parent) parent->children.removeall(va);
    for(int i = 0; i < va->children.length; i++)
    {
        vertexarray *child = va->children[i];
        child->parent = reparent ? parent : nullptr;
        if(reparent && parent) parent->children.append(child);
    }
    releasevertexarray(va);
}

static void takesubtreearrays(cube *c, dynarray<vertexarray *> &out)
{
    for(int i = 0; i < 8; i++)
    {
        if(cubeextension *e = c[i].extinfo)
        {
            if(e->vertarray)
            {
                out.append(e->vertarray);
                e->vertarray = nullptr;
            }
            e->vaslot = -1;
        }
        if(c[i].subcubes) takesubtreearrays(c[i].subcubes, out);
    }
}

static int comparearrays(vertexarray *const &a, vertexarray *const &b) { return a < b ? -1 : a > b; }

// drops the marked arrays from a list in one pass, the rest keep their order
static void dropunlinking(dynarray<vertexarray *> &list)
{
    int kept = 0;
    for(vertexarray *va : list) if(!va->unlinking) list[kept++] = va;
    list.shrink(kept);
}

// Every array of the subtree goes at once: taking them out of the global
// lists one by one walked those lists for each and made freeing a large
// world quadratic.  The links end as freeing each without reparenting leaves them.
void freesubtreearrays(cube *c)
{
    if(!c) return;
    dynarray<vertexarray *> dying;
    takesubtreearrays(c, dying);
    if(dying.length <= 1)
    {
        if(dying.length) freevertexarray(dying[0], false);
        return;
    }
    for(vertexarray *va : dying) va->unlinking = true;
    dropunlinking(vertexarrays);
    dropunlinking(rootvertexarrays);
    dynarray<vertexarray *> survivors; // parents that stay: each loses its dying children once
    for(vertexarray *va : dying)
    {
        if(va->parent && !va->parent->unlinking) survivors.append(va->parent);
        for(vertexarray *child : va->children) if(!child->unlinking) child->parent = nullptr;
    }
    survivors.sortby<comparearrays>();
    for(int i = 0; i < survivors.length; i++)
        if(!i || survivors[i] != survivors[i - 1]) dropunlinking(survivors[i]->children);
    for(vertexarray *va : dying) releasevertexarray(va);
}

// ---------------------------------------------------------------------------
// Bounds

static void widenbox(ivec3 &bmin, ivec3 &bmax, const ivec3 &omin, const ivec3 &omax)
{
    bmin.min(omin);
    bmax.max(omax);
}

// Sky bit 7: the border sky does not leave the box on any side it can reveal.
static bool boundscoverbordersky(const vertexarray &va)
{
    const ivec3 &o = va.cellorigin;
    int s = va.cellsize;
    for(int a = 0; a < 3; a++)
    {
        int bits = (va.skyfacemask >> (2 * a)) & 3;
        if(!bits) continue;
        if((bits & 1) && va.boundsmin[a] > o[a]) return false;
        if((bits & 2) && va.boundsmax[a] < o[a] + s) return false;
        for(int b = 0; b < 3; b++)
            if(b != a && (va.boundsmin[b] > o[b] || va.boundsmax[b] < o[b] + s)) return false;
    }
    return true;
}

void refreshvabounds(vertexarray *va, bool force)
{
    if(!force && va->boundsmin.x >= 0) return;
    staleallqueryboxes();
    va->boundsmin = va->geometrymin;
    va->boundsmax = va->geometrymax;
    widenbox(va->boundsmin, va->boundsmax, va->volumemin, va->volumemax);
    for(int i = 0; i < va->children.length; i++)
    {
        vertexarray *child = va->children[i];
        refreshvabounds(child, force);
        widenbox(va->boundsmin, va->boundsmax, child->boundsmin, child->boundsmax);
    }
    if(va->modellists)
        for(int i = 0; i < va->modellists->length; i++)
        {
            const cubeentlists *l = (*va->modellists)[i];
            widenbox(va->boundsmin, va->boundsmax, l->mmbbmin, l->mmbbmax);
        }
    if(!va->skyfacemask) return;
    va->skyfacemask |= 0x80;
    if(!va->borderskycount) return;
    if(!boundscoverbordersky(*va)) va->skyfacemask &= ~0x80;
}

void refreshallvabounds(bool force)
{
    for(int i = 0; i < rootvertexarrays.length; i++) refreshvabounds(rootvertexarrays[i], force);
}

// the entity links keep the bounds stale while map models move in and out
void vamarkstale(vertexarray *va) { va->boundsmin.x = -1; }
bool vaisstale(vertexarray *va) { return va->boundsmin.x < 0; }

void vaaddmodelset(vertexarray *va, cubeentlists *set)
{
    if(!va->modellists) va->modellists = new dynarray<cubeentlists *>;
    va->modellists->append(set);
}

void varemovemodelset(vertexarray *va, cubeentlists *set)
{
    if(!va->modellists) return;
    va->modellists->removeall(set);
    if(va->modellists->empty())
    {
        delete va->modellists;
        va->modellists = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Reading back

bool readvertexarray(vertexarray *va, uint16_t *&indices, uint8_t *&vertices)
{
    if(!va->vertexbufferobject || !va->indexbuffer) return false;
    int vsize = vertexformatsize(), isize = va->trianglecount * 3;
    indices = new uint16_t[isize > 0 ? isize : 1];
    vertices = new uint8_t[va->vertexcount * vsize > 0 ? va->vertexcount * vsize : 1];
    if(capvbo)
    {
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, va->indexbuffer);
        pglGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, va->indexdata, isize * 2, indices);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, va->vertexbufferobject);
        pglGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, intptr_t(va->vertexdata) + va->vertexbase * vsize,
                               va->vertexcount * vsize, vertices);
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
    else
    {
        if(isize > 0) memcpy(indices, (const uint16_t *)va->indexdata, isize * 2);
        if(va->vertexcount > 0)
            memcpy(vertices, va->vertexdata + va->vertexbase * vsize, va->vertexcount * vsize);
    }
    return true;
}

int objvertexarraycount() { return vertexarrays.length; }

// The fixed path keeps a vertex apart for each slot and orientation that
// shares it; the export gives each one once, where the build first made it,
// as the vertices were shared before they carried coordinates.
static void sharebuiltvertices(const uint8_t *verts, int count, dynarray<int> &firstof)
{
    std::map<std::string, int> seen;
    int size = vertexformatsize(), kept = vertexbuiltsize();
    for(int k = 0; k < count; k++)
    {
        auto found = seen.emplace(std::string((const char *)verts + k * size, kept), k);
        firstof.append(found.first->second);
    }
}

bool objvertexarray(int i, dynarray<vec3> &positions, dynarray<uint16_t> &indices, int &firstvertex)
{
    if(i < 0 || i >= vertexarrays.length) return false;
    vertexarray *va = vertexarrays[i];
    uint16_t *idx = nullptr;
    uint8_t *verts = nullptr;
    if(!readvertexarray(va, idx, verts)) return false;
    int vsize = vertexformatsize();
    vec3 block(blockorigin(va->cellorigin));
    dynarray<int> firstof, exported;
    sharebuiltvertices(verts, va->vertexcount, firstof);
    for(int k = 0; k < va->vertexcount; k++)
    {
        if(firstof[k] != k)
        {
            exported.append(exported[firstof[k]]);
            continue;
        }
        exported.append(positions.length);
        const uint8_t *v = verts + k * vsize;
        if(floatvtx)
        {
            const float *f = (const float *)v;
            positions.append(vec3(f[0] / 8, f[1] / 8, f[2] / 8));
        }
        else
        {
            const int16_t *s = (const int16_t *)v;
            positions.append(vec3(s[0] / 8.0f + 4096 + block.x, s[1] / 8.0f + 4096 + block.y, s[2] / 8.0f + 4096 + block.z));
        }
    }
    for(int k = 0; k < va->trianglecount * 3; k++)
    {
        int local = idx[k] - va->vertexbase;
        indices.append(uint16_t(local >= 0 && local < va->vertexcount ? exported[local] + va->vertexbase : idx[k]));
    }
    firstvertex = va->vertexbase;
    delete[] idx;
    delete[] verts;
    return true;
}

int vbousecount(uint32_t id)
{
    const vboentry *e = findvbo(id);
    return e ? e->uses : 0;
}
