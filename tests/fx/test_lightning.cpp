// Lightning without GL: when the shared jitter tables are renewed, how many
// segments a bolt gets, where its cross-sections lie, that bolts from one
// start share their offsets, and the strength by blend.
#include <math.h>
#include "tests/fx/particlefixture.h"

namespace
{
    // the centre of cross-section i of a strip
    vec3 section(const boltvertex *v, int i) { return (v[2 * i].pos + v[2 * i + 1].pos) * 0.5f; }
    // how far a point lies from the line through o along unit dir
    float offline(const vec3 &p, const vec3 &o, const vec3 &dir)
    {
        vec3 r = p - o;
        return (r - dir * r.dot(dir)).length();
    }
    const boltwindow whole = { 0, 0, 1, 1 };
    const vec3 eye(500, 400, 600);

    struct jittertest : particletest
    {
        int savedmillis = lnjittermillis, savedradius = lnjitterradius;
        void TearDown() override
        {
            lnjittermillis = savedmillis;
            lnjitterradius = savedradius;
            lastjitter = 0;
            for(int i = 0; i < jittercount; i++) jitterx[i] = jittery[i] = 0;
            particletest::TearDown();
        }
    };
}

TEST_F(jittertest, thetablesarerenewedpastintervalalignedtoit)
{
    lnjittermillis = 100;
    lastjitter = 0;
    struct row
    {
        int clock;
        bool renewed;
        int last;
    } const rows[] = { { 0, false, 0 }, { 50, false, 0 }, { 101, true, 100 }, { 150, false, 100 }, { 250, true, 200 },
                       { 302, true, 300 } };
    for(const row &r : rows)
    {
        EXPECT_EQ(renewjitter(r.clock), r.renewed) << r.clock;
        EXPECT_EQ(lastjitter, r.last) << r.clock;
    }
    // without an interval every step renews
    lnjittermillis = 0;
    EXPECT_TRUE(renewjitter(303));
    EXPECT_TRUE(renewjitter(303));
    EXPECT_EQ(lastjitter, 303);
}

TEST_F(jittertest, offsetsstaywithintheradius)
{
    struct row
    {
        int radius;
    } const rows[] = { { 0 }, { 2 }, { 100 } };
    for(const row &r : rows)
    {
        lnjitterradius = r.radius;
        lastjitter = -1000;
        ASSERT_TRUE(renewjitter(0));
        int widest = 0;
        for(int i = 0; i < jittercount; i++)
        {
            EXPECT_LE(abs(jitterx[i]), r.radius);
            EXPECT_LE(abs(jittery[i]), r.radius);
            widest = std::max(widest, std::max(abs(jitterx[i]), abs(jittery[i])));
        }
        if(r.radius == 2) { EXPECT_EQ(widest, 2); }
    }
}

TEST_F(jittertest, boltsgettwotosixtyfoursegments)
{
    struct row
    {
        float length;
        int segments;
    } const rows[] = { { 1, 2 }, { 10, 2 }, { 16, 2 }, { 17, 3 }, { 100, 13 }, { 512, 64 }, { 1000, 64 } };
    for(const row &r : rows) EXPECT_EQ(boltsegments(r.length), r.segments) << r.length;
}

TEST_F(jittertest, crosssectionsstepalongtheboltandthelastreachestheend)
{
    struct row
    {
        float length;
        int segments;
    } const rows[] = { { 10, 2 }, { 1000, 64 } };
    lnjitterradius = 0;
    lastjitter = -1000;
    renewjitter(0);
    for(const row &r : rows)
    {
        vec3 o(100, 200, 300), d = o + vec3(0, 0, r.length);
        boltvertex v[maxboltvertices];
        ASSERT_EQ(makebolt(o, d, 0.5f, eye, whole, v), 2 * (r.segments + 1)) << r.length;
        float step = r.length / (r.segments + 1);
        for(int i = 0; i < r.segments; i++)
        {
            // straight without jitter: each inner point one step beyond the last
            EXPECT_NEAR(section(v, i).z, o.z + i * step, 0.01f) << r.length << " " << i;
            EXPECT_NEAR(offline(section(v, i), o, vec3(0, 0, 1)), 0, 1e-4f);
            // the band is 2 x size wide, across the bolt
            EXPECT_NEAR(v[2 * i].pos.distanceto(v[2 * i + 1].pos), 1.0f, 1e-4f);
            EXPECT_NEAR((v[2 * i + 1].pos - v[2 * i].pos).z, 0, 1e-4f);
            // the texture runs forward and back
            EXPECT_EQ(v[2 * i].u, i & 1 ? 1.0f : 0.0f);
            EXPECT_EQ(v[2 * i].v, 1.0f);
            EXPECT_EQ(v[2 * i + 1].v, 0.0f);
        }
        EXPECT_NEAR(section(v, r.segments).distanceto(d), 0, 1e-3f) << r.length;
    }
    // nothing to draw without a length
    boltvertex v[maxboltvertices];
    EXPECT_EQ(makebolt(eye, eye, 1, vec3(0, 0, 0), whole, v), 0);
}

TEST_F(jittertest, boltsfromonestartsharetheiroffsets)
{
    lnjitterradius = 2;
    lastjitter = -1000;
    renewjitter(0);
    vec3 o(100, 200, 300), up(0, 0, 1);
    EXPECT_EQ(firstjitter(o), firstjitter(o + vec3(0.3f, 0.3f, 0.3f))); // the same integer part of the sum
    boltvertex a[maxboltvertices], b[maxboltvertices];
    int na = makebolt(o, o + up * 100, 0.5f, eye, whole, a), nb = makebolt(o, o + up * 200, 0.5f, eye, whole, b);
    ASSERT_GT(na, 6);
    ASSERT_GT(nb, na);
    // the displacement of each inner point from where the straight steps would put it
    float stepa = 100.0f / (na / 2), stepb = 200.0f / (nb / 2);
    bool bent = false;
    for(int i = 1; i + 1 < na / 2; i++)
    {
        vec3 da = section(a, i) - (o + up * (i * stepa)), db = section(b, i) - (o + up * (i * stepb));
        EXPECT_NEAR(da.x, db.x, 1e-3f) << i;
        EXPECT_NEAR(da.y, db.y, 1e-3f) << i;
        bent |= da.x != 0 || da.y != 0;
    }
    EXPECT_TRUE(bent);
}

TEST_F(jittertest, strengthisfullfromblendsixtyfour)
{
    struct row
    {
        int blend, strength;
    } const rows[] = { { 0, 0 }, { 10, 40 }, { 63, 252 }, { 64, 255 }, { 255, 255 } };
    for(const row &r : rows) EXPECT_EQ(boltstrength(r.blend), r.strength) << r.blend;
}

TEST_F(jittertest, arandombolttakesaquarterofthepicture)
{
    particlerec p = {};
    boltwindow w = boltwindowfor(&p, typelightning | partrandom);
    EXPECT_EQ(w.uhigh - w.ulow, 0.5f);
    EXPECT_EQ(w.vhigh - w.vlow, 0.5f);
    w = boltwindowfor(&p, typelightning);
    EXPECT_EQ(w.ulow, 0.0f);
    EXPECT_EQ(w.vhigh, 1.0f);
}
