// Ray casts through the octree: until they land, the least their callers need.
#include "engine/physics/physics.h"
#include "engine/world/world.h"

// Nothing collides yet: every ray runs out.
float raycasthit(const vec3 &origin, const vec3 &dir, vec3 &hit, float maxdist, int mode, int size) { return -1; }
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

// Until the real casts land: the first leaf with geometry below the point,
// measured to its top; flat floors are all this needs.
float floordistance(const vec3 &o, vec3 &floor, int mode, float maxdist)
{
    if(o.z <= 0) return -1;
    float dist = raycast(o, vec3(0, 0, -1), maxdist, mode, 0, nullptr);
    if(dist >= maxdist) return -1;
    float top = float(lastfoundpos.z + lastfoundsize);
    if(top < o.z) dist = o.z - top;
    floor = vec3(0, 0, 1);
    return dist;
}
