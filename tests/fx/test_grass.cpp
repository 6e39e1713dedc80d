// Grass without GL: the scan conversion of a triangle onto the grid, group
// records, lightmap colours, the lists an array builds once and a new grid
// spacing frees, the density and taper by distance, the water views' cut
// and the quads of a sample.
#include <math.h>
#include <vector>
#include "tests/fx/particlefixture.h"
#include "engine/fx/grassinternal.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"

namespace
{
    struct sample
    {
        int x, y;
        bool operator==(const sample &o) const { return x == o.x && y == o.y; }
    };

    struct grassfixture : particletest
    {
        vertexarray va;
        void SetUp() override
        {
            particletest::SetUp();
            va.cellorigin = ivec3(0, 0, 0);
            va.cellsize = 1024;
            va.grasssamples = new dynarray<uint8_t>;
            curmapheader.ambient = 25;
            runscript("grassgrid 6; grasswidth 6; grassheight 8; grassdist 500; grasstaper 200; grasssamples 50; "
                      "grasslod 25; grasslodz 150; grassrand 30; grassbillboard 1; grasstest 0");
        }
        void TearDown() override
        {
            delete va.grasssamples;
            va.grasssamples = nullptr;
            delete va.grassfaces;
            va.grassfaces = nullptr;
            particletest::TearDown();
        }
        void raster(const vec3 a, const vec3 b, const vec3 c, const lmpage *page = nullptr)
        {
            const vec3 corners[3] = { a, b, c };
            const grassuv uv[3] = { { 10, 20 }, { 10, 20 }, { 10, 20 } };
            rastergrasstriangle(&va, corners, uv, page);
        }
        int records() const { return va.grasssamples->length / grassrecordsize; }
        const uint8_t *record(int i) const { return va.grasssamples->data + i * grassrecordsize; }
        std::vector<sample> samples() const
        {
            std::vector<sample> s;
            for(int i = 0; i < records(); i++)
                if(grasskind(record(i)) == 0) s.push_back({ grassword(record(i), 0), grassword(record(i), 2) });
            return s;
        }
    };
}

TEST_F(grassfixture, atriangleissampledstrictlyinsideonthegridwithitsrightedge)
{
    // the lowest corner on row 0 makes nothing there; the left edge at x 0 takes no
    // sample; the right edge x = 24 - y takes one on every row; the apex lies on the grid
    raster(vec3(0, 0, 512), vec3(24, 0, 512), vec3(0, 24, 512));
    std::vector<sample> want = { { 6, 6 }, { 12, 6 }, { 18, 6 }, { 6, 12 }, { 12, 12 }, { 6, 18 }, { 0, 24 } };
    EXPECT_EQ(samples(), want);
    // corners far from the centroid: a group record first, with its count and radius
    ASSERT_EQ(records(), 8);
    const uint8_t *g = record(0);
    EXPECT_EQ(grasskind(g), int(grassgroupbit));
    EXPECT_EQ(grassword(g, 0) & 0x3FFF, 8);
    EXPECT_EQ(grassword(g, 2), 8);
    EXPECT_EQ(grassword(g, 4), 512 * 4);
    EXPECT_EQ(grassword(g, 6), int(sqrtf(16 * 16 + 8 * 8) + 6));
    EXPECT_EQ(grassword(g, 8), 7);
    // the height in quarter units; no lightmap page: the map's ambient value
    EXPECT_EQ(grassword(record(1), 4), 512 * 4);
    EXPECT_EQ(record(1)[6], 25);
    EXPECT_EQ(record(1)[8], 25);
}

TEST_F(grassfixture, degenerateandreversedtrianglesmakenothing)
{
    struct row
    {
        vec3 a, b, c;
    } const rows[] = {
        { vec3(0, 0, 0), vec3(24, 0, 0), vec3(48, 0, 0) },   // no vertical extent
        { vec3(0, 0, 0), vec3(0, 12, 0), vec3(0, 24, 0) },   // no horizontal extent
        { vec3(0, 0, 0), vec3(0, 0, 0), vec3(12, 12, 0) },   // two corners in one
    };
    for(const row &r : rows)
    {
        raster(r.a, r.b, r.c);
        EXPECT_EQ(records(), 0);
    }
}

TEST_F(grassfixture, atriangleclosetoitscentroidgetsnogroup)
{
    raster(vec3(0, 0, 512), vec3(6, 0, 512), vec3(0, 6, 512));
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(grasskind(record(0)), 0);
    EXPECT_EQ(samples(), std::vector<sample>({ { 0, 6 } }));
}

TEST_F(grassfixture, samplestaketheirlumelandpagesfrommapdataarechecked)
{
    lmpage page;
    uint8_t *l = &page.lmdata[(20 * lmpagesize + 10) * 3];
    l[0] = 200, l[1] = 150, l[2] = 100;
    uint8_t *corner = &page.lmdata[(511 * lmpagesize + 511) * 3];
    corner[0] = 7;
    raster(vec3(0, 0, 512), vec3(24, 0, 512), vec3(0, 24, 512), &page);
    EXPECT_EQ(record(1)[6], 200);
    EXPECT_EQ(record(1)[7], 150);
    EXPECT_EQ(record(1)[8], 100);
    // coordinates past the page read its last lumel
    va.grasssamples->shrink(0);
    const vec3 corners[3] = { vec3(0, 0, 512), vec3(6, 0, 512), vec3(0, 6, 512) };
    const grassuv far[3] = { { 511.99f, 600 }, { 511.99f, 600 }, { 511.99f, 600 } };
    rastergrasstriangle(&va, corners, far, &page);
    EXPECT_EQ(record(0)[6], 7);
    // reserved ids and ids past the pages have no page
    EXPECT_EQ(grasspage(lmidbright), nullptr);
    EXPECT_EQ(grasspage(lmidreserved + lmpages.length), nullptr);
}

TEST_F(grassfixture, anarraysamplesonceandanewgridfreesthelists)
{
    delete va.grasssamples;
    va.grasssamples = nullptr;
    va.grassfaces = new dynarray<grassface>;
    // two faces of slot 6, one of slot 1: a 24 x 24 square at height 512 (eighths)
    for(int slot : { 6, 6, 1 })
    {
        grassface &f = va.grassfaces->appendnew();
        const uint16_t c[4][2] = { { 0, 0 }, { 24, 0 }, { 24, 24 }, { 0, 24 } };
        for(int i = 0; i < 4; i++)
        {
            f.corners[i][0] = uint16_t(c[i][0] * 8);
            f.corners[i][1] = uint16_t(c[i][1] * 8);
            f.corners[i][2] = uint16_t(512 * 8);
        }
        f.surface = nullptr;
        f.slot = uint16_t(slot);
    }
    buildgrasssamples(&va);
    ASSERT_NE(va.grasssamples, nullptr);
    std::vector<int> switches;
    int samplecount = 0;
    for(int i = 0; i < records(); i++)
    {
        if(grasskind(record(i)) == grasstexturebit) switches.push_back(grassword(record(i), 6));
        else if(grasskind(record(i)) == 0) samplecount++;
    }
    EXPECT_EQ(switches, std::vector<int>({ 6, 1 }));
    // each square: rows 6..24, columns 6..24 strictly after x 0, shared diagonal points once per triangle
    EXPECT_GT(samplecount, 3 * 16);
    const dynarray<uint8_t> *built = va.grasssamples;
    int length = built->length;
    buildgrasssamples(&va);
    EXPECT_EQ(va.grasssamples, built);
    EXPECT_EQ(va.grasssamples->length, length);

    vertexarrays.append(&va);
    runscript("grassgrid 8");
    vertexarrays.removeall(&va);
    EXPECT_EQ(va.grasssamples, nullptr);
}

TEST_F(grassfixture, densityfallswithdistanceandheight)
{
    struct row
    {
        int lod;
        float dist, dz;
        int pairs;
    } const rows[] = {
        { 25, 0, 0, 3 }, { 25, 50, 0, 2 }, { 25, 1000, 0, 1 },
        { 25, 100, 100, 3 },  // 150% of the height comes off the distance
        { 0, 1000, 0, 3 },    // no thinning distance: no thinning
    };
    for(const row &r : rows)
    {
        grasslod = r.lod;
        EXPECT_EQ(grassquadpairs(r.dist, r.dz), r.pairs) << r.lod << " " << r.dist;
    }
}

TEST_F(grassfixture, bladesshrinkoverthetaper)
{
    struct row
    {
        int taper;
        float d, factor;
    } const rows[] = { { 200, 100, 1 }, { 200, 300, 1 }, { 200, 400, 0.5f }, { 200, 500, 0 }, { 0, 499, 1 } };
    for(const row &r : rows)
    {
        grasstaper = r.taper;
        EXPECT_FLOAT_EQ(grasssizefactor(r.d), r.factor) << r.taper << " " << r.d;
    }
}

TEST_F(grassfixture, waterviewsdrawonlytheirsideoftheplane)
{
    struct row
    {
        bool reflect;
        int refract;
        float low, high;
        bool hidden;
    } const rows[] = {
        { false, -1, 510, 518, false }, { false, -1, 521, 529, true },  // refraction from above: below only
        { false, 1, 510, 518, true },   { false, 1, 515, 525, false },  // from below: what reaches above
        { true, 0, 515, 525, false },   { true, 0, 500, 510, true },    // reflection: above
    };
    for(const row &r : rows)
    {
        inreflectpass = r.reflect;
        refractmode = r.refract;
        reflectz = 520;
        EXPECT_EQ(grasshidden(currentgrassview(), r.low, r.high), r.hidden) << r.reflect << r.refract << r.low;
    }
    clearpasses(); // the main view hides nothing
    EXPECT_FALSE(grasshidden(currentgrassview(), 5000, 5008));
}

TEST_F(grassfixture, quadsofasample)
{
    grassrand = 0;
    vec3 p(100, 100, 512);
    // three pairs: crossing blades along y (even) and x (odd), spread over the grid cell
    for(int j = 0; j < 6; j++)
    {
        grassquad q = makegrassquad(1234, p, 1000, j, 1, 3, 512);
        ASSERT_TRUE(q.drawn);
        vec3 along = q.corners[3] - q.corners[0];
        EXPECT_NEAR(along.length(), 6, 1e-4f);
        EXPECT_NEAR(j & 1 ? along.x : along.y, 6, 1e-4f) << j;
        EXPECT_NEAR(q.corners[1].z - q.corners[0].z, 8, 1e-4f);
        float shift = -3 + (j / 2) * 2.0f;
        EXPECT_NEAR(j & 1 ? q.corners[0].y : q.corners[0].x, 100 + shift, 1e-4f) << j;
        EXPECT_NEAR(q.s1 - q.s0, 64 * 6 / 512.0f, 1e-6f);
    }
    EXPECT_FALSE(makegrassquad(1234, p, 1000, 6, 1, 3, 512).drawn);
    // half height at the taper's middle
    EXPECT_NEAR(makegrassquad(1234, p, 1000, 0, 0.5f, 3, 512).corners[1].z, 516, 1e-4f);
    // one pair faces the camera: the odd quad goes
    EXPECT_TRUE(makegrassquad(1234, p, 1000, 0, 1, 1, 512).drawn);
    EXPECT_FALSE(makegrassquad(1234, p, 1000, 1, 1, 1, 512).drawn);
    // debugging: flat quads, then none sent
    grasstest = 1;
    grassquad flat = makegrassquad(1234, p, 10, 0, 1, 3, 512);
    EXPECT_TRUE(flat.drawn);
    EXPECT_EQ(flat.corners[1], flat.corners[0]);
    grasstest = 2;
    EXPECT_FALSE(makegrassquad(1234, p, 10, 0, 1, 3, 512).drawn);
    grasstest = 0;
}

TEST_F(grassfixture, samplesaregreywithoutlightsandfullbrightinediting)
{
    struct row
    {
        int nolights, fullbright;
        bool editing;
        int red;
    } const rows[] = { { 0, 0, false, 200 }, { 1, 0, false, 128 }, { 0, 1, true, 128 }, { 0, 1, false, 200 } };
    const uint8_t r[grassrecordsize] = { 0, 0, 0, 0, 0, 0, 200, 150, 100, 0 };
    for(const row &x : rows)
    {
        nolights = x.nolights;
        fullbright = x.fullbright;
        ineditmode = x.editing;
        uint8_t c[3];
        grasscolour(r, c);
        EXPECT_EQ(c[0], x.red) << x.nolights << x.fullbright << x.editing;
        EXPECT_EQ(c[2], x.red == 128 ? 128 : 100);
    }
    nolights = fullbright = 0;
    ineditmode = false;
}
