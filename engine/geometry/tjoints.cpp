// T-joints: where a face corner lies inside a neighbouring face's edge, that
// edge gets a point so the builder fans it and no crack opens.  Every face
// edge is put on its exact line (primitive step and origin): the lines along
// an axis, nearly all of them in a world of cubes, get a packed key, the
// slanted ones a hash key and their line.  The walk over the tree solves each
// line as soon as it lies whole inside the cube array walked: edges from
// outside an array meet those inside only on its boundary planes, so only the
// lines on them wait for the enclosing array, and the pass holds a few planes
// of edges at a time rather than the world's.  Neighbours come down the walk,
// so no face looks its neighbour up.  In a large world parts of the walk run
// on threads, and their results join as the one walk's.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "util/threads.h"

dynarray<tjoint> tjoints;

template<class T> static void freearray(dynarray<T> &a)
{
    a.~dynarray();
    new (&a) dynarray<T>();
}

static int coordbits = 0; // bits of a coordinate in eighths, far side of the world included
static const uint64_t slantedkind = 3; // the kind of a slanted line's key, above the two coordinates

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

// a point found on a face edge: its cube, the edge (4 x orientation + edge
// number), whether the edge runs against its line, and the edge's parameter
struct foundpoint
{
    cube *owner;
    uint16_t param;
    uint8_t edge, reversed;
};

// the point onto its cube's chain, in edge and parameter order
static void chainpoint(const foundpoint &p)
{
    tjoint j;
    j.param = p.param;
    j.edge = p.edge;
    j.next = -1;
    int index = tjoints.length;
    tjoints.append(j);
    int *link = &getcubeextension(*p.owner)->vaslot;
    while(*link >= 0)
    {
        const tjoint &o = tjoints[*link];
        bool before = o.edge < j.edge || (o.edge == j.edge && (p.reversed ? o.param >= j.param : o.param <= j.param));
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

// ---------------------------------------------------------------------------
// Edges waiting for their lines

// an edge of an axis line; the key holds the axis and the other two coordinates
struct axisedge
{
    tjointedge e;
    uint64_t key;
};
// an edge of a slanted line, keyed by a hash of the line and told apart by it
struct slantededge
{
    tjointedge e;
    uint64_t key;
    tjointline line;
};
// a leaf met without an extension, whose face bits wait for one
struct keptbits
{
    cube *leaf;
    uint8_t visible, open;
};

// An edge's line lies whole inside any array of size 2^level or more that
// holds the edge: its coordinates that do not change along it are then off
// the array's side planes.  A world side is no such plane, as no array lies
// beyond it: a line on the floor of the world is whole inside the smallest
// array round its edge, not only inside the root.
enum { edgelevels = 21 };

static int rootlevel() { return __builtin_ctz(unsigned(worldspan)); }

static int coordlevel(int eighths)
{
    if(eighths <= 0 || eighths >= worldspan * 8) return 0;
    int zeros = __builtin_ctz(unsigned(eighths));
    return zeros >= 3 ? std::min(zeros - 2, rootlevel()) : 0;
}

static int linelevel(const int step[3], const int origin[3])
{
    int level = 0;
    for(int k = 0; k < 3; k++) if(!step[k]) level = std::max(level, coordlevel(origin[k]));
    return level;
}

// What one walk holds: the edges whose lines are not yet whole, by level in
// the order met, and the points found, in the order found.
struct tjointwalk
{
    dynarray<axisedge> axis[edgelevels];
    dynarray<slantededge> slanted[edgelevels];
    dynarray<foundpoint> points;
    dynarray<keptbits> *waiting = nullptr; // null: extensions are made at once
    // the largest array a merged face's edges reach beyond their own cube, in
    // the subtree being walked (0 none); below nosolvebelow no line is solved
    int widest = 0, nosolvebelow = 0;
    bool drawsprogress = false;
    int arrays = 0; // walked since the last progress report
};

static int tjointprogress = 0;

static void addtjointedge(tjointwalk &w, cube &c, int edgebyte, const int from[3], const int to[3])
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
    // along an axis the origin is 0 on it: the other two coordinates and the axis make the key
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    int level = linelevel(d, origin);
    if(d[u] || d[v] || uint32_t(origin[u]) >> coordbits || uint32_t(origin[v]) >> coordbits)
    {
        slantededge &s = w.slanted[level].appendnew();
        s.e = e;
        for(int k = 0; k < 3; k++)
        {
            s.line.step[k] = d[k];
            s.line.origin[k] = origin[k];
        }
        s.line.axis = axis;
        s.key = (slantedkind << 2 * coordbits) | (linehash(d, origin) & ((uint64_t(1) << 2 * coordbits) - 1));
    }
    else
    {
        axisedge &x = w.axis[level].appendnew();
        x.e = e;
        x.key = (uint64_t(axis) << 2 * coordbits) | (uint64_t(origin[u]) << coordbits) | uint64_t(origin[v]);
    }
}

// Keeps a leaf's face visibility in its extension for the build that follows
// in the same rebuild, so one neighbour lookup per face serves both passes.
// A leaf without an extension afterwards has no bit set.
static void keepfacebits(tjointwalk &w, cube &c, int visible, int open)
{
    if(!c.extinfo)
    {
        if(!visible && !open) return;
        // a walk on threads makes none: others read this leaf as a neighbour
        if(w.waiting)
        {
            w.waiting->append(keptbits{&c, uint8_t(visible), uint8_t(open)});
            return;
        }
    }
    cubeextension *e = getcubeextension(c);
    e->passvisible = uint8_t(visible);
    e->passopen = uint8_t(open);
    e->facebitssince = facebitsbuild;
}

// The smallest array the corners reach inside of, of the cube at o of the
// given size or larger: a merged face may cover its neighbours' faces too.
static int reachingsize(const ivec3 &o, int size, const int corners[4][3])
{
    int reach = size;
    for(;;)
    {
        bool inside = true;
        for(int a = 0; a < 3 && inside; a++)
        {
            int lo = (o[a] & ~(reach - 1)) * 8, hi = lo + reach * 8;
            for(int k = 0; k < 4 && inside; k++) inside = corners[k][a] >= lo && corners[k][a] <= hi;
        }
        if(inside || reach >= worldspan) return reach;
        reach *= 2;
    }
}

// the edges of a leaf's visible faces (bit o of visible for face o)
static void collectfaceedges(tjointwalk &w, cube &c, int x, int y, int z, int size, int visible)
{
    if(!visible) return;
    cubeextension *e = c.extinfo;
    ivec3 block = blockorigin(ivec3(x, y, z));
    for(int f = 0; f < 6; f++)
    {
        if(!(visible & (1 << f))) continue;
        // the corners the builder emits, block-relative
        uint16_t v[4][3];
        bool merged = e && e->mergedfaces & (1 << f);
        if(merged)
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
        if(merged)
        {
            int reach = reachingsize(ivec3(x, y, z), size, corners);
            if(reach > size) w.widest = std::max(w.widest, reach);
        }
        for(int k = 0; k < 4; k++) addtjointedge(w, c, 4 * f + k, corners[k], corners[(k + 1) % 4]);
    }
}

// ---------------------------------------------------------------------------
// Neighbours and face bits

// the sides of child i of the array at o (children of size s), from the array's own
void childsides(const cube *c, const ivec3 &o, int s, const parentside sides[6], int i, parentside out[6])
{
    for(int f = 0; f < 6; f++)
    {
        int d = facedim(f), j = i ^ (1 << d);
        parentside &n = out[f];
        if(((i >> d) & 1) != facecoord(f))
        {
            n.side = &c[j];
            n.pos = childorigin(o, j, s);
            n.size = s;
        }
        else if(!sides[f].side || !sides[f].side->subcubes) n = sides[f];
        else
        {
            n.side = &sides[f].side->subcubes[j];
            n.pos = childorigin(sides[f].pos, j, s);
            n.size = s;
        }
    }
}

// the bits of child ch's face f against neighbour nb of its own size
static int besidebits(const cube &ch, int f, const ivec3 &o, int size, const cube &nb)
{
    if(plainsolidleaf(nb) && ch.issolid()) return 0;
    return facevisibilitybeside(ch, f, o.x, o.y, o.z, size, nb);
}

// The face bits of the leaves among eight children, one direction at a time:
// a face toward a sibling or toward a child of what lies across the parent's
// side needs no lookup; a leaf there borders all four children of its side.
void childfacebits(const cube *c, int x, int y, int z, int size, const parentside sides[6], int visible[8], int open[8],
                   const uint8_t *known)
{
    for(int i = 0; i < 8; i++) visible[i] = open[i] = 0;
    // buried solid: the faces between the children all hide
    bool plain = true;
    for(int i = 0; i < 8 && plain; i++) plain = plainsolidleaf(c[i]);
    for(int f = 0; f < 6; f++)
    {
        int d = facedim(f);
        const parentside &across = sides[f];
        for(int i = 0; i < 8; i++)
        {
            const cube &ch = c[i];
            if(ch.subcubes || ch.isempty() || (known && known[i] >> f & 1)) continue;
            ivec3 o = childorigin(ivec3(x, y, z), i, size);
            int bits;
            if(((i >> d) & 1) != facecoord(f))
            {
                if(plain) continue;
                bits = besidebits(ch, f, o, size, c[i ^ (1 << d)]);
            }
            else if(!across.side) bits = facevisibilityagainst(ch, f, o.x, o.y, o.z, size, ch, o, size);
            else if(across.side->subcubes) bits = besidebits(ch, f, o, size, across.side->subcubes[i ^ (1 << d)]);
            else bits = facevisibilityagainst(ch, f, o.x, o.y, o.z, size, *across.side, across.pos, across.size);
            if(bits & facevisiblebit) visible[i] |= 1 << f;
            if(bits & faceopenbit) open[i] |= 1 << f;
        }
    }
}

// the leaf child i of c: its face bits kept, its edges collected
static void walkleaf(tjointwalk &w, cube *c, int x, int y, int z, int size, int i, const int visible[8], const int open[8])
{
    ivec3 o = childorigin(ivec3(x, y, z), i, size);
    keepfacebits(w, c[i], visible[i], open[i]);
    collectfaceedges(w, c[i], o.x, o.y, o.z, size, visible[i]);
}

// ---------------------------------------------------------------------------
// Solving the lines that lie whole inside an array

// Scratch of one walk's solving, kept between arrays so a long line allocates once.
static thread_local dynarray<linepoint> linepoints;
static thread_local dynarray<tjointedge *> lineedges;
static thread_local dynarray<int> sortedslanted;

// The edges to solve grouped by key in one pass: each key's edges keep the
// order they came in, and the keys the order they first came.
struct linegroup
{
    uint64_t key;
    int first, last;
};
static thread_local dynarray<int> groupslots, nextingroup;
static thread_local dynarray<linegroup> groups;

static void groupbykey(const uint64_t *keys, int stride, int count)
{
    int size = 16;
    while(size < 2 * count) size *= 2;
    groupslots.shrink(0);
    groupslots.ensurecapacity(size);
    for(int i = 0; i < size; i++) groupslots.append(-1);
    groups.shrink(0);
    nextingroup.shrink(0);
    for(int i = 0; i < count; i++)
    {
        uint64_t key = *(const uint64_t *)((const uint8_t *)keys + size_t(i) * stride);
        uint64_t h = key * 0x9e3779b97f4a7c15ULL;
        int slot = int((h ^ (h >> 29)) & uint64_t(size - 1));
        while(groupslots[slot] >= 0 && groups[groupslots[slot]].key != key) slot = (slot + 1) & (size - 1);
        nextingroup.append(-1);
        if(groupslots[slot] < 0)
        {
            groupslots[slot] = groups.length;
            groups.append(linegroup{key, i, i});
        }
        else
        {
            linegroup &g = groups[groupslots[slot]];
            nextingroup[g.last] = i;
            g.last = i;
        }
    }
}

static void solveline(tjointwalk &w, const tjointline &l, dynarray<tjointedge *> &line)
{
    if(line.length < 2) return; // a lone edge meets nothing
    dynarray<linepoint> &points = linepoints;
    points.shrink(0);
    findlinetjoints(line.data, line.length, points);
    for(const linepoint &p : points)
    {
        const tjointedge &e = *line[p.edge];
        w.points.append(foundpoint{e.owner, pointparam(l, p.param), e.edge, uint8_t(e.flags & edgereversed ? 1 : 0)});
    }
}

// the line of an axis key, as pointparam needs it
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

// the axis lines of the edges from first on, each solved whole; the edges go
static void solveaxislines(tjointwalk &w, dynarray<axisedge> &edges, int first)
{
    int count = edges.length - first;
    if(count >= 2)
    {
        groupbykey(&edges[first].key, sizeof(axisedge), count);
        dynarray<tjointedge *> &line = lineedges;
        for(const linegroup &g : groups)
        {
            if(g.first == g.last) continue;
            line.shrink(0);
            for(int i = g.first; i >= 0; i = nextingroup[i]) line.append(&edges[first + i].e);
            solveline(w, axisline(g.key), line);
        }
    }
    edges.shrink(first);
}

static thread_local const slantededge *slantedbase = nullptr; // the edges compareslantedlines reads

static int compareslantedlines(const int &a, const int &b)
{
    const tjointline &x = slantedbase[a].line, &y = slantedbase[b].line;
    for(int k = 0; k < 3; k++)
    {
        if(x.step[k] != y.step[k]) return x.step[k] < y.step[k] ? -1 : 1;
        if(x.origin[k] != y.origin[k]) return x.origin[k] < y.origin[k] ? -1 : 1;
    }
    return a < b ? -1 : a > b;
}

// The edges of one hash key: nearly always one line; where they are not, sorting splits them.
static void solveslantedgroup(tjointwalk &w, const slantededge *edges, const linegroup &g)
{
    dynarray<tjointedge *> &line = lineedges;
    const tjointline &first = edges[g.first].line;
    bool one = true;
    for(int i = nextingroup[g.first]; i >= 0 && one; i = nextingroup[i]) one = sameline(edges[i].line, first);
    if(one)
    {
        line.shrink(0);
        for(int i = g.first; i >= 0; i = nextingroup[i]) line.append((tjointedge *)&edges[i].e);
        solveline(w, first, line);
        return;
    }
    dynarray<int> &sorted = sortedslanted;
    sorted.shrink(0);
    for(int i = g.first; i >= 0; i = nextingroup[i]) sorted.append(i);
    slantedbase = edges;
    sorted.sortby<compareslantedlines>();
    for(int a = 0; a < sorted.length;)
    {
        int b = a + 1;
        while(b < sorted.length && sameline(edges[sorted[b]].line, edges[sorted[a]].line)) b++;
        line.shrink(0);
        for(int i = a; i < b; i++) line.append((tjointedge *)&edges[sorted[i]].e);
        solveline(w, edges[sorted[a]].line, line);
        a = b;
    }
}

static void solveslantedlines(tjointwalk &w, dynarray<slantededge> &edges, int first)
{
    int count = edges.length - first;
    if(count >= 2)
    {
        groupbykey(&edges[first].key, sizeof(slantededge), count);
        for(const linegroup &g : groups)
            if(g.first != g.last) solveslantedgroup(w, &edges[first], g);
    }
    edges.shrink(first);
}

// ---------------------------------------------------------------------------
// The walk

// parts of a walk on threads, taken in the order the one walk meets them
struct walkpart;
struct partcursor
{
    std::deque<walkpart> *parts;
    size_t next;
};

static void walkregion(tjointwalk &w, cube *c, const ivec3 &o, int s, const parentside sides[6], int depth,
                       partcursor *parts);

static void takepart(tjointwalk &w, partcursor &parts);

static void reportprogress(tjointwalk &w)
{
    if(!w.drawsprogress || w.arrays < 2048) return;
    tjointprogress += w.arrays;
    w.arrays = 0;
    showprogress(float(tjointprogress) / (cubearrays > 0 ? cubearrays : 1), "fixing t-joints...");
}

// the leaves and subtrees of the array c at o, its children of size s
static void walkchildren(tjointwalk &w, cube *c, const ivec3 &o, int s, const parentside sides[6], int depth,
                         partcursor *parts)
{
    w.arrays++;
    bool leaves = false;
    for(int i = 0; i < 8; i++) if(!c[i].subcubes && !c[i].isempty()) leaves = true;
    int visible[8], open[8];
    if(leaves && !parts) childfacebits(c, o.x, o.y, o.z, s, sides, visible, open);
    // the children's sides first, and what the walk below reads of them asked
    // for at once: a large world's walk waits on memory, one array at a time otherwise
    parentside inner[8][6];
    if(!parts || depth != 0)
    {
        for(int i = 0; i < 8; i++)
            if(c[i].subcubes)
            {
                childsides(c, o, s, sides, i, inner[i]);
                for(int f = 0; f < 6; f++) if(inner[i][f].side) __builtin_prefetch(inner[i][f].side);
            }
        for(int i = 0; i < 8; i++)
            if(c[i].subcubes)
            {
                for(int k = 0; k < 5; k++) __builtin_prefetch((const char *)c[i].subcubes + 64 * k);
                for(int f = 0; f < 6; f++)
                    if(const cube *n = inner[i][f].side ? inner[i][f].side->subcubes : nullptr)
                        for(int k = 0; k < 5; k++) __builtin_prefetch((const char *)n + 64 * k);
            }
    }
    for(int i = 0; i < 8; i++)
    {
        if(c[i].extinfo) c[i].extinfo->vaslot = -1;
        if(c[i].subcubes)
        {
            if(parts && depth == 0) takepart(w, *parts);
            else walkregion(w, c[i].subcubes, childorigin(o, i, s), s / 2, inner[i], depth - 1, parts);
        }
        else if(!c[i].isempty())
        {
            if(parts) takepart(w, *parts);
            else walkleaf(w, c, o.x, o.y, o.z, s, i, visible, open);
        }
        reportprogress(w);
    }
}

// the four children of a cube across side f that touch it: bit d set when the side lies below
static void nearchildren(int f, int at[4])
{
    int dbit = 1 << facedim(f), u = dbit == 1 ? 2 : 1, v = 7 ^ dbit ^ u, b = facecoord(f) ? 0 : dbit;
    at[0] = b, at[1] = b | u, at[2] = b | v, at[3] = b | u | v;
}

// The array c at o (children of size s) whose parent has the given sides:
// what lies below it walked, then the lines that lie whole inside it solved.
// A merged face reaching past its cube may meet lines its neighbours solved
// already; the array it reaches inside of walks again, solving only itself.
// a plain solid leaf, or an array whose four children toward the given side are
static bool solidtoward(const parentside &across, int f)
{
    if(!across.side) return true; // the world's boundary
    const cube *ch = across.side->subcubes;
    if(!ch) return plainsolidleaf(*across.side);
    int at[4];
    nearchildren(f, at);
    for(int k = 0; k < 4; k++) if(!plainsolidleaf(ch[at[k]])) return false;
    return true;
}

// every leaf of c touching its side toward side f is plain solid: they cover that side
static bool solidlayertoward(const cube &c, int f)
{
    if(!c.subcubes) return plainsolidleaf(c);
    int at[4];
    nearchildren(f, at);
    for(int k = 0; k < 4; k++) if(!solidlayertoward(c.subcubes[at[k]], f)) return false;
    return true;
}

bool solidsides(const parentside sides[6])
{
    for(int f = 0; f < 6; f++)
        if(sides[f].side && !solidlayertoward(*sides[f].side, f)) return false;
    return true;
}

bool buriedsolidleaves(const cube *c, const parentside sides[6])
{
    for(int i = 0; i < 8; i++) if(!plainsolidleaf(c[i])) return false;
    for(int f = 0; f < 6; f++) if(!solidtoward(sides[f], f)) return false;
    return true;
}

int plainsolidchildren(const cube *c)
{
    int plain = 0;
    for(int i = 0; i < 8; i++)
    {
        const cube *ch = c[i].subcubes;
        if(!ch) continue;
        bool all = true;
        for(int j = 0; j < 8 && all; j++) all = plainsolidleaf(ch[j]);
        if(all) plain |= 1 << i;
    }
    return plain;
}

// buriedsolidleaves against the sides childsides gives child i, a sibling of
// plain solid leaves solid toward it without a look
bool buriedchildleaves(const cube *c, const parentside sides[6], int i, int plain)
{
    if(!(plain >> i & 1)) return false;
    for(int f = 0; f < 6; f++)
    {
        int d = facedim(f), j = i ^ (1 << d);
        parentside n;
        if(((i >> d) & 1) != facecoord(f))
        {
            if(plain >> j & 1) continue;
            n.side = &c[j];
        }
        else if(!sides[f].side || !sides[f].side->subcubes) n = sides[f];
        else n.side = &sides[f].side->subcubes[j];
        if(!solidtoward(n, f)) return false;
    }
    return true;
}

// Eight plain leaves that are all empty, or all solid and buried on every
// side, keep no face bits and have no edges: most arrays of a new world.
static bool plainleaves(const cube *c, const parentside sides[6])
{
    bool empty = c[0].isempty();
    for(int i = 0; i < 8; i++)
        if(c[i].subcubes || c[i].extinfo || (empty ? !c[i].isempty() : !c[i].issolid())) return false;
    return empty || buriedsolidleaves(c, sides);
}

enum { solvebatch = 4096 }; // edges an array gathers before it solves its lines
enum { partdepth = 2 };      // the walk on threads splits the tree below the arrays of this depth

static void walkregion(tjointwalk &w, cube *c, const ivec3 &o, int s, const parentside sides[6], int depth,
                       partcursor *parts)
{
    if(!parts && plainleaves(c, sides))
    {
        w.arrays++;
        return;
    }
    int firstaxis[edgelevels], firstslanted[edgelevels], firstpoint = w.points.length;
    for(int l = 0; l < edgelevels; l++)
    {
        firstaxis[l] = w.axis[l].length;
        firstslanted[l] = w.slanted[l].length;
    }
    int outerwidest = w.widest, region = 2 * s, level = __builtin_ctz(unsigned(region));
    w.widest = 0;
    walkchildren(w, c, o, s, sides, depth, parts);
    bool solving = region >= w.nosolvebelow;
    if(solving && w.widest == region)
    {
        for(int l = 0; l < edgelevels; l++)
        {
            w.axis[l].shrink(firstaxis[l]);
            w.slanted[l].shrink(firstslanted[l]);
        }
        w.points.shrink(firstpoint);
        int outernosolve = w.nosolvebelow;
        w.nosolvebelow = region;
        w.widest = 0;
        walkchildren(w, c, o, s, sides, -1, nullptr);
        w.nosolvebelow = outernosolve;
    }
    // the lines of the levels up to this array's lie whole inside it; a line
    // whole inside an array is whole inside any array round it, so they wait
    // until enough edges gather that a solve is worth its pass
    int gathered = 0;
    for(int l = 0; l <= level; l++) gathered += w.axis[l].length - firstaxis[l] + w.slanted[l].length - firstslanted[l];
    // the arrays of a part of the walk on threads (walked alone or not, for the same points)
    // solve what they can however few: what they leave to the walk above lies on their sides
    bool partsize = region == worldspan >> (partdepth + 1);
    if(solving && w.widest <= region && (level >= rootlevel() || gathered >= solvebatch || partsize))
        for(int l = 0; l <= level; l++)
        {
            solveaxislines(w, w.axis[l], firstaxis[l]);
            solveslantedlines(w, w.slanted[l], firstslanted[l]);
        }
    w.widest = std::max(w.widest, outerwidest);
}

// ---------------------------------------------------------------------------
// The walk on threads

// A large world's walk is split into parts, each the subtree below an array
// of the third level or one leaf above it, in the order one walk meets them;
// threads walk the parts in turn, each into a walk of its own, and the one
// walk over the upper levels takes their edges and points in that order.
struct walkpart
{
    cube *c = nullptr;
    ivec3 o;
    int size = 0;  // of c's children
    int leaf = -1; // the one leaf child of c to walk, or -1 for the subtree below c
    parentside sides[6];
    tjointwalk walk;
    dynarray<keptbits> waiting;
};

static void takepart(tjointwalk &w, partcursor &parts)
{
    walkpart &p = (*parts.parts)[parts.next++];
    for(int l = 0; l < edgelevels; l++)
    {
        w.axis[l].appendn(p.walk.axis[l].data, p.walk.axis[l].length);
        w.slanted[l].appendn(p.walk.slanted[l].data, p.walk.slanted[l].length);
        freearray(p.walk.axis[l]);
        freearray(p.walk.slanted[l]);
    }
    w.points.appendn(p.walk.points.data, p.walk.points.length);
    w.widest = std::max(w.widest, p.walk.widest);
    freearray(p.walk.points);
}

static int walkthreads = 0, walkthreadminimum = 4096;

void settjointwalkthreads(int threads, int minimumarrays)
{
    walkthreads = threads;
    walkthreadminimum = minimumarrays;
}

static void addpart(std::deque<walkpart> &parts, cube *c, const ivec3 &o, int size, int leaf, const parentside sides[6])
{
    walkpart &p = parts.emplace_back();
    p.c = c;
    p.o = o;
    p.size = size;
    p.leaf = leaf;
    for(int f = 0; f < 6; f++) p.sides[f] = sides[f];
}

static void planparts(cube *c, const ivec3 &o, int s, const parentside sides[6], int depth, std::deque<walkpart> &parts)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 co = childorigin(o, i, s);
        if(c[i].subcubes)
        {
            parentside inner[6];
            childsides(c, o, s, sides, i, inner);
            if(depth > 0) planparts(c[i].subcubes, co, s / 2, inner, depth - 1, parts);
            else addpart(parts, c[i].subcubes, co, s / 2, -1, inner);
        }
        else if(!c[i].isempty()) addpart(parts, c, o, s, i, sides);
    }
}

// a list down to what it holds: a part's lists wait for the walk above with
// the few edges left on its sides, not with the room its walk once needed
template<class T> static void fittight(dynarray<T> &a)
{
    if(a.capacity <= a.length + 16) return;
    dynarray<T> tight;
    tight.appendn(a.data, a.length);
    freearray(a);
    memcpy((void *)&a, (const void *)&tight, sizeof(a));
    new (&tight) dynarray<T>();
}

static void walkpartof(walkpart &p)
{
    p.walk.waiting = &p.waiting;
    if(p.leaf < 0)
    {
        walkregion(p.walk, p.c, p.o, p.size, p.sides, -1, nullptr);
        return;
    }
    int visible[8], open[8];
    childfacebits(p.c, p.o.x, p.o.y, p.o.z, p.size, p.sides, visible, open);
    walkleaf(p.walk, p.c, p.o.x, p.o.y, p.o.z, p.size, p.leaf, visible, open);
}

static void walkonepart(walkpart &p)
{
    walkpartof(p);
    for(int l = 0; l < edgelevels; l++)
    {
        fittight(p.walk.axis[l]);
        fittight(p.walk.slanted[l]);
    }
    fittight(p.walk.points);
}

static void walkonthreads(tjointwalk &w, int threads, const parentside none[6])
{
    std::deque<walkpart> parts;
    planparts(octroot, ivec3(0, 0, 0), worldspan / 2, none, partdepth, parts);
    std::atomic<size_t> next(0);
    std::atomic<int> walked(0), running(0), finished(0);
    auto walkparts = [&](bool once) {
        for(size_t k; (k = next++) < parts.size();)
        {
            walkonepart(parts[k]);
            walked += parts[k].walk.arrays;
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
            p.walk.waiting = nullptr;
            for(const keptbits &b : p.waiting) keepfacebits(p.walk, *b.leaf, b.visible, b.open);
            freearray(p.waiting);
        }
    });
    partcursor cursor{&parts, 0};
    w.drawsprogress = true;
    walkregion(w, octroot, ivec3(0, 0, 0), worldspan / 2, none, partdepth, &cursor);
}

static int bitsfor(uint64_t n)
{
    int bits = 0;
    while(bits < 64 && (n >> bits)) bits++;
    return bits;
}

void findalltjoints()
{
    tjointprogress = 0;
    coordbits = bitsfor(uint64_t(worldspan) * 8);
    showprogress(0, "fixing t-joints...");
    int threads = walkthreads > 0 ? walkthreads : std::min(usablecpus(), 8);
    const parentside none[6];
    bool onthreads = threads > 1 && cubearrays >= walkthreadminimum;
    {
        tjointwalk w;
        if(onthreads) walkonthreads(w, threads, none);
        else
        {
            w.drawsprogress = true;
            walkregion(w, octroot, ivec3(0, 0, 0), worldspan / 2, none, -1, nullptr);
        }
        for(const foundpoint &p : w.points) chainpoint(p);
    }
    freearray(groupslots);
    freearray(nextingroup);
    freearray(groups);
    freearray(linepoints);
    freearray(lineedges);
    freearray(sortedslanted);
    dynarray<int> *scratch[] = {&linecoords, &startat, &endat, &groupnext, &grouphead, &grouptail, &sharedreach, &lineorder, &active};
    for(dynarray<int> *a : scratch) freearray(*a);
    freearray(startkept);
    freearray(endkept);
}
