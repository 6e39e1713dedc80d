// Writes the grass pictures, tapered blades rising from the bottom edge in
// greens that lighten towards the tips, on a transparent ground; the alpha
// test cuts away what lies between the blades.
//   tool_grasspack [directory]          the planets' tuft "grassPack.png" (128 x 128
//                                       RGBA) into the directory (default ".", where the game runs)
//   tool_grasspack blades [directory]   the world's "grassblades.png" (512 x 128 RGBA), a
//                                       strip of dense blades that repeats across its width
//                                       (default packages/textures)
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <stdint.h>
#include "pngwrite.h"

namespace
{
    struct blade
    {
        float root, lean, height, width; // in pixels; lean is the tip's sideways offset
        int shade;
    };

    // the tuft's blades, back to front
    const blade tuft[] = {
        {20, -14, 96, 7, 0}, {38, 10, 120, 8, 1}, {52, -6, 104, 9, 2}, {64, 4, 124, 10, 1}, {76, 16, 98, 8, 0},
        {90, -10, 114, 9, 2}, {104, 12, 90, 7, 1}, {30, 22, 70, 6, 2}, {96, -22, 74, 6, 0}, {60, -18, 84, 7, 2},
    };
    const unsigned char darks[3][3] = {{40, 92, 28}, {52, 110, 34}, {34, 80, 30}};
    const unsigned char lights[3][3] = {{150, 200, 90}, {170, 214, 104}, {132, 186, 80}};

    // Coverage of the pixel centre (x, y) by a blade, 0..1, and how far up it
    // lies, in a picture h high; with wrap > 0 the picture repeats every wrap
    // pixels across.
    float cover(const blade &b, float x, float y, int h, int wrap, float &along)
    {
        float up = h - y; // height above the bottom edge
        if(up < 0 || up > b.height) return 0;
        along = up / b.height;
        // a bend that grows with the square of the height
        float centre = b.root + b.lean * along * along;
        float halfwidth = 0.5f * b.width * (1 - along) + 0.3f;
        float dx = fabsf(x - centre);
        if(wrap > 0)
        {
            dx = fmodf(dx, float(wrap));
            if(dx > wrap / 2.0f) dx = wrap - dx;
        }
        float d = dx - halfwidth;
        return d < -0.5f ? 1 : (d > 0.5f ? 0 : 0.5f - d);
    }

    void paint(unsigned char *rgba, int w, int h, const blade *blades, int count, int wrap)
    {
        memset(rgba, 0, size_t(w) * h * 4);
        for(int i = 0; i < count; i++)
        {
            const blade &b = blades[i];
            for(int y = 0; y < h; y++)
                for(int x = 0; x < w; x++)
                {
                    float along = 0, a = cover(b, x + 0.5f, y + 0.5f, h, wrap, along);
                    if(a <= 0) continue;
                    unsigned char *p = &rgba[(y * w + x) * 4];
                    for(int k = 0; k < 3; k++)
                    {
                        float c = darks[b.shade][k] + (lights[b.shade][k] - darks[b.shade][k]) * along;
                        p[k] = (unsigned char)(p[k] * (1 - a) + c * a + 0.5f);
                    }
                    float alpha = p[3] / 255.0f;
                    alpha = alpha + a * (1 - alpha);
                    p[3] = (unsigned char)(alpha * 255 + 0.5f);
                }
        }
    }

    // the strip's blades: a repeatable spread of roots, leans and heights
    enum { stripw = 512, striph = 128, stripblades = 56 };
    void stripblade(int i, blade &b)
    {
        uint32_t h = uint32_t(i + 1) * 2654435761u;
        auto next = [&h]() {
            h ^= h >> 13;
            h *= 1274126177u;
            h ^= h >> 16;
            return (h & 0xFFFF) / 65535.0f;
        };
        b.root = (i + next() * 0.8f) * stripw / stripblades;
        b.lean = (next() - 0.5f) * 40;
        b.height = 70 + next() * 56;
        b.width = 14 + next() * 12;
        b.shade = int(next() * 2.99f);
    }
}

int main(int argc, char **argv)
{
    bool strip = argc > 1 && !strcmp(argv[1], "blades");
    const char *dir = strip ? (argc > 2 ? argv[2] : "packages/textures") : (argc > 1 ? argv[1] : ".");
    bool ok;
    if(strip)
    {
        static unsigned char rgba[stripw * striph * 4];
        blade blades[stripblades];
        for(int i = 0; i < stripblades; i++) stripblade(i, blades[i]);
        paint(rgba, stripw, striph, blades, stripblades, stripw);
        ok = writepngin(dir, "grassblades.png", stripw, striph, 4, rgba);
    }
    else
    {
        static unsigned char rgba[128 * 128 * 4];
        paint(rgba, 128, 128, tuft, int(sizeof(tuft) / sizeof(tuft[0])), 0);
        ok = writepngin(dir, "grassPack.png", 128, 128, 4, rgba);
    }
    if(!ok)
    {
        fprintf(stderr, "cannot write the picture into %s\n", dir);
        return 1;
    }
    return 0;
}
