// T-joints: where a face corner lies inside a neighbouring face's edge, that
// edge gets a point so the builder fans it and no crack opens.  Every face
// edge is put on its exact line (primitive step and origin), each line is
// swept once with an active list, and the points found are chained per cube.
#include <stdlib.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"

dynarray<tjoint> tjoints;

enum
{
    edgestartfree = 1, // the start is not the end of an earlier edge of the line
    edgeendfree = 2,   // the end is not the start of a later edge
    edgereversed = 4,  // the edge runs against the line
    edgeshared = 8     // another face has the identical edge
};

struct tjointedge
{
    cube *owner;
    int next;
    int start;
    uint16_t length;
    uint8_t edge, flags;
    int end() const { return start + length; }
};

struct tjointlinekey
{
    int step[3], origin[3];
};
static unsigned int hashkey(const tjointlinekey &k)
{
    return unsigned(k.step[0] ^ k.step[1] ^ k.step[2] ^ k.origin[0] ^ k.origin[1] ^ k.origin[2]);
}
static bool keysequal(const tjointlinekey &a, const tjointlinekey &b)
{
    for(int k = 0; k < 3; k++) if(a.step[k] != b.step[k] || a.origin[k] != b.origin[k]) return false;
    return true;
}

struct tjointline
{
    int axis; // dominant axis of the step
    int head; // first edge, -1 none
};

static dynarray<tjointedge> tjointedges;
static hashmap<tjointlinekey, tjointline> tjointlines(8192);
static int tjointprogress = 0;

void reduceedgestep(int step[3])
{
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

// the t-joint point at parameter t of the line, chained into the edge's cube
static void addtjoint(const tjointlinekey &line, int axis, const tjointedge &e, int t)
{
    int step = line.step[axis];
    tjoint j;
    j.param = uint16_t(((t * step + line.origin[axis]) & 0x7fff) / step);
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

static void findtjoints(int first, const tjointlinekey &line, int axis)
{
    int active = -1;
    for(int cur = first; cur >= 0;)
    {
        tjointedge &r = tjointedges[cur];
        int following = r.next;
        int *link = &active;
        while(*link >= 0)
        {
            tjointedge &p = tjointedges[*link];
            if(r.start >= p.end())
            {
                // sorted by start, no later edge reaches p either
                *link = p.next;
                continue;
            }
            if(!(p.flags & edgeshared))
            {
                if(r.flags & edgestartfree && p.start < r.start) addtjoint(line, axis, p, r.start);
                if(r.flags & edgeendfree && r.end() > p.start && r.end() < p.end()) addtjoint(line, axis, p, r.end());
            }
            if(!(r.flags & edgeshared))
            {
                if(p.flags & edgestartfree && p.start > r.start && p.start < r.end()) addtjoint(line, axis, r, p.start);
                if(p.flags & edgeendfree && p.end() > r.start && p.end() < r.end()) addtjoint(line, axis, r, p.end());
            }
            link = &p.next;
        }
        r.next = active;
        active = cur;
        cur = following;
    }
}

// puts a new edge into its line's list, sorted by start; false when it is dropped
static bool insertedge(tjointline &line, tjointedge &e)
{
    int *link = &line.head;
    while(*link >= 0)
    {
        tjointedge &o = tjointedges[*link];
        if(!(o.flags & edgeshared))
        {
            if(o.start == e.start && o.length == e.length)
            {
                o.flags |= edgeshared;
                return false;
            }
            if(o.start > e.start) break;
        }
        else
        {
            if(o.start > e.start) break;
            if(e.end() <= o.end()) return false;
        }
        if(o.end() == e.start) e.flags &= ~edgestartfree;
        link = &o.next;
    }
    for(int later = *link; later >= 0; later = tjointedges[later].next)
        if(tjointedges[later].start == e.end()) e.flags &= ~edgeendfree;
    e.next = *link;
    *link = tjointedges.length;
    tjointedges.append(e);
    return true;
}

static void addtjointedge(cube &c, int edgebyte, const int from[3], const int to[3])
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
    tjointlinekey key;
    for(int k = 0; k < 3; k++)
    {
        key.step[k] = d[k];
        key.origin[k] = a[k] - sa * d[k];
    }
    e.start = sa;
    e.length = uint16_t(b[axis] / d[axis] - sa);
    e.next = -1;
    tjointline *line = tjointlines.lookup(key, false);
    if(!line)
    {
        line = tjointlines.lookup(key, true);
        line->axis = axis;
        line->head = -1;
    }
    insertedge(*line, e);
}

void collecttjointedges(cube &c, int x, int y, int z, int size)
{
    cubeextension *e = c.extinfo;
    ivec3 block = blockorigin(ivec3(x, y, z));
    for(int f = 0; f < 6; f++)
    {
        if(!isfacevisible(c, f, x, y, z, size, 0, 0, 7)) continue;
        // the corners the builder emits, block-relative
        uint16_t v[4][3];
        if(e && e->mergedfaces & (1 << f))
        {
            if(!(e->mergeroots & (1 << f)) || !e->mergerecs) continue;
            // one record per merge root, in orientation order
            int rec = __builtin_popcount(e->mergeroots & ((1 << f) - 1));
            facevertices(c, f, ivec3(x, y, z), size, e->mergerecs[rec], v, nullptr);
        }
        else
            for(int k = 0; k < 4; k++) cornerposfixed(c, x, y, z, size, v[k], triangulationcorner(c, f, k), false);
        // lines are keyed in absolute eighths, so faces of neighbouring blocks meet
        int corners[4][3];
        for(int k = 0; k < 4; k++)
            for(int a = 0; a < 3; a++) corners[k][a] = v[k][a] + block[a] * 8;
        for(int k = 0; k < 4; k++) addtjointedge(c, 4 * f + k, corners[k], corners[(k + 1) % 4]);
    }
}

void walktjointedges(cube *c, int x, int y, int z, int size)
{
    if(tjointprogress++ % 2048 == 0) showprogress(float(tjointprogress) / (cubearrays > 0 ? cubearrays : 1), "fixing t-joints...");
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        if(c[i].extinfo) c[i].extinfo->vaslot = -1;
        if(c[i].subcubes) walktjointedges(c[i].subcubes, o.x, o.y, o.z, size / 2);
        else if(!c[i].isempty()) collecttjointedges(c[i], o.x, o.y, o.z, size);
    }
}

void findalltjoints()
{
    tjointprogress = 0;
    walktjointedges(octroot, 0, 0, 0, worldspan / 2);
    enumeratehashmap(tjointlines, key, line, findtjoints(line.head, key, line.axis));
    tjointedges.shrink(0);
    tjointlines.clear();
}
