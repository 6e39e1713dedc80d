// Materials: the rule that classifies a material face for drawing, and the
// material settings of the world.
#include <string.h>
#include "engine/world/world.h"
#include "engine/core/core.h"

int matfacevisible(const cube &c, int orient, int x, int y, int z, int size, int matmask)
{
    int m = cubematerial(c) & matmask;
    if(!m) return 0;
    if(!isfacevisible(c, orient, x, y, z, size, m, 0, matmask)) return 0;
    switch(m)
    {
        case materialglass: return 1;
        // the underside of a liquid is only an editing aid
        case materialwater:
        case materiallava: return orient == 4 ? 2 : 1;
        default: return 2;
    }
}

INTVAR(showmat, 0, 1, 1, bitpersistent);
INTVAR(glassenv, 0, 1, 1, bitpersistent);
INTVAR(waterfallenv, 0, 1, 1, bitpersistent);
