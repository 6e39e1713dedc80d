// Smooth normals for lightmap baking: every visible face corner of the world
// is recorded with its face normal, and a corner's lit normal is the average
// of the recorded normals within lerpangle of the face's own.
#include <math.h>
#include <string.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// buildnormals walks the octree and stores corner normals in one shared hash table, which
// averagednormal reads afterwards, so the walk comes before the lookups and clearnormalhash after
// them. The rest interpolates normals over one polygon: projectpolygon turns its corners into grid
// coordinates, beginnormallerp sets a left and a right walker at row 0, and lerpnormalat gives a
// row's normal and then moves both walkers up by one row. Rows must therefore be asked for in
// order from 0, one call each.
INTVARF(lerpangle, 0, 44, 180, 0);
void var_lerpangle() { curmapheader.lerpangle = uint8_t(lerpangle); } // the map header carries it
INTVAR(lerpsubdiv, 0, 2, 4, 0);
INTVAR(lerpsubdivsize, 4, 4, 128, 0);

struct normalposition
{
    // head of the position's chain in samples; an index stays valid when that array grows
    int firstsample; // -1 none
    int x, y, z;
    normalposition *next;
};

struct normalsample
{
    int next; // -1 end
    vec3 normal;
};

// Fixed buckets; nodes come from blocks of 64 that are released together.
struct normaltable
{
    // bucketcount must stay a power of two, since bucketof masks with bucketcount - 1
    enum { bucketcount = 65536, blocknodes = 64 };
    struct block
    {
        normalposition nodes[blocknodes];
        block *previous;
    };

    normalposition *buckets[bucketcount];
    block *blocks = nullptr;
    // unused nodes, linked through the same next field that chains a bucket
    normalposition *freenodes = nullptr;
    int nodecount = 0;
    dynarray<normalsample> samples;

    normaltable() { memset(buckets, 0, sizeof(buckets)); }
    ~normaltable() { releaseblocks(); }

    // Different positions can share a bucket: (8, 16, 0) and (16, 8, 0) both give 24, so find
    // compares the full coordinates.
    static int bucketof(int x, int y, int z) { return (x ^ y ^ z) & (bucketcount - 1); }

    normalposition *find(int x, int y, int z) const
    {
        for(normalposition *n = buckets[bucketof(x, y, z)]; n; n = n->next)
            if(n->x == x && n->y == y && n->z == z) return n;
        return nullptr;
    }

    // A new node needs no reset of firstsample: addblock set it to -1, and nodes are never handed
    // back one by one.
    normalposition *findoradd(int x, int y, int z)
    {
        if(normalposition *n = find(x, y, z)) return n;
        if(!freenodes) addblock();
        normalposition *n = freenodes;
        freenodes = n->next;
        n->x = x;
        n->y = y;
        n->z = z;
        int b = bucketof(x, y, z);
        n->next = buckets[b];
        buckets[b] = n;
        nodecount++;
        return n;
    }

    void addblock()
    {
        block *b = new block;
        b->previous = blocks;
        blocks = b;
        for(int i = 0; i < blocknodes; i++)
        {
            b->nodes[i].firstsample = -1;
            b->nodes[i].next = i + 1 < blocknodes ? &b->nodes[i + 1] : freenodes;
        }
        freenodes = &b->nodes[0];
    }

    void releaseblocks()
    {
        while(blocks)
        {
            block *b = blocks;
            blocks = b->previous;
            delete b;
        }
    }

    void clear()
    {
        // Buckets and free list point into the blocks, so they are emptied together with them.
        // Blocks exist only once a node was taken, so an unused table skips the large memset.
        if(nodecount)
        {
            memset(buckets, 0, sizeof(buckets));
            nodecount = 0;
            freenodes = nullptr;
            releaseblocks();
        }
        // the samples' storage stays for the next bake
        samples.shrink(0);
    }
};

static normaltable normals;
static float normalthreshold = 0;

// the key of a corner: its block's origin in eighths, or'd with the corner
static ivec3 normalkey(const ivec3 &origin, const uint16_t corner[3])
{
    return ivec3(((origin.x & ~(maxleafsize - 1)) * 8) | corner[0], ((origin.y & ~(maxleafsize - 1)) * 8) | corner[1],
                 ((origin.z & ~(maxleafsize - 1)) * 8) | corner[2]);
}

int addnormal(const ivec3 &origin, const uint16_t corner[3], const vec3 &normal)
{
    ivec3 k = normalkey(origin, corner);
    normalposition *n = normals.findoradd(k.x, k.y, k.z);
    // The append may move the samples but not n, which lives in a block. The new sample goes to
    // the front of the position's chain.
    normalsample &s = normals.samples.appendnew();
    s.next = n->firstsample;
    s.normal = normal;
    n->firstsample = normals.samples.length - 1;
    return n->firstsample;
}

// Samples are compared with facenormal, not with one another, and each one that passes weighs the
// same. With lerpangle 44 the limit is about 0.719: a normal 30 degrees away (dot 0.866) is
// averaged in, one at 90 degrees (dot 0) is not. If none passes, facenormal is returned.
void averagednormal(const ivec3 &origin, const uint16_t corner[3], const vec3 &facenormal, vec3 &out)
{
    ivec3 k = normalkey(origin, corner);
    const normalposition *n = normals.find(k.x, k.y, k.z);
    out = facenormal;
    if(!n || n->firstsample < 0) return;
    vec3 sum;
    int count = 0, last = -1;
    for(int i = n->firstsample; i >= 0; i = normals.samples[i].next)
    {
        const vec3 &s = normals.samples[i].normal;
        if(s.dot(facenormal) < normalthreshold) continue;
        sum += s;
        count++;
        last = i;
    }
    // the sum needs no division by count, as makeunit removes its length
    if(count >= 2) out = sum.makeunit();
    else if(count == 1) out = normals.samples[last].normal;
}

void clearnormalhash() { normals.clear(); }

void alloccubenormals(cube &c)
{
    cubeextension *e = getcubeextension(c);
    // an existing table is kept, so a second call loses no normals
    if(e->facenormals) return;
    e->facenormals = new uint8_t[6 * 4 * 3];
    memset(e->facenormals, 128, 6 * 4 * 3);
}

void freecubenormals(cube &c)
{
    if(!c.extinfo || !c.extinfo->facenormals) return;
    delete[] c.extinfo->facenormals;
    c.extinfo->facenormals = nullptr;
}

static vec3 unitsum(const vec3 &a, const vec3 &b) { return (a + b).makeunit(); }

// the walk of buildnormals; false once the bake is aborted
struct normalwalk
{
    // child arrays entered so far, the root's included
    int progress = 1;

    bool checkabort()
    {
        if(!bakecheck) return true;
        if(bakeaborted) return false;
        showprogress(float(progress) / float(cubearrays), "computing normals...");
        pollbakeabort();
        return !bakeaborted;
    }

    bool addface(const cube &c, const ivec3 &o, int size, int orient, const uint16_t fixed[8][3])
    {
        vec3 corners[8];
        for(int i = 0; i < 8; i++) corners[i] = vec3(fixed[i][0], fixed[i][1], fixed[i][2]);
        plane planes[2];
        int numplanes = faceplanes(c, orient, corners, planes);
        // a face without a usable plane records nothing
        if(!numplanes) return true;
        int steps = 0;
        if(lerpsubdiv && size > lerpsubdivsize)
        {
            // Halves the number of pieces until they are no shorter than lerpsubdivsize. With
            // lerpsubdiv 2 and lerpsubdivsize 4, size 16 keeps 4 steps, while size 8 drops from 4
            // to 2.
            steps = 1 << lerpsubdiv;
            while(steps > 1 && size / steps < lerpsubdivsize) steps /= 2;
        }
        int fc[4];
        for(int k = 0; k < 4; k++) fc[k] = triangulationcorner(c, orient, k);
        vec3 n[4];
        if(numplanes == 1) n[0] = n[1] = n[2] = n[3] = planes[0].normal;
        else
        {
            // corners 0 and 2 lie on the diagonal shared by both triangles, 1 and 3 belong to one
            // triangle each
            n[0] = n[2] = unitsum(planes[0].normal, planes[1].normal);
            n[1] = planes[0].normal;
            n[3] = planes[1].normal;
        }
        for(int k = 0; k < 4; k++)
        {
            const uint16_t *a = fixed[fc[k]], *b = fixed[fc[(k + 1) & 3]];
            // Where two corners coincide, as on a triangular face, the position is left to the
            // later corner, so it is not counted twice.
            if(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            addnormal(o, a, n[k]);
            if(steps < 2) continue;
            // Points along the edge let corners of smaller neighbours that fall on it find this
            // face's normal. The division truncates, and an edge too short to give a whole step
            // would only repeat its start.
            ivec3 step((b[0] - a[0]) / steps, (b[1] - a[1]) / steps, (b[2] - a[2]) / steps);
            if(step.iszero()) continue;
            for(int t = 1; t < steps; t++)
            {
                uint16_t p[3] = {uint16_t(a[0] + t * step.x), uint16_t(a[1] + t * step.y), uint16_t(a[2] + t * step.z)};
                vec3 pn = numplanes == 1 ? planes[0].normal : (n[k] + (n[(k + 1) & 3] - n[k]) * float(t) / float(steps)).makeunit();
                addnormal(o, p, pn);
            }
        }
        return true;
    }

    bool walk(const cube *c, const ivec3 &origin, int size)
    {
        for(int i = 0; i < 8; i++)
        {
            // an abort returns false through all levels of the recursion
            if(!checkabort()) return false;
            ivec3 o = childorigin(origin, i, size);
            const cube &ch = c[i];
            if(ch.subcubes)
            {
                progress++;
                if(!walk(ch.subcubes, o, size >> 1)) return false;
                continue;
            }
            if(ch.isempty()) continue;
            uint16_t fixed[8][3];
            bool visible[6];
            visiblefacecorners(ch, o.x, o.y, o.z, size, fixed, visible);
            for(int f = 0; f < 6; f++)
            {
                if(!visible[f]) continue;
                if(!checkabort()) return false;
                if(ch.facetex[f]) addface(ch, o, size, f, fixed);
            }
        }
        return true;
    }
};

// Adds to whatever the table already holds, so clearnormalhash must run between two bakes or old
// samples would count again. An aborted walk leaves the table partly filled.
void buildnormals()
{
    if(!lerpangle) return;
    // degrees to radians; the small allowance lets normals exactly at the angle pass despite
    // rounding
    normalthreshold = cosf(lerpangle * 0.0174533f) - 0.00001f;
    normalwalk w;
    w.walk(octroot, ivec3(0, 0, 0), worldspan >> 1);
}

void projectpolygon(const vec3 &origin, const vec3 *pos, const vec3 *normals, const vec3 &axis1, const vec3 &axis2,
                    lumelvertex *out, int &count)
{
    // Dividing by the squared length gives coordinates in units of the axis: with axis1 (4, 0, 0)
    // a corner 10 away along x gets u = 40 / 16 = 2.5. Neither axis may be zero.
    float l1 = axis1.squaredlength(), l2 = axis2.squaredlength();
    int n = 0;
    for(int i = 0; i < count; i++)
    {
        // A repeated position with a different normal is kept. count shrinks to the corners
        // written, so out needs room for the incoming count.
        if(i > 0 && pos[i] == pos[i - 1] && normals[i] == normals[i - 1]) continue;
        vec3 rel = pos[i] - origin;
        out[n].normal = normals[i];
        out[n].u = rel.dot(axis1) / l1;
        out[n].v = rel.dot(axis2) / l2;
        n++;
    }
    if(n > 1 && pos[count - 1] == pos[0] && normals[count - 1] == normals[0]) n--;
    count = n;
}

static void setupedge(lumeledge &e, float row)
{
    const lumelvertex &from = *e.from, &to = *e.to;
    if(from.v + 1 > to.v)
    {
        // shorter than a row: no slope to follow
        e.u = from.u;
        e.du = 0;
        e.dn = vec3(0, 0, 0);
        e.normal = from.normal != to.normal ? unitsum(from.normal, to.normal) : from.normal;
        return;
    }
    float span = to.v - from.v;
    e.dn = (to.normal - from.normal) / span;
    // Values are taken at the row, not at the corner: from v 1.25, u 0 to v 5.25, u 8 the slope is
    // 2, so row 2 starts at u = 1.5.
    e.normal = from.normal + e.dn * (row - from.v);
    e.du = (to.u - from.u) / span;
    e.u = from.u + e.du * (row - from.v);
}

void beginnormallerp(const lumelvertex *v, int count, lumeledge &left, lumeledge &right)
{
    // needs at least two corners, or second stays -1 and is used as an index
    int lowest = 0, second = -1;
    for(int i = 1; i < count; i++)
    {
        if(v[i].v < v[lowest].v) { second = lowest; lowest = i; }
        else if(second < 0 || v[i].v < v[second].v) second = i;
    }
    int l = lowest, r = lowest;
    // Lowest corners in the same row, such as v 0.2 and 0.7, form a flat bottom, so the walkers
    // start at its two ends. Otherwise both start at the lowest corner, the left going backwards
    // through the list and the right forwards.
    if(!(int(v[lowest].v) < int(v[second].v)))
    {
        if(v[second].u < v[lowest].u) l = second;
        else r = second;
    }
    left.from = &v[l];
    left.to = &v[(l + count - 1) % count];
    right.from = &v[r];
    right.to = &v[(r + 1) % count];
    setupedge(left, 0);
    setupedge(right, 0);
}

// moves a walker on to its next edge once its row has passed the edge's end
static void advanceedge(lumeledge &e, const lumelvertex *v, int count, int dir, float row)
{
    if(e.to->v > row) return;
    const lumelvertex *next = &v[(int(e.to - v) + dir + count) % count];
    // no higher corner follows, so the walker stays on its last edge and keeps its slope
    if(next->v <= e.to->v) return;
    e.from = e.to;
    e.to = next;
    // u and normal are worked out afresh at this row, dropping the sums built up along the old
    // edge
    setupedge(e, row);
}

void lerpnormalat(float row, const lumelvertex *v, int count, lumeledge &left, lumeledge &right, vec3 &normal,
                  vec3 &gradient)
{
    advanceedge(left, v, count, -1, row);
    advanceedge(right, v, count, 1, row);
    // sides less than one column apart share one normal, which avoids dividing by a tiny width
    if(left.u + 1 > right.u)
    {
        gradient = vec3(0, 0, 0);
        normal = unitsum(left.normal, right.normal);
    }
    else
    {
        // Unit copies are used, because the walkers' own normals must stay linear for the steps
        // below.
        vec3 nl = vec3(left.normal).makeunit(), nr = vec3(right.normal).makeunit();
        gradient = (nr - nl) / (right.u - left.u);
        // The normal is the one at column 0, not at the left side: with the sides at u 2 and 6,
        // gradient is a quarter of the difference and two gradients are taken off nl.
        normal = (nl - gradient * left.u).makeunit();
    }
    left.normal += left.dn;
    left.u += left.du;
    right.normal += right.dn;
    right.u += right.du;
}
