// Ray casts through the octree.  From the cube holding the current point the
// walk steps across the nearest boundary, climbs only as many levels as the
// crossing changed coordinate bits, and descends again through a stack of
// child arrays kept from the last descent.  Entities are met through the
// entity lists of the nodes passed on the way down, each list once; leaves
// stop the ray by their box, their material or their shape.
#include <math.h>
#include "engine/physics/physicsinternal.h"

float rayentdist = 1e16f;
int rayentindex = -1, rayentface = -1;

// one entry per level of the largest world
enum { raylevels = 21 };
static_assert(1 << (raylevels - 1) == maxworldspan, "a level stack entry per level of the largest world");
static cube *castlevels[raylevels], *shadowlevels[raylevels];

static inline float lesserf(float a, float b) { return a < b ? a : b; }

// The state of one walk: the point, its cube coordinates and level, the
// distance so far, the axis of the last crossing and the last lists tested.
struct raywalk
{
    vec3 v, ray, inv;
    int sign[3];
    int x, y, z, l;
    float dist = 0;
    int lastaxis = -1;
    const cubeentlists *lastlists = nullptr;
    cube **levels;

    raywalk(const vec3 &o, const vec3 &dir, cube **stack) : v(o), ray(dir), levels(stack)
    {
        for(int k = 0; k < 3; k++)
        {
            inv[k] = dir[k] ? 1 / dir[k] : 1e16f;
            sign[k] = inv[k] > 0;
        }
    }

    // false when the ray cannot reach the world
    bool enterworld()
    {
        float span = float(worldspan);
        bool inside = true;
        for(int k = 0; k < 3; k++) inside = inside && v[k] >= 0 && v[k] < span;
        if(!inside)
        {
            float enter = 0, leave = 1e16f;
            for(int k = 0; k < 3; k++)
            {
                if(v[k] < 0 || v[k] >= span)
                {
                    float d = ((inv[k] > 0 ? 0 : span) - v[k]) * inv[k];
                    if(d < 0) return false;
                    if(d + 0.1f > enter) enter = d + 0.1f;
                }
                leave = lesserf(leave, ((inv[k] > 0 ? span : 0) - v[k]) * inv[k]);
            }
            if(enter > leave) return false;
            v += ray * enter;
            dist = enter;
        }
        x = truncated(v.x);
        y = truncated(v.y);
        z = truncated(v.z);
        l = worldbits;
        levels[l] = octroot;
        return true;
    }

    // the child of the current node holding the point, one level down
    cube &descend()
    {
        l--;
        return levels[l + 1][((x >> l) & 1) | ((y >> l) & 1) << 1 | ((z >> l) & 1) << 2];
    }

    int cubeorigin(int c) const { return c & ~((1 << l) - 1); }
    // the clip planes of the current leaf, filled when stale
    clipplanes &leafplanes(cube &c) const
    {
        return cachedclipplanes(c, cubeorigin(x), cubeorigin(y), cubeorigin(z), 1 << l);
    }

    // just past the nearest far boundary of the current cube: x wins ties
    // over y, and either of them over z
    void step()
    {
        float d[3];
        const int o[3] = {cubeorigin(x), cubeorigin(y), cubeorigin(z)};
        for(int k = 0; k < 3; k++) d[k] = (float((sign[k] << l) + o[k]) - v[k]) * inv[k];
        int axis = d[0] <= d[1] && d[0] <= d[2] ? 0 : (d[1] <= d[2] ? 1 : 2);
        float s = d[axis] + 0.1f;
        v += ray * s;
        dist += s;
        lastaxis = axis;
        // a component too faint to carry the point over in floats (a yaw of
        // 180 from a cube's face) would leave the walk stuck: put it just across
        float across = float((sign[axis] << l) + o[axis]);
        if(sign[axis]) v[axis] = v[axis] < across ? across : v[axis];
        else if(v[axis] >= across) v[axis] = nextafterf(across, -1e30f);
    }

    // up as many levels as the step changed bits; false when it left the
    // world or, by rounding, the cube it was in
    bool climb()
    {
        int nx = truncated(v.x), ny = truncated(v.y), nz = truncated(v.z);
        uint32_t diff = uint32_t(cubeorigin(x) ^ nx) | uint32_t(cubeorigin(y) ^ ny) | uint32_t(cubeorigin(z) ^ nz);
        x = nx;
        y = ny;
        z = nz;
        if(diff >= uint32_t(worldspan) || !(diff >> l)) return false;
        while(diff >> l) l++;
        return true;
    }

    // the leaf holding the point; while no entity was hit (dent above 1e15)
    // lists() sees every node with entity lists on the way and returns true to
    // end the cast.  Without a test to make no extension is read.
    template<class F> cube *descendtoleaf(const float &dent, F &&lists)
    {
        for(;;)
        {
            cube &c = descend();
            if(dent > 1e15f && c.extinfo && c.extinfo->entlists && lists(*c.extinfo->entlists)) return nullptr;
            if(!c.subcubes || !l) return &c;
            levels[l] = c.subcubes;
        }
    }
};

// ---------------------------------------------------------------------------
// Entities of a node

// an index of the list that may be tested: in the module's list (lists come
// from map data and edits), linked, not the skipped one, and not already
// tested through the previous lists
static const mapentity *testableentity(int index, const dynarray<mapentity *> &ents, const mapentity *skip,
                                       const dynarray<int> *previous)
{
    if(index < 0 || index >= ents.length) return nullptr;
    const mapentity *e = ents[index];
    if(!e || !e->entlinked || e == skip) return nullptr;
    if(previous)
        for(int i : *previous)
            if(i == index) return nullptr;
    return e;
}

// whether a map model's trigger lets rays meet it now; pickall is the editor's escape
static bool modelstopsrays(const mapentity &e, bool pickall)
{
    int type = e.entattrs[2];
    if(!type || pickall) return true;
    int state = e.enttrigstate;
    return state != 4 && state != 2 && (triggertypes[type & 15] & 1);
}

static void recordentityhit(float d, int index, int face, float &dent)
{
    if(!(d > 0 && d < dent)) return;
    dent = d;
    rayentdist = d;
    rayentindex = index;
    rayentface = face;
}

// the map models of a list through modelrayhit
static void raymodelhits(const dynarray<int> &list, const dynarray<int> *previous, const vec3 &o, const vec3 &ray,
                         float maxdist, int mode, const mapentity *skip, bool pickall, float &dent)
{
    const dynarray<mapentity *> &ents = gameentities->entitylist();
    for(int index : list)
    {
        const mapentity *e = testableentity(index, ents, skip, previous);
        if(!e || !modelstopsrays(*e, pickall)) continue;
        float d = 0;
        if(modelrayhit(*e, o, ray, maxdist, mode, d)) recordentityhit(d, index, 0, dent);
    }
}

// the box a ray picks an entity by: a map model's collision or half its
// bounds, anything else a cube of entselradius
void entpickbox(const mapentity &e, vec3 &bmin, vec3 &bsize)
{
    vec3 centre, radius;
    if(e.entkind == entmapmodel && mapmodelbox(e.entattrs[1], centre, radius))
    {
        float collideradius = 0, collideheight = 0;
        bool collide = false;
        mapmodelcollision(e.entattrs[1], collideradius, collideheight, collide);
        if(collideradius > 0)
        {
            centre.x = centre.y = 0;
            radius.x = radius.y = collideradius;
        }
        if(collideheight > 0) centre.z = radius.z = collideheight / 2;
        rotateboxbyyaw(centre, radius, e.entattrs[0]);
        if(collide)
        {
            if(playerent) centre.z -= playerent->heightabove;
        }
        else radius *= 0.5f;
        bmin = e.entpos + centre - radius;
        bsize = radius * 2;
        return;
    }
    float r = float(entselradius);
    bmin = e.entpos - vec3(r, r, r);
    bsize = vec3(2 * r, 2 * r, 2 * r);
}

// the entities of a list by their pick boxes
static void raypickboxhits(const dynarray<int> &list, const dynarray<int> *previous, const vec3 &o, const vec3 &ray,
                           const mapentity *skip, float &dent)
{
    const dynarray<mapentity *> &ents = gameentities->entitylist();
    for(int index : list)
    {
        const mapentity *e = testableentity(index, ents, skip, previous);
        if(!e) continue;
        vec3 bmin, bsize;
        entpickbox(*e, bmin, bsize);
        float d = 0;
        int face = 0;
        if(rayboxhit(bmin, bsize, o, ray, d, face)) recordentityhit(d, index, face, dent);
    }
}

// a node's lists for raycast: the nearest hit, 1e16 without one
static float rayentities(const raywalk &w, const cubeentlists &lists, const vec3 &o, float maxdist, int mode,
                         const mapentity *skip)
{
    float dent = 1e16f;
    if(&lists == w.lastlists || !gameentities) return dent;
    const cubeentlists *last = w.lastlists;
    bool pickall = (mode & (rayents | raypickboxes)) == (rayents | raypickboxes);
    if((mode & (rayents | raymodels)) == (rayents | raymodels))
        raymodelhits(lists.mapmodelents, last ? &last->mapmodelents : nullptr, o, w.ray, maxdist, mode, skip, pickall,
                     dent);
    if(pickall)
    {
        raypickboxhits(lists.otherents, last ? &last->otherents : nullptr, o, w.ray, skip, dent);
        raypickboxhits(lists.mapmodelents, last ? &last->mapmodelents : nullptr, o, w.ray, skip, dent);
    }
    return dent;
}

// ---------------------------------------------------------------------------
// The walkers

// a leaf that stops the ray by its box or its material
static bool leafstopsray(const cube &c, int lsize, int mode, int size)
{
    // the cube's own fields first: its extension is read only for a material
    if(c.issolid() || (!(mode & rayshapesized) && lsize == size && !c.isempty())) return true;
    if(!(mode & (rayglass | raymaterials))) return false;
    int mat = cubematerial(c);
    return ((mode & rayglass) && (mat & matvolume) == materialglass) || ((mode & raymaterials) && mat);
}

float raycast(const vec3 &o, const vec3 &ray, float maxdist, int mode, int size, const mapentity *skip)
{
    if(ray.x == 0 && ray.y == 0 && ray.z == 0) return 0;
    raywalk w(o, ray, castlevels);
    if(!w.enterworld()) return maxdist > 0 ? maxdist : -1;
    float dent = mode & rayents ? 1e16f : 1e14f;
    for(;;)
    {
        cube *c = w.descendtoleaf(dent, [&](const cubeentlists &lists) {
            dent = rayentities(w, lists, o, maxdist, mode, skip);
            w.lastlists = &lists;
            return (mode & rayshadow) && dent < 1e15f;
        });
        if(!c) return lesserf(w.dist, dent);
        int lsize = 1 << w.l;
        if(!(w.dist <= 0 && (mode & rayskipfirst)) && (leafstopsray(*c, lsize, mode, size) || w.dist > dent))
        {
            if(w.lastaxis >= 0)
            {
                rayhitnormal = vec3(0, 0, 0);
                rayhitnormal[w.lastaxis] = ray[w.lastaxis] > 0 ? -1 : 1;
            }
            return w.dist <= dent ? w.dist : dent;
        }
        if(!c->isempty())
        {
            float t;
            if(rayclipplanesnormal(w.leafplanes(*c), w.v, ray, t) && (w.dist + t > 0 || !(mode & rayskipfirst)))
                return lesserf(w.dist + t, dent);
        }
        w.step();
        if(maxdist > 0 && w.dist >= maxdist) return lesserf(w.dist, dent);
        if(!w.climb()) return lesserf(maxdist > 0 ? maxdist : w.dist, dent);
    }
}

float shadowraycast(const vec3 &o, const vec3 &ray, float maxdist, int mode, const mapentity *skip)
{
    if(ray.x == 0 && ray.y == 0 && ray.z == 0) return 0;
    raywalk w(o, ray, shadowlevels);
    if(!w.enterworld()) return maxdist > 0 ? maxdist : -1;
    float dent = mode & rayents ? 1e16f : 1e14f;
    for(;;)
    {
        cube *c = w.descendtoleaf(dent, [&](const cubeentlists &lists) {
            dent = 1e16f;
            if(&lists != w.lastlists && gameentities)
                raymodelhits(lists.mapmodelents, w.lastlists ? &w.lastlists->mapmodelents : nullptr, o, ray, maxdist,
                             mode, skip, false, dent);
            w.lastlists = &lists;
            return dent < 1e15f;
        });
        if(!c) return lesserf(w.dist, dent);
        if(c->issolid()) return w.dist;
        float t;
        if(!c->isempty() && rayclipplanes(w.leafplanes(*c), w.v, ray, t)) return w.dist + t;
        w.step();
        if(w.dist >= maxdist) return w.dist;
        if(!w.climb()) return maxdist;
    }
}

// ---------------------------------------------------------------------------
// The wrappers

float floordistance(const vec3 &o, vec3 &floor, int mode, float maxdist)
{
    if(o.z <= 0) return -1;
    rayhitnormal = vec3(0, 0, 1);
    float dist = raycast(o, vec3(0, 0, -1), maxdist, mode, 0, nullptr);
    if(dist >= 0 && (maxdist <= 0 || dist < maxdist)) floor = rayhitnormal;
    return dist;
}

float raycasthit(const vec3 &o, const vec3 &ray, vec3 &hit, float maxdist, int mode, int size)
{
    float dist = raycast(o, ray, maxdist, mode, size, nullptr);
    hit = o + ray * dist;
    return dist;
}

bool lineofsight(const vec3 &a, const vec3 &b, vec3 &hit)
{
    vec3 dir = b - a;
    float d = dir.length();
    // two points in one place see each other: the zero direction returns at once
    if(d > 0) dir *= 1 / d;
    float dist = raycast(a, dir, d, rayents | raymodels | rayglass, 0, nullptr);
    hit = a + dir * dist;
    return dist >= d;
}

float raycastpick(const vec3 &o, const vec3 &ray, vec3 &hit, float maxdist, int mode, int size, int &face,
                  int &entindex)
{
    rayentindex = -1;
    rayentdist = maxdist;
    float dist = raycasthit(o, ray, hit, maxdist, mode, size);
    face = rayentface;
    entindex = rayentdist == dist ? rayentindex : -1;
    return dist;
}
