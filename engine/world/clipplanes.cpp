// The clip planes of deformed cubes: a ring of 1024 records handed out in
// turn, each naming the cube it describes.  A cube's pointer to a record that
// has since gone to another cube is simply stale; nothing is ever evicted by
// hand.  The two ray tests against a record serve the ray casts.
#include "engine/world/octreeinternal.h"

static clipplanes clipring[clipringsize];
static int clipcursor = 0;
vec3 rayhitnormal(0, 0, 0);

clipplanes &cachedclipplanes(cube &c, int x, int y, int z, int size)
{
    cubeextension *e = c.extinfo;
    if(e && e->clipdata && e->clipdata->clipowner == &c) return *e->clipdata;
    if(clipcursor >= clipringsize) clipcursor = 0;
    e = getcubeextension(c);
    clipplanes &p = clipring[clipcursor++];
    e->clipdata = &p;
    p.clipowner = &c;
    cubeclipplanes(c, x, y, z, size, p);
    return p;
}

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

// The slab of every plane: tnear rises at planes the ray enters, tfar falls at
// those it leaves.  entry is the plane that last raised tnear, -1 none.
static bool planeslab(const clipplanes &p, const vec3 &o, const vec3 &ray, float &tnear, float &tfar, int &entry)
{
    tnear = -1e16f;
    tfar = 1e16f;
    entry = -1;
    for(int i = 0; i < p.size; i++)
    {
        const plane &pl = p.p[i];
        float dn = pl.normal.dot(ray), pd = pl.dist(o);
        if(dn == 0)
        {
            if(pd > 0) return false;
            continue;
        }
        float t = pd / -dn;
        if(dn < 0)
        {
            if(t > tnear)
            {
                if(t > tfar) return false;
                tnear = t;
                entry = i;
            }
        }
        else if(t < tfar)
        {
            if(t < tnear) return false;
            tfar = t;
        }
    }
    return true;
}

bool rayclipplanes(const clipplanes &p, const vec3 &o, const vec3 &ray, float &dist)
{
    float tnear = 0;
    if(p.size)
    {
        float tfar;
        int entry;
        if(!planeslab(p, o, ray, tnear, tfar, entry) || tfar < 0) return false;
        tnear += 0.1f;
        if(tnear < 0) tnear = 0;
    }
    vec3 at = o + ray * tnear;
    for(int k = 0; k < 3; k++)
        if(at[k] < p.o[k] - p.r[k] || at[k] > p.o[k] + p.r[k]) return false;
    dist = tnear;
    return true;
}

bool rayclipplanesnormal(const clipplanes &p, const vec3 &o, const vec3 &ray, float &dist)
{
    float tnear, tfar;
    int entry, entryaxis = -1;
    if(!planeslab(p, o, ray, tnear, tfar, entry)) return false;
    for(int k = 0; k < 3; k++)
    {
        if(ray[k] == 0)
        {
            if(o[k] < p.o[k] - p.r[k] || o[k] > p.o[k] + p.r[k]) return false;
            continue;
        }
        float face = ray[k] > 0 ? p.o[k] - p.r[k] : p.o[k] + p.r[k];
        float te = (face - o[k]) / ray[k];
        if(te > tnear)
        {
            if(te > tfar) return false;
            tnear = te;
            entryaxis = k;
        }
        float exit = te + 2 * p.r[k] / fabsf(ray[k]);
        if(exit < tfar)
        {
            if(exit < tnear) return false;
            tfar = exit;
        }
    }
    if(tfar < 0) return false;
    dist = tnear + 0.1f > 0 ? tnear + 0.1f : 0;
    if(entryaxis >= 0)
    {
        rayhitnormal = vec3(0, 0, 0);
        rayhitnormal[entryaxis] = ray[entryaxis] > 0 ? -1 : 1;
    }
    else if(entry >= 0) rayhitnormal = p.p[entry].normal;
    return true;
}
