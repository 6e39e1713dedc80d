#include <map>
#include <algorithm>
#include <vector>
#include "tests/geometry/buildfixture.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/envmap.h"
#include "engine/render/glprobe.h"

struct tjointtest : buildtest
{
    // the floor of the hollow cell with the 16-cube at (16, 0, 0) split into
    // 8-cubes: the tops of the 16-cube at the origin and of two 8-cubes meet
    // along x = 16, where the 8-cubes' shared corner lies inside the long edge
    cube &mixedfloor()
    {
        makeworld(10, cubesolidword);
        hollowcell();
        place(16, 0, 8, 8, cubesolidword);
        return leafat(0, 0, 0);
    }

    static int alltrianglecount()
    {
        int n = 0;
        for(vertexarray *va : vertexarrays) n += va->trianglecount;
        return n;
    }

    static bool anychain(const cube *c)
    {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].extinfo && c[i].extinfo->vaslot >= 0) return true;
            if(c[i].subcubes && anychain(c[i].subcubes)) return true;
        }
        return false;
    }
};

TEST_F(tjointtest, reduceedgesteptable)
{
    struct
    {
        int in[3], out[3];
    } cases[] = {
        {{0, 128, 0}, {0, 1, 0}},
        {{0, 0, -64}, {0, 0, -1}},
        {{-7, 0, 0}, {-1, 0, 0}},    // along one axis any length is a unit step
        {{0, 0, 0}, {0, 0, 0}},
        {{16, 8, 0}, {2, 1, 0}},
        {{12, 8, 0}, {3, 2, 0}},     // no division by 8, then halved twice
        {{9, 6, 0}, {9, 6, 0}},      // odd and not multiples: left alone
        {{-24, 24, 48}, {-1, 1, 2}},
    };
    for(auto &t : cases)
    {
        int s[3] = {t.in[0], t.in[1], t.in[2]};
        reduceedgestep(s);
        EXPECT_EQ(s[0], t.out[0]);
        EXPECT_EQ(s[1], t.out[1]);
        EXPECT_EQ(s[2], t.out[2]);
    }
}

TEST_F(tjointtest, dominantaxistable)
{
    struct
    {
        int d[3], axis;
    } cases[] = {
        {{5, 0, 0}, 0}, {{0, -5, 0}, 1}, {{0, 0, 5}, 2}, {{3, 3, 0}, 1}, {{3, 0, 3}, 2}, {{4, 4, 4}, 2}, {{-6, 2, 5}, 0},
    };
    for(auto &t : cases) EXPECT_EQ(edgedominantaxis(t.d), t.axis) << t.d[0] << " " << t.d[1] << " " << t.d[2];
}

TEST_F(tjointtest, longedgebesidetwoshortonesgetsonepoint)
{
    cube &big = mixedfloor();
    findalltjoints();
    // the long edges of the two 16-cube tops that border the 8-cubes, one point each
    EXPECT_EQ(tjoints.length, 2);
    ASSERT_NE(big.extinfo, nullptr);
    int j = big.extinfo->vaslot;
    ASSERT_GE(j, 0);
    EXPECT_EQ(tjoints[j].next, -1);
    int f = tjoints[j].edge / 4, k = tjoints[j].edge % 4;
    EXPECT_EQ(f, 5);
    uint16_t a[3], b[3];
    cornerposfixed(big, 0, 0, 0, 16, a, triangulationcorner(big, f, k), false);
    cornerposfixed(big, 0, 0, 0, 16, b, triangulationcorner(big, f, (k + 1) % 4), false);
    EXPECT_EQ(a[0], 16 * 8);
    EXPECT_EQ(b[0], 16 * 8);
    // the line runs along y with step 1: the parameter is y in eighths
    EXPECT_EQ(tjoints[j].param, 8 * 8);
}

TEST_F(tjointtest, eachpointaddsonetriangle)
{
    mixedfloor();
    filltjoints = 0;
    rebuildworldgeometry(false);
    int plain = alltrianglecount();
    EXPECT_EQ(tjoints.length, 0);
    filltjoints = 1;
    rebuildworldgeometry(false);
    EXPECT_EQ(tjoints.length, 2);
    EXPECT_EQ(alltrianglecount(), plain + 2);
}

TEST_F(tjointtest, identicaledgesgivenopoints)
{
    makeworld(10, cubesolidword);
    hollowcell();
    findalltjoints();
    EXPECT_EQ(tjoints.length, 0);
    EXPECT_FALSE(anychain(octroot));
}

TEST_F(tjointtest, withoutfilltjointstherebuildleaveseverychainempty)
{
    mixedfloor();
    findalltjoints();
    ASSERT_TRUE(anychain(octroot));
    filltjoints = 0;
    rebuildworldgeometry(false);
    EXPECT_EQ(tjoints.length, 0);
    EXPECT_FALSE(anychain(octroot));
}

TEST_F(tjointtest, buildersettingsrebuildtheworld)
{
    struct
    {
        const char *name;
        int *storage;
    } settings[] = {{"vacubemax", &vacubemax}, {"vacubesize", &vacubesize}, {"vacubemin", &vacubemin},
                    {"filltjoints", &filltjoints}, {"vbosize", &vbosize}, {"floatvtx", &floatvtx}};
    for(auto &t : settings)
    {
        mixedfloor();
        freesubtreearrays(octroot);
        ASSERT_EQ(vertexarrays.length, 0);
        setintvar(t.name, *t.storage, true);
        EXPECT_GT(vertexarrays.length, 0) << t.name;
    }
}

// a probe the next collection drops: no map entity stands behind it (and
// without a GL context nothing may be captured)
TEST_F(tjointtest, onlyrecalcrefreshestheenvironmentmaps)
{
    bool savedcube = capcubemap;
    capcubemap = true;
    mixedfloor();
    envprobes.shrink(0);
    envprobes.append(envprobe{128, 0, vec3(0, 0, 0), 0});
    setintvar("vacubemax", vacubemax, true);
    EXPECT_GT(vertexarrays.length, 0);
    EXPECT_EQ(envprobes.length, 1);
    delete[] runscript("recalc");
    EXPECT_GT(vertexarrays.length, 0);
    EXPECT_EQ(envprobes.length, 0);
    capcubemap = savedcube;
}

TEST_F(tjointtest, lodsizegoesstraightintothemapheader)
{
    int saved = lodsize;
    uint8_t savedbyte = curmapheader.lodsize;
    setintvar("lodsize", 77, true);
    EXPECT_EQ(curmapheader.lodsize, 77);
    EXPECT_EQ(vertexarrays.length, 0);
    lodsize = saved;
    curmapheader.lodsize = savedbyte;
}

// The points of one line by the rules as they read: each edge walks the list
// of kept edges, sorted by start, from its head; then one sweep with every
// earlier edge that still reaches the current one.
namespace
{
    struct refedge
    {
        int start, length, flags, next;
        int end() const { return start + length; }
    };

    std::vector<std::pair<int, int>> referencepoints(std::vector<refedge> edges)
    {
        int head = -1;
        for(int i = 0; i < int(edges.size()); i++)
        {
            refedge &e = edges[i];
            int *link = &head;
            bool dropped = false;
            while(*link >= 0 && !dropped)
            {
                refedge &o = edges[*link];
                if(o.start > e.start) break;
                if(!(o.flags & edgeshared) && o.start == e.start && o.length == e.length) o.flags |= edgeshared, dropped = true;
                else if(o.flags & edgeshared && e.end() <= o.end()) dropped = true;
                else
                {
                    if(o.end() == e.start) e.flags &= ~edgestartfree;
                    link = &o.next;
                }
            }
            if(dropped) continue;
            for(int later = *link; later >= 0; later = edges[later].next)
                if(edges[later].start == e.end()) e.flags &= ~edgeendfree;
            e.next = *link;
            *link = i;
        }
        std::vector<int> order, active;
        for(int i = head; i >= 0; i = edges[i].next) order.push_back(i);
        std::vector<std::pair<int, int>> points;
        for(int r : order)
        {
            const refedge &R = edges[r];
            std::vector<int> still;
            for(int p : active)
            {
                const refedge &P = edges[p];
                if(R.start >= P.end()) continue;
                still.push_back(p);
                if(!(P.flags & edgeshared))
                {
                    if(R.flags & edgestartfree && P.start < R.start) points.push_back({p, R.start});
                    if(R.flags & edgeendfree && R.end() > P.start && R.end() < P.end()) points.push_back({p, R.end()});
                }
                if(!(R.flags & edgeshared))
                {
                    if(P.flags & edgestartfree && P.start > R.start && P.start < R.end()) points.push_back({r, P.start});
                    if(P.flags & edgeendfree && P.end() > R.start && P.end() < R.end()) points.push_back({r, P.end()});
                }
            }
            active = still;
            active.push_back(r);
        }
        std::sort(points.begin(), points.end());
        return points;
    }

    std::vector<std::pair<int, int>> linepoints(const std::vector<refedge> &input)
    {
        std::vector<tjointedge> edges(input.size());
        std::vector<tjointedge *> pointers;
        for(size_t i = 0; i < input.size(); i++)
        {
            edges[i] = tjointedge{nullptr, input[i].start, uint16_t(input[i].length), uint8_t(i & 0xFF), uint8_t(input[i].flags)};
            pointers.push_back(&edges[i]);
        }
        dynarray<linepoint> found;
        findlinetjoints(pointers.data(), int(pointers.size()), found);
        std::vector<std::pair<int, int>> points;
        for(const linepoint &p : found) points.push_back({p.edge, p.param});
        std::sort(points.begin(), points.end());
        return points;
    }
}

// short and long lines, crowded so that edges repeat, nest, touch and overlap
TEST_F(tjointtest, linepointsmatchthereferenceonrandomlines)
{
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    int compared = 0, withpoints = 0;
    for(int trial = 0; trial < 600; trial++)
    {
        int count = 2 + next(trial % 3 ? 40 : 400);
        int span = 4 + next(count + 8);
        int longest = 1 + next(trial % 4 ? 8 : span);
        std::vector<refedge> edges;
        for(int i = 0; i < count; i++)
            edges.push_back(refedge{next(span), 1 + next(longest), edgestartfree | edgeendfree | (next(2) ? edgereversed : 0), -1});
        // every fifth line of one length on one lattice, as cube faces lie, half of
        // them with one edge moved off it by a unit
        if(trial % 5 == 0)
        {
            int length = 2 + next(4), phase = next(length);
            for(refedge &e : edges)
            {
                e.start = phase + length * next(span);
                e.length = length;
            }
            if(next(2)) edges[next(count)].start++;
        }
        std::vector<std::pair<int, int>> want = referencepoints(edges), got = linepoints(edges);
        ASSERT_EQ(got, want) << "trial " << trial << ", " << count << " edges";
        compared++;
        if(!want.empty()) withpoints++;
    }
    EXPECT_EQ(compared, 600);
    EXPECT_GT(withpoints, 300);
}

// A row of 32 cubes of size 16 beside a row split into 8-cubes: their tops
// meet on one line of 96 edges, and each long edge gets its middle point.
TEST_F(tjointtest, longlinegetsapointineverylongedge)
{
    makeworld(10, cubeemptyword);
    for(int x = 0; x < 512; x += 16)
    {
        place(x, 0, 0, 16, cubesolidword);
        for(int i = 0; i < 8; i++) place(x + 8 * (i & 1), 16 + 8 * ((i >> 1) & 1), 8 * (i >> 2), 8, cubesolidword);
    }
    findalltjoints();
    for(int x = 0; x < 512; x += 16)
    {
        cube &c = leafat(x, 0, 0);
        ASSERT_NE(c.extinfo, nullptr) << x;
        int top = 0;
        for(int j = c.extinfo->vaslot; j >= 0; j = tjoints[j].next)
        {
            if(tjoints[j].edge / 4 != 5) continue;
            top++;
            EXPECT_EQ(tjoints[j].param, (x + 8) * 8) << x;
        }
        EXPECT_EQ(top, 1) << x;
    }
    filltjoints = 0;
    rebuildworldgeometry(false);
    int plain = alltrianglecount();
    filltjoints = 1;
    rebuildworldgeometry(false);
    EXPECT_EQ(alltrianglecount(), plain + tjoints.length);
}

// The build right after the t-joint pass reads the face visibility the pass
// kept; the faces it marks and draws are those it finds looking up neighbours.
TEST_F(tjointtest, buildafterthepassseesthefacesitwouldlookup)
{
    mixedfloor();
    place(64, 64, 0, 16, cubesolidword);
    setmaterial(place(80, 64, 0, 16), materialnoclip);
    place(96, 96, 0, 8, cubesolidword);
    struct record
    {
        std::vector<int> facevis;
        std::vector<int> masks;
        int triangles = 0;
    };
    auto collect = [](record &r) {
        std::vector<cube *> stack = {octroot};
        while(!stack.empty())
        {
            cube *c = stack.back();
            stack.pop_back();
            for(int i = 0; i < 8; i++)
            {
                r.facevis.push_back(c[i].extinfo ? c[i].extinfo->facevis : -1);
                if(c[i].subcubes)
                {
                    r.masks.push_back(cubefacemasks(c[i])[0]);
                    r.masks.push_back(cubefacemasks(c[i])[1]);
                    stack.push_back(c[i].subcubes);
                }
            }
        }
        r.triangles = alltrianglecount();
    };
    auto clearfacevis = [](cube *c, auto &self) -> void {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].extinfo) c[i].extinfo->facevis = 0;
            if(c[i].subcubes) self(c[i].subcubes, self);
        }
    };
    record withpass, lookedup;
    rebuildworldgeometry(false);
    collect(withpass);
    freesubtreearrays(octroot);
    clearfacevis(octroot, clearfacevis);
    buildvertexarrays();
    collect(lookedup);
    EXPECT_EQ(withpass.facevis, lookedup.facevis);
    EXPECT_EQ(withpass.masks, lookedup.masks);
    // freeing the arrays dropped the chains: each point drew one more triangle
    EXPECT_EQ(withpass.triangles, lookedup.triangles + tjoints.length);
    int openfaces = 0;
    for(int v : withpass.facevis) if(v > 0) openfaces++;
    EXPECT_GT(openfaces, 0);
}

// a world of mixed sizes, shapes and materials
static void randomworld(uint32_t seed, int places)
{
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for(int k = 0; k < places; k++)
    {
        int size = 8 << next(5), span = 1024 / size;
        cube &c = worldtest::place(next(span) * size, next(span) * size, next(span) * size, size);
        if(c.subcubes) continue;
        switch(next(5))
        {
            case 0: c.setshape(cubeemptyword); break;
            case 1: c.setshape(cubesolidword); break;
            case 2: c.setshape(cubesolidword); c.setedgeword(2, 0x40404040u); break; // half as high
            case 3: c.setshape(cubesolidword); worldtest::setmaterial(c, materialnoclip); break;
            case 4: c.setshape(cubesolidword); c.setedgeword(0, 0x80808020u); break; // one x edge cut short
        }
    }
}

// The pass finds each leaf's neighbours by way of its parent's; every face
// must get the bits a lookup of its own neighbour gives.
TEST_F(tjointtest, passfacebitsmatchalookupofeachface)
{
    makeworld(10, cubesolidword);
    randomworld(12345, 600);
    findalltjoints();
    int checked = 0;
    auto walk = [&](cube *c, int x, int y, int z, int size, auto &self) -> void {
        for(int i = 0; i < 8; i++)
        {
            ivec3 o = childorigin(ivec3(x, y, z), i, size);
            if(c[i].subcubes)
            {
                self(c[i].subcubes, o.x, o.y, o.z, size / 2, self);
                continue;
            }
            if(c[i].isempty()) continue;
            const cubeextension *e = c[i].extinfo;
            for(int f = 0; f < 6; f++)
            {
                int want = facevisibility(c[i], f, o.x, o.y, o.z, size);
                int got = e ? ((e->passvisible >> f & 1) ? facevisiblebit : 0) | ((e->passopen >> f & 1) ? faceopenbit : 0) : 0;
                ASSERT_EQ(got, want) << o.x << " " << o.y << " " << o.z << " size " << size << " face " << f;
                checked++;
            }
        }
    };
    walk(octroot, 0, 0, 0, 512, walk);
    EXPECT_GT(checked, 3000);
}

// A walk on threads joins its parts in the order one walk meets them: the
// same points in the same order, the same kept bits and chains.
TEST_F(tjointtest, walkonthreadsgivesthesamepointsasonewalk)
{
    struct record
    {
        std::vector<int> points, leaves;
    };
    auto collect = [](record &r) {
        for(const tjoint &t : tjoints)
        {
            r.points.push_back(t.next);
            r.points.push_back(t.param);
            r.points.push_back(t.edge);
        }
        std::vector<cube *> stack = {octroot};
        while(!stack.empty())
        {
            cube *c = stack.back();
            stack.pop_back();
            for(int i = 0; i < 8; i++)
            {
                if(c[i].subcubes) stack.push_back(c[i].subcubes);
                const cubeextension *e = c[i].extinfo;
                r.leaves.push_back(e ? e->passvisible | e->passopen << 6 | (e->vaslot + 1) << 12 : -1);
            }
        }
    };
    for(uint32_t seed : {7u, 99u})
    {
        record one, many;
        for(int threads : {1, 4})
        {
            makeworld(10, cubesolidword);
            randomworld(seed, 3000);
            tjoints.shrink(0);
            settjointwalkthreads(threads, 0);
            findalltjoints();
            collect(threads == 1 ? one : many);
        }
        settjointwalkthreads(0, 4096);
        EXPECT_GT(one.points.size(), 30u);
        EXPECT_EQ(one.points, many.points);
        EXPECT_EQ(one.leaves, many.leaves);
    }
}

// Every point the pass finds, by cube: the chain of each leaf in walk order.
static std::vector<std::vector<std::pair<int, int>>> passchains()
{
    std::vector<std::vector<std::pair<int, int>>> out;
    auto walk = [&](cube *c, auto &self) -> void {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].subcubes) self(c[i].subcubes, self);
            else if(c[i].extinfo && c[i].extinfo->vaslot >= 0)
            {
                out.emplace_back();
                for(int j = c[i].extinfo->vaslot; j >= 0; j = tjoints[j].next) out.back().push_back({tjoints[j].edge, tjoints[j].param});
            }
        }
    };
    walk(octroot, walk);
    return out;
}

// The same points by one solve of the whole world: every visible face's
// edges, looked up face by face, put on their exact lines in walk order, and
// each line solved at once; each cube's points sorted as its chain is.
static std::vector<std::vector<std::pair<int, int>>> wholeworldchains()
{
    struct lineedge
    {
        tjointedge e;
        int step[3], origin[3], axis;
    };
    std::vector<lineedge> edges;
    auto addedge = [&](cube &c, int edgebyte, const int from[3], const int to[3]) {
        int a[3], b[3], d[3];
        for(int k = 0; k < 3; k++) a[k] = from[k], b[k] = to[k], d[k] = to[k] - from[k];
        if(!d[0] && !d[1] && !d[2]) return;
        lineedge l;
        l.e = tjointedge{&c, 0, 0, uint8_t(edgebyte), uint8_t(edgestartfree | edgeendfree)};
        l.axis = edgedominantaxis(d);
        if(d[l.axis] < 0)
        {
            l.e.flags |= edgereversed;
            for(int k = 0; k < 3; k++) std::swap(a[k], b[k]), d[k] = -d[k];
        }
        reduceedgestep(d);
        int sa = a[l.axis] / d[l.axis];
        for(int k = 0; k < 3; k++) l.step[k] = d[k], l.origin[k] = a[k] - sa * d[k];
        l.e.start = sa;
        l.e.length = uint16_t(b[l.axis] / d[l.axis] - sa);
        edges.push_back(l);
    };
    auto walk = [&](cube *c, const ivec3 &o, int size, auto &self) -> void {
        for(int i = 0; i < 8; i++)
        {
            ivec3 co = childorigin(o, i, size);
            if(c[i].subcubes)
            {
                self(c[i].subcubes, co, size / 2, self);
                continue;
            }
            if(c[i].isempty()) continue;
            const cubeextension *e = c[i].extinfo;
            ivec3 block = blockorigin(co);
            for(int f = 0; f < 6; f++)
            {
                if(!(facevisibility(c[i], f, co.x, co.y, co.z, size) & facevisiblebit)) continue;
                uint16_t v[4][3];
                if(e && e->mergedfaces & (1 << f))
                {
                    if(!(e->mergeroots & (1 << f)) || !e->mergerecs) continue;
                    facevertices(c[i], f, co, size, e->mergerecs[__builtin_popcount(e->mergeroots & ((1 << f) - 1))], v, nullptr);
                }
                else trianglecornersfixed(c[i], co.x, co.y, co.z, size, f, v);
                int corners[4][3];
                for(int k = 0; k < 4; k++)
                    for(int a = 0; a < 3; a++) corners[k][a] = v[k][a] + block[a] * 8;
                for(int k = 0; k < 4; k++) addedge(c[i], 4 * f + k, corners[k], corners[(k + 1) % 4]);
            }
        }
    };
    walk(octroot, ivec3(0, 0, 0), worldspan / 2, walk);
    std::vector<int> order(edges.size());
    for(size_t i = 0; i < order.size(); i++) order[i] = int(i);
    auto lineof = [&](int i) {
        const lineedge &l = edges[i];
        return std::vector<int>{l.step[0], l.step[1], l.step[2], l.origin[0], l.origin[1], l.origin[2]};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lineof(a) < lineof(b); });
    std::map<const cube *, std::vector<std::pair<int, int>>> bycube;
    for(size_t a = 0; a < order.size();)
    {
        size_t b = a + 1;
        while(b < order.size() && lineof(order[b]) == lineof(order[a])) b++;
        std::vector<tjointedge *> line;
        for(size_t i = a; i < b; i++) line.push_back(&edges[order[i]].e);
        dynarray<linepoint> found;
        findlinetjoints(line.data(), int(line.size()), found);
        const lineedge &l = edges[order[a]];
        for(const linepoint &p : found)
        {
            const tjointedge &e = *line[p.edge];
            int param = ((p.param * l.step[l.axis] + l.origin[l.axis]) & 0x7fff) / l.step[l.axis];
            bycube[e.owner].push_back({e.edge, e.flags & edgereversed ? -param : param});
        }
        a = b;
    }
    std::vector<std::vector<std::pair<int, int>>> out;
    auto collect = [&](cube *c, auto &self) -> void {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].subcubes) self(c[i].subcubes, self);
            else if(bycube.count(&c[i]))
            {
                std::vector<std::pair<int, int>> points = bycube[&c[i]];
                std::sort(points.begin(), points.end());
                for(auto &p : points) p.second = p.second < 0 ? -p.second : p.second;
                out.push_back(points);
            }
        }
    };
    collect(octroot, collect);
    return out;
}

// Each line is solved inside the smallest cube array that holds it whole, on
// one thread or four; the points equal one solve of the whole world, also
// where merged faces reach past their cubes into arrays walked before them.
TEST_F(tjointtest, linessolvedarraybyarrayfindthepointsofthewholeworld)
{
    int savedmerge = maxmerge;
    for(uint32_t seed : {3u, 977u})
        for(int merge : {0, 6, 8})
            for(int threads : {1, 4})
            {
                makeworld(10, cubesolidword);
                randomworld(seed, 2500);
                if(merge)
                {
                    auto texture = [](cube *c, auto &self) -> void {
                        for(int i = 0; i < 8; i++)
                        {
                            if(c[i].subcubes) self(c[i].subcubes, self);
                            else for(int f = 0; f < 6; f++) c[i].facetex[f] = uint16_t(1 + (i & 1));
                        }
                    };
                    texture(octroot, texture);
                    maxmerge = merge;
                    mergeallfaces();
                }
                tjoints.shrink(0);
                settjointwalkthreads(threads, 0);
                findalltjoints();
                settjointwalkthreads(0, 4096);
                std::vector<std::vector<std::pair<int, int>>> got = passchains(), want = wholeworldchains();
                size_t points = 0;
                for(auto &c : want) points += c.size();
                EXPECT_GT(points, 100u) << seed;
                EXPECT_EQ(got, want) << "seed " << seed << ", maxmerge " << merge << ", threads " << threads;
            }
    maxmerge = savedmerge;
}
