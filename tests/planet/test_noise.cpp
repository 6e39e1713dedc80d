// Noise and its fractal sums: the tables follow the C library's generator in
// a fixed order, noise vanishes on the lattice, a fractional octave count
// adds part of one more octave, and the fold reflects into [-1, 1].
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "engine/planet/noiseinternal.h"

TEST(planetnoise, generator)
{
    // the C standard's example generator: 0..32767, the same run for a seed
    planetsrand(1);
    EXPECT_EQ(planetrand(), 16838);
    EXPECT_EQ(planetrand(), 5758);
    EXPECT_EQ(planetrand(), 10113);
    int lo = 32767, hi = 0;
    for(int i = 0; i < 100000; i++)
    {
        int r = planetrand();
        lo = r < lo ? r : lo;
        hi = r > hi ? r : hi;
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

TEST(planetnoise, seededtablesfollowtherandomorder)
{
    CNoise n;
    n.init(3, 42);
    // the first row draws three numbers right after seeding, then is made unit length
    planetsrand(42);
    float g[3];
    for(float &c : g) c = float(planetrand() / 32767.0) - 0.5f;
    float len = sqrtf(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    for(int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(n.gradients[0][j], g[j] / len);
    for(int i = 0; i < 256; i++)
    {
        float l = 0;
        for(int j = 0; j < 3; j++) l += n.gradients[i][j] * n.gradients[i][j];
        EXPECT_NEAR(l, 1.0f, 1e-5f) << i;
    }
    // the permutation holds every value once
    int seen[256] = {0};
    for(int i = 0; i < 256; i++) seen[n.permutation[i]]++;
    for(int i = 0; i < 256; i++) EXPECT_EQ(seen[i], 1) << i;

    CNoise same, other;
    same.init(3, 42);
    other.init(3, 43);
    EXPECT_EQ(memcmp(n.permutation, same.permutation, 256), 0);
    EXPECT_EQ(memcmp(n.gradients, same.gradients, sizeof(n.gradients)), 0);
    EXPECT_NE(memcmp(n.permutation, other.permutation, 256), 0);
    const float p[3] = {0.3f, 1.7f, -2.2f};
    EXPECT_EQ(n.noise(p), same.noise(p));

    CNoise wide;
    wide.init(7, 1);
    EXPECT_EQ(wide.dimensions, 4);
}

TEST(planetnoise, zeroonthelatticeandbounded)
{
    for(int dims = 1; dims <= 4; dims++)
    {
        CNoise n;
        n.init(dims, 9);
        const float lattice[][4] = {{0, 0, 0, 0}, {3, -2, 7, 1}, {-255, 256, 1000, -1}};
        for(const auto &p : lattice) EXPECT_EQ(n.noise(p), 0.0f) << dims;
        float lo = 0, hi = 0;
        for(int i = 0; i < 2000; i++)
        {
            float p[4] = {i * 0.173f, i * 0.0913f - 40, i * 0.311f, -i * 0.07f};
            float v = n.noise(p);
            lo = fminf(lo, v);
            hi = fmaxf(hi, v);
        }
        EXPECT_GE(lo, -0.99999f);
        EXPECT_LE(hi, 0.99999f);
        EXPECT_LT(lo, -0.1f) << dims;
        EXPECT_GT(hi, 0.1f) << dims;
    }
}

TEST(planetnoise, fractionaloctaves)
{
    CFractal f;
    f.setparams(3, 5, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(f.exponents[0], 1.0f);
    EXPECT_FLOAT_EQ(f.exponents[2], powf(4.0f, -0.5f));
    const float p[3] = {0.21f, 0.47f, 0.83f};
    float q2[3] = {p[0] * 4, p[1] * 4, p[2] * 4};
    float whole = f.fbm(p, 2);
    // 2.5 adds half of the third octave; 2.0000005 adds nothing
    EXPECT_FLOAT_EQ(f.fbm(p, 2.5f), whole + f.noise(q2) * 0.5f * f.exponents[2]);
    EXPECT_EQ(f.fbm(p, 2.0000005f), whole);
    EXPECT_FLOAT_EQ(f.fbm(p, 3), whole + f.noise(q2) * f.exponents[2]);
    // the first octave of every sum at the unscaled point
    EXPECT_FLOAT_EQ(f.fbm(p, 1), f.noise(p));
    EXPECT_FLOAT_EQ(f.turbulence(p, 1), fabsf(f.noise(p)));
    EXPECT_FLOAT_EQ(f.multifractal(p, 1, 0.3f), f.noise(p) + 0.3f);
    EXPECT_FLOAT_EQ(f.hetero(p, 1, 0.3f), f.noise(p) + 0.3f);
    EXPECT_FLOAT_EQ(f.hybrid(p, 1, 0.3f, 1), f.noise(p) + 0.3f);
    // an octave count past the weights stays within them
    EXPECT_TRUE(std::isfinite(f.fbm(p, 1000)));
}

TEST(planetnoise, fold)
{
    const struct { float in, out; } cases[] = {
        {1.5f, 0.5f}, {-2.5f, 0.5f}, {3.2f, -0.8f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {0.25f, 0.25f}, {5.0f, 1.0f},
    };
    for(const auto &c : cases) EXPECT_NEAR(foldunit(c.in), c.out, 1e-5f) << c.in;
    // far values end too, inside the range
    for(float v : {1e7f, -3e9f, 1e30f}) EXPECT_LE(fabsf(foldunit(v)), 1.0f) << v;
}

TEST(planetnoise, terrainsums)
{
    CFractal f;
    f.setparams(3, 11, 0.3f, 2.0f);
    int negative = 0, positive = 0;
    for(int i = 0; i < 200; i++)
    {
        float p[3] = {sinf(i * 0.37f), cosf(i * 0.11f), sinf(i * 0.05f + 1)};
        // carved: a negative folded sum of the first six octaves comes back as it is
        float q[3] = {2 * p[0], 2 * p[1], 2 * p[2]};
        float v = f.noise(q) - 0.1f;
        for(int k = 1; k <= 5; k++)
        {
            for(float &c : q) c *= 2;
            v += (f.noise(q) - 0.1f) * f.exponents[k];
        }
        v = foldunit(v);
        float carved = f.carvedterrain(p, 0, 1, -0.1f);
        if(v < 0)
        {
            EXPECT_EQ(carved, v) << i;
            negative++;
        }
        else
        {
            EXPECT_LE(carved, v + 1e-6f) << i;
            positive++;
        }
        for(float r : {f.ridgedterrain(p, 0, 1, 0), f.powerterrain(p), f.powerterrainoffset(p, 8, 0.1f)})
            EXPECT_TRUE(std::isfinite(r)) << i;
    }
    EXPECT_GT(negative, 0);
    EXPECT_GT(positive, 0);
}

TEST(planetnoise, gridsample)
{
    static float grid[64 * 64];
    for(int i = 0; i < 64; i++)
        for(int j = 0; j < 64; j++) grid[i * 64 + j] = (i + 2 * j) / 200.0f;
    const float at[2] = {3, 5}, mid[2] = {3.5f, 5}, big[2] = {62, 62};
    EXPECT_FLOAT_EQ(noisegridsample(grid, at), 13 / 200.0f);
    EXPECT_FLOAT_EQ(noisegridsample(grid, mid), 13.5f / 200.0f);
    EXPECT_FLOAT_EQ(noisegridsample(grid, big), 0.93f);
    grid[62 * 64 + 62] = 4;
    EXPECT_FLOAT_EQ(noisegridsample(grid, big), 0.99999f);
}
