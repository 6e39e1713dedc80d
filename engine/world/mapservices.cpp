// Weak stand-ins for the neighbours the map code calls before they exist: each
// does the least its caller relies on, and the owner's definition replaces it.
#include "engine/world/mapinternal.h"

#define WEAK __attribute__((weak))



WEAK void wipeparticles() {}
WEAK void removealldecals() {}

WEAK gltexture *mappicture(const char *path) { return nullptr; }

WEAK dynarray<uint16_t> &recenttextures()
{
    static dynarray<uint16_t> textures;
    return textures;
}
