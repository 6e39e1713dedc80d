// Platforms that carry what stands on them.  The bodies above a platform are
// gathered first; for each we learn whether it rests on the platform, whether
// the world stops it moving by the offset, which others run into it when they
// move and which rest on it.  Blocking then spreads to whatever pushes a
// blocked body, and riding spreads up the stacks.  A rider stopped on the
// way up stops everything; going down or sideways it is left behind.
#include <math.h>
#include "engine/physics/physicsinternal.h"

namespace
{
    // a chain link: the body, and the next link's index (-1 ends the chain)
    struct platformlink
    {
        dynent *d;
        int next;
    };
}

// scratch lists, emptied at each call and kept for the next
static dynarray<dynent *> platformcandidates, platformriders, platformblocked;
static dynarray<platformlink> platformlinks;

static bool listed(const dynarray<dynent *> &list, const dynent *d)
{
    for(const dynent *o : list)
        if(o == d) return true;
    return false;
}

static void appendonce(dynarray<dynent *> &list, dynent *d)
{
    if(!listed(list, d)) list.append(d);
}

static void pushlink(int &head, dynent *d)
{
    platformlinks.append({d, head});
    head = platformlinks.length - 1;
}

// every body of the chain from head onto the list, once
static void appendchain(dynarray<dynent *> &list, int head)
{
    for(int i = head; i >= 0; i = platformlinks[i].next) appendonce(list, platformlinks[i].d);
}

// whether o stands on d: d probed upward meets o grown 0.2 downward
static bool restson(dynent *d, const dynent *o) { return !bodypaircollide(d, vec3(0, 0, 1), o, 0.2f); }

// the bodies whose feet are at or above p's top, within reach of p on x and y
static void gathercandidates(dynent *p)
{
    float reach = p->hradius + 10;
    int last = worldspan - 1, s = dynentsize;
    int x1 = greaterof(0, int(p->pos.x - reach)), x2 = lesserof(last, int(p->pos.x + reach));
    int y1 = greaterof(0, int(p->pos.y - reach)), y2 = lesserof(last, int(p->pos.y + reach));
    float top = p->pos.z + p->heightabove;
    for(int cx = x1 >> s; cx <= x2 >> s; cx++)
        for(int cy = y1 >> s; cy <= y2 >> s; cy++)
            for(dynent *o : dynentcell(cx, cy))
            {
                if(o == p || o->pos.z - o->heightbelow < top) continue;
                float within = reach + o->hradius;
                if(fabsf(o->pos.x - p->pos.x) > within || fabsf(o->pos.y - p->pos.y) > within) continue;
                if(listed(platformcandidates, o)) continue;
                platformcandidates.append(o);
                o->pusherlist = o->riderlist = -1;
            }
}

// whether the world stops a at its step position moved by the offset
static bool blockedbyworld(dynent *a, const vec3 &offset)
{
    vec3 save = a->pos;
    a->pos = a->physpos + offset;
    bool free = collisioncheck(a, offset, 0, false);
    a->pos = save;
    return !free;
}

// riders, blocked bodies and the chains between the candidates
static void sortcandidates(dynent *p, const vec3 &offset)
{
    for(dynent *a : platformcandidates)
    {
        if(restson(p, a)) platformriders.append(a);
        if(blockedbyworld(a, offset)) platformblocked.append(a);
        for(dynent *u : platformcandidates)
        {
            // a body is always in its own way; that link would change nothing
            if(u == a) continue;
            if(!bodypaircollide(a, offset, u, 0)) pushlink(u->pusherlist, a);
            if(u->pos.z > a->pos.z && restson(a, u)) pushlink(a->riderlist, u);
        }
    }
}

static void shiftbody(dynent *d, const vec3 &offset)
{
    d->pos += offset;
    d->physpos += offset;
    d->lastmovetime = gameclock;
    if(offset.x || offset.y) adddynenttocache(d);
}

bool shiftplatform(dynent *p, const vec3 &offset)
{
    for(int k = 0; k < 3; k++)
        if(!(p->physpos[k] >= 0 && p->physpos[k] < worldspan)) return false;
    vec3 save = p->pos;
    p->pos = p->physpos + offset;
    // going up it may lift bodies: only the world can stop it here
    bool free = collisioncheck(p, offset, 0, offset.z <= 0);
    p->pos = save;
    if(!free) return false;

    platformcandidates.shrink(0);
    platformriders.shrink(0);
    platformblocked.shrink(0);
    platformlinks.shrink(0);
    gathercandidates(p);
    sortcandidates(p, offset);
    // whatever runs into a blocked body is blocked too
    for(int i = 0; i < platformblocked.length; i++) appendchain(platformblocked, platformblocked[i]->pusherlist);
    if(offset.z > 0)
    {
        for(int i = 0; i < platformriders.length; i++)
        {
            dynent *r = platformriders[i];
            if(listed(platformblocked, r)) return false;
            appendchain(platformriders, r->riderlist);
        }
        for(dynent *r : platformriders) shiftbody(r, offset);
    }
    else
        for(int i = 0; i < platformriders.length; i++)
        {
            dynent *r = platformriders[i];
            if(listed(platformblocked, r)) continue;
            shiftbody(r, offset);
            appendchain(platformriders, r->riderlist);
        }
    shiftbody(p, offset);
    return true;
}
