// Writes the decal pictures into packages/particles:
//   scorch.png  64 x 64 RGBA: a sooty burn, dark colour, its strength in alpha
//               (drawn blended by alpha)
//   blood.png   128 x 128 RGBA: four splats, one a quarter; white where the
//               splat is, black elsewhere, alpha the same (the decal drawing
//               darkens the world by colour, the particles blend by alpha)
//   bullet.png  32 x 32 RGB grey: 128 leaves the world as it is, the dark
//               hole darkens it and the light rim brightens it (drawn overbright)
// Everything comes from a fixed hash, so the pictures are the same every run.
// Run from the repository root: build/tool_decalpics [directory]
#include <math.h>
#include <stdio.h>
#include <string>
#include "pngwrite.h"

static unsigned int hashint(unsigned int x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// 0..1, smooth between the lattice points of a grid of cells units
static float valuenoise(float x, float y, int cells, unsigned int seed)
{
    int ix = int(floorf(x / cells)), iy = int(floorf(y / cells));
    float fx = x / cells - ix, fy = y / cells - iy;
    auto at = [&](int a, int b) { return (hashint(unsigned(a) * 73856093U ^ unsigned(b) * 19349663U ^ seed) & 0xFFFF) / 65535.0f; };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
static unsigned char tobyte(float v) { return (unsigned char)(clamp01(v) * 255 + 0.5f); }

static bool writescorch(const std::string &dir)
{
    enum { side = 64 };
    static unsigned char px[side * side * 4];
    for(int y = 0; y < side; y++)
        for(int x = 0; x < side; x++)
        {
            float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
            float r = sqrtf(dx * dx + dy * dy);
            float lumps = 0.6f * valuenoise(x, y, 8, 11) + 0.4f * valuenoise(x, y, 3, 12);
            // a ragged rim: the edge wanders with the noise
            float edge = 0.7f + 0.25f * lumps;
            float a = clamp01((edge - r) / 0.35f);
            a = a * (0.75f + 0.25f * lumps);
            float soot = 0.06f + 0.14f * valuenoise(x, y, 4, 13) * r;
            unsigned char *p = &px[(y * side + x) * 4];
            p[0] = tobyte(soot * 1.2f);
            p[1] = tobyte(soot);
            p[2] = tobyte(soot * 0.8f);
            p[3] = tobyte(a);
        }
    return writepngin(dir.c_str(), "scorch.png", side, side, 4, px);
}

// one splat in a quarter: a blob and droplets around it
static float splat(float x, float y, int quarter)
{
    float cx = 0.5f, cy = 0.5f, v = 0;
    unsigned int seed = 100 + quarter;
    float base = 0.22f + 0.04f * quarter;
    float dx = x - cx, dy = y - cy, r = sqrtf(dx * dx + dy * dy);
    float wobble = valuenoise(x * 64, y * 64, 6, seed);
    v = clamp01((base + 0.1f * wobble - r) / 0.04f);
    for(int i = 0; i < 6 + quarter; i++)
    {
        unsigned int h = hashint(seed * 31 + i);
        float ang = (h & 0xFFFF) / 65535.0f * 6.2831853f;
        float dist = base + 0.05f + ((h >> 16) & 0xFF) / 255.0f * 0.18f;
        float size = 0.02f + ((h >> 24) & 0xFF) / 255.0f * 0.04f;
        float ox = cx + cosf(ang) * dist, oy = cy + sinf(ang) * dist;
        float d = sqrtf((x - ox) * (x - ox) + (y - oy) * (y - oy));
        v = fmaxf(v, clamp01((size - d) / 0.015f));
    }
    return v;
}

static bool writeblood(const std::string &dir)
{
    enum { side = 128, half = side / 2 };
    static unsigned char px[side * side * 4];
    for(int y = 0; y < side; y++)
        for(int x = 0; x < side; x++)
        {
            // the quarter of info bits: bit 0 the right half, bit 1 the lower one
            int quarter = (x >= half ? 1 : 0) | (y >= half ? 2 : 0);
            float u = ((x % half) + 0.5f) / half, v = ((y % half) + 0.5f) / half;
            float s = splat(u, v, quarter) * (0.85f + 0.15f * valuenoise(x, y, 5, 200));
            unsigned char *p = &px[(y * side + x) * 4];
            p[0] = p[1] = p[2] = p[3] = tobyte(s);
        }
    return writepngin(dir.c_str(), "blood.png", side, side, 4, px);
}

static bool writebullet(const std::string &dir)
{
    enum { side = 32 };
    static unsigned char px[side * side * 3];
    for(int y = 0; y < side; y++)
        for(int x = 0; x < side; x++)
        {
            float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
            float r = sqrtf(dx * dx + dy * dy) * (0.92f + 0.16f * valuenoise(x, y, 4, 300));
            // 0.5 is neutral: the hole to 0.08, a rim up to 0.75, then back to neutral
            float level = 0.5f;
            if(r < 0.3f) level = 0.08f;
            else if(r < 0.42f) level = 0.08f + (0.75f - 0.08f) * (r - 0.3f) / 0.12f;
            else if(r < 0.8f) level = 0.75f - 0.25f * (r - 0.42f) / 0.38f;
            unsigned char *p = &px[(y * side + x) * 3];
            p[0] = p[1] = p[2] = tobyte(level);
        }
    return writepngin(dir.c_str(), "bullet.png", side, side, 3, px);
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "packages/particles";
    bool ok = writescorch(dir) && writeblood(dir) && writebullet(dir);
    if(!ok) fprintf(stderr, "tool_decalpics: could not write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
