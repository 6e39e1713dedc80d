// Weak stand-ins for the neighbours the map code calls before they exist: each
// does the least its caller relies on, and the owner's definition replaces it.
#include "engine/world/mapinternal.h"

#define WEAK __attribute__((weak))

WEAK void freelightmaps() {}
WEAK void clearpvs() {}
WEAK void setunlitlighting()
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        ents[i]->enttint = vec3(1, 1, 1);
        ents[i]->entaim = vec3(0, 0, 1);
    }
}
WEAK void resetlighting() {}
WEAK void rotatelmdirections() {}
WEAK void flushlightcache(int index) {}
WEAK void relightentity(mapentity &e, float height) {}
WEAK void refreshvabounds(vertexarray *va, bool force) {}
WEAK void vamarkstale(vertexarray *va) {}
WEAK bool vaisstale(vertexarray *va) { return false; }
WEAK void vaaddmodelset(vertexarray *va, cubeentlists *set) {}
WEAK void varemovemodelset(vertexarray *va, cubeentlists *set) {}
WEAK int objvertexarraycount() { return 0; }
WEAK bool objvertexarray(int i, dynarray<vec3> &positions, dynarray<uint16_t> &indices, int &firstvertex)
{
    return false;
}

WEAK const char *mapmodelslotname(int slot) { return nullptr; }
WEAK bool mapmodelbox(int slot, vec3 &centre, vec3 &radius) { return false; }
WEAK bool preloadmapmodel(int slot) { return false; }

WEAK void wipeparticles() {}
WEAK void removealldecals() {}

WEAK bool findspawnspot(dynent *d, bool avoidothers) { return true; }
WEAK void placeatspawn(dynent *d, const vec3 &pos, float yaw) {}
WEAK void placeatcentre(dynent *d, const vec3 &pos) {}
WEAK void liftplayerent() {}

WEAK gltexture *mappicture(const char *path) { return nullptr; }

WEAK dynarray<uint16_t> &recenttextures()
{
    static dynarray<uint16_t> textures;
    return textures;
}
