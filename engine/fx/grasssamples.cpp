// Sampling grass: each vertex array's grass faces become, once, a list of
// records on a regular grid in the horizontal plane, anchored at the world
// origin, each with its height and the lightmap colour under it.
#include <math.h>
#include "engine/fx/grassinternal.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"

// Turns grass faces into the flat byte list that the drawing reads front to back.
// buildgrasssamples writes a texture record when the slot changes and splits each face into two
// triangles; rastergrasstriangle climbs a triangle in y, and the sampler's span steps along x,
// appending a record at each grid point. A large triangle's samples follow a group record, whose
// count is filled in last so that the drawing can skip them together. Order in the list therefore
// carries meaning.
static uint8_t *newrecord(dynarray<uint8_t> &list)
{
    // Growing may move the storage, so a record pointer holds only until the next append; the
    // sampler keeps its group as an offset for that reason.
    list.ensurecapacity(list.length + grassrecordsize);
    uint8_t *r = list.data + list.length;
    list.length += grassrecordsize;
    return r;
}

// the record's offsets from the array's origin, truncated toward zero
static uint8_t *appendrecord(vertexarray *va, const vec3 &p, int kindbits)
{
    uint8_t *r = newrecord(*va->grasssamples);
    const ivec3 &o = va->cellorigin;
    // The x offset has 14 bits, 0 to 16383, because the kind takes the top two of the word.
    setgrassword(r, 0, (int(p.x - o.x) & 0x3FFF) | kindbits);
    setgrassword(r, 2, int(p.y - o.y));
    setgrassword(r, 4, int((p.z - o.z) * 4));
    return r;
}

bool addgrassgroup(vertexarray *va, const vec3 corners[3])
{
    vec3 c = (corners[0] + corners[1] + corners[2]) / 3.0f;
    float r = 0;
    for(int i = 0; i < 3; i++) r = fmaxf(r, c.distanceto(corners[i]));
    // Below two grid steps, 12 units at grid 6, no group is made and the samples are tested one by
    // one.
    if(r < 2 * grassgrid) return false;
    uint8_t *g = appendrecord(va, c, grassgroupbit);
    setgrassword(g, 6, int(r + grasswidth));
    setgrassword(g, 8, 0);
    return true;
}

const lmpage *grasspage(int lmid)
{
    int page = lmid - lmidreserved;
    // a map's surface may name a page that does not exist
    return page >= 0 && page < lmpages.length ? lmpages[page] : nullptr;
}

static int lumelindex(float c)
{
    // Clamped so that a position off the page still reads a lumel within it.
    int i = int(c);
    return i < 0 ? 0 : (i > lmpagesize - 1 ? lmpagesize - 1 : i);
}

// ---------------------------------------------------------------------------
// The scan conversion

namespace
{
    // a point of the triangle with its lightmap position
    struct gpoint
    {
        vec3 p;
        grassuv uv;
        gpoint lerp(const gpoint &b, float t) const
        {
            gpoint r;
            r.p = p + (b.p - p) * t;
            r.uv = { uv.u + (b.uv.u - uv.u) * t, uv.v + (b.uv.v - uv.v) * t };
            return r;
        }
    };

    struct gedge
    {
        gpoint from, to;
        gpoint at(float y) const
        {
            float h = to.p.y - from.p.y;
            // A level edge has no height to divide by and yields its end point.
            return h > 0 ? from.lerp(to, (y - from.p.y) / h) : to;
        }
    };

    struct sampler
    {
        vertexarray *va;
        const lmpage *page;
        float g;
        int made = 0, limit = -1; // -1: the group is not decided yet
        int groupat = -1;         // the group record's offset in the list
        const vec3 *corners;
        int ambient;

        bool full() const { return limit >= 0 && made >= limit; }

        void sample(const gpoint &s)
        {
            // Decided at the first sample, so a triangle that meets no grid point leaves no group
            // record behind.
            if(limit < 0)
            {
                bool grouped = addgrassgroup(va, corners);
                if(grouped) groupat = va->grasssamples->length - grassrecordsize;
                // The group's count is a 16-bit word, so a grouped triangle stops at 65535
                // samples.
                limit = grouped ? maxgroupsamples : 0x7FFFFFFF;
            }
            if(full()) return;
            uint8_t *r = appendrecord(va, s.p, 0);
            if(page)
            {
                const uint8_t *l = &page->lmdata[(lumelindex(s.uv.v) * lmpagesize + lumelindex(s.uv.u)) * 3];
                r[6] = l[0], r[7] = l[1], r[8] = l[2];
            }
            else r[6] = r[7] = r[8] = uint8_t(ambient);
            r[9] = 0;
            made++;
        }

        void span(const gpoint &a, const gpoint &b)
        {
            float x1 = a.p.x, x2 = b.p.x;
            if(x2 == x1)
            {
                if(fmodf(x1, g) == 0) sample(a);
                return;
            }
            // Starts strictly past x1 and includes x2, so spans that meet on a grid line do not
            // both sample it: from 6 to 18 at grid 6 gives 12 and 18.
            for(float x = (floorf(x1 / g) + 1) * g; x <= x2 && !full(); x += g) sample(a.lerp(b, (x - x1) / (x2 - x1)));
        }

        void finish()
        {
            if(groupat >= 0) setgrassword(va->grasssamples->data + groupat, 8, made);
        }
    };

    float nextrow(float y, float g) { return (floorf(y / g) + 1) * g; }
    bool onrow(float y, float g)
    {
        // The climb also stops at corner heights, which need not be rows; the small tolerance
        // absorbs rounding just above a row.
        float m = fmodf(y, g);
        return m >= 0 && m < 0.01f;
    }
}

void rastergrasstriangle(vertexarray *va, const vec3 corners[3], const grassuv uv[3], const lmpage *page)
{
    gpoint p[3];
    for(int i = 0; i < 3; i++) p[i] = { corners[i], uv[i] };
    // a projection without area yields nothing
    float area = (p[1].p.x - p[0].p.x) * (p[2].p.y - p[0].p.y) - (p[2].p.x - p[0].p.x) * (p[1].p.y - p[0].p.y);
    if(area == 0) return;

    int a = p[0].p.y <= p[1].p.y && p[0].p.y < p[2].p.y ? 0 : (p[1].p.y < p[0].p.y && p[1].p.y < p[2].p.y ? 1 : 2);
    const gpoint &A = p[a], &B = p[(a + 1) % 3], &C = p[(a + 2) % 3];
    bool blow = B.p.x < C.p.x;
    const gpoint &L = blow ? B : C, &R = blow ? C : B;

    gedge e1, e2;
    const gpoint *rest1 = nullptr, *rest2 = nullptr; // where an edge continues once it ends
    if(L.p.y == A.p.y)
    {
        bool aleft = A.p.x < L.p.x;
        e1 = { aleft ? A : L, R };
        e2 = { aleft ? L : A, R };
    }
    else if(R.p.y == A.p.y)
    {
        e1 = { A, L };
        e2 = { R, L };
    }
    else
    {
        e1 = { A, L };
        e2 = { A, R };
        rest1 = &R;
        rest2 = &L;
    }

    sampler s;
    s.va = va;
    s.page = page;
    s.g = float(grassgrid);
    s.corners = corners;
    s.ambient = curmapheader.ambient;
    float y = A.p.y;
    while(!s.full())
    {
        // Stops at the next row or the nearer edge end. From y = 3 at grid 6, with ends at 10 and
        // 25, the stops are 6, 10, 12, 18, 24 and 25, and only the multiples of 6 are sampled. A
        // bottom lying on a row is left out.
        float next = fminf(nextrow(y, s.g), fminf(e1.to.p.y, e2.to.p.y));
        y = next;
        if(onrow(y, s.g)) s.span(e1.at(y), e2.at(y));
        // an edge at its end carries on to the remaining corner, if that lies higher
        if(y >= e1.to.p.y)
        {
            if(!rest1 || rest1->p.y <= e1.to.p.y) break;
            e1 = { e1.to, *rest1 };
            rest1 = nullptr;
        }
        if(y >= e2.to.p.y)
        {
            if(!rest2 || rest2->p.y <= e2.to.p.y) break;
            e2 = { e2.to, *rest2 };
            rest2 = nullptr;
        }
    }
    s.finish();
}

// ---------------------------------------------------------------------------
// The records of one array

void buildgrasssamples(vertexarray *va)
{
    if(va->grasssamples) return;
    // Made before the face check, so an array without grass gets an empty list and is not tried
    // again.
    va->grasssamples = new dynarray<uint8_t>;
    if(!va->grassfaces) return;
    // Face corners are in eighths of a unit from this 4096-aligned block: with origin 5000 the
    // block is 4096, and a stored 7232 is 904 units on, at 5000.
    ivec3 block(va->cellorigin.x & ~0xFFF, va->cellorigin.y & ~0xFFF, va->cellorigin.z & ~0xFFF);
    int lastslot = -1;
    for(const grassface &f : *va->grassfaces)
    {
        if(f.slot != lastslot)
        {
            uint8_t *r = newrecord(*va->grasssamples);
            setgrassword(r, 0, grasstexturebit);
            setgrassword(r, 2, 0);
            setgrassword(r, 4, 0);
            setgrassword(r, 6, f.slot);
            r[8] = r[9] = 0;
            lastslot = f.slot;
        }
        vec3 c[4];
        grassuv uv[4] = {};
        const lightsurface *ls = f.surface;
        for(int i = 0; i < 4; i++)
        {
            c[i] = vec3(f.corners[i][0] / 8.0f + block.x, f.corners[i][1] / 8.0f + block.y, f.corners[i][2] / 8.0f + block.z);
            if(ls)
            {
                // Bytes 0 to 255 span the first to the last lumel centre: 255 with width 9 and lmx
                // 32 gives 8 + 32 + 0.5 = 40.5.
                uv[i].u = ls->lmtexcoords[2 * i] / 255.0f * (ls->lmwidth - 1) + ls->lmx + 0.5f;
                uv[i].v = ls->lmtexcoords[2 * i + 1] / 255.0f * (ls->lmheight - 1) + ls->lmy + 0.5f;
            }
        }
        const lmpage *page = ls ? grasspage(ls->lmid) : nullptr;
        // Both triangles share the diagonal from corner 0 to corner 2; the lightmap positions
        // below must keep the same order.
        const vec3 t1[3] = { c[1], c[2], c[0] }, t2[3] = { c[2], c[0], c[3] };
        const grassuv u1[3] = { uv[1], uv[2], uv[0] }, u2[3] = { uv[2], uv[0], uv[3] };
        rastergrasstriangle(va, t1, u1, page);
        rastergrasstriangle(va, t2, u2, page);
    }
}
