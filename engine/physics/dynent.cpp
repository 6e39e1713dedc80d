// Small geometry of dynamic entities (hits of a segment, pushing one body out
// of another) and the cell cache through which
// collision finds the live bodies near a point without walking the game's
// whole list.  The cache is refilled lazily, once per cell and version.
#include <math.h>
#include "engine/physics/physicsinternal.h"

bool segmenthitsent(const dynent *d, const vec3 &from, const vec3 &to)
{
    vec3 v = to - from, w = d->pos - from;
    float b = v.dot(w), vv = v.dot(v);
    vec3 q = b <= 0 ? from : (b >= vv ? to : from + v * (b / vv));
    return q.x >= d->pos.x - d->hradius && q.x <= d->pos.x + d->hradius && q.y >= d->pos.y - d->hradius &&
           q.y <= d->pos.y + d->hradius && q.z >= d->pos.z - d->heightbelow && q.z <= d->pos.z + d->heightabove;
}

void pushoutofentity(dynent *d, const vec3 &dir, const dynent *other, float margin)
{
    float r = other->hradius + d->hradius;
    vec3 lo(other->pos.x - r - margin, other->pos.y - r - margin,
            other->pos.z - (other->heightbelow + d->heightabove) - margin);
    vec3 hi(other->pos.x + r + margin, other->pos.y + r + margin,
            other->pos.z + other->heightabove + d->heightbelow + margin);
    for(int k = 0; k < 3; k++)
        if(!(d->pos[k] > lo[k] && d->pos[k] < hi[k])) return;
    float t = 1e16f;
    for(int k = 0; k < 3; k++)
    {
        if(dir[k] == 0) continue;
        float s = ((dir[k] > 0 ? hi[k] : lo[k]) - d->pos[k]) / dir[k];
        if(s < t) t = s;
    }
    if(t >= 0 && t < 1e15f) d->pos += dir * t;
}

// ---------------------------------------------------------------------------
// The cell cache

entcell dynentcells[dynentcellslots];
uint32_t dynentcacheversion = 0;

int worldcoord(float v)
{
    if(!(v > 0)) return 0; // also a position that is not a number
    int last = worldspan - 1;
    return v >= float(last) ? last : int(v);
}

static entcell &cellslot(int x, int y)
{
    uint32_t h = uint32_t(x) ^ uint32_t(y);
    return dynentcells[((h >> 5) + (h << 5)) & (dynentcellslots - 1)];
}

static bool iscurrent(const entcell &c, int x, int y)
{
    // version 0 names no frame: a cell is never current for it
    return c.cellx == x && c.celly == y && c.cellversion == dynentcacheversion && dynentcacheversion;
}

uint32_t invalidatedynentcache()
{
    uint32_t next = dynentcacheversion + 1;
    if(next <= 1)
    {
        // the version wrapped: old stamps could pass for new ones
        for(entcell &c : dynentcells) c.cellversion = 0;
        next = 1;
    }
    dynentcacheversion = next;
    return next;
}

const dynarray<dynent *> &dynentcell(int x, int y)
{
    entcell &c = cellslot(x, y);
    if(iscurrent(c, x, y)) return c.cellents;
    c.cellx = x;
    c.celly = y;
    c.cellversion = dynentcacheversion;
    c.cellents.shrink(0);
    if(!gameclient) return c.cellents;
    float edge = float(1 << dynentsize), x0 = x * edge, y0 = y * edge;
    for(int i = 0, n = gameclient->dynentcount(); i < n; i++)
    {
        dynent *d = gameclient->dynentat(i);
        if(!d || d->lifestate != lifealive) continue;
        if(x0 >= d->pos.x + d->hradius || x0 + edge <= d->pos.x - d->hradius) continue;
        if(y0 >= d->pos.y + d->hradius || y0 + edge <= d->pos.y - d->hradius) continue;
        c.cellents.append(d);
    }
    return c.cellents;
}

void adddynenttocache(dynent *d)
{
    if(d->lifestate != lifealive) return;
    int s = dynentsize;
    int x1 = worldcoord(d->pos.x - d->hradius) >> s, x2 = worldcoord(d->pos.x + d->hradius) >> s;
    int y1 = worldcoord(d->pos.y - d->hradius) >> s, y2 = worldcoord(d->pos.y + d->hradius) >> s;
    for(int x = x1; x <= x2; x++)
        for(int y = y1; y <= y2; y++)
        {
            entcell &c = cellslot(x, y);
            // a stale cell is refilled from the game's list, which holds d
            if(!iscurrent(c, x, y)) continue;
            bool held = false;
            for(dynent *e : c.cellents) if(e == d) held = true;
            if(!held) c.cellents.append(d);
        }
}

bool dynentnear(const vec3 &p, float dist)
{
    int s = dynentsize;
    int x1 = worldcoord(p.x - dist) >> s, x2 = worldcoord(p.x + dist) >> s;
    int y1 = worldcoord(p.y - dist) >> s, y2 = worldcoord(p.y + dist) >> s;
    for(int x = x1; x <= x2; x++)
        for(int y = y1; y <= y2; y++)
            for(dynent *d : dynentcell(x, y))
                if(p.distanceto(d->pos) - d->hradius < dist) return true;
    return false;
}
