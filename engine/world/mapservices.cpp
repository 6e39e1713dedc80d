// Weak stand-ins for the neighbours the map code calls before they exist: each
// does the least its caller relies on, and the owner's definition replaces it.
#include "engine/world/mapinternal.h"

#define WEAK __attribute__((weak))


WEAK const char *mapmodelslotname(int slot) { return nullptr; }
WEAK bool mapmodelbox(int slot, vec3 &centre, vec3 &radius) { return false; }
WEAK bool preloadmapmodel(int slot) { return false; }

WEAK void wipeparticles() {}
WEAK void removealldecals() {}

WEAK gltexture *mappicture(const char *path) { return nullptr; }

WEAK dynarray<uint16_t> &recenttextures()
{
    static dynarray<uint16_t> textures;
    return textures;
}
