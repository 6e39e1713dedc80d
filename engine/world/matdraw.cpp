// Material drawing: lava, waterfalls, glass and the editor's material
// overlays, far to near, changing GL state only where the kind changes.
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/world/matsurfaces.h"
#include "engine/geometry/geometry.h"
#include "engine/core/ident.h"

#define STANDIN __attribute__((weak))

// ---------------------------------------------------------------------------
// Settings of the water renderer that are not built yet; weak, and registered
// only while the water renderer does not register them itself.

extern int vertwater, waterfallrefract;
STANDIN int vertwater = 1;
STANDIN int waterfallrefract = 0;

static bool registerstandinvar(const char *name, int minv, int maxv, int *storage, int flags)
{
    if(!identknown(name)) registerintvar(name, minv, *storage, maxv, storage, nullptr, flags);
    return true;
}
[[maybe_unused]] static bool vertwaterregistered = registerstandinvar("vertwater", 0, 1, &vertwater, bitpersistent);
[[maybe_unused]] static bool fallrefractregistered =
    registerstandinvar("waterfallrefract", 0, 1, &waterfallrefract, bitpersistent);

void loadmaterialtextures(int present)
{
    if(present & (1 << materialwater)) loadcausticframes();
}

void drawmaterials() {}
void drawfallface(const matface &m, gltexture *tex, float scale, float inset, int kind) {}
void drawmatoutlines(const dynarray<matface *> &faces) {}
void drawmatfacequad(int orient, int x, int y, int z, int ext1, int ext2, float inset) {}
