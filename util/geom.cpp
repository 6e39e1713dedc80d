#include "util/geom.h"

bool rayboxhit(const vec3 &boxorigin, const vec3 &boxsize, const vec3 &origin, const vec3 &dir, float &dist, int &face)
{
    // walk all six faces so a miss always leaves face 5; per axis at most one
    // of the pair passes the direction test, so the order is still x, y, z
    for(int i = 0; i < 6; i++)
    {
        face = i;
        int d = i >> 1;
        bool high = (i & 1) != 0;
        bool entering = dir[d] > 0 ? !high : high && dir[d] != 0;
        if(!entering) continue;
        float at = boxorigin[d] + (high ? boxsize[d] : 0);
        float t = (at - origin[d]) / dir[d];
        vec3 p = origin + dir * t;
        int u = (d + 1) % 3, v = (d + 2) % 3;
        if(p[u] >= boxorigin[u] && p[u] <= boxorigin[u] + boxsize[u] &&
           p[v] >= boxorigin[v] && p[v] <= boxorigin[v] + boxsize[v])
        {
            dist += t;
            return true;
        }
    }
    return false;
}

int segmentplanehit(const vec3 &start, const vec3 &end, const vec3 &point, const vec3 &n, vec3 &hit)
{
    vec3 span = end - start;
    float h = span.dot(n), e = -n.dot(start - point);
    if(fabsf(h) < 1e-6f) return e == 0 ? 1 : 0;
    float t = e / h;
    hit = start + span * t;
    if(t < 0) return 2;
    if(t > 1) return 4;
    return 3;
}

bool raysphere(float cx, float cy, float cz, float radius, const vec3 &origin, const vec3 &dir, float &dist)
{
    vec3 tocentre = vec3(cx, cy, cz) - origin;
    float b = dir.dot(tocentre), w = radius * radius - tocentre.squaredlength(), d = b * b + w;
    if(d < 0) return false;
    dist += b - sqrtf(d);
    return true;
}

// degrees to radians, to the precision the headings have always used
static const float headingradian = 0.017453292f;

void yawpitchdir(float yaw, float pitch, float move, float strafe, vec3 &out)
{
    float y = yaw * headingradian, p = pitch * headingradian;
    float c = pitch == 0 ? 1 : cosf(p);
    out.x = move * sinf(y) * c - strafe * cosf(y);
    out.y = -move * cosf(y) * c - strafe * sinf(y);
    out.z = pitch == 0 ? 0 : move * sinf(p);
}

void dirtoyawpitch(const vec3 &dir, float &yaw, float &pitch)
{
    yaw = 180 - atan2f(dir.x, dir.y) / headingradian;
    float len = dir.length();
    pitch = len > 0 ? asinf(dir.z / len) / headingradian : 0;
}

int snapyaw(int yaw) { return yaw + 7 - (yaw + 7) % 15; }

void rotateboxbyyaw(vec3 &centre, vec3 &extents, int yaw)
{
    int a = (snapyaw(yaw) + 180) % 360;
    if(a < 0) a += 360;
    switch(a)
    {
    case 0: return;
    case 90:
        centre = vec3(-centre.y, centre.x, centre.z);
        extents = vec3(extents.y, extents.x, extents.z);
        return;
    case 180: centre = vec3(-centre.x, -centre.y, centre.z); return;
    case 270:
        centre = vec3(centre.y, -centre.x, centre.z);
        extents = vec3(extents.y, extents.x, extents.z);
        return;
    }
    // any other angle: a square about the origin that holds every turn of the box
    float reach = fmaxf(extents.x, extents.y) + fmaxf(fabsf(centre.x), fabsf(centre.y));
    centre = vec3(0, 0, centre.z);
    extents = vec3(reach, reach, extents.z);
}
