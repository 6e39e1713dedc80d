// Entity links of the octree: every entity of nonzero kind is listed in the
// cubes its box touches (map models apart), so the renderer, lighting and
// physics find entities by place and map models widen their arrays' boxes.
#include <math.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/models/models.h"

INTVAR(octaentsize, 0, 128, 1024, 0);

static bool modelbox(const mapentity &e, vec3 &centre, vec3 &radius)
{
    if(e.entkind != entmapmodel || !mapmodelbox(e.entattrs[1], centre, radius)) return false;
    rotateboxbyyaw(centre, radius, e.entattrs[0]);
    return true;
}

// A map file only promises finite positions; no cube lies beyond this, and
// the integer boxes made from it must not overflow.
static ivec3 linkpoint(const vec3 &v)
{
    const float limit = float(1 << 22);
    return ivec3(vec3(std::clamp(v.x, -limit, limit), std::clamp(v.y, -limit, limit), std::clamp(v.z, -limit, limit)));
}

bool entlinkbox(mapentity &e, ivec3 &bmin, ivec3 &bsize)
{
    if(e.entkind == entnone) return false;
    vec3 centre, radius;
    if(modelbox(e, centre, radius))
    {
        ivec3 p = linkpoint(e.entpos), c = linkpoint(centre), r = linkpoint(radius);
        bmin = ivec3(p.x + c.x - (r.x + 1), p.y + c.y - (r.y + 1), p.z + c.z - (r.z + 1));
        bsize = ivec3(2 * (r.x + 1), 2 * (r.y + 1), 2 * (r.z + 1));
        return true;
    }
    ivec3 p = linkpoint(e.entpos);
    bmin = ivec3(p.x - entselradius, p.y - entselradius, p.z - entselradius);
    bsize = ivec3(2 * entselradius, 2 * entselradius, 2 * entselradius);
    return true;
}

int entleafsize(const ivec3 &bmin, const ivec3 &bsize)
{
    int g = greaterof(bsize.x, greaterof(bsize.y, bsize.z));
    // a leaf size of 0 has nothing to double: the smallest cube stands in
    int leaf = greaterof(octaentsize, 1);
    while(leaf < g) leaf *= 2;
    int straddle = (((bmin.x + bsize.x) ^ bmin.x) | ((bmin.y + bsize.y) ^ bmin.y) | ((bmin.z + bsize.z) ^ bmin.z)) & -leaf;
    if(straddle && (octaentsize / 2 < g || straddle < 2 * leaf)) leaf *= 2;
    return leaf;
}

namespace
{
    struct linkwalk
    {
        int index, mode;
        mapentity *e;
        bool adding, ismodel;
        ivec3 bmin, bsize;
        int leaf;
    };
}

static void growmodelbox(cubeentlists &l, const ivec3 &bmin, const ivec3 &bsize)
{
    for(int k = 0; k < 3; k++)
    {
        l.mmbbmin[k] = lesserof(l.mmbbmin[k], greaterof(bmin[k], l.listorigin[k]));
        l.mmbbmax[k] = greaterof(l.mmbbmax[k], lesserof(bmin[k] + bsize[k], l.listorigin[k] + l.listsize));
    }
}

static void recomputemodelbox(cubeentlists &l)
{
    l.resetbox();
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < l.mapmodelents.length; i++)
    {
        int j = l.mapmodelents[i];
        ivec3 bmin, bsize;
        if(j >= 0 && j < ents.length && entlinkbox(*ents[j], bmin, bsize)) growmodelbox(l, bmin, bsize);
    }
}

static void deleteentlists(cube &c)
{
    delete c.extinfo->entlists;
    c.extinfo->entlists = nullptr;
}

static void linkincube(linkwalk &w, cube &c, const ivec3 &co, int s, vertexarray *va)
{
    if(w.adding)
    {
        cubeextension *ext = getcubeextension(c);
        if(!ext->entlists)
        {
            ext->entlists = new cubeentlists;
            ext->entlists->listorigin = co;
            ext->entlists->listsize = s;
            ext->entlists->resetbox();
        }
        cubeentlists &l = *ext->entlists;
        if(w.ismodel)
        {
            if(va)
            {
                vamarkstale(va);
                if(l.mapmodelents.empty()) vaaddmodelset(va, &l);
            }
            l.mapmodelents.append(w.index);
            growmodelbox(l, w.bmin, w.bsize);
        }
        else l.otherents.append(w.index);
    }
    else if(c.extinfo && c.extinfo->entlists)
    {
        cubeentlists &l = *c.extinfo->entlists;
        if(w.ismodel)
        {
            l.mapmodelents.removeall(w.index);
            if(va)
            {
                vamarkstale(va);
                if(l.mapmodelents.empty()) varemovemodelset(va, &l);
            }
            recomputemodelbox(l);
        }
        else l.otherents.removeall(w.index);
        if(l.mapmodelents.empty() && l.otherents.empty()) deleteentlists(c);
    }
    if(c.extinfo && c.extinfo->entlists) c.extinfo->entlists->entquery = nullptr;
}

static void linkwalkarray(linkwalk &w, cube *arr, const ivec3 &o, int s, vertexarray *parent)
{
    ivec3 mid(o.x + s, o.y + s, o.z + s);
    int low = 0, high = 0; // per axis bit: the box reaches that side
    for(int k = 0; k < 3; k++)
    {
        if(w.bmin[k] < mid[k]) low |= 1 << k;
        if(w.bmin[k] + w.bsize[k] > mid[k]) high |= 1 << k;
    }
    for(int i = 0; i < 8; i++)
    {
        bool reached = true;
        for(int k = 0; k < 3 && reached; k++) reached = (i >> k) & 1 ? (high >> k) & 1 : (low >> k) & 1;
        if(!reached) continue;
        cube &c = arr[i];
        ivec3 co = childorigin(o, i, s);
        vertexarray *va = c.extinfo && c.extinfo->vertarray ? c.extinfo->vertarray : parent;
        if(c.subcubes && w.leaf < s) linkwalkarray(w, c.subcubes, co, s / 2, va);
        else linkincube(w, c, co, s, va);
        if(va != parent)
        {
            if(parent && vaisstale(va)) vamarkstale(parent);
            if(!parent && (w.mode & 2)) refreshvabounds(va, false);
        }
    }
}

void setentlink(int mode, int index)
{
    dynarray<mapentity *> &ents = mapentities();
    if(index < 0 || index >= ents.length) return;
    mapentity &e = *ents[index];
    if(int(e.entlinked) == mode) return;
    linkwalk w;
    if(!entlinkbox(e, w.bmin, w.bsize)) return;
    vec3 centre, radius;
    w.index = index;
    w.mode = mode;
    w.e = &e;
    w.adding = (mode & 1) != 0;
    w.ismodel = modelbox(e, centre, radius);
    w.leaf = entleafsize(w.bmin, w.bsize);
    e.entlinked = mode & 1;
    if(octroot) linkwalkarray(w, octroot, ivec3(0, 0, 0), worldspan / 2, nullptr);
    if(e.entkind == entlight) flushlightcache(index);
    else if(w.adding) relightentity(e, 8);
}

void linkallents()
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++) setentlink(1, i);
}

// Unlinks everything a cube lists, then drops its record.  An index the walk
// cannot reach from the root (a tree being freed after a new root is in
// place, or one past the vector) is taken off by hand so the loop always ends.
static void unlinkcubelist(cube &c, bool models)
{
    dynarray<mapentity *> &ents = mapentities();
    while(!ents.empty() && c.extinfo && c.extinfo->entlists)
    {
        dynarray<int> &list = models ? c.extinfo->entlists->mapmodelents : c.extinfo->entlists->otherents;
        if(list.empty()) break;
        int index = list[list.length - 1];
        setentlink(2, index);
        if(!c.extinfo || !c.extinfo->entlists) break;
        if(!list.empty() && list[list.length - 1] == index) list.removeall(index);
    }
}

void releaseentlists(cube &c)
{
    if(!c.extinfo || !c.extinfo->entlists) return;
    unlinkcubelist(c, true);
    unlinkcubelist(c, false);
    if(c.extinfo && c.extinfo->entlists) deleteentlists(c);
}

// the octree calls this for every cube it frees
void freeentlists(cube &c) { releaseentlists(c); }

void releasetreelists(cube *arr)
{
    if(!arr) return;
    for(int i = 0; i < 8; i++)
    {
        cube &c = arr[i];
        if(c.extinfo && c.extinfo->entlists) releaseentlists(c);
        if(c.subcubes) releasetreelists(c.subcubes);
    }
}
