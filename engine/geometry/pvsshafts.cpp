// The shafts of one view cell and how they hide nodes.  A blocker's shaft is
// the space it shadows from the whole cell: a box cut by planes through the
// cell's and the blocker's edges.  A new shaft is only laid on the root; a
// node hands the shafts it lies across down to its children when the search,
// a probe or the encoding first looks below it.  A region a later shaft hides
// whole is then never cut up along the sides of the earlier ones, yet every
// flag read is the one culling the whole tree at once would have left: a node
// is hidden when one shaft holds it or all its children are hidden, and a
// hidden node's descendants count as hidden without flags of their own.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "engine/geometry/pvsinternal.h"
#include "engine/world/world.h"

void buildshaft(const int B[6], const uint16_t C[6], cullshaft &s)
{
    bool flush[6], extending[6];
    for(int a = 0; a < 3; a++)
    {
        flush[a] = B[a] == C[a];
        extending[a] = B[a] < C[a];
        s.box[a] = extending[a] ? 0 : (flush[a] ? B[a] : B[a] + 1);
        flush[a + 3] = B[a + 3] == C[a + 3];
        extending[a + 3] = B[a + 3] > C[a + 3];
        s.box[a + 3] = extending[a + 3] ? 0xFFFF : (flush[a + 3] ? B[a + 3] : B[a + 3] - 1);
    }
    s.planecount = 0;
    for(int i = 0; i < 6; i++)
    {
        if(flush[i]) continue;
        for(int j = i + 1; j < 6; j++)
        {
            if(flush[j] || j == i + 3 || extending[i] == extending[j]) continue;
            int da = i % 3, db = j % 3;
            int64_t A = int64_t(C[j]) - B[j];
            edgeplane &p = s.planes[s.planecount++];
            if((i <= 2 && A >= 0) || (i > 2 && A < 0))
            {
                p.a = -A;
                p.b = int64_t(C[i]) - B[i];
            }
            else
            {
                p.a = A;
                p.b = int64_t(B[i]) - C[i];
            }
            p.c = -(int64_t(C[i]) * p.a + int64_t(C[j]) * p.b);
            p.neara = uint8_t(p.a >= 0 ? da : da + 3);
            p.nearb = uint8_t(p.b >= 0 ? db : db + 3);
            p.fara = uint8_t(p.a >= 0 ? da + 3 : da);
            p.farb = uint8_t(p.b >= 0 ? db + 3 : db);
        }
    }
}

// ---------------------------------------------------------------------------
// Tests against a shaft

cubeshaft::cubeshaft(const cullshaft &s) : count(s.planecount)
{
    for(int a = 0; a < 3; a++)
    {
        lo[a] = s.box[a];
        hi[a] = s.box[a + 3];
    }
    for(int i = 0; i < count; i++)
    {
        const edgeplane &e = s.planes[i];
        plane &p = planes[i];
        p.a = e.a;
        p.b = e.b;
        p.c = e.c;
        p.da = e.neara % 3;
        p.db = e.nearb % 3;
        p.fara = e.fara;
        p.farb = e.farb;
        p.nearstep = (e.a < 0 ? e.a : 0) + (e.b < 0 ? e.b : 0);
        p.farstep = (e.a > 0 ? e.a : 0) + (e.b > 0 ? e.b : 0);
        p.stepa[0] = 0;
        p.stepa[1] = e.a;
        p.stepb[0] = p.stepb[1] = e.b;
        p.bounds[0] = -p.nearstep;
        p.bounds[1] = -p.farstep;
    }
}

int cubeshaft::classify(const ivec3 &o, int size, int tests, int &across) const
{
    const int at[3] = {o.x, o.y, o.z}; // indexed without branches
    across = 0;
    for(int a = 0; a < 3; a++)
    {
        if(tests & (1 << a))
        {
            if(at[a] + size < lo[a]) return outside;
            if(at[a] < lo[a]) across |= 1 << a;
        }
        if(tests & (8 << a))
        {
            if(hi[a] < at[a]) return outside;
            if(at[a] + size > hi[a]) across |= 8 << a;
        }
    }
    for(int i = 0; i < count; i++)
    {
        if(!(tests & (64 << i))) continue;
        const plane &p = planes[i];
        int64_t base = p.a * at[p.da] + p.b * at[p.db] + p.c;
        if(base + size * p.nearstep > 0) return outside;
        if(base + size * p.farstep > 0) across |= 64 << i;
    }
    return across ? cubeshaft::across : inside;
}

// The children's sides on an axis take one of two places, and a plane's value
// at a child's origin one of four: each is found once for all eight.
static const uint8_t lowchildren[3] = {0x55, 0x33, 0x0F}; // the children low on each axis

// the children of each set of the four places a plane's values at the
// children's origins take, for a plane on axes a and b
static struct childplaces
{
    uint8_t places[3][3][16]; // a, b, places: bit ha + 2 hb for the origin's half on each
    childplaces()
    {
        for(int a = 0; a < 3; a++)
            for(int b = 0; b < 3; b++)
                for(int m = 0; m < 16; m++)
                {
                    int children = 0;
                    for(int q = 0; q < 4; q++)
                        if(m & (1 << q))
                            children |= ((q & 1) ? ~lowchildren[a] : lowchildren[a]) & ((q & 2) ? ~lowchildren[b] : lowchildren[b]) & 0xFF;
                    places[a][b][m] = uint8_t(children);
                }
    }
} childsets;

// The children across each test, a byte a test, turned at the end into the
// tests each child lies across.
static inline void acrosstests(const uint8_t marks[16], int across[8])
{
#if defined(__SSE2__)
    // a shift puts child k's bit of every byte at the byte's top
    const __m128i v = _mm_loadu_si128((const __m128i *)marks);
    across[0] = _mm_movemask_epi8(_mm_slli_epi64(v, 7));
    across[1] = _mm_movemask_epi8(_mm_slli_epi64(v, 6));
    across[2] = _mm_movemask_epi8(_mm_slli_epi64(v, 5));
    across[3] = _mm_movemask_epi8(_mm_slli_epi64(v, 4));
    across[4] = _mm_movemask_epi8(_mm_slli_epi64(v, 3));
    across[5] = _mm_movemask_epi8(_mm_slli_epi64(v, 2));
    across[6] = _mm_movemask_epi8(_mm_slli_epi64(v, 1));
    across[7] = _mm_movemask_epi8(v);
#else
    for(int k = 0; k < 8; k++)
    {
        across[k] = 0;
        for(int t = 0; t < 14; t++) across[k] |= ((marks[t] >> k) & 1) << t;
    }
#endif
}

#if defined(__SSE2__)
static inline int signs(__m128i v) { return _mm_movemask_pd(_mm_castsi128_pd(v)); }
#endif

int cubeshaft::classifychildren(const ivec3 &o, int half, int tests, int children, int across[8]) const
{
    const int at[3] = {o.x, o.y, o.z}; // indexed without branches
    int out = 0;
    uint8_t marks[16] = {}; // by test: the children across it
    for(int a = 0; a < 3; a++)
    {
        if(!(tests & (9 << a))) continue;
        for(int high = 0; high < 2; high++)
        {
            int side = high ? ~lowchildren[a] & 0xFF : lowchildren[a], start = at[a] + high * half;
            if(tests & (1 << a))
            {
                if(start + half < lo[a]) out |= side;
                else if(start < lo[a]) marks[a] |= side;
            }
            if(tests & (8 << a))
            {
                if(hi[a] < start) out |= side;
                else if(start + half > hi[a]) marks[3 + a] |= side;
            }
        }
        if(!(children & ~out)) return out;
    }
#if defined(__SSE2__)
    // the planes two places at a time: a node's side is a power of two, so a
    // step times the half is a shift, and a value is above a bound where the
    // bound less the value has its sign bit
    const __m128i shift = _mm_cvtsi32_si128(__builtin_ctz(half));
    for(int i = 0; i < count; i++)
    {
        if(!(tests & (64 << i))) continue;
        const plane &p = planes[i];
        __m128i base = _mm_set1_epi64x(p.a * at[p.da] + p.b * at[p.db] + p.c);
        __m128i low = _mm_add_epi64(base, _mm_sll_epi64(_mm_loadu_si128((const __m128i *)p.stepa), shift)); // places 0, 1
        __m128i high = _mm_add_epi64(low, _mm_sll_epi64(_mm_loadu_si128((const __m128i *)p.stepb), shift)); // places 2, 3
        __m128i bounds = _mm_sll_epi64(_mm_loadu_si128((const __m128i *)p.bounds), shift);
        __m128i nearbound = _mm_unpacklo_epi64(bounds, bounds), farbound = _mm_unpackhi_epi64(bounds, bounds);
        int outside = signs(_mm_sub_epi64(nearbound, low)) | signs(_mm_sub_epi64(nearbound, high)) << 2;
        int across = signs(_mm_sub_epi64(farbound, low)) | signs(_mm_sub_epi64(farbound, high)) << 2;
#else
    for(int i = 0; i < count; i++)
    {
        if(!(tests & (64 << i))) continue;
        const plane &p = planes[i];
        int64_t base = p.a * at[p.da] + p.b * at[p.db] + p.c, near = half * p.nearstep, far = half * p.farstep;
        int64_t stepa = half * p.a, stepb = half * p.b;
        // the places outside and across, found without branches
        const int64_t v[4] = {base, base + stepa, base + stepb, base + stepa + stepb};
        int outside = 0, across = 0;
        for(int q = 0; q < 4; q++)
        {
            outside |= int(v[q] + near > 0) << q;
            across |= int(v[q] + far > 0) << q;
        }
#endif
        const uint8_t *places = childsets.places[p.da][p.db];
        out |= places[outside];
        marks[6 + i] = places[across & ~outside];
        if(!(children & ~out)) return out;
    }
    acrosstests(marks, across);
    return out;
}

bool cubeshaft::holds(const int X[6]) const
{
    for(int a = 0; a < 3; a++)
        if(X[a] < lo[a] || X[a + 3] > hi[a]) return false;
    for(int i = 0; i < count; i++)
    {
        const plane &p = planes[i];
        if(p.a * X[p.fara] + p.b * X[p.farb] + p.c > 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Hiding

void hidevisnode(pvsbuilder &b, visnode &n)
{
    touchvisnode(b, n);
    n.flags |= visnodehidden;
    if(!n.haschildren() && n.hassolid()) n.flags |= visnodeboxhidden;
}

// inlined: its calls are many and short
static inline __attribute__((always_inline)) void addpending(pvsbuilder &b, visnode &n, int shaft, int tests)
{
    touchvisnode(b, n);
    n.flags = uint8_t((n.flags | visnodereached | visnodepending) & ~visnodevisible);
    int &head = b.pendingheadof(n);
    b.pending.append({shaft, head, tests});
    head = b.pending.length - 1;
}

// whether a leaf across a shaft has a solid box that may lie inside it
static inline bool maycullsolidbox(const visnode &n)
{
    return n.hassolid() && !n.isfull() && !(n.flags & visnodeboxhidden); // a full box is the cube, not inside
}

static void cullsolidbox(pvsbuilder &b, const cubeshaft &t, visnode &n, const ivec3 &o, int size)
{
    // the box of visnodesolidbox: the sides are no larger than 16 bits
    const int at[3] = {o.x, o.y, o.z};
    int X[6];
    for(int a = 0; a < 3; a++)
    {
        X[a] = at[a] + ((size * (n.solid[a] & 0x0F)) >> 3);
        X[a + 3] = at[a] + ((size * (n.solid[a] >> 4)) >> 3);
    }
    if(!t.holds(X)) return;
    touchvisnode(b, n);
    n.flags |= visnodeboxhidden;
}

void castshaft(pvsbuilder &b, const cullshaft &s)
{
    visnode &root = b.nodes[0];
    if(root.ishidden()) return;
    b.shafts.append(cubeshaft(s));
    const cubeshaft &t = b.shafts.last();
    int tests;
    int where = t.classify(ivec3(0, 0, 0), worldspan, cubeshaft::alltests, tests);
    if(where == cubeshaft::inside) hidevisnode(b, root);
    else if(where == cubeshaft::across)
    {
        if(root.haschildren()) addpending(b, root, b.shafts.length - 1, tests);
        else if(maycullsolidbox(root)) cullsolidbox(b, t, root, ivec3(0, 0, 0), worldspan);
    }
}

void flushvisnode(pvsbuilder &b, visnode &n, const ivec3 &o, int size)
{
    if(!(n.flags & visnodepending)) return;
    int &headref = b.pendingheadof(n), head = headref;
    headref = -1;
    n.flags &= uint8_t(~visnodepending);
    int half = size / 2;
    visnode *c = &b.nodes[n.firstchild];
    // a shaft at a time over the children that are still to be hidden
    int open = 0;
    for(int k = 0; k < 8; k++)
        if(!c[k].ishidden()) open |= 1 << k;
    for(int e = head; e >= 0 && open; e = b.pending[e].next)
    {
        int shaft = b.pending[e].shaft, tests = b.pending[e].tests;
        const cubeshaft &t = b.shafts[shaft];
        int across[8];
        int out = t.classifychildren(o, half, tests, open, across);
        for(int left = open & ~out; left; left &= left - 1)
        {
            int k = __builtin_ctz(left);
            if(!across[k])
            {
                hidevisnode(b, c[k]);
                open &= ~(1 << k);
            }
            else if(c[k].haschildren()) addpending(b, c[k], shaft, across[k]);
            else if(maycullsolidbox(c[k])) cullsolidbox(b, t, c[k], childorigin(o, k, half), half);
        }
    }
    if(!open) hidevisnode(b, n);
}

bool resolvebelow(pvsbuilder &b, visnode &n, const ivec3 &o, int size)
{
    flushvisnode(b, n, o, size);
    if(n.ishidden()) return true;
    // nearest the view cell first, as the cell itself is never hidden
    int half = size / 2, near = nearestchild(b, o, half);
    for(int j = 0; j < 8; j++)
    {
        int k = j ^ near;
        visnode &c = b.nodes[n.firstchild + k];
        if(!resolvehidden(b, c, childorigin(o, k, half), half))
        {
            touchvisnode(b, n);
            n.flags |= visnodevisible;
            return false;
        }
    }
    hidevisnode(b, n);
    return true;
}
