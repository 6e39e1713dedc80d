// Writes packages/caustics/caust00.png .. caust31.png: 32 frames of 64 x 64
// grey caustics, bright lines where two drifting wave fields cross zero.
// Every wave has whole periods across the picture and across the 32 frames,
// so the pictures tile in space and the animation loops.  Run from the
// repository root: build/tool_causticgen [directory]
#include <math.h>
#include <stdio.h>
#include <string>
#include "pngwrite.h"

enum { side = 64, frames = 32, wavecount = 3 };

struct wave
{
    int kx, ky;   // periods across the picture
    int speed;    // periods over the whole animation
    float phase;
};

static const wave fields[2][wavecount] = {
    { { 1, 2, 1, 0.3f }, { -2, 1, -1, 1.7f }, { 3, -1, 2, 4.1f } },
    { { 2, -1, -1, 2.2f }, { 1, 3, 1, 0.9f }, { -3, -2, 2, 5.3f } },
};

static float fieldat(const wave *w, float x, float y, float t)
{
    const float tau = 6.2831853f;
    float v = 0;
    for(int i = 0; i < wavecount; i++)
        v += sinf(tau * (w[i].kx * x + w[i].ky * y) / side + tau * w[i].speed * t / frames + w[i].phase);
    return v;
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "packages/caustics";
    for(int f = 0; f < frames; f++)
    {
        static unsigned char pixels[side][side * 3];
        for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        {
            float a = fieldat(fields[0], float(x), float(y), float(f)), b = fieldat(fields[1], float(x), float(y), float(f));
            float light = expf(-4 * a * a) + expf(-4 * b * b);
            if(light > 1) light = 1;
            unsigned char grey = (unsigned char)(255 * light + 0.5f);
            for(int c = 0; c < 3; c++) pixels[y][x * 3 + c] = grey;
        }
        char name[32];
        snprintf(name, sizeof(name), "caust%.2d.png", f);
        if(!writepngin(dir.c_str(), name, side, side, 3, &pixels[0][0]))
        {
            fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
