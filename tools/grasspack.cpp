// Writes the planets' grass picture "grassPack.png": a tuft of tapered blades
// rising from the bottom edge, in greens that lighten towards the tips, on a
// transparent ground (128 x 128 RGBA).  The billboards stand on its bottom
// edge; the alpha test cuts away what lies between the blades.
//   tool_grasspack [directory]     (default ".", where the game runs)
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "pngwrite.h"

namespace
{
    const int side = 128;

    struct blade
    {
        float root, lean, height, width; // in pixels; lean is the tip's sideways offset
        int shade;
    };

    // the blades, back to front
    const blade blades[] = {
        {20, -14, 96, 7, 0}, {38, 10, 120, 8, 1}, {52, -6, 104, 9, 2}, {64, 4, 124, 10, 1}, {76, 16, 98, 8, 0},
        {90, -10, 114, 9, 2}, {104, 12, 90, 7, 1}, {30, 22, 70, 6, 2}, {96, -22, 74, 6, 0}, {60, -18, 84, 7, 2},
    };
    const unsigned char darks[3][3] = {{40, 92, 28}, {52, 110, 34}, {34, 80, 30}};
    const unsigned char lights[3][3] = {{150, 200, 90}, {170, 214, 104}, {132, 186, 80}};

    // coverage of the pixel centre (x, y) by a blade, 0..1, and how far up it lies
    float cover(const blade &b, float x, float y, float &along)
    {
        float up = side - y; // height above the bottom edge
        if(up < 0 || up > b.height) return 0;
        along = up / b.height;
        // a bend that grows with the square of the height
        float centre = b.root + b.lean * along * along;
        float halfwidth = 0.5f * b.width * (1 - along) + 0.3f;
        float d = fabsf(x - centre) - halfwidth;
        return d < -0.5f ? 1 : (d > 0.5f ? 0 : 0.5f - d);
    }
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : ".";
    static unsigned char rgba[side * side * 4];
    memset(rgba, 0, sizeof(rgba));
    for(const blade &b : blades)
        for(int y = 0; y < side; y++)
            for(int x = 0; x < side; x++)
            {
                float along = 0, a = cover(b, x + 0.5f, y + 0.5f, along);
                if(a <= 0) continue;
                unsigned char *p = &rgba[(y * side + x) * 4];
                for(int k = 0; k < 3; k++)
                {
                    float c = darks[b.shade][k] + (lights[b.shade][k] - darks[b.shade][k]) * along;
                    p[k] = (unsigned char)(p[k] * (1 - a) + c * a + 0.5f);
                }
                float alpha = p[3] / 255.0f;
                alpha = alpha + a * (1 - alpha);
                p[3] = (unsigned char)(alpha * 255 + 0.5f);
            }
    if(!writepngin(dir, "grassPack.png", side, side, 4, rgba))
    {
        fprintf(stderr, "cannot write %s/grassPack.png\n", dir);
        return 1;
    }
    return 0;
}
