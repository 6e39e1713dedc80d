// Writes packages/skybox/cubetest_{lf,rt,ft,bk,dn,up}.png: six 16 x 16 sides
// of a test cube map, each one flat colour with a white marker pixel at
// column 1 of the top row, so that a test can see where the side's turning
// put it.  Run from the repository root: build/tool_cubemapgen [directory]
#include <stdio.h>
#include <string>
#include "pngwrite.h"

enum { side = 16 };

static const char *const suffixes[6] = { "lf", "rt", "ft", "bk", "dn", "up" };
// dark enough that the marker stands out on every side
static const unsigned char colours[6][3] = { { 160, 40, 40 }, { 40, 160, 40 }, { 40, 40, 160 },
                                             { 160, 160, 40 }, { 40, 160, 160 }, { 160, 40, 160 } };

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "packages/skybox";
    for(int s = 0; s < 6; s++)
    {
        static unsigned char pixels[side][side * 3];
        for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        {
            bool marker = x == 1 && y == 0;
            for(int c = 0; c < 3; c++) pixels[y][x * 3 + c] = marker ? 255 : colours[s][c];
        }
        std::string name = dir + "/cubetest_" + suffixes[s] + ".png";
        if(!writepng(name.c_str(), side, side, 3, &pixels[0][0]))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
