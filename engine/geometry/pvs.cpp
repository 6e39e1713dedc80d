// The potentially-visible set.  Without PVS data there are no view cells and
// nothing is hidden, which is what these answer until the data exists.
#include "engine/geometry/geometryinternal.h"

int viewcellcount() { return 0; }
void pickviewcell(const vec3 &campos) {}
bool pvsboxhidden(const ivec3 &origin, const ivec3 &size) { return false; }
void clearpvs() {}

int octantmask(const ivec3 &o, const ivec3 &e, const ivec3 &m)
{
    int mask = 0;
    if(o.z < m.z) mask |= 0x0F;
    if(e.z > m.z) mask |= 0xF0;
    if(o.y >= m.y) mask &= 0xCC;
    if(e.y <= m.y) mask &= 0x33;
    if(o.x >= m.x) mask &= 0xAA;
    if(e.x <= m.x) mask &= 0x55;
    return mask;
}
