// Putting bodies and entities into the map: a free spot near a point for a
// body (random offsets around it that grow with each failed try), the floor
// state of a body placed from outside physics, and the floor below a point
// for a body of a given size, where map entities are dropped.
#include "engine/physics/physicsinternal.h"
#include "engine/core/core.h"

static void settle(dynent *d)
{
    d->physpos = d->pos;
    d->interpdelta = vec3(0, 0, 0);
}

// Another dynent in the way fails a try like geometry does, whatever the flag.
bool findspawnspot(dynent *d, bool avoidothers)
{
    d->pos.z += d->heightbelow;
    vec3 origin = d->pos;
    for(int tries = 1; tries <= 100; tries++)
    {
        if(collisioncheck(d, vec3(0, 0, 0), 0, true) && !collideinside && !collidedynent)
        {
            settle(d);
            return true;
        }
        if(tries == 100) break;
        for(int k = 0; k < 3; k++)
        {
            int r = int(randomnumber() & 0xFFFFFF) % 21 - 10;
            d->pos[k] = origin[k] + float(r * tries / 5);
        }
    }
    d->pos = origin;
    settle(d);
    consoleprint(linewarning, "can't find entity spawn spot! (%.1f, %.1f, %.1f)", d->pos.x, d->pos.y, d->pos.z);
    return false;
}

// the body lowered by depth and probed downward; the wall it met when blocked
static bool probefloor(dynent *d, const vec3 &at, float depth, float cutoff, vec3 &wall)
{
    d->pos = at;
    d->pos.z -= depth;
    if(collisioncheck(d, vec3(0, 0, -1), cutoff, true)) return false;
    wall = collidewall;
    return true;
}

void refreshphysstate(dynent *d)
{
    int state = d->motionstate;
    if(state == motionfall) return;
    d->airtime = 0;
    vec3 at = d->pos, wall;
    switch(state)
    {
    case motionslide:
        if(probefloor(d, at, d->hradius + 0.1f, 0, wall) && wall.z < slopez) d->floornormal = wall;
        break;
    case motionslope:
    case motionfloor:
        if(probefloor(d, at, 0.1f, state == motionslope ? slopez : floorz, wall)) d->floornormal = wall;
        else if(state == motionslope && probefloor(d, at, 0.1f + d->hradius, slopez, wall)) d->floornormal = wall;
        break;
    case motionstepup:
        if(probefloor(d, at, 4.2f, slopez, wall)) d->floornormal = wall;
        break;
    }
    d->pos = at;
    if(state > motionfall && d->floornormal.z <= 0) d->floornormal = vec3(0, 0, 1);
}

bool dropposition(vec3 &point, float radius, float height)
{
    for(int k = 0; k < 3; k++)
        if(!(point[k] >= 0 && point[k] < worldspan)) return false;
    const vec3 down(0.0001f, 0.0001f, -1);
    if(raycast(point, down, float(worldspan), rayglass, 0, nullptr) >= worldspan) return false;
    dynent d;
    d.kind = dyncamera;
    d.pos = point;
    d.velocity = vec3(0, 0, -1);
    d.hradius = d.heightabove = radius;
    d.heightbelow = height;
    // a damaged map cannot keep it falling: at most the world's height in moves
    for(int i = 0; i < worldspan; i++)
    {
        vec3 disp = down;
        if(!trymove(&d, disp))
        {
            point = d.pos;
            return true;
        }
    }
    return false;
}

void dropmapentity(mapentity &e)
{
    dropposition(e.entpos, 1, gameentities ? gameentities->dropoffset(e) : 0);
}
