// Writes data/notexture.png, the picture drawn wherever a texture cannot be
// loaded: a 64 x 64 checkerboard of two greys that no real texture mistakes
// for its own.  Run from the repository root: build/tool_notexture [file]
#include <stdio.h>
#include "pngwrite.h"

enum { side = 64, cell = 8 };

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "data/notexture.png";
    static unsigned char pixels[side][side * 3];
    for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
    {
        bool light = ((x / cell) + (y / cell)) % 2 == 0;
        unsigned char *p = &pixels[y][x * 3];
        p[0] = light ? 192 : 96;
        p[1] = light ? 192 : 96;
        p[2] = light ? 200 : 104;
    }
    if(!writepng(name, side, side, 3, &pixels[0][0]))
    {
        fprintf(stderr, "cannot write %s\n", name);
        return 1;
    }
    printf("wrote %s\n", name);
    return 0;
}
