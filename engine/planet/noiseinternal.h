// Gradient noise and its fractal sums, the source of every procedural
// surface of the planets.  The tables come from the renderer's one random
// generator in a fixed order, so one seed gives one planet on every run.
#pragma once

// The planet renderer's process-wide random generator in the manner of the C
// library's srand and rand, but with outputs 0..32767 on every platform (the
// library's own range differs between systems, and the tables divide by
// 32767).  Seeding it resets it for every user.
void planetsrand(unsigned int seed);
int planetrand();

class CNoise
{
public:
    int dimensions;
    unsigned char permutation[256];
    float gradients[256][4];

    void init(int dimensions, int seed);
    // in [-0.99999, 0.99999]; p holds one float per dimension
    float noise(const float *p) const;
};

enum { fractalexponents = 128 };

class CFractal : public CNoise
{
public:
    float H, lacunarity;
    float exponents[fractalexponents];

    void setparams(int dimensions, int seed, float H, float lacunarity);

    float fbm(const float *p, float octaves) const;
    float turbulence(const float *p, float octaves) const;
    float multifractal(const float *p, float octaves, float offset) const;
    float hetero(const float *p, float octaves, float offset) const;
    float hybrid(const float *p, float octaves, float offset, float gain) const;
    float powerterrain(const float *p) const;
    float powerterrainoffset(const float *p, float octaves, float offset) const;
    float carvedterrain(const float *p, float octaves, float scale, float offset) const;
    // the largest value carvedterrain can take with this scale (its least is -1)
    float carvedpeak(float scale) const;
    float ridgedterrain(const float *p, float octaves, float scale, float offset) const;
};

// reflects a value at +-1 until it lies in [-1, 1]
float foldunit(float v);

// smooth lookup in a grid of 64 floats a row at (x, y) in [0, 63)
float noisegridsample(const float *grid, const float *point);
