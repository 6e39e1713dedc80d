#include "engine/physics/physics.h"
#include "engine/world/world.h"

void releaseclipplanes(cube &c)
{
    cubeextension *e = c.extinfo;
    if(!e || !e->clipdata) return;
    // a ring record counts for a cube only while it names that cube
    if(e->clipdata->clipowner == &c) e->clipdata->clipowner = nullptr;
    e->clipdata = nullptr;
}

bool pointinclipplanes(const clipplanes &p, const vec3 &v)
{
    for(int k = 0; k < 3; k++)
        if(v[k] < p.o[k] - p.r[k] || v[k] > p.o[k] + p.r[k]) return false;
    for(int i = 0; i < p.size; i++)
        if(p.p[i].dist(v) > 0.001f) return false;
    return true;
}
