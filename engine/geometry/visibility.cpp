// The view frustum, the walk that decides which vertex arrays are in view and
// orders them near to far, and the list of arrays seen in a water reflection.
#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include <math.h>
#include <string.h>

// A view starts with five planes built from the camera; the tree of vertex arrays is walked
// against them, the distance buckets are filled and then chained into one list from visiblehead.
// The codes stored in frustumstate drive what follows: 0 wholly in view, 1 partly, 2 beyond the
// fog, 3 outside, with 4 added when the PVS hides the cell. The reflection list reuses those codes
// and distances, so computevisibility has to run before buildreflectedlist. The planes and box
// offsets are shared globals, which setclipfrustum replaces for a clipped view and
// restoreviewfrustum puts back.
INTVAR(oqfrags, 0, 8, 64, 0);
INTVAR(oqreflect, 0, 4, 64, 0);
INTVAR(oqdist, 0, 256, 1024, 0);
INTVAR(oqgeom, 0, 1, 1, 0);
INTVAR(oqbatch, 0, 1, 1, 0);
INTVAR(zpass, 0, 1, 1, 0);
// 1: the main view's pre-pass is the lit pass itself, each array drawn lit near
// to far inside its query, so its vertices are processed once; the GL probe
// picks it where vertex work costs more than the shading a depth pass saves
INTVAR(zpasslit, 0, 0, 1, 0);
// 1: arrays believed hidden whose boxes showed nothing share queries in runs (occlusion.cpp)
INTVAR(oqruns, 0, 1, 1, 0);

plane frustumplanes[5], savedfrustumplanes[5];
float frustumfog = 0, boxnearoffset[5], boxfaroffset[5];
float halffovx = 0, halffovy = 0;
vertexarray *distbuckets[64];

static const float degtorad = 0.017453292f;
static const float halfpi = float(M_PI / 2);

// For a unit cube, the plane distance of its farthest and nearest corner relative to its origin
// corner. A normal of (0.6, -0.8, 0) gives far 0.6 and near -0.8; a cube of size 10 whose origin
// lies 5 in front then spans 5 - 8 = -3 to 5 + 6 = 11 and straddles the plane. These must be
// recomputed whenever frustumplanes change.
static void computeboxoffsets()
{
    for(int i = 0; i < 5; i++)
    {
        const vec3 &n = frustumplanes[i].normal;
        boxnearoffset[i] = boxfaroffset[i] = 0;
        for(int k = 0; k < 3; k++)
        {
            if(n[k] > 0) boxfaroffset[i] += n[k];
            else boxnearoffset[i] += n[k];
        }
    }
}

// The four limits are angles in radians that can only narrow the half field of view
// computevisibility left in halffovx and halffovy; passing minus and plus pi leaves it whole.
// Planes 0 to 3 are the sides; plane 4 points along the view, so its distance is depth, which is
// compared with the fog.
void setviewfrustum(float yaw, float pitch, const vec3 &eye, float left, float right, float bottom, float top)
{
    float y = yaw * degtorad, p = pitch * degtorad;
    float a = y + halfpi - fminf(halffovx, -left);
    float b = y - halfpi + fminf(halffovx, right);
    float c = p + halfpi - fminf(halffovy, -bottom);
    float e = p - halfpi + fminf(halffovy, top);
    frustumplanes[0].normal = vec3(sinf(a) * cosf(p), -cosf(a) * cosf(p), sinf(p));
    frustumplanes[1].normal = vec3(sinf(b) * cosf(p), -cosf(b) * cosf(p), sinf(p));
    frustumplanes[2].normal = vec3(sinf(y) * cosf(c), -cosf(y) * cosf(c), sinf(c));
    frustumplanes[3].normal = vec3(sinf(y) * cosf(e), -cosf(y) * cosf(e), sinf(e));
    frustumplanes[4].normal = vec3(sinf(y) * cosf(p), -cosf(y) * cosf(p), sinf(p));
    for(plane &pl : frustumplanes) pl.offset = -pl.normal.dot(eye);
    frustumfog = float(fog);
    computeboxoffsets();
}

static inline float cubeplanedist(int i, const ivec3 &o) { return frustumplanes[i].dist(vec3(o)); }

bool cubeoutsideplanes(const ivec3 &o, int size)
{
    for(int i = 0; i < 5; i++)
        if(cubeplanedist(i, o) + size * boxfaroffset[i] < 0) return true;
    return false;
}

int cubefrustumstate(const ivec3 &o, int size)
{
    if(cubeoutsideplanes(o, size)) return 3;
    float d4 = cubeplanedist(4, o);
    // The fog test comes before the side tests, so a cube wholly past the fog is 2 even if it
    // straddles a side plane.
    if(d4 + size * boxnearoffset[4] > frustumfog) return 2;
    for(int i = 0; i < 5; i++)
        if(cubeplanedist(i, o) + size * boxnearoffset[i] < 0) return 1;
    if(d4 + size * boxfaroffset[4] > frustumfog) return 1;
    return 0;
}

int spherevisibility(float radius, const vec3 &centre)
{
    float d[5];
    for(int i = 0; i < 5; i++)
    {
        d[i] = frustumplanes[i].dist(centre);
        if(d[i] < -radius) return 3;
    }
    if(d[4] - frustumfog > radius) return 2;
    for(int i = 0; i < 5; i++)
        if(d[i] < radius) return 1;
    if(d[4] - frustumfog > -radius) return 1;
    return 0;
}

static float boxgap(float c, int lo, int hi)
{
    if(c < lo) return lo - c;
    if(c > hi) return c - hi;
    return 0;
}

float boxviewdistance(const ivec3 &bmin, const ivec3 &bmax, const vec3 &eye)
{
    float gx = boxgap(eye.x, bmin.x, bmax.x);
    float gy = boxgap(eye.y, bmin.y, bmax.y);
    float gz = boxgap(eye.z, bmin.z, bmax.z);
    return sqrtf(gx * gx + gy * gy + gz * gz);
}

static float vadistance(const vertexarray *va, const vec3 &eye) { return boxviewdistance(va->boundsmin, va->boundsmax, eye); }

int vaviewdistance(const vertexarray *va, const vec3 &eye) { return int(vadistance(va, eye)); }

// equal distances keep the order in which the walk reached them
static void addtobucket(vertexarray *va, int band)
{
    vertexarray **link = &distbuckets[band];
    while(*link && (*link)->viewdistance <= va->viewdistance) link = &(*link)->nextvisible;
    va->nextvisible = *link;
    *link = va;
}

// parentoutside tells that the walk did not reach this list last time, so the stored frustumstate
// is stale and counts as 3. An array coming back into view loses its old query and starts again
// with a state from the PVS alone.
void classifyvas(dynarray<vertexarray *> &list, bool parentoutside)
{
    const vec3 &eye = cameraent->pos;
    for(vertexarray *va : list)
    {
        int prev = parentoutside ? 3 : va->frustumstate;
        va->frustumstate = uint8_t(cubefrustumstate(va->cellorigin, va->cellsize));
        if(va->frustumstate == 3) continue;
        ivec3 cellbox(va->cellsize, va->cellsize, va->cellsize);
        if(pvsboxhidden(va->cellorigin, cellbox))
        {
            va->frustumstate += 4;
            continue;
        }
        float dist = vadistance(va, eye);
        va->viewdistance = int(dist);
        // With worldspan 4096 a distance of 1000 gives 1000 * 64 / 4096 = 15.6, band 15. Anything
        // that would pass the last bucket is clamped to 63.
        int band = int(dist * 64 / float(worldspan));
        if(band > 62) band = 63;
        addtobucket(va, band);
        if(!va->children.empty()) classifyvas(va->children, prev > 2);
        if(prev > 2)
        {
            bool hidden = va->batchcount == 0 || pvsboxhidden(va->geometrymin, va->geometrymax - va->geometrymin);
            va->occlusionstate = hidden ? 1 : 0;
            va->occlusionquery = nullptr;
        }
    }
}

void computevisibility(float fov, float fovy)
{
    memset(distbuckets, 0, sizeof(distbuckets));
    halffovx = fov * 0.5f * degtorad;
    halffovy = fovy * 0.5f * degtorad;
    setviewfrustum(cameraent->yaw, cameraent->pitch, cameraent->pos, -float(M_PI), float(M_PI), -float(M_PI),
                   float(M_PI));
    classifyvas(rootvertexarrays, false);
    visiblehead = nullptr;
    vertexarray **tail = &visiblehead;
    for(vertexarray *head : distbuckets)
    {
        if(!head) continue;
        *tail = head;
        vertexarray *last = head;
        while(last->nextvisible) last = last->nextvisible;
        tail = &last->nextvisible;
    }
}

// of equal distances the one inserted later comes first
static void addreflected(vertexarray *va)
{
    vertexarray **link = &reflectedhead;
    while(*link && (*link)->viewdistance < va->viewdistance) link = &(*link)->nextreflected;
    va->nextreflected = *link;
    *link = va;
}

// A forced value above 2 is handed down because classifyvas did not descend below an array it
// found outside or hidden by the PVS, so the children's own states are old.
void buildreflectedlist(dynarray<vertexarray *> &list, int forced)
{
    const vec3 &eye = cameraent->pos;
    bool reflectqueries = capocclusion && oqfrags && oqreflect;
    for(vertexarray *va : list)
    {
        if(forced > 2) va->frustumstate = uint8_t(forced);
        int s = va->frustumstate;
        if(s == 2 || s == 6) continue;
        if(reflectz >= va->cellorigin.z + va->cellsize) continue;
        if(cubeoutsideplanes(va->cellorigin, va->cellsize)) continue;
        if(cubeplanedist(4, va->cellorigin) + va->cellsize * boxnearoffset[4] > frustumfog) continue;
        int hidden;
        if(s != 0)
        {
            if(s == 4) continue;
            // classifyvas stores no distance for these states, so it is worked out here.
            if(s == 3 || s == 5) va->viewdistance = vaviewdistance(va, eye);
            hidden = 0;
        }
        else
        {
            hidden = va->occlusionstate;
            if(hidden > 1) continue;
        }
        if(hidden == 0)
        {
            if(!reflectqueries && va->viewdistance > reflectdist) continue;
            va->reflectionquery = nullptr;
            addreflected(va);
        }
        if(!va->children.empty()) buildreflectedlist(va->children, va->frustumstate);
    }
}

void setclipfrustum(float z, float left, float right, float bottom, float top)
{
    memcpy(savedfrustumplanes, frustumplanes, sizeof(frustumplanes));
    const dynent &cam = *cameraent;
    if(z < 0) setviewfrustum(cam.yaw, cam.pitch, cam.pos, left, right, bottom, top);
    else
    {
        // Mirrored in the plane z: with z 100 and the eye at 130 the virtual eye is at 70, looking
        // with the opposite pitch, which also swaps the top and bottom limits.
        vec3 eye(cam.pos.x, cam.pos.y, 2 * z - cam.pos.z);
        setviewfrustum(cam.yaw, -cam.pitch, eye, left, right, -top, -bottom);
    }
}

void restoreviewfrustum()
{
    memcpy(frustumplanes, savedfrustumplanes, sizeof(frustumplanes));
    // The offsets were not saved, so they are derived again from the restored planes.
    computeboxoffsets();
}
