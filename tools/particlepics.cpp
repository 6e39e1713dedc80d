// Writes the particle pictures: sparks, smoke, the plain blob, the three
// glowing balls, the band of shot tracers, the explosion's flames, a
// lightning bolt and the 4 x 4 atlas of lens flares (six flare shapes, then
// ten frames of a turning sparkle).  Pictures drawn additively are white or
// in their own glow on black.  The blood particles share the decals' blood
// picture (tool_decalpics).  Noise is our own hash, so the same run writes
// the same files.
//   tool_particlepics [directory]   (default "packages/particles")
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <vector>
#include "pngwrite.h"
#include "jpegwrite.h"

namespace
{
    struct picture
    {
        int w, h, channels;
        std::vector<float> px;

        picture(int w, int h, int channels) : w(w), h(h), channels(channels), px(size_t(w) * h * channels, 0.0f) {}
        float *at(int x, int y) { return &px[(size_t(y) * w + x) * channels]; }
        void set(int x, int y, float r, float g, float b, float a = 1)
        {
            float *p = at(x, y);
            float v[4] = { r, g, b, a };
            for(int k = 0; k < channels; k++) p[k] = v[k];
        }
        std::vector<unsigned char> bytes() const
        {
            std::vector<unsigned char> out(px.size());
            for(size_t i = 0; i < px.size(); i++)
            {
                float v = px[i];
                out[i] = (unsigned char)(v < 0 ? 0 : (v > 1 ? 255 : v * 255 + 0.5f));
            }
            return out;
        }
    };

    float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
    float smooth(float t) { return t * t * (3 - 2 * t); }

    // value noise over a lattice of the given period, wrapping, 0..1
    float lattice(int x, int y, int seed)
    {
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    }
    float noise(float x, float y, int period, int seed)
    {
        int x0 = int(floorf(x)), y0 = int(floorf(y));
        float fx = smooth(x - x0), fy = smooth(y - y0);
        auto l = [&](int i, int j) { return lattice(((i % period) + period) % period, ((j % period) + period) % period, seed); };
        float a = l(x0, y0) + (l(x0 + 1, y0) - l(x0, y0)) * fx, b = l(x0, y0 + 1) + (l(x0 + 1, y0 + 1) - l(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }
    // four octaves over a w-pixel tile that repeats
    float turbulence(float u, float v, int seed)
    {
        float sum = 0, amp = 0.5f;
        for(int o = 0, period = 4; o < 4; o++, period *= 2, amp *= 0.5f) sum += amp * noise(u * period, v * period, period, seed + o);
        return sum / 0.9375f;
    }

    // the distance from the middle of a square picture, 0 there and 1 at the edge's middle
    float radial(int x, int y, int side) { return hypotf((x + 0.5f) / side * 2 - 1, (y + 0.5f) / side * 2 - 1); }

    // a soft disc: colour c, alpha falling from 1 in the middle to 0 at radius 1
    void blob(picture &p, float r, float g, float b, float power)
    {
        for(int y = 0; y < p.h; y++)
            for(int x = 0; x < p.w; x++)
            {
                float d = clamp01(1 - radial(x, y, p.w));
                p.set(x, y, r, g, b, powf(d, power));
            }
    }

    void spark(picture &p)
    {
        for(int y = 0; y < p.h; y++)
            for(int x = 0; x < p.w; x++)
            {
                float dx = (x + 0.5f) / p.w * 2 - 1, dy = (y + 0.5f) / p.h * 2 - 1, d = hypotf(dx, dy);
                float core = powf(clamp01(1 - d), 3), rays = powf(clamp01(1 - fabsf(dx * dy) * 40), 6) * clamp01(1 - d);
                float a = clamp01(core + 0.6f * rays);
                p.set(x, y, 1, 0.95f, 0.8f, a);
            }
    }

    void smoke(picture &p)
    {
        for(int y = 0; y < p.h; y++)
            for(int x = 0; x < p.w; x++)
            {
                float n = turbulence(float(x) / p.w, float(y) / p.h, 11);
                float d = clamp01(1 - radial(x, y, p.w) - 0.35f * (n - 0.5f));
                float grey = 0.75f + 0.25f * n;
                p.set(x, y, grey, grey, grey, smooth(d) * (0.45f + 0.55f * n));
            }
    }

    // a ball that glows from a white core to its colour at the rim
    void ball(picture &p, float r, float g, float b, int seed)
    {
        for(int y = 0; y < p.h; y++)
            for(int x = 0; x < p.w; x++)
            {
                float d = radial(x, y, p.w), n = turbulence(float(x) / p.w, float(y) / p.h, seed);
                float core = clamp01(1 - d * 2.2f), a = clamp01((1 - d) * 1.6f) * (0.7f + 0.3f * n);
                p.set(x, y, r + (1 - r) * core, g + (1 - g) * core, b + (1 - b) * core, smooth(a));
            }
    }

    // the tracer's band: bright along the middle row, dark at the top and bottom
    void tracer(picture &p)
    {
        for(int y = 0; y < p.h; y++)
            for(int x = 0; x < p.w; x++)
            {
                float v = (y + 0.5f) / p.h * 2 - 1, along = 0.85f + 0.15f * sinf(float(x) / p.w * float(M_PI));
                float k = expf(-v * v * 12) * along;
                p.set(x, y, k, k * 0.95f, k * 0.8f);
            }
    }

    void flames(picture &p)
    {
        for(int y = 0; y < p.h; y++)
            for(int x = 0; x < p.w; x++)
            {
                float n = turbulence(float(x) / p.w, float(y) / p.h, 70);
                float heat = clamp01(n * 1.6f - 0.25f);
                p.set(x, y, clamp01(heat * 1.5f), clamp01(heat * heat * 1.2f), clamp01(heat * heat * heat * 0.8f));
            }
    }

    // a jagged bolt along the middle row, with a glow around it
    void bolt(picture &p)
    {
        for(int x = 0; x < p.w; x++)
        {
            float u = float(x) / p.w;
            float centre = p.h / 2 + (turbulence(u, 0.5f, 90) - 0.5f) * p.h * 0.5f;
            for(int y = 0; y < p.h; y++)
            {
                float d = fabsf(y + 0.5f - centre);
                float k = clamp01(1.2f - d * 0.6f) + 0.5f * expf(-d * d / (p.h * 0.8f));
                p.set(x, y, clamp01(k * 0.85f), clamp01(k * 0.9f), clamp01(k));
            }
        }
    }

    // One cell of the flare atlas: shape 0..5 or a sparkle frame 6..15.
    // White on black; alpha follows the brightness, as they are added.
    float flarecell(int cell, float u, float v)
    {
        float d = hypotf(u, v), a = atan2f(v, u);
        switch(cell)
        {
            case 0: return powf(clamp01(1 - d), 2.5f);                                        // a soft glow
            case 1: return clamp01(1 - fabsf(d - 0.75f) * 10) * 0.8f;                        // a thin ring
            case 2:                                                                          // a hexagon
            {
                float hex = d * cosf(fmodf(fabsf(a), float(M_PI) / 3) - float(M_PI) / 6);
                return clamp01((0.8f - hex) * 12) * (0.4f + 0.6f * d);
            }
            case 3: return clamp01(1 - fabsf(d - 0.6f) * 4) * 0.7f;                          // a broad halo
            case 4: return clamp01((0.9f - d) * 10) * 0.9f;                                    // a full disc
            case 5: return clamp01((0.5f - d) * 8);                                            // a small dot
        }
        // the sparkle: eight rays turning by a tenth of their spacing a frame
        float turn = (cell - 6) * float(M_PI) / 40, rays = powf(fabsf(cosf((a - turn) * 4)), 40.0f);
        return clamp01(powf(clamp01(1 - d), 4) + rays * powf(clamp01(1 - d), 1.5f));
    }

    void lensflares(picture &p)
    {
        int cellside = p.w / 4;
        for(int cell = 0; cell < 16; cell++)
        {
            int ox = (cell % 4) * cellside, oy = (cell / 4) * cellside;
            for(int y = 0; y < cellside; y++)
                for(int x = 0; x < cellside; x++)
                {
                    float u = (x + 0.5f) / cellside * 2 - 1, v = (y + 0.5f) / cellside * 2 - 1;
                    // the cell's own edge stays black, so no neighbour bleeds into it
                    float k = fminf(1 - fabsf(u), 1 - fabsf(v)) < 0.03f ? 0 : flarecell(cell, u, v);
                    p.set(ox + x, oy + y, k, k, k, k);
                }
        }
    }

    bool writepicture(const char *dir, const char *name, const picture &p)
    {
        char path[1024];
        snprintf(path, sizeof(path), "%s/%s", dir, name);
        std::vector<unsigned char> bytes = p.bytes();
        if(p.channels == 3) return writejpeg(path, p.w, p.h, bytes.data(), 92);
        return writepng(path, p.w, p.h, p.channels, bytes.data());
    }
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : "packages/particles";
    struct job
    {
        const char *name;
        int w, h, channels;
        void (*draw)(picture &);
    } const jobs[] = {
        { "spark.png", 64, 64, 4, spark },
        { "smoke.png", 64, 64, 4, smoke },
        { "base.png", 64, 64, 4, [](picture &p) { blob(p, 1, 1, 1, 2); } },
        { "ball1.png", 64, 64, 4, [](picture &p) { ball(p, 1, 0.55f, 0.15f, 20); } },
        { "ball2.png", 64, 64, 4, [](picture &p) { ball(p, 0.45f, 0.75f, 1, 21); } },
        { "ball3.png", 64, 64, 4, [](picture &p) { ball(p, 0.35f, 1, 0.3f, 22); } },
        { "flare.jpg", 64, 64, 3, tracer },
        { "explosion.jpg", 128, 128, 3, flames },
        { "lightning.jpg", 128, 32, 3, bolt },
        { "lensflares.png", 256, 256, 4, lensflares },
    };
    bool ok = true;
    for(const job &j : jobs)
    {
        picture p(j.w, j.h, j.channels);
        j.draw(p);
        ok = writepicture(dir, j.name, p) && ok;
    }
    if(!ok)
    {
        fprintf(stderr, "could not write the particle pictures into %s\n", dir);
        return 1;
    }
    return 0;
}
