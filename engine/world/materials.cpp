// Materials: the byte's groups, the name table and the rule that classifies a
// material face for drawing.
#include <string.h>
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"

struct materialentry
{
    const char *name;
    int id;
};

// searched in this order
static const materialentry materialtable[8] = {
    {"air", materialair},     {"water", materialwater}, {"clip", materialclip},     {"glass", materialglass},
    {"noclip", materialnoclip}, {"lava", materiallava}, {"aiclip", materialaiclip}, {"death", materialdeath}};

int materialbyname(const char *name)
{
    for(const materialentry &m : materialtable) if(!strcmp(m.name, name)) return m.id;
    return -1;
}

bool knownmaterial(int id)
{
    for(const materialentry &m : materialtable) if(m.id == id) return true;
    return false;
}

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

INTVARF(optmats, 0, 1, 1, 0);
void var_optmats() { rebuildworldgeometry(false); }
INTVAR(showmat, 0, 1, 1, bitpersistent);
INTVAR(glassenv, 0, 1, 1, bitpersistent);
INTVAR(waterfallenv, 0, 1, 1, bitpersistent);
