// Gradient noise over up to four axes and the fractal sums built on it.  The
// noise works on fixed arrays and the sums on precomputed octave weights:
// both run for every sample of every new terrain node.
#include <math.h>
#include <stdint.h>
#include "engine/planet/noiseinternal.h"

static const float noiselimit = 0.99999f;

static float clampnoise(float v) { return v < -noiselimit ? -noiselimit : (v > noiselimit ? noiselimit : v); }

// the portable generator of the C standard's example
static uint32_t randomstate = 1;

void planetsrand(unsigned int seed) { randomstate = seed; }

int planetrand()
{
    randomstate = randomstate * 1103515245 + 12345;
    return int((randomstate / 65536) % 32768);
}

static float unitrandom() { return float(planetrand() / 32767.0); }

void CNoise::init(int n, int seed)
{
    dimensions = n > 4 ? 4 : (n < 1 ? 1 : n);
    planetsrand(unsigned(seed));
    for(int i = 0; i < 256; i++)
    {
        permutation[i] = (unsigned char)i;
        float len = 0;
        for(int j = 0; j < 4; j++)
        {
            gradients[i][j] = j < dimensions ? unitrandom() - 0.5f : 0.0f;
            len += gradients[i][j] * gradients[i][j];
        }
        len = sqrtf(len);
        if(len > 0)
            for(int j = 0; j < dimensions; j++) gradients[i][j] /= len;
    }
    for(int i = 255; i > 0; i--)
    {
        int j = int(unitrandom() * 256);
        if(j > 255) j = 255;
        unsigned char t = permutation[i];
        permutation[i] = permutation[j];
        permutation[j] = t;
    }
}

// The three-axis case, which every terrain sample takes: the corners' hashes
// share their first steps, and the sums run in the general order so the
// values are the same to the bit.
static float noise3(const CNoise &n, const float *p)
{
    const unsigned char *perm = n.permutation;
    int base[3];
    float frac[3], weight[3];
    for(int a = 0; a < 3; a++)
    {
        float f = floorf(p[a]);
        base[a] = int(f);
        frac[a] = p[a] - f;
        weight[a] = frac[a] * frac[a] * (3 - 2 * frac[a]);
    }
    float corner[8];
    for(int i = 0; i < 2; i++)
    {
        int hx = perm[(base[0] + i) & 255];
        float ox = i ? frac[0] - 1 : frac[0];
        for(int j = 0; j < 2; j++)
        {
            int hy = perm[(hx + base[1] + j) & 255];
            float oy = j ? frac[1] - 1 : frac[1];
            for(int k = 0; k < 2; k++)
            {
                const float *g = n.gradients[perm[(hy + base[2] + k) & 255]];
                float oz = k ? frac[2] - 1 : frac[2];
                // from 0 like the general sum, which makes a zero positive
                corner[i | j << 1 | k << 2] = 0.0f + g[0] * ox + g[1] * oy + g[2] * oz;
            }
        }
    }
    for(int m = 0; m < 4; m++) corner[m] = corner[2 * m] + weight[0] * (corner[2 * m + 1] - corner[2 * m]);
    for(int m = 0; m < 2; m++) corner[m] = corner[2 * m] + weight[1] * (corner[2 * m + 1] - corner[2 * m]);
    corner[0] = corner[0] + weight[2] * (corner[1] - corner[0]);
    return clampnoise(2 * corner[0]);
}

float CNoise::noise(const float *p) const
{
    if(dimensions == 3) return noise3(*this, p);
    int d = dimensions, base[4];
    float frac[4], weight[4], corner[16];
    for(int a = 0; a < d; a++)
    {
        float f = floorf(p[a]);
        base[a] = int(f);
        frac[a] = p[a] - f;
        weight[a] = frac[a] * frac[a] * (3 - 2 * frac[a]);
    }
    // corner m takes base + 1 on axis a when bit a of m is set
    for(int m = 0; m < (1 << d); m++)
    {
        int index = 0;
        for(int a = 0; a < d; a++) index = permutation[(index + base[a] + ((m >> a) & 1)) & 255];
        float dot = 0;
        for(int a = 0; a < d; a++) dot += gradients[index][a] * ((m >> a) & 1 ? frac[a] - 1 : frac[a]);
        corner[m] = dot;
    }
    // blend along axis 0 first: each pass halves the corners
    for(int a = 0, n = 1 << d; a < d; a++, n >>= 1)
        for(int m = 0; m < n / 2; m++) corner[m] = corner[2 * m] + weight[a] * (corner[2 * m + 1] - corner[2 * m]);
    return clampnoise(2 * corner[0]);
}

void CFractal::setparams(int n, int seed, float h, float lac)
{
    init(n, seed);
    H = h;
    lacunarity = lac;
    float f = 1;
    for(int i = 0; i < fractalexponents; i++)
    {
        exponents[i] = powf(f, -H);
        f *= lacunarity;
    }
}

// The point the octaves step through, and the split of a fractional octave
// count into whole octaves and the part of one more.
namespace
{
    struct octavepoint
    {
        float q[4];
        int dims;
        float lac;
        octavepoint(const CFractal &f, const float *p, float scale) : dims(f.dimensions), lac(f.lacunarity)
        {
            for(int a = 0; a < 4; a++) q[a] = a < dims ? p[a] * scale : 0;
        }
        void next()
        {
            for(int a = 0; a < dims; a++) q[a] *= lac;
        }
    };

    struct octavecount
    {
        int whole;
        float remainder;
        explicit octavecount(float octaves)
        {
            whole = int(octaves);
            remainder = octaves - whole;
            // the last weight is kept for the partial octave
            if(whole > fractalexponents - 1) whole = fractalexponents - 1;
            if(whole < 0) whole = 0;
        }
        bool partial() const { return remainder > 0.000001f; }
    };
}

float CFractal::fbm(const float *p, float octaves) const
{
    octavepoint o(*this, p, 1);
    octavecount c(octaves);
    float v = 0;
    int i = 0;
    for(; i < c.whole; i++, o.next()) v += noise(o.q) * exponents[i];
    if(c.partial()) v += noise(o.q) * c.remainder * exponents[i];
    return clampnoise(v);
}

float CFractal::turbulence(const float *p, float octaves) const
{
    octavepoint o(*this, p, 1);
    octavecount c(octaves);
    float v = 0;
    int i = 0;
    for(; i < c.whole; i++, o.next()) v += fabsf(noise(o.q)) * exponents[i];
    if(c.partial()) v += c.remainder * fabsf(noise(o.q) * exponents[i]);
    return clampnoise(v);
}

float CFractal::multifractal(const float *p, float octaves, float offset) const
{
    octavepoint o(*this, p, 1);
    octavecount c(octaves);
    float v = 1;
    int i = 0;
    for(; i < c.whole; i++, o.next()) v *= noise(o.q) * exponents[i] + offset;
    if(c.partial()) v *= (noise(o.q) * exponents[i] + offset) * c.remainder;
    return clampnoise(v);
}

float CFractal::hetero(const float *p, float octaves, float offset) const
{
    octavepoint o(*this, p, 1);
    octavecount c(octaves);
    float v = noise(o.q) + offset;
    o.next();
    int i = 1;
    for(; i < c.whole; i++, o.next()) v += v * (noise(o.q) + offset) * exponents[i];
    if(c.partial()) v += v * (noise(o.q) + offset) * c.remainder * exponents[i];
    return clampnoise(v);
}

float CFractal::hybrid(const float *p, float octaves, float offset, float gain) const
{
    octavepoint o(*this, p, 1);
    octavecount c(octaves);
    float v = (noise(o.q) + offset) * exponents[0], weight = v;
    o.next();
    int i = 1;
    for(; i < c.whole; i++, o.next())
    {
        if(weight > 1) weight = 1;
        float signal = (noise(o.q) + offset) * exponents[i];
        v += weight * signal;
        weight *= signal * gain;
    }
    if(c.partial())
    {
        if(weight > 1) weight = 1;
        v += c.remainder * weight * (noise(o.q) + offset) * exponents[i];
    }
    return clampnoise(v);
}

float foldunit(float v)
{
    // far out the reflections would never end in single precision: take the
    // period of four at once
    if(fabsf(v) > 1e6f)
    {
        float t = fmodf(v + 1, 4);
        if(t < 0) t += 4;
        v = t < 2 ? t - 1 : 3 - t;
    }
    while(fabsf(v) > 1) v = v > 0 ? 2 - v : -2 - v;
    return v;
}

// the ending the two power sums share, at the q their octaves reached
static float powerending(const CNoise &n, float v, const float *q)
{
    if(v <= 0) return -powf(-v, 0.7f);
    return powf(v, 1 + v * n.noise(q));
}

float CFractal::powerterrain(const float *p) const
{
    octavepoint o(*this, p, 2);
    float n = noise(o.q), v = n < 0 ? -n * n : n * n;
    for(int i = 1; i <= 11; i++)
    {
        o.next();
        v += noise(o.q) * exponents[i];
    }
    return powerending(*this, foldunit(v), o.q);
}

float CFractal::powerterrainoffset(const float *p, float octaves, float offset) const
{
    octavepoint o(*this, p, 2);
    octavecount c(octaves);
    float v = noise(o.q) + offset;
    for(int i = 1; i < c.whole; i++)
    {
        o.next();
        v += (noise(o.q) + offset) * exponents[i];
    }
    return powerending(*this, foldunit(v), o.q);
}

// the first six octaves the carved and ridged sums share
static float sixoctaves(const CFractal &f, octavepoint &o, float offset)
{
    float v = f.noise(o.q) + offset;
    for(int i = 1; i <= 5; i++)
    {
        o.next();
        v += (f.noise(o.q) + offset) * f.exponents[i];
    }
    return v;
}

float CFractal::carvedterrain(const float *p, float octaves, float scale, float offset) const
{
    octavepoint o(*this, p, 2);
    float v = foldunit(sixoctaves(*this, o, offset));
    if(v < 0) return v;
    float detail = fabsf(noise(o.q)) * scale * exponents[6];
    for(int i = 6; i <= 11; i++)
    {
        o.next();
        detail += fabsf(noise(o.q)) * scale * exponents[i];
    }
    float k = 1 - detail;
    return v - sqrtf(v) * (1 - k * k);
}

float CFractal::carvedpeak(float scale) const
{
    // the fine detail d lies in 0..top; the ground is v - sqrt(v) d (2 - d)
    // with v at most 1, which a detail past 2 raises above v
    float top = 0;
    for(int i = 6; i <= 11; i++) top += fabsf(exponents[i]);
    top = (top + fabsf(exponents[6])) * fabsf(scale);
    return top > 2 ? 1 + top * (top - 2) : 1;
}

float CFractal::ridgedterrain(const float *p, float octaves, float scale, float offset) const
{
    octavepoint o(*this, p, 2);
    float d = foldunit(sixoctaves(*this, o, offset) * 0.7f), w0 = d * scale;
    float g = 1 - fabsf(noise(o.q));
    g *= g;
    float detail = g * exponents[6];
    for(int i = 7; i <= 12; i++)
    {
        o.next();
        float weight = g * w0;
        weight = weight < 0 ? 0 : (weight > 1 ? 1 : weight);
        float k = 1 - fabsf(noise(o.q));
        k *= k;
        g = weight * k * k;
        detail += (g - 0.5f) * exponents[i];
    }
    return d + sqrtf(fabsf(d)) * detail;
}

float noisegridsample(const float *grid, const float *point)
{
    float x = point[0], y = point[1];
    int ix = int(floorf(x)), iy = int(floorf(y));
    float tx = x - ix, ty = y - iy;
    float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto g = [grid](int i, int j) { return grid[i * 64 + j]; };
    float a = g(ix, iy) + sx * (g(ix + 1, iy) - g(ix, iy));
    float b = g(ix, iy + 1) + sx * (g(ix + 1, iy + 1) - g(ix, iy + 1));
    return clampnoise(a + sy * (b - a));
}
