// Putting a body into the map: at the given point, raised so the point
// becomes its feet, or at random offsets around it that grow with each
// failed try.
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
