// Writes the sky pictures under packages/skybox:
//   cubetest_{lf,rt,ft,bk,dn,up}.png  a test cube map: six 16 x 16 sides, each
//       one flat colour with a white marker pixel at column 1 of the top row,
//       so that a test can see where the side's turning put it;
//   daysky_<side>.jpg      the default sky box: a blue sky paling toward the
//       horizon, a sun with its halo and a hazy ground below;
//   dayclouds_<side>.png   a cloud box: soft clouds above the horizon on
//       transparent ground;
//   cloudlayer.png         a cloud-layer picture that tiles without seams.
// Each side is painted by the direction of the view through its pixels, in the
// orientation the sky box draws it, so the sides meet without seams.
// Run from the repository root: build/tool_cubemapgen [directory]
#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "jpegwrite.h"
#include "pngwrite.h"

namespace
{
    const char *const suffixes[6] = { "lf", "rt", "ft", "bk", "dn", "up" };

    bool writecubetest(const std::string &dir)
    {
        enum { side = 16 };
        // dark enough that the marker stands out on every side
        static const unsigned char colours[6][3] = { { 160, 40, 40 }, { 40, 160, 40 }, { 40, 40, 160 },
                                                     { 160, 160, 40 }, { 40, 160, 160 }, { 160, 40, 160 } };
        for(int s = 0; s < 6; s++)
        {
            static unsigned char pixels[side][side * 3];
            for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
            {
                bool marker = x == 1 && y == 0;
                for(int c = 0; c < 3; c++) pixels[y][x * 3 + c] = marker ? 255 : colours[s][c];
            }
            std::string name = dir + "/cubetest_" + suffixes[s] + ".png";
            if(!writepng(name.c_str(), side, side, 3, &pixels[0][0])) return false;
        }
        return true;
    }

    struct vec
    {
        float x, y, z;
    };
    float dot(const vec &a, const vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    vec normalised(const vec &v)
    {
        float l = sqrtf(dot(v, v));
        return { v.x / l, v.y / l, v.z / l };
    }

    // The world direction through texture coordinates (s, t) of a side, as the
    // sky box lays its sides out (t = 0 is the picture's top row).
    vec sidedirection(int side, float s, float t)
    {
        float a = 2 * s - 1, b = 2 * t - 1;
        switch(side)
        {
            case 0: return { -1, a, -b };  // lf
            case 1: return { 1, -a, -b };  // rt
            case 2: return { -a, -1, -b }; // ft
            case 3: return { a, 1, -b };   // bk
            case 4: return { -b, -a, -1 }; // dn
            default: return { b, -a, 1 };  // up
        }
    }

    // Value noise on an integer lattice that repeats every `period` cells
    // (0: never), smoothly interpolated, summed over octaves.
    float lattice(int x, int y, int z)
    {
        unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(z) * 83492791u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    }
    float smooth(float t) { return t * t * (3 - 2 * t); }
    float valuenoise(float x, float y, float z, int period)
    {
        int ix = int(floorf(x)), iy = int(floorf(y)), iz = int(floorf(z));
        float fx = smooth(x - ix), fy = smooth(y - iy), fz = smooth(z - iz);
        auto at = [&](int dx, int dy, int dz) {
            int lx = ix + dx, ly = iy + dy;
            if(period) { lx = ((lx % period) + period) % period; ly = ((ly % period) + period) % period; }
            return lattice(lx, ly, iz + dz);
        };
        float v = 0;
        for(int dz = 0; dz < 2; dz++)
            for(int dy = 0; dy < 2; dy++)
                for(int dx = 0; dx < 2; dx++)
                    v += at(dx, dy, dz) * (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
        return v;
    }
    float clouds(float x, float y, float z, int period)
    {
        float sum = 0, amp = 0.5f, total = 0;
        for(int o = 0; o < 5; o++)
        {
            int f = 1 << o;
            sum += amp * valuenoise(x * f, y * f, z * f, period ? period * f : 0);
            total += amp;
            amp *= 0.5f;
        }
        return sum / total;
    }
    float clampunit(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
    unsigned char byte(float v) { return (unsigned char)(clampunit(v) * 255 + 0.5f); }

    const vec sun = normalised({ 0.55f, -0.7f, 0.3f });

    void skycolour(const vec &d, float rgb[3])
    {
        static const float zenith[3] = { 0.16f, 0.34f, 0.72f }, horizon[3] = { 0.78f, 0.85f, 0.93f },
                           ground[3] = { 0.36f, 0.37f, 0.40f };
        float up = d.z;
        for(int c = 0; c < 3; c++)
        {
            if(up >= 0)
            {
                float k = powf(up, 0.45f);
                rgb[c] = horizon[c] + (zenith[c] - horizon[c]) * k;
            }
            else rgb[c] = horizon[c] + (ground[c] - horizon[c]) * clampunit(-up * 6);
        }
        float facing = dot(d, sun);
        float halo = powf(fmaxf(facing, 0), 12) * 0.35f, disc = facing > 0.9994f ? 1.0f : 0;
        for(int c = 0; c < 3; c++) rgb[c] += halo + disc;
    }

    bool writedaysky(const std::string &dir)
    {
        enum { side = 256 };
        std::vector<unsigned char> pixels(side * side * 3);
        for(int s = 0; s < 6; s++)
        {
            for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
            {
                float rgb[3];
                skycolour(normalised(sidedirection(s, (x + 0.5f) / side, (y + 0.5f) / side)), rgb);
                for(int c = 0; c < 3; c++) pixels[(y * side + x) * 3 + c] = byte(rgb[c]);
            }
            std::string name = dir + "/daysky_" + suffixes[s] + ".jpg";
            if(!writejpeg(name.c_str(), side, side, pixels.data(), 90)) return false;
        }
        return true;
    }

    // soft white clouds, thinning toward the horizon and gone below it
    bool writedayclouds(const std::string &dir)
    {
        enum { side = 128 };
        std::vector<unsigned char> pixels(side * side * 4);
        for(int s = 0; s < 6; s++)
        {
            for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
            {
                vec d = normalised(sidedirection(s, (x + 0.5f) / side, (y + 0.5f) / side));
                float n = clouds(d.x * 3 + 11, d.y * 3 + 7, d.z * 3 + 5, 0);
                float cover = clampunit((n - 0.48f) * 4) * clampunit(d.z * 5);
                unsigned char *p = &pixels[(y * side + x) * 4];
                float shade = 0.82f + 0.18f * clampunit((n - 0.48f) * 3);
                p[0] = p[1] = byte(shade);
                p[2] = byte(shade + 0.04f);
                p[3] = byte(cover);
            }
            std::string name = dir + "/dayclouds_" + suffixes[s] + ".png";
            if(!writepng(name.c_str(), side, side, 4, pixels.data())) return false;
        }
        return true;
    }

    // the layer repeats across the sky, so its noise wraps at the picture's edges
    bool writecloudlayer(const std::string &dir)
    {
        enum { side = 256, cells = 8 };
        std::vector<unsigned char> pixels(side * side * 4);
        for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        {
            float n = clouds(float(x) * cells / side, float(y) * cells / side, 0.5f, cells);
            unsigned char *p = &pixels[(y * side + x) * 4];
            p[0] = p[1] = p[2] = byte(0.9f + 0.1f * n);
            p[3] = byte((n - 0.42f) * 3);
        }
        std::string name = dir + "/cloudlayer.png";
        return writepng(name.c_str(), side, side, 4, pixels.data());
    }
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "packages/skybox";
    if(writecubetest(dir) && writedaysky(dir) && writedayclouds(dir) && writecloudlayer(dir)) return 0;
    fprintf(stderr, "cannot write the sky pictures in %s\n", dir.c_str());
    return 1;
}
