// The least the physics does for the world until movement and collision land:
// every place is free, nobody stands near, nothing falls, and a model box
// turns by right angles only.
#include <math.h>
#include "engine/physics/physics.h"

bool findspawnspot(dynent *d, bool avoidothers) { return true; }
bool dynentnear(const vec3 &p, float dist) { return false; }
void dropmapentity(mapentity &e) {}

// the yaw snapped to 15 degrees and turned half round; right angles keep the box
void rotateboxbyyaw(vec3 &centre, vec3 &radius, int yaw)
{
    int snapped = (((yaw + 7) / 15 * 15 + 180) % 360 + 360) % 360;
    switch(snapped)
    {
    case 0: return;
    case 90:
        centre = vec3(-centre.y, centre.x, centre.z);
        radius = vec3(radius.y, radius.x, radius.z);
        return;
    case 180: centre = vec3(-centre.x, -centre.y, centre.z); return;
    case 270:
        centre = vec3(centre.y, -centre.x, centre.z);
        radius = vec3(radius.y, radius.x, radius.z);
        return;
    }
    float reach = sqrtf((fabsf(centre.x) + radius.x) * (fabsf(centre.x) + radius.x) +
                        (fabsf(centre.y) + radius.y) * (fabsf(centre.y) + radius.y));
    centre = vec3(0, 0, centre.z);
    radius = vec3(reach, reach, radius.z);
}
