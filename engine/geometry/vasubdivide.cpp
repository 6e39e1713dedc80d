// Splitting the octree into vertex arrays: which cells get an array, the walk
// that feeds each cell's faces, sky, materials, merged faces, grass and map
// models to the builder, and the face masks that parent cubes keep in the
// bytes of their (unused) face textures.  A large world's lower subtrees are
// split on threads.
#include <string.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "util/threads.h"

thread_local dynarray<mergedface> mergelevels[13];
thread_local int maxmergelevel = 0, mergeflags = 0;

static thread_local int subdivisionprogress = 0;

// A part of the subdivision on a thread: where its arrays go as they are
// made, and the stack of arrays still without a parent.
struct subdivisionpart;
static thread_local subdivisionpart *partmaking = nullptr;
static thread_local dynarray<vertexarray *> *arraystack = &rootvertexarrays;
static void stagepartarray(subdivisionpart &p, int x, int y, int z, int size, vertexarray *&va);

uint8_t *cubefacemasks(cube &c) { return reinterpret_cast<uint8_t *>(c.facetex); }

// by child index, sides 2d + bit d: the sides of its cell a child lies on
static const uint8_t childsidebits[8] = {21, 22, 25, 26, 37, 38, 41, 42};

// side f is closed when every child on it closes its face f and no other shows one
static int closedmaskofchildren(const uint8_t visible[8], const uint8_t closed[8])
{
    int mask = 0x3f;
    for(int i = 0; i < 8; i++)
    {
        int on = childsidebits[i];
        mask &= (closed[i] & on) | (~visible[i] & ~on);
    }
    return mask & 0x3f;
}

// the parent's three mask entries from its children's masks
static void storeparentmasks(cube &c, const uint8_t visible[8], const uint8_t closed[8], uint8_t &V, uint8_t &K)
{
    uint8_t *masks = cubefacemasks(c);
    uint8_t shown = 0;
    for(int i = 0; i < 8; i++) shown |= visible[i];
    uint8_t shut = uint8_t(closedmaskofchildren(visible, closed));
    memcpy(masks + 2, visible, 8);
    masks[1] = shown;
    masks[0] = shut;
    V = shown;
    K = shut;
}

static bool ownsarray(const cube &c) { return c.extinfo && c.extinfo->vertarray; }

// named by the slot's grass command; the picture itself loads with the grass
static bool slotgrowsgrass(const texslot &s) { return s.grassname != nullptr; }

static int slotfaceenvmap(const texslot &s, int orient, const ivec3 &o, int size)
{
    if(!s.shader || s.shader->type < 0 || !(s.shader->type & shaderenvmap)) return 0;
    if(s.hasimage(slotenvmap)) return 1;
    return nearestenvmapforface(orient, o.x, o.y, o.z, size);
}

static int faceenvmap(int slot, int orient, const ivec3 &o, int size)
{
    return slotfaceenvmap(texslotbyindex(slot, false), orient, o, size);
}

// a solid cube's face corners are its cell's, and its faces are flat (no bend)
static void solidfacecorners(const ivec3 &o, int size, int orient, uint16_t corners[4][3])
{
    const int base[3] = {(o.x & (maxleafsize - 1)) * 8, (o.y & (maxleafsize - 1)) * 8, (o.z & (maxleafsize - 1)) * 8};
    // a corner's coordinates are 0 or 8 eighths of the side
    for(int i = 0; i < 4; i++)
    {
        const ivec3 &cc = cubecorners[facecorners[orient][i]];
        corners[i][0] = uint16_t(base[0] + cc.x * size);
        corners[i][1] = uint16_t(base[1] + cc.y * size);
        corners[i][2] = uint16_t(base[2] + cc.z * size);
    }
}

// moves a walk of a cube's t-joint chain to face f; its first t-joint there, or -1
static int firsttjointofface(int &walk, int orient)
{
    while(walk >= 0 && walk < tjoints.length && tjoints[walk].edge < 4 * orient) walk = tjoints[walk].next;
    return walk >= 0 && walk < tjoints.length && tjoints[walk].edge / 4 == orient ? walk : -1;
}

static const lightsurface *facesurface(const cubeextension *e, int orient)
{
    return e && e->lightsurfs ? e->lightsurfs + orient : nullptr;
}
static const uint8_t *facenormalbytes(const cubeextension *e, int orient)
{
    return e && e->facenormals ? e->facenormals + 12 * orient : nullptr;
}

static void addgrassface(const uint16_t corners[4][3], const lightsurface *surface, int slot)
{
    grassface &g = vabuild.grassfaces.appendnew();
    memcpy(g.corners, corners, sizeof(g.corners));
    g.surface = const_cast<lightsurface *>(surface);
    g.slot = uint16_t(slot);
}

static bool holdsmapmodels(const cubeextension *e) { return e && e->entlists && !e->entlists->mapmodelents.empty(); }

bool passfacesknown = false;
uint32_t facebitsbuild = 0, facebitsvalid = 1;

// the face's facevisibility bits: kept by the t-joint pass of this rebuild,
// found with the leaf's siblings' from the neighbours the walk carries, or looked up
static int leaffacebits(const cube &c, int f, int x, int y, int z, int size, int facebits)
{
    if(!passfacesknown)
    {
        if(facebits < 0) return facevisibility(c, f, x, y, z, size);
        return (facebits >> f & 1 ? facevisiblebit : 0) | (facebits >> (8 + f) & 1 ? faceopenbit : 0);
    }
    const cubeextension *e = c.extinfo;
    if(!e) return 0;
    return (e->passvisible >> f & 1 ? facevisiblebit : 0) | (e->passopen >> f & 1 ? faceopenbit : 0);
}

void emitleafcube(cube &c, int x, int y, int z, int size, uint8_t &V, uint8_t &K, int facebits)
{
    releaseclipplanes(c);
    ivec3 o(x, y, z);
    int chain = c.extinfo ? c.extinfo->vaslot : -1;
    int solid = -1; // found at the first face that shows
    for(int f = 0; f < 6; f++)
    {
        int bit = 1 << f, slot = c.facetex[f], vis = leaffacebits(c, f, x, y, z, size, facebits);
        if(vis & facevisiblebit)
        {
            if(slot) V |= bit;
            cubeextension *e = getcubeextension(c);
            if(faceonboundary(c, f))
            {
                e->facevis |= bit;
                if(slot && faceedgeword(c, f) == cubesolidword) K |= bit;
            }
            if(e->mergedfaces & bit) continue;
            uint16_t corners[4][3];
            if(solid < 0) solid = c.issolid();
            if(solid) solidfacecorners(o, size, f, corners);
            else trianglecornersfixed(c, x, y, z, size, f, corners);
            const texslot &ts = texslotbyindex(slot, false);
            int envmap = slotfaceenvmap(ts, f, o, size);
            int first = firsttjointofface(chain, f);
            const lightsurface *surface = facesurface(e, f);
            emitface(f, corners, slot, surface, facenormalbytes(e, f), first, envmap);
            if(f != 4 && slotgrowsgrass(ts)) addgrassface(corners, surface, slot);
        }
        else if(faceonboundary(c, f))
        {
            if(vis & faceopenbit) getcubeextension(c)->facevis |= bit;
            if(faceedgeword(c, f) == cubesolidword) K |= bit;
        }
    }
}

static bool mergerecempty(const mergerec &r) { return r.umin >= r.umax || r.vmin >= r.vmax; }

void collectmergedfaces(cube &c, const ivec3 &o, int size, int threshold)
{
    cubeextension *e = c.extinfo;
    if(!e || !e->mergerecs || c.isempty()) return;
    int next = 0;
    for(int f = 0; f < 6; f++)
    {
        if(!(e->mergeroots & (1 << f))) continue;
        const mergerec &rec = e->mergerecs[next++];
        if(mergerecempty(rec)) continue;
        mergedface m;
        m.orient = uint8_t(f);
        m.slot = c.facetex[f];
        m.envmap = uint16_t(faceenvmap(m.slot, f, o, size));
        m.surface = facesurface(e, f);
        m.normals = facenormalbytes(e, f);
        facevertices(c, f, o, size, rec, m.corners, nullptr);
        // leaves are at most 4096 wide, so the level stays within the lists
        int level = std::min(mergedfacelevel(f, o, size, rec, m.corners), 12);
        if(level <= threshold) continue;
        int walk = e->vaslot;
        m.firsttjoint = firsttjointofface(walk, f);
        mergelevels[level].append(m);
        maxmergelevel = std::max(maxmergelevel, level);
        mergeflags |= 1;
    }
}

void recollectmergedfaces(cube &c, const ivec3 &o, int size, int threshold)
{
    if(ownsarray(c) && !(c.extinfo->vertarray->buildflags & 1)) return;
    if(c.subcubes)
    {
        for(int i = 0; i < 8; i++) recollectmergedfaces(c.subcubes[i], childorigin(o, i, size / 2), size / 2, threshold);
    }
    else if(c.extinfo && c.extinfo->mergerecs) collectmergedfaces(c, o, size, threshold);
}

void emitmergedlevel(int level)
{
    for(const mergedface &m : mergelevels[level])
    {
        emitface(m.orient, m.corners, m.slot, m.surface, m.normals, m.firsttjoint, m.envmap);
        if(m.orient != 4 && slotgrowsgrass(texslotbyindex(m.slot, false))) addgrassface(m.corners, m.surface, m.slot);
        mergeflags |= 4;
    }
    mergelevels[level].shrink(0);
}

static void emitwaitingmerged(int level)
{
    if(level <= 12 && !mergelevels[level].empty()) emitmergedlevel(level);
}

// the facevisibility bits of a leaf's faces against the sides given, as emitleafcube takes them
static int leafbitsfromsides(const cube &c, int x, int y, int z, int size, const parentside sides[6])
{
    int bits = 0;
    for(int f = 0; f < 6; f++)
    {
        const parentside &s = sides[f];
        int b = s.side ? facevisibilityagainst(c, f, x, y, z, size, *s.side, s.pos, s.size)
                       : facevisibilityagainst(c, f, x, y, z, size, c, ivec3(x, y, z), size);
        if(b & facevisiblebit) bits |= 1 << f;
        if(b & faceopenbit) bits |= 1 << (8 + f);
    }
    return bits;
}

static bool facebitsstand(const cubeextension *e) { return e && e->facebitssince >= facebitsvalid; }

// The faces of leaf child i of c whose kept bits still stand.  A leaf's
// facebitssince is the first build that found its bits after it last changed
// (a change leaves a cube a new or emptied extension, and the marking clears
// every cube it reaches), so the leaf is as it was then, and so is a
// neighbour leaf whose own is no later: the bits found against it since hold.
// A face on the world's boundary depends on the leaf alone.
static int standingfaces(const cube *c, const parentside sides[6], int i)
{
    const cube &ch = c[i];
    if(ch.subcubes || ch.isempty() || !facebitsstand(ch.extinfo)) return 0;
    uint32_t since = ch.extinfo->facebitssince;
    int faces = 0;
    for(int f = 0; f < 6; f++)
    {
        int d = facedim(f);
        const cube *nb;
        if(((i >> d) & 1) != facecoord(f)) nb = &c[i ^ (1 << d)];
        else if(!sides[f].side)
        {
            faces |= 1 << f; // its bits follow from the leaf alone
            continue;
        }
        else if(sides[f].side->subcubes) nb = &sides[f].side->subcubes[i ^ (1 << d)];
        else nb = sides[f].side;
        if(!nb->subcubes && facebitsstand(nb->extinfo) && nb->extinfo->facebitssince <= since) faces |= 1 << f;
    }
    return faces;
}

// childfacebits for the commit's build, taking the kept bits that stand
static void leafchildfacebits(const cube *c, int x, int y, int z, int size, const parentside sides[6], int vis[8],
                              int open[8])
{
    uint8_t standing[8];
    int any = 0;
    for(int i = 0; i < 8; i++) any |= standing[i] = uint8_t(standingfaces(c, sides, i));
    childfacebits(c, x, y, z, size, sides, vis, open, any ? standing : nullptr);
    for(int i = 0; i < 8 && any; i++)
        if(standing[i])
        {
            const cubeextension *e = c[i].extinfo;
            vis[i] |= e->passvisible & standing[i];
            open[i] |= e->passopen & standing[i];
        }
}

// the leaf children's bits kept for the builds after this one
static void keepchildfacebits(cube *c, const int vis[8], const int open[8])
{
    for(int i = 0; i < 8; i++)
    {
        cubeextension *e = c[i].extinfo;
        if(!e || c[i].subcubes || c[i].isempty()) continue;
        e->passvisible = uint8_t(vis[i]);
        e->passopen = uint8_t(open[i]);
        if(!facebitsstand(e)) e->facebitssince = facebitsbuild;
    }
}

// a leaf's extension, if any, holds nothing the build collects
static bool quietextension(const cube &c)
{
    const cubeextension *e = c.extinfo;
    return !e || (!e->vertarray && !e->matid && !e->mergerecs && !e->mergedfaces && !holdsmapmodels(e));
}

static bool quietleaves(const cube *c)
{
    for(int i = 0; i < 8; i++)
        if(!quietextension(c[i])) return false;
    return true;
}

// Eight solid leaves below c buried on every side, as most of a large paste
// is: no face of theirs shows, so each gives only its masks (none visible,
// all closed), and c what its build would give.
static void buildburiedleaves(cube &c, int level, uint8_t &V, uint8_t &K)
{
    static const uint8_t visible[8] = {0}, closed[8] = {0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f};
    for(int i = 0; i < 8; i++) releaseclipplanes(c.subcubes[i]);
    // they add no merged face, so what waits goes out once as after the first
    emitwaitingmerged(level - 1);
    storeparentmasks(c, visible, closed, V, K);
    emitwaitingmerged(level);
    if(holdsmapmodels(c.extinfo)) vabuild.modellists.append(c.extinfo->entlists);
}

static bool builtempty(const cube &c, int size);

static bool mergedwaiting(int level)
{
    for(int l = 0; l <= std::min(level, 12); l++)
        if(!mergelevels[l].empty()) return true;
    return false;
}

// A subtree of plain solid leaves whose sides are covered by plain solid
// leaves, as the ground under a large paste is: no face inside it shows, so
// each leaf gives its masks (none visible, all closed) and each cube above
// them what its build would give (none visible, all closed), with nothing
// waiting to go out between.  False at the first leaf that is not plain or
// quiet, or cube that owns an array or was built empty: the masks written
// by then are written again by the walk that follows.
static bool buildburiedtree(cube &c, int size)
{
    static const uint8_t buried[10] = {0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for(int i = 0; i < 8; i++)
    {
        cube &ch = c.subcubes[i];
        if(ch.subcubes)
        {
            if(ownsarray(ch) || builtempty(ch, size / 2) || !buildburiedtree(ch, size / 2)) return false;
        }
        else if(!plainsolidleaf(ch) || !quietextension(ch)) return false;
        else if(ch.extinfo && ch.extinfo->clipdata) releaseclipplanes(ch); // most hold none: no call
    }
    memcpy(cubefacemasks(c), buried, sizeof(buried));
    if(holdsmapmodels(c.extinfo)) vabuild.modellists.append(c.extinfo->entlists);
    return true;
}

// buildburiedtree of c, whose sides are given, when a child has children
// of its own (eight leaves have a shortcut of their own)
static bool buildburiedsubtree(cube &c, int size, int level, const parentside sides[6], uint8_t &V, uint8_t &K)
{
    bool deep = false;
    for(int i = 0; i < 8 && !deep; i++) deep = c.subcubes[i].subcubes != nullptr;
    if(!deep || mergedwaiting(level) || !solidsides(sides)) return false;
    int models = vabuild.modellists.length;
    if(!buildburiedtree(c, size))
    {
        vabuild.modellists.shrink(models);
        return false;
    }
    V = 0;
    K = 0x3f;
    return true;
}

void buildsubtree(cube &c, int x, int y, int z, int size, int level, uint8_t &V, uint8_t &K, const parentside *sides,
                  int facebits)
{
    if(ownsarray(c) || (c.subcubes && builtempty(c, size)))
    {
        const uint8_t *masks = cubefacemasks(c);
        V = c.subcubes ? masks[1] : 0x3f;
        K = c.subcubes ? masks[0] : 0;
        return;
    }
    ivec3 o(x, y, z);
    if(!c.subcubes)
    {
        collectborderskyfaces(c, o, size);
        V = K = 0;
        if(!c.isempty())
        {
            if(facebits < 0 && sides && !passfacesknown) facebits = leafbitsfromsides(c, x, y, z, size, sides);
            emitleafcube(c, x, y, z, size, V, K, facebits);
        }
        if(cubeextension *e = c.extinfo)
        {
            if(holdsmapmodels(e)) vabuild.modellists.append(e->entlists);
            if(e->matid) collectmatfaces(c, x, y, z, size, vabuild.matsurfs, V, K);
            if(e->mergerecs) collectmergedfaces(c, o, size, -1);
            if(e->mergedfaces & ~e->mergeroots) mergeflags |= 2;
        }
        emitwaitingmerged(level);
        return;
    }
    // the neighbours go down with the walk: the leaves' faces need no lookup
    bool known = sides && !passfacesknown;
    if(known && buriedsolidleaves(c.subcubes, sides) && quietleaves(c.subcubes))
    {
        buildburiedleaves(c, level, V, K);
        return;
    }
    if(known && buildburiedsubtree(c, size, level, sides, V, K)) return;
    uint8_t visible[8], closed[8];
    int vis[8], open[8];
    if(known) leafchildfacebits(c.subcubes, x, y, z, size / 2, sides, vis, open);
    // children whose leaves are all plain solid: the faces between them need no look
    int plain = known ? plainsolidchildren(c.subcubes) : 0;
    for(int i = 0; i < 8; i++)
    {
        ivec3 co = childorigin(o, i, size / 2);
        cube &ch = c.subcubes[i];
        if(plain >> i & 1 && !ownsarray(ch) && buriedchildleaves(c.subcubes, sides, i, plain) && quietleaves(ch.subcubes))
        {
            buildburiedleaves(ch, level - 1, visible[i], closed[i]);
            continue;
        }
        parentside inner[6];
        if(known && ch.subcubes) childsides(c.subcubes, o, size / 2, sides, i, inner);
        buildsubtree(ch, co.x, co.y, co.z, size / 2, level - 1, visible[i], closed[i], known && ch.subcubes ? inner : nullptr,
                     known && !ch.subcubes ? vis[i] | open[i] << 8 : -1);
    }
    if(known) keepchildfacebits(c.subcubes, vis, open);
    storeparentmasks(c, visible, closed, V, K);
    emitwaitingmerged(level);
    if(holdsmapmodels(c.extinfo)) vabuild.modellists.append(c.extinfo->entlists);
}

// an empty box in block-relative eighths: minimum the cell's far corner (at
// most the block's far side), maximum its origin
static void emptycellbox(const ivec3 &o, int size, int bmin[3], int bmax[3])
{
    for(int k = 0; k < 3; k++)
    {
        bmax[k] = (o[k] & (maxleafsize - 1)) * 8;
        bmin[k] = std::min(bmax[k] + size * 8, maxleafsize * 8);
    }
}

static void boxtoworld(const ivec3 &o, const int bmin[3], const int bmax[3], ivec3 &wmin, ivec3 &wmax)
{
    ivec3 block = blockorigin(o);
    for(int k = 0; k < 3; k++)
    {
        wmin[k] = block[k] + bmin[k] / 8;
        wmax[k] = block[k] + (bmax[k] + 7) / 8;
    }
}

void vertexbounds(const ivec3 &o, int size, ivec3 &bmin, ivec3 &bmax)
{
    int lo[3], hi[3];
    emptycellbox(o, size, lo, hi);
    for(const buildvertex &v : vabuild.vertices)
    {
        const uint16_t p[3] = {v.x, v.y, v.z};
        for(int k = 0; k < 3; k++)
        {
            lo[k] = std::min(lo[k], int(p[k]));
            hi[k] = std::max(hi[k], int(p[k]));
        }
    }
    boxtoworld(o, lo, hi, bmin, bmax);
}

static bool isvolumematerial(int mat)
{
    mat &= matvolume;
    return mat == materialwater || mat == materiallava || mat == materialglass;
}

void volumebounds(const ivec3 &o, int size, ivec3 &bmin, ivec3 &bmax)
{
    bmin = ivec3(o.x + size, o.y + size, o.z + size);
    bmax = o;
    for(const matface &m : vabuild.matsurfs)
    {
        if(!isvolumematerial(m.material)) continue;
        for(int k = 0; k < 3; k++)
        {
            bmin[k] = std::min(bmin[k], m.origin[k]);
            bmax[k] = std::max(bmax[k], m.origin[k] + matfaceextent(m, k));
        }
    }
}

// what lies across each side of the cube of the given size at o
static void findsides(const ivec3 &o, int size, parentside sides[6])
{
    for(int f = 0; f < 6; f++)
    {
        ivec3 p = o;
        p[facedim(f)] += facecoord(f) ? size : -size;
        parentside &s = sides[f];
        if(p[facedim(f)] < 0 || p[facedim(f)] >= worldspan) continue;
        s.side = &findcubeat(p.x, p.y, p.z, -size);
        s.pos = lastfoundpos;
        s.size = lastfoundsize;
    }
}

vertexarray *buildarray(cube &c, int x, int y, int z, int size, int level)
{
    ivec3 o(x, y, z);
    borderskyarea = 0;
    int lo[3], hi[3];
    emptycellbox(o, size, lo, hi);
    for(int k = 0; k < 3; k++)
    {
        receivermin[k] = uint16_t(lo[k]);
        receivermax[k] = uint16_t(hi[k]);
    }
    uint8_t V, K;
    parentside sides[6];
    if(!passfacesknown) findsides(o, size, sides);
    buildsubtree(c, x, y, z, size, level, V, K, passfacesknown ? nullptr : sides);
    ivec3 gmin, gmax, vmin, vmax;
    vertexbounds(o, size, gmin, gmax);
    emitborderskyfaces(o, size);
    vertexarray *va = nullptr;
    if(vabuild.hascontent())
    {
        // before the builder merges its material faces; the merged ones cover the same ground
        volumebounds(o, size, vmin, vmax);
        if(partmaking) stagepartarray(*partmaking, x, y, z, size, va);
        else va = newvertexarray(x, y, z, size);
        getcubeextension(c)->vertarray = va;
        va->geometrymin = gmin;
        va->geometrymax = gmax;
        va->volumemin = vmin;
        va->volumemax = vmax;
        for(int k = 0; k < 3; k++) { lo[k] = receivermin[k]; hi[k] = receivermax[k]; }
        boxtoworld(o, lo, hi, va->receivermin, va->receivermax);
        va->buildflags = mergeflags;
    }
    resetbuilder();
    borderskyarea = 0;
    return va;
}

// a leaf whose array would hold nothing: empty with no open border face, or
// solid with every face hidden, as the t-joint pass found; most leaves of a
// new world are one or the other, and building each an array cost most of it
static bool leafholdsnothing(const cube &c, int contribution, int waiting)
{
    if(c.subcubes || c.extinfo || waiting) return false;
    return c.isempty() ? contribution == 0 : passfacesknown && c.issolid();
}

// the size every cube with something to draw gets an array at, if none below holds it
static int arraysize() { return std::min(worldspan / 2, int(maxleafsize)); }

static bool makesarray(int count, int size)
{
    return count > vacubemax || (count >= vacubemin && size >= vacubesize) || size == arraysize();
}

// The masks computefacemasks gives the 8 children of the given size, once
// each is an array or none: at the array size and above no array is made
// round them later, so those outside every array are known here and need
// no walk of their own.
// redone: bit i when child i was built into no array, whose walk wrote masks
// inside it that are not an outside cube's; quiet: bit i when child i is a
// quiet subtree with its masks written and known (V | K << 8)
static void outsidemasks(cube *c, int size, uint8_t below[8][2][8], int redone, int quiet, const uint16_t quietmasks[8],
                         uint8_t visible[8], uint8_t closed[8])
{
    for(int i = 0; i < 8; i++)
    {
        cube &ch = c[i];
        uint8_t *masks = cubefacemasks(ch);
        if(quiet >> i & 1 && !(redone >> i & 1) && !ownsarray(ch))
        {
            visible[i] = uint8_t(quietmasks[i]);
            closed[i] = uint8_t(quietmasks[i] >> 8);
        }
        else if(ownsarray(ch))
        {
            visible[i] = ch.subcubes ? masks[1] : 0x3f;
            closed[i] = ch.subcubes ? masks[0] : 0;
        }
        else if(!ch.subcubes)
        {
            if(ch.isempty()) masks[0] = masks[1] = 0;
            visible[i] = closed[i] = 0;
        }
        else if(size / 2 >= arraysize() && !(redone >> i & 1)) storeparentmasks(ch, below[i][0], below[i][1], visible[i], closed[i]);
        else computefacemasks(ch, visible[i], closed[i]);
    }
}

// a leaf that adds nothing to any array: plain empty off the world's border,
// or plain solid with every face hidden, as the t-joint pass found
static bool plainleafaddsnothing(const cube &c, int x, int y, int z, int size)
{
    if(c.subcubes || c.extinfo) return false;
    if(!c.isempty()) return passfacesknown && c.issolid();
    return x > 0 && y > 0 && z > 0 && x + size < worldspan && y + size < worldspan && z + size < worldspan;
}

// ---------------------------------------------------------------------------
// Quiet subtrees

// Above the array size, a subtree of leaves that all add nothing is outside
// every array for good: threads find the largest such subtrees of a large
// world beforehand and give them their outside masks, and the subdivision
// passes each at once.  Most of a new world's millions of cubes are such.
static std::unordered_map<const cube *, uint16_t> quietsubtrees; // children array -> the cube's masks V | K << 8

// whether ch (of the given size at o) holds nothing; V and K its masks once
// written (only above the array size, where nothing can hold it)
static bool quietcube(cube &ch, const ivec3 &o, int size, uint8_t &V, uint8_t &K,
                      std::vector<std::pair<const cube *, uint16_t>> &found)
{
    V = K = 0;
    if(!ch.subcubes) return plainleafaddsnothing(ch, o.x, o.y, o.z, size);
    if(ch.extinfo) return false;
    uint8_t cv[8], ck[8];
    bool quiet[8], all = true;
    for(int i = 0; i < 8; i++)
    {
        quiet[i] = quietcube(ch.subcubes[i], childorigin(o, i, size / 2), size / 2, cv[i], ck[i], found);
        all = all && quiet[i];
    }
    bool written = size / 2 > arraysize();
    if(!all)
    {
        // the largest quiet ones below are these
        for(int i = 0; i < 8; i++)
            if(quiet[i] && written && ch.subcubes[i].subcubes)
                found.push_back({ch.subcubes[i].subcubes, uint16_t(cv[i] | ck[i] << 8)});
        return false;
    }
    if(size <= arraysize()) return true; // an array round it may yet be made
    for(int i = 0; i < 8; i++)
    {
        cube &sub = ch.subcubes[i];
        if(!sub.subcubes)
        {
            if(sub.isempty()) cubefacemasks(sub)[0] = cubefacemasks(sub)[1] = 0;
            cv[i] = ck[i] = 0;
        }
        else if(!written) computefacemasks(sub, cv[i], ck[i]);
    }
    storeparentmasks(ch, cv, ck, V, K);
    return true;
}

// the cubes below the arrays of the given depth, on threads
static void findquietsubtrees(cube *c, const ivec3 &o, int size, int depth, std::vector<std::pair<cube *, ivec3>> &tasks)
{
    for(int i = 0; i < 8; i++)
    {
        if(!c[i].subcubes) continue;
        ivec3 co = childorigin(o, i, size);
        if(depth > 0) findquietsubtrees(c[i].subcubes, co, size / 2, depth - 1, tasks);
        else tasks.push_back({&c[i], co});
    }
}

static int subdivisionpartdepth = 0;

// the depth of the cubes below which the threads take their parts: in a
// huge world deep enough that a part holds a few hundred arrays, so the
// walk soon has its first part and the threads share out the rest
static int partdepth()
{
    if(subdivisionpartdepth > 0) return subdivisionpartdepth;
    int depth = 2;
    while((worldspan >> (depth + 1)) > 16 * arraysize()) depth++;
    return depth;
}

static void findquietsubtrees()
{
    quietsubtrees.clear();
    // only a world larger than twice the array size has cubes above it below the root
    if(!passfacesknown || worldspan / 2 <= arraysize()) return;
    std::vector<std::pair<cube *, ivec3>> tasks;
    int depth = 0;
    while(depth < partdepth() && (worldspan >> (depth + 2)) > arraysize()) depth++;
    findquietsubtrees(octroot, ivec3(0, 0, 0), worldspan / 2, depth, tasks);
    int size = worldspan >> (depth + 1); // of the cubes the tasks start from
    if(size <= arraysize()) return;
    std::vector<std::vector<std::pair<const cube *, uint16_t>>> found(tasks.size());
    std::atomic<size_t> next(0);
    runonthreads(std::min(usablecpus(), 8), [&](int) {
        for(size_t k; (k = next++) < tasks.size();)
        {
            uint8_t V, K;
            if(quietcube(*tasks[k].first, tasks[k].second, size, V, K, found[k]) && tasks[k].first->subcubes)
                found[k].push_back({tasks[k].first->subcubes, uint16_t(V | K << 8)});
        }
    });
    size_t total = 0;
    for(auto &f : found) total += f.size();
    quietsubtrees.reserve(total);
    for(auto &f : found)
        for(auto &q : f) quietsubtrees[q.first] = q.second;
}

// ---------------------------------------------------------------------------
// Cells built into nothing

// A cell below the array size whose build made no array and met no merged
// face is walked again by the build of the array round it, to the same
// end: nothing to draw, and the masks the first walk left.  The walk keeps
// such cells until that build, which takes their masks instead.
struct emptycell
{
    const cube *c;
    int size;
};
static thread_local dynarray<emptycell> emptycells;
static thread_local int emptycellsize = 0; // the smallest one's size

static void keepemptycells(int count)
{
    emptycells.shrink(count);
    emptycellsize = 0;
    for(const emptycell &e : emptycells)
        if(!emptycellsize || e.size < emptycellsize) emptycellsize = e.size;
}

static bool builtempty(const cube &c, int size)
{
    if(!emptycellsize || size < emptycellsize) return false;
    for(const emptycell &e : emptycells)
        if(e.c == &c) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The subdivision

struct partcursor;
static int takesubdivisionpart(partcursor &parts, uint8_t *visible, uint8_t *closed);

// eight leaves, none of them empty or owning an array
static bool drawnleaves(const cube *c)
{
    for(int i = 0; i < 8; i++)
        if(c[i].subcubes || c[i].isempty() || ownsarray(c[i])) return false;
    return true;
}

// The arrays of the 8 children c at (x, y, z) of the given size; visible and
// closed, when given, take the children's face masks as computefacemasks
// finds them (the children are of the array size or larger).  With parts,
// the subtrees below the children of the given depth were subdivided on threads.
static int subdividelevel(cube *c, int x, int y, int z, int size, int level, uint8_t *visible, uint8_t *closed,
                          int depth = -1, partcursor *parts = nullptr)
{
    int outermax = maxmergelevel, outerflags = mergeflags, count = 0;
    if(subdivisionprogress++ % 2048 == 0 && !partmaking)
        showprogress(float(subdivisionprogress) / std::max(cubearrays, 1), "recalculating geometry...");
    // eight leaves to draw, too small for arrays of their own, with nothing
    // waiting: each counts once for the array round them
    if(!visible && (level > 12 || mergelevels[level].empty()) && !makesarray(1, size) && drawnleaves(c)) return 8;
    uint8_t below[8][2][8];
    bool belowoutside = visible && size / 2 >= arraysize();
    int redone = 0, quiet = 0;
    uint16_t quietmasks[8];
    for(int i = 0; i < 8; i++)
    {
        cube &ch = c[i];
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        bool nonewaiting = level > 12 || mergelevels[level].empty();
        // the most common cube of a large world, with nothing waiting at its level
        if(nonewaiting && plainleafaddsnothing(ch, o.x, o.y, o.z, size))
        {
            if(!ch.isempty() && !makesarray(1, size)) count++;
            continue;
        }
        // a leaf to draw, too small for an array of its own: it counts for the one round it
        if(nonewaiting && !ch.subcubes && !ch.isempty() && !ownsarray(ch) && !makesarray(1, size))
        {
            count++;
            continue;
        }
        int mark = arraystack->length, emptymark = emptycells.length, contribution = 0;
        maxmergelevel = 0;
        mergeflags = 0;
        if(ownsarray(ch))
        {
            vertexarray *kept = ch.extinfo->vertarray;
            arraystack->append(kept);
            if(kept->buildflags & 1) recollectmergedfaces(ch, o, size, level);
        }
        else
        {
            auto known = ch.subcubes && visible && !quietsubtrees.empty() ? quietsubtrees.find(ch.subcubes) : quietsubtrees.end();
            if(known != quietsubtrees.end())
            {
                quiet |= 1 << i;
                quietmasks[i] = known->second;
            }
            else if(ch.subcubes && parts && depth == 0)
                contribution = takesubdivisionpart(*parts, belowoutside ? below[i][0] : nullptr,
                                                   belowoutside ? below[i][1] : nullptr);
            else if(ch.subcubes)
                contribution = subdividelevel(ch.subcubes, o.x, o.y, o.z, size / 2, level - 1,
                                              belowoutside ? below[i][0] : nullptr, belowoutside ? below[i][1] : nullptr,
                                              depth - 1, parts);
            else if(!ch.isempty()) contribution = 1;
            else
            {
                int open[6];
                contribution = openborderfaces(ch, o.x, o.y, o.z, size, open) > 0 ? 1 : 0;
            }
            int waiting = level <= 12 ? mergelevels[level].length : 0;
            if(makesarray(waiting + contribution, size))
            {
                bool nothing = leafholdsnothing(ch, contribution, waiting);
                contribution = 0;
                if(!nothing && ch.subcubes) redone |= 1 << i;
                vertexarray *va = nothing ? nullptr : buildarray(ch, o.x, o.y, o.z, size, level);
                // the cells kept below this one go: a build round it meets this one first
                // (where this one is not kept, that build walks them again, as before)
                if(emptycells.length > emptymark) keepemptycells(emptymark);
                if(!va && !nothing && ch.subcubes && !mergeflags && size < arraysize())
                {
                    emptycells.append({&ch, size});
                    if(!emptycellsize || size < emptycellsize) emptycellsize = size;
                }
                if(va)
                {
                    while(arraystack->length > mark)
                    {
                        vertexarray *child = arraystack->pop();
                        va->children.append(child);
                        child->parent = va;
                    }
                    arraystack->append(va);
                    if(maxmergelevel > level)
                    {
                        outermax = std::max(outermax, maxmergelevel);
                        outerflags |= mergeflags & ~4;
                    }
                    continue;
                }
            }
        }
        // what waits at this level is left for an enclosing array
        if(level < 12 && !mergelevels[level].empty())
        {
            mergelevels[level + 1].appendn(mergelevels[level].data, mergelevels[level].length);
            mergelevels[level].shrink(0);
        }
        outermax = std::max(outermax, maxmergelevel);
        outerflags |= mergeflags;
        count += contribution;
    }
    maxmergelevel = outermax;
    mergeflags = outerflags;
    if(visible) outsidemasks(c, size, below, redone, quiet, quietmasks, visible, closed);
    return count;
}

// ---------------------------------------------------------------------------
// The subdivision on threads

// A large world's subtrees below the cubes of a given depth are subdivided on
// threads, each part with a builder and merged-face lists of its own; the one
// walk over the levels above takes what a part made where it would have made
// it itself: the arrays in the order made (their buffers filled then), those
// left without a parent, the merged faces left to the levels above, the count
// and the masks.  So the arrays, their order and their buffers are the one
// walk's.
struct subdivisionpart
{
    cube *c = nullptr; // the children subdivided, with the arguments of their subdividelevel
    ivec3 o;
    int size = 0, level = 0;
    bool masks = false;
    uint8_t visible[8], closed[8];
    int count = 0, maxmerge = 0, flags = 0, progress = 0;
    dynarray<mergedface> merged[13];
    dynarray<vertexarray *> roots, made;
    dynarray<stagedarray> staged; // of made, one for one
    std::atomic<bool> done{false};
};

struct partcursor
{
    std::deque<subdivisionpart> *parts;
    std::atomic<size_t> next;     // the part the walk takes next
    std::atomic<size_t> *claimed; // the parts some thread has taken to subdivide
    std::atomic<int> *progress;   // subdivided on threads, as subdivisionprogress counts
    // parts the walk has taken, whose staged copies the threads free
    std::mutex spentlock;
    std::vector<subdivisionpart *> spent;
    std::atomic<bool> walked{false};
};

static void stagepartarray(subdivisionpart &p, int x, int y, int z, int size, vertexarray *&va)
{
    va = makevertexarray(x, y, z, size, p.staged.appendnew());
    p.made.append(va);
}

template<class T> static void swaparrays(dynarray<T> &a, dynarray<T> &b)
{
    char t[sizeof(a)];
    memcpy(t, (const void *)&a, sizeof(a));
    memcpy((void *)&a, (const void *)&b, sizeof(a));
    memcpy((void *)&b, t, sizeof(a));
}

template<class T> static void freearray(dynarray<T> &a)
{
    a.~dynarray();
    new (&a) dynarray<T>();
}

static void subdividepart(subdivisionpart &p)
{
    // the walk this thread may be in keeps its own state meanwhile
    for(int l = 0; l < 13; l++) swaparrays(mergelevels[l], p.merged[l]);
    int outermax = maxmergelevel, outerflags = mergeflags, outerprogress = subdivisionprogress;
    subdivisionpart *outerpart = partmaking;
    dynarray<vertexarray *> *outerstack = arraystack;
    maxmergelevel = mergeflags = 0;
    partmaking = &p;
    arraystack = &p.roots;
    // a thread's cells built into nothing are of the part it is in
    dynarray<emptycell> outercells;
    swaparrays(emptycells, outercells);
    int outercellsize = emptycellsize;
    emptycellsize = 0;
    p.count = subdividelevel(p.c, p.o.x, p.o.y, p.o.z, p.size, p.level, p.masks ? p.visible : nullptr,
                             p.masks ? p.closed : nullptr);
    p.maxmerge = maxmergelevel;
    p.flags = mergeflags;
    p.progress = subdivisionprogress - outerprogress;
    maxmergelevel = outermax;
    mergeflags = outerflags;
    subdivisionprogress = outerprogress;
    partmaking = outerpart;
    arraystack = outerstack;
    swaparrays(emptycells, outercells);
    emptycellsize = outercellsize;
    for(int l = 0; l < 13; l++) swaparrays(mergelevels[l], p.merged[l]);
}

static void freepart(subdivisionpart &p)
{
    for(int l = 0; l < 13; l++) freearray(p.merged[l]);
    freearray(p.staged);
    freearray(p.made);
    freearray(p.roots);
}

static void freespentparts(partcursor &parts)
{
    std::vector<subdivisionpart *> spent;
    {
        std::lock_guard<std::mutex> hold(parts.spentlock);
        spent.swap(parts.spent);
    }
    for(subdivisionpart *p : spent) freepart(*p);
}

static int takesubdivisionpart(partcursor &parts, uint8_t *visible, uint8_t *closed)
{
    subdivisionpart &p = (*parts.parts)[parts.next];
    // the walk waits for its part, and subdivides it itself while no thread has taken it
    bool here = false;
    while(!p.done.load(std::memory_order_acquire))
    {
        size_t unclaimed = parts.next;
        if((here = parts.claimed->compare_exchange_strong(unclaimed, unclaimed + 1)))
        {
            subdividepart(p);
            break;
        }
        showprogress(float(subdivisionprogress + parts.progress->load()) / std::max(cubearrays, 1),
                     "recalculating geometry...");
        usleep(200);
    }
    parts.next++;
    if(visible)
    {
        memcpy(visible, p.visible, sizeof(p.visible));
        memcpy(closed, p.closed, sizeof(p.closed));
    }
    for(int l = 0; l < 13; l++) mergelevels[l].appendn(p.merged[l].data, p.merged[l].length);
    maxmergelevel = p.maxmerge;
    mergeflags = p.flags;
    for(int i = 0; i < p.made.length; i++) addvertexarray(p.made[i], p.staged[i]);
    arraystack->appendn(p.roots.data, p.roots.length);
    // freeing the copies of a part's hundreds of arrays would cost this walk, which fills the buffers alone
    {
        std::lock_guard<std::mutex> hold(parts.spentlock);
        parts.spent.push_back(&p);
    }
    if(!here) *parts.progress -= p.progress;
    subdivisionprogress += p.progress;
    return p.count;
}

// the parts below the cubes of the given depth, in the order the walk meets
// them: where it would subdivide the children of a cube
static void planparts(cube *c, const ivec3 &o, int size, int level, bool masks, int depth,
                      std::deque<subdivisionpart> &parts)
{
    bool childmasks = masks && size / 2 >= arraysize();
    for(int i = 0; i < 8; i++)
    {
        cube &ch = c[i];
        if(!ch.subcubes || ownsarray(ch)) continue;
        if(masks && !quietsubtrees.empty() && quietsubtrees.count(ch.subcubes)) continue;
        ivec3 co = childorigin(o, i, size);
        if(depth > 0)
        {
            planparts(ch.subcubes, co, size / 2, level - 1, childmasks, depth - 1, parts);
            continue;
        }
        subdivisionpart &p = parts.emplace_back();
        p.c = ch.subcubes;
        p.o = co;
        p.size = size / 2;
        p.level = level - 1;
        p.masks = childmasks;
    }
}

static int subdivisionthreads = 0, subdivisionthreadminimum = 4096;

void setsubdivisionthreads(int threads, int minimumarrays, int depth)
{
    subdivisionthreads = threads;
    subdivisionthreadminimum = minimumarrays;
    subdivisionpartdepth = depth;
}

static void subdivideonthreads(int level, int threads, uint8_t V[8], uint8_t K[8])
{
    std::deque<subdivisionpart> parts;
    int depth = partdepth();
    planparts(octroot, ivec3(0, 0, 0), worldspan / 2, level, true, depth, parts);
    std::atomic<size_t> claimed(0);
    std::atomic<int> progress(0);
    partcursor cursor{&parts, {0}, &claimed, &progress, {}, {}, {false}};
    // this thread walks the levels above and fills the buffers, which only it may
    runonthreads(threads + 1, [&](int t) {
        if(!t)
        {
            subdividelevel(octroot, 0, 0, 0, worldspan / 2, level, V, K, depth, &cursor);
            cursor.walked = true;
            return;
        }
        cubelookupreuse reuse;
        // only a few parts ahead of the walk: each holds its arrays' vertices until taken
        size_t ahead = 2 * size_t(threads);
        for(size_t k = claimed.load(); k < parts.size(); k = claimed.load())
        {
            freespentparts(cursor);
            if(k >= cursor.next.load() + ahead)
            {
                usleep(100);
                continue;
            }
            if(!claimed.compare_exchange_weak(k, k + 1)) continue;
            subdividepart(parts[k]);
            progress += parts[k].progress;
            parts[k].done.store(true, std::memory_order_release);
        }
        while(!cursor.walked.load())
        {
            freespentparts(cursor);
            usleep(100);
        }
        freespentparts(cursor);
    });
}

int subdividearrays(cube *c, int x, int y, int z, int size, int level)
{
    keepemptycells(0);
    int count = subdividelevel(c, x, y, z, size, level, nullptr, nullptr);
    keepemptycells(0);
    return count;
}

void computefacemasks(cube &c, uint8_t &V, uint8_t &K)
{
    uint8_t *masks = cubefacemasks(c);
    if(ownsarray(c))
    {
        V = c.subcubes ? masks[1] : 0x3f;
        K = c.subcubes ? masks[0] : 0;
        return;
    }
    if(!c.subcubes)
    {
        if(c.isempty()) masks[0] = masks[1] = 0;
        V = K = 0;
        return;
    }
    // eight leaves outside any array show and close nothing: every mask clear
    bool leaves = true;
    for(int i = 0; i < 8 && leaves; i++) leaves = !c.subcubes[i].subcubes && !ownsarray(c.subcubes[i]);
    if(leaves)
    {
        for(int i = 0; i < 8; i++)
            if(c.subcubes[i].isempty()) cubefacemasks(c.subcubes[i])[0] = cubefacemasks(c.subcubes[i])[1] = 0;
        memset(masks, 0, 10);
        V = K = 0;
        return;
    }
    uint8_t visible[8], closed[8];
    for(int i = 0; i < 8; i++) computefacemasks(c.subcubes[i], visible[i], closed[i]);
    storeparentmasks(c, visible, closed, V, K);
}

void buildvertexarrays()
{
    if(!passfacesknown) facebitsbuild++;
    int bits = 0;
    while((1 << bits) < worldspan) bits++;
    subdivisionprogress = 0;
    rootvertexarrays.shrink(0);
    cubelookupreuse reuse;
    uint8_t V[8], K[8];
    keepemptycells(0);
    findquietsubtrees();
    // with the t-joint pass's face bits no leaf looks up a neighbour, which
    // a part on another thread may be giving an extension meanwhile
    int threads = subdivisionthreads > 0 ? subdivisionthreads : std::min(usablecpus(), 8);
    if(threads > 1 && passfacesknown && cubearrays >= subdivisionthreadminimum) subdivideonthreads(bits - 1, threads, V, K);
    else subdividelevel(octroot, 0, 0, 0, worldspan / 2, bits - 1, V, K);
    quietsubtrees.clear();
    keepemptycells(0);
    flushpendingvbos(-1);
    explicitskytotal = 0;
    borderskytotal = 0;
    for(const vertexarray *va : vertexarrays)
    {
        explicitskytotal += va->explicitskycount;
        borderskytotal += va->borderskyarea;
    }
}
