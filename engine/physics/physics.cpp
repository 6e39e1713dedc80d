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

// Until collision lands: walks the leaves along the ray and stops at the first one with geometry
// (or with a clip material under mode 16); enough for the depth probe, which
// casts straight down.  A ray that leaves the world or goes past the radius
// returns the radius.
float raycast(const vec3 &o, const vec3 &ray, float radius, int mode, int size, dynent *t)
{
    float dist = 0;
    vec3 p = o;
    while(dist < radius)
    {
        if(p.x < 0 || p.y < 0 || p.z < 0 || p.x >= worldspan || p.y >= worldspan || p.z >= worldspan) break;
        cube &c = findcubeat(int(p.x), int(p.y), int(p.z), 0);
        if(!c.isempty() || ((mode & 16) && (cubematerial(c) & matclip) == materialclip)) return dist;
        // distance to the far side of this leaf along the ray
        float step = 1e16f;
        for(int i = 0; i < 3; i++)
        {
            if(ray[i] == 0) continue;
            float edge = ray[i] > 0 ? lastfoundpos[i] + lastfoundsize : lastfoundpos[i];
            float s = (edge - p[i]) / ray[i];
            if(s < step) step = s;
        }
        step += 0.01f; // into the next leaf
        dist += step;
        p += vec3(ray.x * step, ray.y * step, ray.z * step);
    }
    return radius;
}
