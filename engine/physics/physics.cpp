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

static const float degtorad = 0.017453292f;

void yawpitchdir(float yaw, float pitch, float move, float strafe, vec3 &out)
{
    float y = yaw * degtorad, p = pitch * degtorad;
    float c = pitch == 0 ? 1 : cosf(p);
    out.x = move * sinf(y) * c - strafe * cosf(y);
    out.y = -move * cosf(y) * c - strafe * sinf(y);
    out.z = pitch == 0 ? 0 : move * sinf(p);
}

void dirtoyawpitch(const vec3 &dir, float &yaw, float &pitch)
{
    yaw = 180 - atan2f(dir.x, dir.y) / degtorad;
    float len = dir.length();
    pitch = len > 0 ? asinf(dir.z / len) / degtorad : 0;
}

// Nothing collides yet: every ray runs out and nothing moves.
float raycasthit(const vec3 &origin, const vec3 &dir, vec3 &hit, float maxdist, int mode, int size) { return -1; }
bool moveentitystep(dynent *d, int substeps, bool local, int steptime) { return false; }
float shadowraycast(const vec3 &origin, const vec3 &dir, float maxdist, int mode, const mapentity *skip)
{
    return maxdist > 1e15f ? 2 * maxdist : maxdist + 1;
}
