// Between directions and cube faces: which face a direction points through,
// where on that face it lands, and back from a face point to a direction.
// A direction behind a face is pushed onto the face's border, so the camera
// always has a place on any face it is asked about.
#include <math.h>
#include "engine/planet/terraininternal.h"

const uint8_t faceadjacency[6][4] = {
    {2, 5, 3, 4}, {2, 4, 3, 5}, {5, 0, 4, 1}, {4, 0, 5, 1}, {2, 0, 3, 1}, {2, 1, 3, 0},
};

int cubeface(const vec3 &d)
{
    float ax = fabsf(d.x), ay = fabsf(d.y), az = fabsf(d.z);
    if(ax > ay && ax > az) return d.x > 0 ? 0 : 1;
    if(ay > ax && ay > az) return d.y > 0 ? 2 : 3;
    return d.z > 0 ? 4 : 5;
}

// One coordinate of a face: the component over the face's own axis, with the
// sign of the face's table, or the border when the component is as large.
static float facecoordinate(float component, float sign, float axis)
{
    if(fabsf(component) < axis) return sign * component / axis;
    return component > 0 ? sign : -sign;
}

void dirtoface(int face, const vec3 &d, float &u, float &v)
{
    // per face: the own axis, then the component and sign of s and of t
    static const struct { int axis, sc; float ss; int tc; float ts; } faces[6] = {
        {0, 2, -1, 1, -1}, {0, 2, 1, 1, -1}, {1, 0, 1, 2, 1}, {1, 0, 1, 2, -1}, {2, 0, 1, 1, -1}, {2, 0, -1, 1, -1},
    };
    if(face < 0 || face > 5)
    {
        u = v = 1;
        return;
    }
    const auto &f = faces[face];
    float own = d[f.axis], a = fabsf(own), sc = d[f.sc], tc = d[f.tc];
    float s = facecoordinate(sc, f.ss, a), t = facecoordinate(tc, f.ts, a);
    // faces 0, 2, 4 look along their axis, 1, 3, 5 against it
    bool behind = face & 1 ? own > 0 : own < 0;
    if(behind && fabsf(sc) < a && fabsf(tc) < a)
    {
        if(fabsf(s) <= fabsf(t)) t = t > 0 ? 1 : -1;
        else s = s > 0 ? 1 : -1;
    }
    u = (s + 1) * 0.5f;
    v = (t + 1) * 0.5f;
    // a value that is not a number fails both tests and becomes 1
    u = u >= 0 ? (u <= 1 ? u : 1) : (u < 0 ? 0 : 1);
    v = v >= 0 ? (v <= 1 ? v : 1) : (v < 0 ? 0 : 1);
}

vec3 facetodir(int face, float u, float v, float length)
{
    float s = 2 * u - 1, t = 2 * v - 1;
    vec3 d;
    switch(face)
    {
        case 0: d = vec3(1, -t, -s); break;
        case 1: d = vec3(-1, -t, s); break;
        case 2: d = vec3(s, 1, t); break;
        case 3: d = vec3(s, -1, -t); break;
        case 4: d = vec3(s, -t, 1); break;
        case 5: d = vec3(-s, -t, -1); break;
        default: return vec3(NAN, NAN, NAN);
    }
    return d * (length / d.length());
}
