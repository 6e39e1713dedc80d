// T-joints: where a face corner lies inside a neighbouring face's edge, that
// edge gets a point so the builder fans it and no crack opens.  Every face
// edge is put on its exact line (primitive step and origin): the lines along
// an axis, nearly all of them in a world of cubes, get a packed key, the
// slanted ones a table entry, and one radix sort lays each line's edges side
// by side in the order the walk met them.  Each line is then sorted by start
// once and swept with an active list, and the points found are chained per
// cube.  In a large world the walk, the sort and the lines run on threads,
// joined so that the result is the one walk's.
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <pthread.h>
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>
#include <vector>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

dynarray<tjoint> tjoints;

template<class T> static void freearray(dynarray<T> &a)
{
    a.~dynarray();
    new (&a) dynarray<T>();
}

// A large map's edges fill hundreds of MiB; asked for before they are touched,
// large pages spare a page fault every 4 KiB.
static void advisehugepages(void *p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = uintptr_t(2) << 20;
    uintptr_t lo = (uintptr_t(p) + huge - 1) & ~(huge - 1), hi = (uintptr_t(p) + bytes) & ~(huge - 1);
    if(hi > lo) madvise((void *)lo, hi - lo, MADV_HUGEPAGE);
#endif
}

// The pass's big arrays grow in place: mremap moves their pages rather than
// copying them, and pages never written are never touched, so each byte of a
// large map's edges costs one fresh page and no copy.
template<class T> struct largearray
{
    static_assert(std::is_trivially_copyable<T>::value, "moved as pages");
    T *data = nullptr;
    int length = 0;
    size_t bytes = 0;

    void reserve(int n)
    {
        size_t need = size_t(n) * sizeof(T);
        if(need <= bytes) return;
        size_t want = bytes ? bytes : size_t(1) << 21;
        while(want < need) want *= 2;
        void *p = bytes ? mremap(data, bytes, want, MREMAP_MAYMOVE)
                        : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if(p == MAP_FAILED) fatalerror("out of memory fixing t-joints (%zu bytes)", want);
        // a small list (a part of a walk on threads) would fill a whole large page
        if(want >= size_t(32) << 20) advisehugepages(p, want);
        data = (T *)p;
        bytes = want;
    }
    T &add()
    {
        if(size_t(length + 1) * sizeof(T) > bytes) reserve(length + 1);
        return data[length++];
    }
    void append(const T &x) { add() = x; }
    T &operator[](int i) { return data[i]; }
    void release()
    {
        if(data) munmap(data, bytes);
        data = nullptr;
        length = 0;
        bytes = 0;
    }
};

struct slantededge
{
    int edge;
    tjointline line;
    uint64_t key; // the line's hash as a key
};
// a leaf met without an extension, whose face bits wait for one
struct keptbits
{
    cube *leaf;
    uint8_t visible, open;
};
// edges, the keys of their lines (the packed key, or slantedkey) and the
// slanted edges' lines
struct edgelists
{
    largearray<tjointedge> edges;
    largearray<uint64_t> keys;
    largearray<slantededge> slanted;
    dynarray<keptbits> *waiting = nullptr; // null: extensions are made at once
    void release()
    {
        edges.release();
        keys.release();
        slanted.release();
    }
};
// the pass's own lists, alive only while it runs
static edgelists found;
static largearray<tjointedge> &tjointedges = found.edges;
static largearray<uint64_t> &edgekeys = found.keys;
static largearray<slantededge> &slantededges = found.slanted;
// The pass's edges by index: its own list, or after a walk on threads the
// parts' lists, edgeblocks[k] holding those from edgeblockstart[k] on
static std::vector<tjointedge *> edgeblocks;
static std::vector<int> edgeblockstart;
static std::vector<largearray<tjointedge>> edgeparts;
static int edgecount = 0;

static tjointedge &edgeat(int i)
{
    if(edgeblocks.empty()) return tjointedges.data[i];
    size_t k = std::upper_bound(edgeblockstart.begin(), edgeblockstart.end(), i) - edgeblockstart.begin() - 1;
    return edgeblocks[k][i - edgeblockstart[k]];
}
static int tjointprogress = 0;
static int coordbits = 0; // bits of a coordinate in eighths, far side of the world included
static const uint64_t slantedkey = ~uint64_t(0);

static uint64_t linehash(const int step[3], const int origin[3])
{
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    const int *parts[2] = {step, origin};
    for(const int *p : parts)
        for(int k = 0; k < 3; k++)
        {
            h ^= uint32_t(p[k]);
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 29;
        }
    return h ^ (h >> 32);
}

static bool sameline(const tjointline &a, const tjointline &b)
{
    for(int k = 0; k < 3; k++) if(a.step[k] != b.step[k] || a.origin[k] != b.origin[k]) return false;
    return true;
}

void reduceedgestep(int step[3])
{
    // most edges run along one axis: their step is a unit one
    int zeros = !step[0] + !step[1] + !step[2];
    if(zeros == 2)
    {
        for(int k = 0; k < 3; k++) step[k] = step[k] > 0 ? 1 : (step[k] < 0 ? -1 : 0);
        return;
    }
    int smallest = 0;
    for(int k = 0; k < 3; k++)
    {
        int a = abs(step[k]);
        if(a && (!smallest || a < smallest)) smallest = a;
    }
    if(!smallest) return;
    bool divides = true;
    for(int k = 0; k < 3; k++) if(step[k] % smallest) divides = false;
    if(divides)
        for(int k = 0; k < 3; k++) step[k] /= smallest;
    while(!(step[0] & 1) && !(step[1] & 1) && !(step[2] & 1) && (step[0] || step[1] || step[2]))
        for(int k = 0; k < 3; k++) step[k] /= 2;
}

int edgedominantaxis(const int d[3])
{
    int ax = abs(d[0]), ay = abs(d[1]), az = abs(d[2]);
    if(ay >= ax) return az >= ay ? 2 : 1;
    return az >= ax ? 2 : 0;
}

// a point at parameter t of the line as its edge's parameter
static uint16_t pointparam(const tjointline &line, int t)
{
    int step = line.step[line.axis];
    return uint16_t(((t * step + line.origin[line.axis]) & 0x7fff) / step);
}

// the point onto its cube's chain, in edge and parameter order
static void chainpoint(const tjointedge &e, uint16_t param)
{
    tjoint j;
    j.param = param;
    j.edge = e.edge;
    j.next = -1;
    int index = tjoints.length;
    tjoints.append(j);
    bool reversed = (e.flags & edgereversed) != 0;
    int *link = &getcubeextension(*e.owner)->vaslot;
    while(*link >= 0)
    {
        const tjoint &o = tjoints[*link];
        bool before = o.edge < j.edge || (o.edge == j.edge && (reversed ? o.param >= j.param : o.param <= j.param));
        if(!before) break;
        link = &tjoints[*link].next;
    }
    tjoints[index].next = *link;
    *link = index;
}

// Scratch of one line, kept between lines so a long one allocates once; each
// thread solving lines has its own.
static thread_local dynarray<int> linecoords;             // the line's start and end parameters, sorted, unique
static thread_local dynarray<int> startat, endat;         // each edge's coordinate indices
static thread_local dynarray<int> groupnext;              // next kept edge of the same start, in arrival order
static thread_local dynarray<int> grouphead, grouptail;   // per coordinate
static thread_local dynarray<int> sharedreach;            // per coordinate: max-tree of the shared edges' ends
static thread_local dynarray<uint8_t> startkept, endkept; // per coordinate: a kept edge starts, ends there
static thread_local dynarray<int> lineorder, active;

static int coordindex(int value)
{
    int lo = 0, hi = linecoords.length - 1;
    while(lo < hi)
    {
        int mid = (lo + hi) / 2;
        if(linecoords[mid] < value) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

template<class T> static void resetarray(dynarray<T> &a, int n, const T &value)
{
    a.shrink(0);
    a.ensurecapacity(n);
    for(int i = 0; i < n; i++) a.append(value);
}

// the farthest end of a shared edge starting before coordinate s
static int sharedreachbefore(int s)
{
    int best = -2147483647 - 1;
    for(int i = s; i > 0; i -= i & -i) if(sharedreach[i] > best) best = sharedreach[i];
    return best;
}

static void addsharedreach(int s, int end)
{
    for(int i = s + 1; i < sharedreach.length; i += i & -i) if(sharedreach[i] < end) sharedreach[i] = end;
}

// Takes the edges in arrival order as if each were put into a list sorted by
// start: an edge identical to an earlier one marks it shared and goes, an edge
// inside a shared one goes, and each kept edge loses its free start or end
// where an earlier kept edge meets it.  A walk down the list from its head did
// this in quadratic time on long lines; the coordinates of the line, a max-tree
// over the shared edges and per-start groups give the same answer in n log n.
// Fills lineorder with the kept edges in list order (by start, ties by arrival).
static void keeplineedges(tjointedge *const *edges, int count)
{
    linecoords.shrink(0);
    for(int i = 0; i < count; i++)
    {
        linecoords.append(edges[i]->start);
        linecoords.append(edges[i]->end());
    }
    std::sort(linecoords.data, linecoords.data + linecoords.length);
    int unique = 0;
    for(int i = 0; i < linecoords.length; i++)
        if(!unique || linecoords[i] != linecoords[unique - 1]) linecoords[unique++] = linecoords[i];
    linecoords.shrink(unique);
    resetarray(grouphead, unique, -1);
    resetarray(grouptail, unique, -1);
    resetarray(startkept, unique, uint8_t(0));
    resetarray(endkept, unique, uint8_t(0));
    resetarray(sharedreach, unique + 1, -2147483647 - 1);
    resetarray(groupnext, count, -1);
    startat.shrink(0);
    endat.shrink(0);
    for(int i = 0; i < count; i++)
    {
        tjointedge &e = *edges[i];
        int s = coordindex(e.start), t = coordindex(e.end());
        startat.append(s);
        endat.append(t);
        // a shared edge that starts earlier and reaches as far
        if(sharedreachbefore(s) >= e.end()) continue;
        bool dropped = false;
        for(int o = grouphead[s]; o >= 0; o = groupnext[o])
        {
            tjointedge &k = *edges[o];
            if(!(k.flags & edgeshared))
            {
                if(k.length != e.length) continue;
                k.flags |= edgeshared;
                addsharedreach(s, k.end());
            }
            else if(e.end() > k.end()) continue;
            dropped = true;
            break;
        }
        if(dropped) continue;
        if(endkept[s]) e.flags &= ~edgestartfree;
        if(startkept[t]) e.flags &= ~edgeendfree;
        startkept[s] = endkept[t] = 1;
        if(grouptail[s] >= 0) groupnext[grouptail[s]] = i;
        else grouphead[s] = i;
        grouptail[s] = i;
    }
    lineorder.shrink(0);
    for(int s = 0; s < unique; s++)
        for(int o = grouphead[s]; o >= 0; o = groupnext[o]) lineorder.append(o);
}

// Sweeps the kept edges by start with the edges still reaching the current one.
static void sweeplineedges(tjointedge *const *edges, dynarray<linepoint> &points)
{
    active.shrink(0);
    for(int cur : lineorder)
    {
        const tjointedge &r = *edges[cur];
        int kept = 0;
        for(int a = 0; a < active.length; a++)
        {
            int pi = active[a];
            const tjointedge &p = *edges[pi];
            // sorted by start, no later edge reaches p either
            if(r.start >= p.end()) continue;
            active[kept++] = pi;
            if(!(p.flags & edgeshared))
            {
                if(r.flags & edgestartfree && p.start < r.start) points.append(linepoint{pi, r.start});
                if(r.flags & edgeendfree && r.end() > p.start && r.end() < p.end()) points.append(linepoint{pi, r.end()});
            }
            if(!(r.flags & edgeshared))
            {
                if(p.flags & edgestartfree && p.start > r.start && p.start < r.end()) points.append(linepoint{cur, p.start});
                if(p.flags & edgeendfree && p.end() > r.start && p.end() < r.end()) points.append(linepoint{cur, p.end()});
            }
        }
        active.shrink(kept);
        active.append(cur);
    }
}

// The same for a short line, straight from the rules: each edge walks the
// sorted list of the kept ones from its head.  Most lines hold a handful of
// edges, for which this is quicker than setting up the coordinates.
enum { shortline = 24 };
static void keepshortlineedges(tjointedge *const *edges, int count)
{
    int next[shortline], head = -1;
    for(int i = 0; i < count; i++)
    {
        tjointedge &e = *edges[i];
        int *link = &head;
        bool dropped = false;
        for(; *link >= 0; link = &next[*link])
        {
            tjointedge &o = *edges[*link];
            if(o.start > e.start) break;
            if(!(o.flags & edgeshared))
            {
                if(o.start == e.start && o.length == e.length)
                {
                    o.flags |= edgeshared;
                    dropped = true;
                    break;
                }
            }
            else if(e.end() <= o.end())
            {
                dropped = true;
                break;
            }
            if(o.end() == e.start) e.flags &= ~edgestartfree;
        }
        if(dropped) continue;
        for(int later = *link; later >= 0; later = next[later])
            if(edges[later]->start == e.end()) e.flags &= ~edgeendfree;
        next[i] = *link;
        *link = i;
    }
    lineorder.shrink(0);
    for(int o = head; o >= 0; o = next[o]) lineorder.append(o);
}

// Edges of one length whose starts all lie on one lattice of that length only
// match or meet end to end: no corner falls inside another edge, and the line
// holds no t-joint.  Most lines of a world of cubes are such.
static bool latticeline(tjointedge *const *edges, int count)
{
    int length = edges[0]->length;
    if(!length) return false;
    int phase = ((edges[0]->start % length) + length) % length;
    for(int i = 1; i < count; i++)
        if(edges[i]->length != length || ((edges[i]->start % length) + length) % length != phase) return false;
    return true;
}

void findlinetjoints(tjointedge *const *edges, int count, dynarray<linepoint> &points)
{
    if(count < 2 || latticeline(edges, count)) return; // a lone edge meets nothing
    if(count <= shortline) keepshortlineedges(edges, count);
    else keeplineedges(edges, count);
    sweeplineedges(edges, points);
}

static void addtjointedge(edgelists &out, cube &c, int edgebyte, const int from[3], const int to[3])
{
    int a[3], b[3], d[3];
    for(int k = 0; k < 3; k++)
    {
        a[k] = from[k];
        b[k] = to[k];
        d[k] = b[k] - a[k];
    }
    if(!d[0] && !d[1] && !d[2]) return;
    tjointedge e;
    e.owner = &c;
    e.edge = uint8_t(edgebyte);
    e.flags = edgestartfree | edgeendfree;
    int axis = edgedominantaxis(d);
    if(d[axis] < 0)
    {
        e.flags |= edgereversed;
        for(int k = 0; k < 3; k++)
        {
            int t = a[k];
            a[k] = b[k];
            b[k] = t;
            d[k] = -d[k];
        }
    }
    reduceedgestep(d);
    int sa = a[axis] / d[axis];
    int origin[3];
    for(int k = 0; k < 3; k++) origin[k] = a[k] - sa * d[k];
    e.start = sa;
    e.length = uint16_t(b[axis] / d[axis] - sa);
    out.edges.append(e);
    // along an axis the origin is 0 on it: the other two coordinates and the axis make the key
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    if(d[u] || d[v] || uint32_t(origin[u]) >> coordbits || uint32_t(origin[v]) >> coordbits)
    {
        // the rest are keyed by a hash of the line, told apart where it collides
        slantededge &s = out.slanted.add();
        s.edge = out.edges.length - 1;
        for(int k = 0; k < 3; k++)
        {
            s.line.step[k] = d[k];
            s.line.origin[k] = origin[k];
        }
        s.line.axis = axis;
        s.key = (uint64_t(3) << 2 * coordbits) | (linehash(d, origin) & ((uint64_t(1) << 2 * coordbits) - 1));
        out.keys.append(slantedkey);
    }
    else out.keys.append((uint64_t(axis) << 2 * coordbits) | (uint64_t(origin[u]) << coordbits) | uint64_t(origin[v]));
}

// Keeps a leaf's face visibility in its extension for the build that follows
// in the same rebuild, so one neighbour lookup per face serves both passes.
// A leaf without an extension afterwards has no bit set.
static void keepfacebits(edgelists &out, cube &c, int visible, int open)
{
    if(!c.extinfo)
    {
        if(!visible && !open) return;
        // a walk on threads makes none: others read this leaf as a neighbour
        if(out.waiting)
        {
            out.waiting->append(keptbits{&c, uint8_t(visible), uint8_t(open)});
            return;
        }
    }
    cubeextension *e = getcubeextension(c);
    e->passvisible = uint8_t(visible);
    e->passopen = uint8_t(open);
}

// the edges of a leaf's visible faces (bit o of visible for face o)
static void collectfaceedges(edgelists &out, cube &c, int x, int y, int z, int size, int visible)
{
    if(!visible) return;
    cubeextension *e = c.extinfo;
    ivec3 block = blockorigin(ivec3(x, y, z));
    for(int f = 0; f < 6; f++)
    {
        if(!(visible & (1 << f))) continue;
        // the corners the builder emits, block-relative
        uint16_t v[4][3];
        if(e && e->mergedfaces & (1 << f))
        {
            if(!(e->mergeroots & (1 << f)) || !e->mergerecs) continue;
            // one record per merge root, in orientation order
            int rec = __builtin_popcount(e->mergeroots & ((1 << f) - 1));
            facevertices(c, f, ivec3(x, y, z), size, e->mergerecs[rec], v, nullptr);
        }
        else trianglecornersfixed(c, x, y, z, size, f, v);
        // lines are keyed in absolute eighths, so faces of neighbouring blocks meet
        int corners[4][3];
        for(int k = 0; k < 4; k++)
            for(int a = 0; a < 3; a++) corners[k][a] = v[k][a] + block[a] * 8;
        for(int k = 0; k < 4; k++) addtjointedge(out, c, 4 * f + k, corners[k], corners[(k + 1) % 4]);
    }
}

void collecttjointedges(cube &c, int x, int y, int z, int size)
{
    int visible = 0, open = 0;
    for(int f = 0; f < 6; f++)
    {
        int bits = facevisibility(c, f, x, y, z, size);
        if(bits & facevisiblebit) visible |= 1 << f;
        if(bits & faceopenbit) open |= 1 << f;
    }
    keepfacebits(found, c, visible, open);
    collectfaceedges(found, c, x, y, z, size, visible);
}

// What lies across one side of the eight children's parent: looked up once for
// the four children on that side, where a lookup each cost most of a large
// world's pass.  side is null at the world's boundary.
struct parentside
{
    const cube *side = nullptr;
    ivec3 pos = ivec3(0, 0, 0);
    int size = 0;
};

static parentside acrossparent(const cube *c, int x, int y, int z, int size, int f)
{
    parentside s;
    if(2 * size >= worldspan) return s;
    ivec3 p(x, y, z);
    p[facedim(f)] += facecoord(f) ? 2 * size : -2 * size;
    const cube &nb = findcubeat(p.x, p.y, p.z, -2 * size);
    if(nb.subcubes == c) return s;
    s.side = &nb;
    s.pos = lastfoundpos;
    s.size = lastfoundsize;
    return s;
}

// a solid leaf without an extension (so without material): it hides any face
// against it, and a solid one's faces hide against any neighbour of its kind
static bool plainsolidleaf(const cube &c) { return !c.subcubes && !c.extinfo && c.issolid(); }

// the bits of child ch's face f against neighbour nb of its own size
static int besidebits(const cube &ch, int f, const ivec3 &o, int size, const cube &nb)
{
    if(plainsolidleaf(nb) && ch.issolid()) return 0;
    return facevisibilitybeside(ch, f, o.x, o.y, o.z, size, nb);
}

// The face bits of the leaves among eight children, one direction at a time:
// a face toward a sibling needs no lookup, nor one toward a child of the
// parent's neighbour; a leaf neighbour borders all four children of its side.
static void childfacebits(cube *c, int x, int y, int z, int size, int visible[8], int open[8])
{
    for(int i = 0; i < 8; i++) visible[i] = open[i] = 0;
    // buried solid: the faces between the children all hide
    bool plain = true;
    for(int i = 0; i < 8 && plain; i++) plain = plainsolidleaf(c[i]);
    for(int f = 0; f < 6; f++)
    {
        int d = facedim(f);
        parentside across;
        bool looked = false;
        for(int i = 0; i < 8; i++)
        {
            cube &ch = c[i];
            if(ch.subcubes || ch.isempty()) continue;
            ivec3 o = childorigin(ivec3(x, y, z), i, size);
            int bits;
            if(((i >> d) & 1) != facecoord(f))
            {
                if(plain) continue;
                bits = besidebits(ch, f, o, size, c[i ^ (1 << d)]);
            }
            else
            {
                if(!looked) across = acrossparent(c, x, y, z, size, f);
                looked = true;
                if(!across.side) bits = facevisibilityagainst(ch, f, o.x, o.y, o.z, size, ch, o, size);
                else if(across.side->subcubes) bits = besidebits(ch, f, o, size, across.side->subcubes[i ^ (1 << d)]);
                else bits = facevisibilityagainst(ch, f, o.x, o.y, o.z, size, *across.side, across.pos, across.size);
            }
            if(bits & facevisiblebit) visible[i] |= 1 << f;
            if(bits & faceopenbit) open[i] |= 1 << f;
        }
    }
}

// the leaf child i of c: its face bits kept, its edges collected
static void walkleaf(edgelists &out, cube *c, int x, int y, int z, int size, int i, const int visible[8], const int open[8])
{
    ivec3 o = childorigin(ivec3(x, y, z), i, size);
    keepfacebits(out, c[i], visible[i], open[i]);
    collectfaceedges(out, c[i], o.x, o.y, o.z, size, visible[i]);
}

// the subtree below c; arrays counts the arrays walked
static void walksubtree(edgelists &out, cube *c, int x, int y, int z, int size, int &arrays)
{
    arrays++;
    bool leaves = false;
    for(int i = 0; i < 8; i++) if(!c[i].subcubes && !c[i].isempty()) leaves = true;
    int visible[8], open[8];
    if(leaves) childfacebits(c, x, y, z, size, visible, open);
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        if(c[i].extinfo) c[i].extinfo->vaslot = -1;
        if(c[i].subcubes) walksubtree(out, c[i].subcubes, o.x, o.y, o.z, size / 2, arrays);
        else if(!c[i].isempty()) walkleaf(out, c, x, y, z, size, i, visible, open);
        if(!out.waiting && arrays >= 2048)
        {
            tjointprogress += arrays;
            arrays = 0;
            showprogress(float(tjointprogress) / (cubearrays > 0 ? cubearrays : 1), "fixing t-joints...");
        }
    }
}

void walktjointedges(cube *c, int x, int y, int z, int size)
{
    int arrays = 0;
    walksubtree(found, c, x, y, z, size, arrays);
    tjointprogress += arrays;
}

// the line of an axis key, as addtjoint needs it
static tjointline axisline(uint64_t key)
{
    int axis = int(key >> 2 * coordbits);
    tjointline l;
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for(int k = 0; k < 3; k++) l.step[k] = l.origin[k] = 0;
    l.step[axis] = 1;
    l.origin[u] = int((key >> coordbits) & ((uint64_t(1) << coordbits) - 1));
    l.origin[v] = int(key & ((uint64_t(1) << coordbits) - 1));
    l.axis = axis;
    return l;
}

static int bitsfor(uint64_t n)
{
    int bits = 0;
    while(bits < 64 && (n >> bits)) bits++;
    return bits;
}

static thread_local dynarray<linepoint> linepoints;
static thread_local dynarray<tjointedge *> lineedges;
static thread_local dynarray<int> runindices;

// Lines solved on a thread keep their points here, chained afterwards in the
// order one solve meets them; null: chained at once.
struct foundpoint
{
    const tjointedge *edge;
    uint16_t param;
};
static thread_local dynarray<foundpoint> *pointsink = nullptr;

static void solveline(const tjointline &l, dynarray<tjointedge *> &line)
{
    dynarray<linepoint> &points = linepoints;
    points.shrink(0);
    findlinetjoints(line.data, line.length, points);
    for(const linepoint &p : points)
    {
        if(pointsink) pointsink->append(foundpoint{line[p.edge], pointparam(l, p.param)});
        else chainpoint(*line[p.edge], pointparam(l, p.param));
    }
}

static int compareslanted(const int &a, const int &b)
{
    const tjointline &x = slantededges[a].line, &y = slantededges[b].line;
    for(int k = 0; k < 3; k++)
    {
        if(x.step[k] != y.step[k]) return x.step[k] < y.step[k] ? -1 : 1;
        if(x.origin[k] != y.origin[k]) return x.origin[k] < y.origin[k] ? -1 : 1;
    }
    return a < b ? -1 : a > b;
}

// One run of equal keys: an axis line, or the slanted lines of one hash, which
// are nearly always one line; where they are not, sorting splits them.
static void solverun(uint64_t key, const int *indices, int count)
{
    dynarray<tjointedge *> &line = lineedges;
    line.shrink(0);
    if(key >> 2 * coordbits != 3)
    {
        if(count < 2) return;
        for(int i = 0; i < count; i++) line.append(&edgeat(indices[i]));
        solveline(axisline(key), line);
        return;
    }
    const tjointline &first = slantededges[indices[0]].line;
    bool one = true;
    for(int i = 1; i < count && one; i++) one = sameline(slantededges[indices[i]].line, first);
    if(one)
    {
        if(count < 2) return;
        for(int i = 0; i < count; i++) line.append(&edgeat(slantededges[indices[i]].edge));
        solveline(first, line);
        return;
    }
    dynarray<int> sorted;
    sorted.appendn(indices, count);
    sorted.sortby<compareslanted>();
    for(int a = 0; a < count;)
    {
        int b = a + 1;
        while(b < count && sameline(slantededges[sorted[b]].line, slantededges[sorted[a]].line)) b++;
        line.shrink(0);
        for(int i = a; i < b; i++) line.append(&edgeat(slantededges[sorted[i]].edge));
        if(b - a > 1) solveline(slantededges[sorted[a]].line, line);
        a = b;
    }
}

struct keyedge
{
    uint64_t key;
    int index;
};
static int comparekeyedges(const keyedge &a, const keyedge &b)
{
    if(a.key != b.key) return a.key < b.key ? -1 : 1;
    return a.index < b.index ? -1 : a.index > b.index;
}

static int solvethreads = 1;

// work(t) for each t below count: 0 on this thread, the others on threads of
// their own, or here as well where a thread cannot be started
template<class WORK> static void runonthreads(int count, WORK work)
{
    struct start
    {
        WORK *work;
        int t;
    };
    std::vector<pthread_t> ids(count > 0 ? count : 1);
    std::vector<start> starts(count > 0 ? count : 1);
    std::vector<char> started(count > 0 ? count : 1, 0);
    for(int t = 1; t < count; t++)
    {
        starts[t] = start{&work, t};
        started[t] = pthread_create(&ids[t], nullptr,
                                    [](void *p) -> void * {
                                        start *s = (start *)p;
                                        (*s->work)(s->t);
                                        return nullptr;
                                    },
                                    &starts[t]) == 0;
    }
    work(0);
    for(int t = 1; t < count; t++) if(!started[t]) work(t);
    for(int t = 1; t < count; t++) if(started[t]) pthread_join(ids[t], nullptr);
}

// the runs of equal keys from first to n, keyat(i) and indexat(i) reading the
// i-th in key order
template<class KEY, class INDEX> static void solverunsbetween(int first, int n, KEY keyat, INDEX indexat)
{
    while(first < n)
    {
        // the edges lie all over the list: ask for the next runs' early
        if(first + 32 < n) __builtin_prefetch(&edgeat(indexat(first + 32)));
        uint64_t key = keyat(first);
        runindices.shrink(0);
        runindices.append(indexat(first));
        int last = first + 1;
        for(; last < n && keyat(last) == key; last++)
        {
            if(last + 32 < n) __builtin_prefetch(&edgeat(indexat(last + 32)));
            runindices.append(indexat(last));
        }
        solverun(key, runindices.data, runindices.length);
        first = last;
    }
}

// The runs in turn, or on threads for a large world: each thread a stretch of
// runs, the stretches' points chained in order.
template<class KEY, class INDEX> static void solveruns(int n, KEY keyat, INDEX indexat)
{
    int threads = solvethreads;
    if(threads <= 1)
    {
        solverunsbetween(0, n, keyat, indexat);
        return;
    }
    std::vector<int> bounds(threads + 1, n);
    bounds[0] = 0;
    for(int t = 1; t < threads; t++)
    {
        int b = std::max(int(int64_t(n) * t / threads), bounds[t - 1]);
        while(b > 0 && b < n && keyat(b) == keyat(b - 1)) b++;
        bounds[t] = b;
    }
    std::vector<dynarray<foundpoint>> stretchpoints(threads);
    runonthreads(threads, [&](int t) {
        pointsink = &stretchpoints[t];
        solverunsbetween(bounds[t], bounds[t + 1], keyat, indexat);
        pointsink = nullptr;
    });
    for(const dynarray<foundpoint> &points : stretchpoints)
        for(const foundpoint &p : points) chainpoint(*p.edge, p.param);
}

// One stable pass of an LSD radix sort on a digit of radixbits at shift: each
// thread counts a stretch, and puts it after the same digits of the stretches
// before it.
enum { radixbits = 12, radixdigits = 1 << radixbits };
static void radixpass(const uint64_t *from, uint64_t *to, int n, int shift, int threads)
{
    if(n < (1 << 16)) threads = 1;
    std::vector<int> counts(size_t(threads) * radixdigits, 0);
    auto stretch = [n, threads](int t) { return int(int64_t(n) * t / threads); };
    runonthreads(threads, [&](int t) {
        int *c = &counts[size_t(t) * radixdigits];
        for(int i = stretch(t), end = stretch(t + 1); i < end; i++) c[(from[i] >> shift) & (radixdigits - 1)]++;
    });
    int at = 0;
    for(int d = 0; d < radixdigits; d++)
        for(int t = 0; t < threads; t++)
        {
            int &c = counts[size_t(t) * radixdigits + d], here = c;
            c = at;
            at += here;
        }
    runonthreads(threads, [&](int t) {
        int *c = &counts[size_t(t) * radixdigits];
        for(int i = stretch(t), end = stretch(t + 1); i < end; i++) to[c[(from[i] >> shift) & (radixdigits - 1)]++] = from[i];
    });
}

// Groups the edges by key, each key in arrival order (an axis key holds edge
// indices, a slanted one indices of slantededges): an LSD radix sort of key
// and index packed into one word keeps the arrival order of equal keys, the
// words made in place of the keys; a comparison sort serves where the two do
// not fit in a word.
static void solvealllines()
{
    int n = edgecount, keybits = 2 + 2 * coordbits, indexbits = bitsfor(uint64_t(n));
    if(indexbits + keybits > 64)
    {
        dynarray<keyedge> pairs;
        pairs.ensurecapacity(n);
        for(int i = 0; i < n; i++) if(edgekeys[i] != slantedkey) pairs.append(keyedge{edgekeys[i], i});
        edgekeys.release();
        for(int i = 0; i < slantededges.length; i++) pairs.append(keyedge{slantededges[i].key, i});
        pairs.sortby<comparekeyedges>();
        solveruns(n, [&](int i) { return pairs[i].key; }, [&](int i) { return pairs[i].index; });
        return;
    }
    // equal keys are of one kind, axis or slanted, and each kind is in arrival order
    for(int i = 0, slanted = 0; i < n; i++)
    {
        if(edgekeys[i] != slantedkey) edgekeys[i] = (edgekeys[i] << indexbits) | uint64_t(i);
        else
        {
            edgekeys[i] = (slantededges[slanted].key << indexbits) | uint64_t(slanted);
            slanted++;
        }
    }
    largearray<uint64_t> spare;
    spare.reserve(n);
    for(int shift = indexbits; shift < indexbits + keybits; shift += radixbits)
    {
        radixpass(edgekeys.data, spare.data, n, shift, solvethreads);
        std::swap(edgekeys, spare);
    }
    spare.release();
    const uint64_t *words = edgekeys.data;
    uint64_t mask = (uint64_t(1) << indexbits) - 1;
    solveruns(n, [&](int i) { return words[i] >> indexbits; }, [&](int i) { return int(words[i] & mask); });
}

// ---------------------------------------------------------------------------
// The walk on threads

// A large world's walk is split into parts, each the subtree below an array
// of the third level or one leaf above it, in the order one walk meets them;
// threads take the parts in turn into lists of their own, which are then
// joined in that order, so the edges come out as one walk gives them.
struct walkpart
{
    cube *c = nullptr;
    ivec3 o;
    int size = 0; // of c's children
    int leaf = -1; // the one leaf child of c to walk, or -1 for the subtree below c
    edgelists lists;
    dynarray<keptbits> waiting;
};

static int walkthreads = 0, walkthreadminimum = 4096;

void settjointwalkthreads(int threads, int minimumarrays)
{
    walkthreads = threads;
    walkthreadminimum = minimumarrays;
}

static int usablecpus()
{
    cpu_set_t set;
    if(sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

static void addpart(std::deque<walkpart> &parts, cube *c, const ivec3 &o, int size, int leaf)
{
    walkpart &p = parts.emplace_back();
    p.c = c;
    p.o = o;
    p.size = size;
    p.leaf = leaf;
}

static void planparts(cube *c, int x, int y, int z, int size, int depth, std::deque<walkpart> &parts)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        if(c[i].extinfo) c[i].extinfo->vaslot = -1;
        if(c[i].subcubes)
        {
            if(depth > 0) planparts(c[i].subcubes, o.x, o.y, o.z, size / 2, depth - 1, parts);
            else addpart(parts, c[i].subcubes, o, size / 2, -1);
        }
        else if(!c[i].isempty()) addpart(parts, c, ivec3(x, y, z), size, i);
    }
}

static void walkpartof(walkpart &p, int &arrays)
{
    p.lists.waiting = &p.waiting;
    cubelookupreuse reuse;
    if(p.leaf < 0)
    {
        walksubtree(p.lists, p.c, p.o.x, p.o.y, p.o.z, p.size, arrays);
        return;
    }
    int visible[8], open[8];
    childfacebits(p.c, p.o.x, p.o.y, p.o.z, p.size, visible, open);
    walkleaf(p.lists, p.c, p.o.x, p.o.y, p.o.z, p.size, p.leaf, visible, open);
}

// The parts' keys and slanted edges are joined into the pass's lists, each
// part at its place, while the edges stay in their parts: copying them cost
// more than walking.  A thread joins a part at a time.
static void joinparts(std::deque<walkpart> &parts, int threads)
{
    int edges = 0, slanted = 0;
    std::vector<int> slantedbase;
    for(walkpart &p : parts)
    {
        edgeblockstart.push_back(edges);
        edgeblocks.push_back(p.lists.edges.data);
        slantedbase.push_back(slanted);
        edges += p.lists.edges.length;
        slanted += p.lists.slanted.length;
    }
    edgekeys.reserve(edges);
    slantededges.reserve(slanted);
    edgekeys.length = edgecount = edges;
    slantededges.length = slanted;
    std::atomic<size_t> next(0);
    runonthreads(threads, [&](int) {
        for(size_t k; (k = next++) < parts.size();)
        {
            walkpart &p = parts[k];
            int base = edgeblockstart[k];
            if(p.lists.keys.length) memcpy(edgekeys.data + base, p.lists.keys.data, p.lists.keys.length * sizeof(uint64_t));
            for(int i = 0; i < p.lists.slanted.length; i++)
            {
                slantededge &e = slantededges.data[slantedbase[k] + i];
                e = p.lists.slanted.data[i];
                e.edge += base;
            }
            p.lists.keys.release();
            p.lists.slanted.release();
        }
    });
    for(walkpart &p : parts)
    {
        edgeparts.push_back(p.lists.edges);
        p.lists.edges = largearray<tjointedge>();
    }
}

static void walkonthreads(int threads)
{
    std::deque<walkpart> parts;
    planparts(octroot, 0, 0, 0, worldspan / 2, 2, parts);
    std::atomic<size_t> next(0);
    std::atomic<int> walked(0), running(0), finished(0);
    auto walkparts = [&](bool once) {
        for(size_t k; (k = next++) < parts.size();)
        {
            int arrays = 0;
            walkpartof(parts[k], arrays);
            walked += arrays;
            finished++;
            if(once) return;
        }
    };
    // this thread draws the progress screen, which only it may, and walks
    // only while no other thread does
    runonthreads(threads + 1, [&](int t) {
        if(t)
        {
            running++;
            walkparts(false);
            running--;
            return;
        }
        while(finished.load() < int(parts.size()))
        {
            if(!running.load() && next.load() < parts.size()) walkparts(true);
            else
            {
                showprogress(float(walked.load()) / (cubearrays > 0 ? cubearrays : 1), "fixing t-joints...");
                usleep(1000);
            }
        }
    });
    tjointprogress = walked.load();
    // the extensions the walk left to make, now nobody reads the tree; each
    // part's leaves are its own, so the threads make them a part at a time
    next = 0;
    runonthreads(threads, [&](int) {
        for(size_t k; (k = next++) < parts.size();)
        {
            walkpart &p = parts[k];
            p.lists.waiting = nullptr;
            for(const keptbits &b : p.waiting) keepfacebits(p.lists, *b.leaf, b.visible, b.open);
        }
    });
    joinparts(parts, threads);
}

void findalltjoints()
{
    tjointprogress = 0;
    coordbits = bitsfor(uint64_t(worldspan) * 8);
    showprogress(0, "fixing t-joints...");
    int threads = walkthreads > 0 ? walkthreads : std::min(usablecpus(), 8);
    bool many = threads > 1 && cubearrays >= walkthreadminimum;
    solvethreads = many ? threads : 1;
    if(many) walkonthreads(threads);
    else
    {
        cubelookupreuse reuse;
        walktjointedges(octroot, 0, 0, 0, worldspan / 2);
        edgecount = tjointedges.length;
    }
    {
        cubelookupreuse reuse;
        solvealllines();
    }
    tjointedges.release();
    edgekeys.release();
    slantededges.release();
    for(largearray<tjointedge> &a : edgeparts) a.release();
    edgeparts.clear();
    edgeblocks.clear();
    edgeblockstart.clear();
    edgecount = 0;
    freearray(linepoints);
    freearray(lineedges);
    freearray(runindices);
    dynarray<int> *scratch[] = {&linecoords, &startat, &endat, &groupnext, &grouphead, &grouptail, &sharedreach, &lineorder, &active};
    for(dynarray<int> *a : scratch) freearray(*a);
    freearray(startkept);
    freearray(endkept);
}
