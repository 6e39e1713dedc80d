// The material vocabulary: the name of every id of the material byte, searched
// in the table's order.
#include <string.h>
#include "engine/render/materials.h"

struct materialentry
{
    const char *name;
    int id;
};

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
