// The octree itself: allocation 8 cubes at a time, extensions, lookups by
// position, validation of a read tree and subdivision of a leaf into children
// that reproduce its shape.
#include <stdio.h>
#include <new>
#include "engine/world/octreeinternal.h"
#include "util/recordpool.h"
#include "util/threads.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

int cubearrays = 0;
int worldspan = 1024, worldbits = 10;
// each thread's own: the t-joint pass looks cubes up on several
thread_local ivec3 lastfoundpos;
thread_local int lastfoundsize = 0;

// The path of the latest lookup, level k holding the 8-cube array whose box
// of worldspan >> k starts at pathorigins[k].  Only a walk that changes no
// cube array may reuse it (cubelookupreuse); the arrays move otherwise.
enum { maxpathlevels = 32 };
static thread_local int reusingpath = 0, pathlevels = 0;
static thread_local cube *patharrays[maxpathlevels];
static thread_local ivec3 pathorigins[maxpathlevels];

// the lease of the thread that builds beside the start thread, while it does
static thread_local cubearraylease *leased = nullptr;

static void initcubes(cube *c, uint32_t faceword)
{
    for(int i = 0; i < 8; i++)
    {
        c[i].subcubes = nullptr;
        c[i].extinfo = nullptr;
        c[i].setshape(faceword);
        for(int o = 0; o < 6; o++) c[i].facetex[o] = uint16_t(2 + o);
    }
}

// A pool on lines of its own: while the import builds on several threads,
// each writes its own pool with every record it takes, and reads what lies
// near the others'.
struct alignas(64) linepool : recordpool
{
    using recordpool::recordpool;
};

// Cube arrays come from a pool of their own: a large map makes hundreds of
// thousands at once, and a large world made after another finds its memory
// kept (at most a world of 20 bits' worth).
static recordpool &cubepool()
{
    // made on first use: the world's first array is made at start-up
    static linepool pool(8 * sizeof(cube), 400);
    return pool;
}

static cube *takecubearray()
{
    if(!leased || leased->frompool) return (cube *)cubepool().take();
    if(leased->arrays.empty())
    {
        // the taker promised no more: there is no array it could take safely
        fprintf(stderr, "a cube array lease ran out\n");
        abort();
    }
    cube *c = leased->arrays.back();
    leased->arrays.pop_back();
    return c;
}

static void givecubearray(cube *c)
{
    if(leased && !leased->frompool) leased->arrays.push_back(c);
    else cubepool().give(c);
}

static void countarrays(int n)
{
    if(leased) leased->counted += n;
    else cubearrays += n;
}

// Extensions come from a pool of their own too, belonging to the thread that
// started the program; an extension made on another (the geometry build makes
// some on threads) comes from the general allocator.
static recordpool &extensionpool()
{
    static linepool pool(sizeof(cubeextension), 16);
    return pool;
}
// and the holder of a cube array lease takes its own from a pool of the
// lease's slot, which only it uses while it holds the lease, the start thread
// otherwise
static linepool besidepools[cubearraylease::slots] = {
    {sizeof(cubeextension), 16}, {sizeof(cubeextension), 16}, {sizeof(cubeextension), 16}};
enum { inpool = 1, inbesidepool = 2 }; // slot k tags its own inbesidepool + k

static cubeextension *takeextension()
{
    if(leased && !leased->frompool)
    {
        cubeextension *e = new(besidepools[leased->slot].take()) cubeextension();
        e->pooled = uint8_t(inbesidepool + leased->slot);
        return e;
    }
    if(onstartthread())
    {
        cubeextension *e = new(extensionpool().take()) cubeextension();
        e->pooled = inpool;
        return e;
    }
    return new cubeextension();
}

static void giveextension(cubeextension *e)
{
    if(!e->pooled)
    {
        delete e;
        return;
    }
    int beside = e->pooled - inbesidepool;
    e->~cubeextension();
    if(beside >= 0) besidepools[beside].give(e);
    // the pool is the start thread's: one freed beside it goes back later
    else if(leased && !leased->frompool) leased->extensions.push_back(e);
    else extensionpool().give(e);
}

void leasecubearrays(cubearraylease &lease, int n)
{
    lease.arrays.reserve(size_t(n));
    while(int(lease.arrays.size()) < n) lease.arrays.push_back((cube *)cubepool().take());
}

void buildfromlease(cubearraylease *lease)
{
    leased = lease;
    pathlevels = 0;
}

void countcubelease(cubearraylease &lease)
{
    for(cubeextension *e : lease.extensions) extensionpool().give(e);
    lease.extensions.clear();
    cubearrays += lease.counted;
    lease.counted = 0;
}

void endcubelease(cubearraylease &lease)
{
    countcubelease(lease);
    for(cube *c : lease.arrays) cubepool().give(c);
    lease.arrays.clear();
}

cube *alloccubes(uint32_t faceword)
{
    cube *c = takecubearray();
    pathlevels = 0;
    initcubes(c, faceword);
    countarrays(1);
    return c;
}

void reservecubes(cubereserve &r, int n)
{
    pathlevels = 0;
    cubearrays += n;
    cubepool().takeruns(n, r.runs);
}

cube *cubereserve::take(uint32_t faceword)
{
    std::pair<void *, int> &run = runs[next];
    cube *c = (cube *)run.first + 8 * used;
    if(++used == run.second)
    {
        next++;
        used = 0;
    }
    initcubes(c, faceword);
    return c;
}

// the world exists as 8 solid cubes before any map is made or loaded
cube *octroot = alloccubes(cubesolidword);

cubeextension *getcubeextension(cube &c)
{
    if(!c.extinfo)
    {
        c.extinfo = takeextension();
        c.extinfo->vaslot = -1;
    }
    return c.extinfo;
}

void cubeevent::listen(void (*fn)(cube *c))
{
    if(count < maxlisteners) listeners[count++] = fn;
}

void cubeevent::fire(cube *c) const
{
    for(int i = 0; i < count; i++) listeners[i](c);
}

cubeevent subtreesfreeing, extensionsfreeing;

// ---------------------------------------------------------------------------
// Lightmap surface records of a cube

lightsurface brightsurfaces[6] = {
    {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright},
    {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}};

void newcubesurfaces(cube &c)
{
    cubeextension *e = getcubeextension(c);
    if(ownssurfaces(*e)) return;
    e->lightsurfs = new lightsurface[6]();
}

void freecubesurfaces(cube &c)
{
    if(!c.extinfo) return;
    if(ownssurfaces(*c.extinfo)) delete[] c.extinfo->lightsurfs;
    c.extinfo->lightsurfs = nullptr;
}

void setbrightsurfaces(cube &c)
{
    cubeextension *e = getcubeextension(c);
    if(e->lightsurfs == brightsurfaces) return;
    if(ownssurfaces(*e)) delete[] e->lightsurfs;
    e->lightsurfs = brightsurfaces;
}

void clearextension(cubeextension &e)
{
    const uint8_t pooled = e.pooled;
    e = cubeextension();
    e.pooled = pooled;
    e.vaslot = -1;
}

// keep: the extension stays, as empty as a new one
static void releasecube(cube &c, bool keep = false)
{
    if(cubeextension *e = c.extinfo)
    {
        extensionsfreeing.fire(&c);
        e->mergedfaces = 0;
        e->vaslot = -1;
        freecubesurfaces(c);
        releaseclipplanes(c);
        freemergerecs(c);
        if(keep) clearextension(*e);
        else
        {
            giveextension(e);
            c.extinfo = nullptr;
        }
    }
    if(c.subcubes)
    {
        for(int i = 0; i < 8; i++) releasecube(c.subcubes[i]);
        givecubearray(c.subcubes);
        pathlevels = 0;
        countarrays(-1);
        c.subcubes = nullptr;
    }
}

// the vertex arrays below go first, all at once: one by one a large world's took quadratic time
void freecube(cube &c)
{
    if(c.subcubes) subtreesfreeing.fire(c.subcubes);
    releasecube(c);
}

void freecubekeepingextension(cube &c)
{
    if(c.subcubes) subtreesfreeing.fire(c.subcubes);
    releasecube(c, true);
}

void freecubearray(cube *c)
{
    if(!c) return;
    subtreesfreeing.fire(c);
    for(int i = 0; i < 8; i++) releasecube(c[i]);
    givecubearray(c);
    pathlevels = 0;
    countarrays(-1);
}

int countcubes(const cube &c)
{
    int n = 1;
    if(c.subcubes)
        for(int i = 0; i < 8; i++) n += countcubes(c.subcubes[i]);
    return n;
}

static void validateleaf(cube &c)
{
    for(int d = 0; d < 3; d++)
    {
        bool flat = true;
        for(int i = 0; i < 4; i++) if(!edgecollapsed(c.edgebytes[4 * d + i])) flat = false;
        if(flat) { c.setshape(cubeemptyword); return; }
    }
    for(int i = 0; i < 12; i++)
    {
        uint8_t e = c.edgebytes[i];
        if(e > 0x8F || edgeend(e) < edgestart(e)) { c.setshape(cubeemptyword); return; }
    }
}

void validatecubes(cube *c, int size)
{
    for(int i = 0; i < 8; i++)
    {
        if(c[i].subcubes)
        {
            if(size <= 1)
            {
                // cubes of unit size cannot split further
                c[i].setshape(cubesolidword);
                freecube(c[i]);
            }
            else validatecubes(c[i].subcubes, size >> 1);
        }
        else validateleaf(c[i]);
    }
}

int edgemiddepth(const ivec3 &p, const ivec3 &q, int a, int d, bool &exact)
{
    if(p[d] == q[d]) return q[d];
    if(p[a] == q[a]) { exact = false; return p[d]; }
    bool crosses = (p[a] < 8 && q[a] > 8) || (p[a] > 8 && q[a] < 8);
    bool straddles = (p[d] <= 7 && q[d] > 8) || (p[d] > 8 && q[d] < 8);
    if(straddles && !crosses)
    {
        // the surface passes the middle elsewhere; only whether that is exact matters
        edgemiddepth(p, q, d, a, exact);
        return 8;
    }
    // both ends on one side of the middle: the nearer end's depth holds there
    if(p[a] <= 8 && q[a] <= 8) return p[a] > q[a] ? p[d] : q[d];
    if(p[a] >= 8 && q[a] >= 8) return p[a] < q[a] ? p[d] : q[d];
    int t = ((8 - p[a]) * 256 * (q[d] - p[d])) / (q[a] - p[a]);
    int b = p[d] + t / 256;
    if(t % 256)
    {
        exact = false;
        if(straddles) return 8;
    }
    else if(straddles)
    {
        if(b != 8) exact = false;
        return 8;
    }
    else if(b < 0 || b > 16) exact = false;
    return b <= 0 ? 0 : (b > 15 ? 16 : b);
}

static void givematerial(cube *children, int mat)
{
    if(!mat) return;
    for(int i = 0; i < 8; i++) getcubeextension(children[i])->matid = uint8_t(mat);
}

// the corner of c with child index i (x bit, y bit × 2, z bit × 4), doubled to 0..16
static ivec3 doubledcorner(const cube &c, int i)
{
    return cornerat(c, i & 1, (i >> 1) & 1, (i >> 2) & 1) * 2;
}

static int corneraxisbits(int d, int bd, int bu, int bv, int u, int v)
{
    return (bd << d) | (bu << u) | (bv << v);
}

static bool isuniform(const cube &c) { return c.isempty() || c.issolid(); }

// shapes the freshly made children ch of c; whether they reproduce c exactly
static bool shapechildren(const cube &c, cube *ch, int mat, bool fullcheck, bool brighten)
{
    if(isuniform(c))
    {
        bool solid = c.issolid();
        for(int i = 0; i < 8; i++)
        {
            for(int o = 0; o < 6; o++) ch[i].facetex[o] = c.facetex[o];
            if(brighten && solid) setbrightsurfaces(ch[i]);
        }
        givematerial(ch, mat);
        return true;
    }
    bool exact = true;
    givematerial(ch, mat);
    ivec3 corners[8];
    for(int i = 0; i < 8; i++) corners[i] = doubledcorner(c, i);
    for(int o = 0; o < 6; o++)
    {
        int d = facedim(o), s = facecoord(o), u = faceuaxis(d), v = facevaxis(d);
        const ivec3 &A = corners[corneraxisbits(d, s, 0, 0, u, v)], &B = corners[corneraxisbits(d, s, 1, 0, u, v)],
                    &C = corners[corneraxisbits(d, s, 0, 1, u, v)], &D = corners[corneraxisbits(d, s, 1, 1, u, v)];
        int g[3][3];
        g[0][0] = A[d];
        g[0][2] = B[d];
        g[2][0] = C[d];
        g[2][2] = D[d];
        g[0][1] = edgemiddepth(A, B, u, d, exact);
        g[1][0] = edgemiddepth(A, C, v, d, exact);
        g[1][2] = edgemiddepth(D, B, v, d, exact);
        g[2][1] = edgemiddepth(D, C, u, d, exact);
        // only the diagonal whose depth is kept may spoil exactness
        bool pexact = true, qexact = true;
        int P = edgemiddepth(A, D, v, d, pexact), Q = edgemiddepth(B, C, v, d, qexact);
        bool takep = s ? P >= Q : P <= Q;
        g[1][1] = takep ? P : Q;
        if(!(takep ? pexact : qexact)) exact = false;
        for(int i = 0; i < 8; i++)
        {
            cube &child = ch[i];
            child.facetex[o] = c.facetex[o];
            int cd = (i >> d) & 1, cu = (i >> u) & 1, cv = (i >> v) & 1;
            for(int r = 0; r < 2; r++) for(int e = 0; e < 2; e++)
            {
                int val = g[cv + r][cu + e] - (cd ? 8 : 0);
                val = val < 1 ? 0 : (val > 7 ? 8 : val);
                uint8_t &edge = child.edgebytes[4 * d + r + 2 * e];
                edge = s ? uint8_t((edge & 0x0F) | (val << 4)) : uint8_t((edge & 0xF0) | val);
            }
        }
    }
    validatecubes(ch, 0);
    if(fullcheck)
        for(int i = 0; i < 8; i++)
        {
            if(ch[i].isempty() || cubeshapeconvex(ch[i])) continue;
            ch[i].setshape(cubeemptyword);
            exact = false;
        }
    if(brighten)
        for(int i = 0; i < 8; i++) if(!ch[i].isempty()) setbrightsurfaces(ch[i]);
    return exact;
}

static uint32_t childword(const cube &c) { return c.isempty() ? cubeemptyword : cubesolidword; }

bool subdividecube(cube &c, bool fullcheck, bool brighten)
{
    if(c.subcubes) return true;
    cube *ch = alloccubes(childword(c));
    c.subcubes = ch;
    return shapechildren(c, ch, cubematerial(c), fullcheck, brighten);
}

bool subdividecopy(const cube &c, cube ch[8])
{
    initcubes(ch, childword(c));
    return shapechildren(c, ch, 0, false, false);
}

cubelookupreuse::cubelookupreuse()
{
    if(!reusingpath++) pathlevels = 0;
}
cubelookupreuse::~cubelookupreuse()
{
    if(!--reusingpath) pathlevels = 0;
}

cube &findcubeat(int x, int y, int z, int size)
{
    cube *c = octroot;
    int h = worldspan, limit = size < 0 ? -size : size, level = 0;
    ivec3 o(0, 0, 0);
    // subdividing only adds arrays, so a subdividing walk may start from the kept path too
    bool reuse = reusingpath != 0;
    if(reuse)
    {
        // the deepest array of the last path that holds the point and that
        // the walk from the root would enter: the same cube is found sooner.
        // The path's arrays nest, so the highest bit in which the point leaves
        // the deepest one tells how far up the path it lies.
        int k = pathlevels - 1;
        if(k > 0)
        {
            const ivec3 &b = pathorigins[k];
            unsigned diff = unsigned(x ^ b.x) | unsigned(y ^ b.y) | unsigned(z ^ b.z);
            if(diff)
            {
                int outside = 32 - __builtin_clz(diff), held = __builtin_ctz(unsigned(worldspan)) - outside;
                if(held < k) k = held;
            }
            while(k > 0 && ((worldspan >> k) <= limit || (worldspan >> k) <= 1)) k--;
        }
        if(k > 0)
        {
            c = patharrays[k];
            h = worldspan >> k;
            o = pathorigins[k];
            level = k;
        }
        patharrays[level] = c;
        pathorigins[level] = o;
    }
    // a coordinate beyond the world keeps taking the upper half, a negative one
    // the lower half, so the walk always ends in a boundary cube
    for(;;)
    {
        h >>= 1;
        int i = 0;
        if(z >= o.z + h) { i += 4; o.z += h; }
        if(y >= o.y + h) { i += 2; o.y += h; }
        if(x >= o.x + h) { i += 1; o.x += h; }
        c = &c[i];
        if(h <= limit || h <= 1) break;
        if(!c->subcubes)
        {
            if(size <= 0) break;
            subdividecube(*c, true, true);
        }
        c = c->subcubes;
        if(reuse && ++level < maxpathlevels)
        {
            patharrays[level] = c;
            pathorigins[level] = o;
        }
    }
    if(reuse) pathlevels = level + 1 < maxpathlevels ? level + 1 : maxpathlevels;
    lastfoundpos = o;
    lastfoundsize = h;
    return *c;
}

cube &adjacentcube(int x, int y, int z, int step, int size, int orient)
{
    int delta = facecoord(orient) ? step : -step;
    switch(facedim(orient))
    {
        case 0: x += delta; break;
        case 1: y += delta; break;
        default: z += delta; break;
    }
    return findcubeat(x, y, z, size);
}

int materialat(const vec3 &pos)
{
    float span = float(worldspan);
    // truncation toward zero keeps (-1, 0) inside; NaN fails both tests
    for(int k = 0; k < 3; k++) if(!(pos[k] > -1.0f && pos[k] < span)) return 0;
    ivec3 p(pos);
    int bit = worldbits - 1;
    const cube *c = &octroot[((p.x >> bit) & 1) | (((p.y >> bit) & 1) << 1) | (((p.z >> bit) & 1) << 2)];
    while(c->subcubes && --bit >= 0)
        c = &c->subcubes[((p.x >> bit) & 1) | (((p.y >> bit) & 1) << 1) | (((p.z >> bit) & 1) << 2)];
    return cubematerial(*c);
}

void worldprogress(float fraction, const char *text) { showprogress(fraction, text); }

void printcubelines(const cube &c, const ivec3 &o, int size, fixedstring lines[4])
{
    formatfixed(lines[0], "= %p = (%d, %d, %d) @ %d", (const void *)&c, o.x, o.y, o.z, size);
    formatfixed(lines[1], " x  %.8x", c.edgeword(0));
    formatfixed(lines[2], " y  %.8x", c.edgeword(1));
    formatfixed(lines[3], " z  %.8x", c.edgeword(2));
}

void printcube()
{
    cube &c = findcubeat(lastfoundpos.x, lastfoundpos.y, lastfoundpos.z, 0);
    fixedstring lines[4];
    printcubelines(c, lastfoundpos, lastfoundsize, lines);
    for(int i = 0; i < 4; i++) consoleprint(linedebug, "%s", lines[i]);
}
SCRIPTCOMMAND(printcube, "");
