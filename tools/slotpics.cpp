// Generator of the texture slot pictures that data/default_map_settings.cfg
// names: eight world slots and the water, lava and glass materials (the water
// with its normal and distortion maps), all synthesized here and written as
// 128 x 128 RGB PNG files.
//   tool_slotpics [dir]   (default packages/textures)
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include "pngwrite.h"

namespace
{
    // Must stay a power of two, since the noise wraps coordinates by masking with side - 1, and a
    // multiple of 64, the longest pattern repeat in paint.
    const int side = 128;

    struct picture
    {
        uint8_t rgb[side * side * 3];
        void set(int x, int y, float r, float g, float b)
        {
            // Clamping comes before the cast because converting an out-of-range float to uint8_t
            // is undefined.
            uint8_t *p = &rgb[(y * side + x) * 3];
            p[0] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
            p[1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
            p[2] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
        }
    };

    // repeatable value noise that tiles over the picture
    float hashnoise(int x, int y, int seed)
    {
        uint32_t h = uint32_t(x & (side - 1)) * 374761393u + uint32_t(y & (side - 1)) * 668265263u + uint32_t(seed) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    }

    // Blends the four surrounding lattice points linearly. cell must divide side so that the last
    // column meets the first: with cell 32 and x 120, cx is 3, fx is 0.75 and column 4 wraps to 0.
    // Coordinates must not be negative, or the remainders would be too.
    float smoothnoise(int x, int y, int cell, int seed)
    {
        int cx = x / cell, cy = y / cell;
        float fx = float(x % cell) / cell, fy = float(y % cell) / cell;
        int n = side / cell;
        auto at = [&](int i, int j) { return hashnoise((i % n) * cell, (j % n) * cell, seed); };
        float a = at(cx, cy), b = at(cx + 1, cy), c = at(cx, cy + 1), d = at(cx + 1, cy + 1);
        float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
        return top + (bottom - top) * fy;
    }

    // The weights add up to 1, so the result stays within 0 to 1. Seeds seed to seed + 2 are used;
    // paint's spacing of 7 keeps the kinds from sharing them.
    float turbulence(int x, int y, int seed)
    {
        return 0.5f * smoothnoise(x, y, 32, seed) + 0.3f * smoothnoise(x, y, 16, seed + 1) + 0.2f * smoothnoise(x, y, 4, seed + 2);
    }

    void paint(picture &p, int kind)
    {
        for(int y = 0; y < side; y++)
            for(int x = 0; x < side; x++)
            {
                float n = turbulence(x, y, kind * 7);
                switch(kind)
                {
                case 0: p.set(x, y, 90 + 40 * n, 140 + 50 * n, 230); break;                          // sky
                case 1: // floor tiles
                {
                    // Checkerboard by parity of the tile indices: x 40, y 10 gives 1 ^ 0, dark; x
                    // 40, y 40 gives 1 ^ 1, light.
                    bool dark = ((x / 32) ^ (y / 32)) & 1;
                    float v = x % 32 == 0 || y % 32 == 0 ? 70 : (dark ? 110 : 150) + 30 * n;
                    p.set(x, y, v, v * 0.95f, v * 0.85f);
                    break;
                }
                case 2: p.set(x, y, 180 + 40 * n, 170 + 40 * n, 150 + 30 * n); break;                // plaster
                case 3: p.set(x, y, 90 + 90 * n, 90 + 90 * n, 95 + 85 * n); break;                   // stone
                // Bands about 16 rows apart (2 pi / 0.4), bent sideways by the noise added to the
                // phase.
                case 4: { float grain = 0.5f + 0.5f * sinf(y * 0.4f + 6 * n); p.set(x, y, 120 + 60 * grain, 75 + 40 * grain, 35 + 15 * grain); break; }
                case 5: // metal plates with rivets
                {
                    bool rivet = (x % 64 - 8) * (x % 64 - 8) + (y % 64 - 8) * (y % 64 - 8) < 9;
                    float v = x % 64 == 0 || y % 64 == 0 ? 80 : rivet ? 210 : 130 + 40 * n;
                    p.set(x, y, v, v, v * 1.05f);
                    break;
                }
                case 6: p.set(x, y, 40 + 50 * n, 110 + 90 * n, 30 + 30 * n); break;                  // grass
                // Odd rows shift by half a brick: in row 1 the joint falls at x 16, where (16 +
                // 16) % 32 is 0.
                case 7: { int row = y / 16, bx = (x + (row & 1) * 16) % 32; bool mortar = y % 16 == 0 || bx == 0;  // brick
                          float v = mortar ? 190 : 140 + 50 * n; p.set(x, y, mortar ? v : v + 30, mortar ? v : v * 0.45f, mortar ? v : v * 0.35f); break; }
                case 8: p.set(x, y, 30 + 30 * n, 80 + 50 * n, 120 + 60 * n); break;                  // water
                case 9: p.set(x, y, 200 + 55 * n, 60 + 120 * n * n, 10); break;                      // lava
                case 11: // water normals: the slopes of a wave field, z up
                {
                    // Neighbours at x - 1 or x + 1 may leave the picture, so they wrap here before
                    // smoothnoise divides them.
                    auto wave = [](int u, int v) { return turbulence(u & (side - 1), v & (side - 1), 99); };
                    float dx = (wave(x + 1, y) - wave(x - 1, y)) * 6, dy = (wave(x, y + 1) - wave(x, y - 1)) * 6;
                    float len = sqrtf(dx * dx + dy * dy + 1);
                    // Maps -1..1 to 0..255, with the slopes negated so the normal leans away from
                    // the rise. A flat spot becomes 127, 127, 255.
                    p.set(x, y, 127.5f - 127.5f * dx / len, 127.5f - 127.5f * dy / len, 127.5f + 127.5f / len);
                    break;
                }
                case 12: // water distortion: two offsets around the middle grey
                    // The second offset takes its own seed so that the two do not move together.
                    // Each stays within 68 to 188.
                    p.set(x, y, 128 + 120 * (n - 0.5f), 128 + 120 * (turbulence(x, y, 131) - 0.5f), 128);
                    break;
                default: p.set(x, y, 190 + 40 * n, 215 + 30 * n, 230); break;                        // glass
                }
            }
    }
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : "packages/textures";
    // The position of a name is the kind passed to paint, so both must change together; glass, at
    // 10, takes the default case.
    const char *names[] = {"sky", "floor", "wall", "stone", "wood", "metal", "grass", "brick", "water", "lava", "glass",
                           "waternormal", "waterdudv"};
    // Static keeps its 49152 bytes off the stack. Reuse is fine because paint sets every pixel.
    static picture p;
    for(int i = 0; i < int(sizeof(names) / sizeof(names[0])); i++)
    {
        char path[512];
        snprintf(path, sizeof(path), "%s/%s.png", dir, names[i]);
        paint(p, i);
        if(!writepng(path, side, side, 3, p.rgb))
        {
            fprintf(stderr, "tool_slotpics: could not write %s\n", path);
            return 1;
        }
    }
    return 0;
}
