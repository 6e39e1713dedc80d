// Bouncing bodies (gibs, debris, grenades): they fly under gravity, slow down
// in water and lava, and bounce off the world with some of their speed.  A
// body that hits another body stops where the move put it and lets the game
// decide; one that ends up inside a shape is thrown back.
#include <math.h>
#include "engine/physics/physicsinternal.h"

const float liquidgravity = 12.5f;

// the velocity reflected off the wall's normal n, keeping e of the speed into it
static void reflect(dynent *d, const vec3 &n, float e)
{
    float c = d->velocity.dot(n), speed = d->velocity.length();
    // a body at rest has nothing to reflect
    if(speed <= 0) return;
    d->velocity = d->velocity * (1 + (1 - e) * c / speed) - n * (2 * e * c);
}

// the body moved by its velocity; false when it met the world
static bool bouncemove(dynent *d, const vec3 &old, float s, bool &hitdynent)
{
    vec3 disp = d->velocity * s;
    d->pos = old + disp;
    if(collisioncheck(d, disp, 0, true)) return true;
    // against a body it stays where the move put it
    hitdynent = collidedynent != nullptr;
    return hitdynent;
}

bool bouncestep(dynent *d, float s, float e, float f)
{
    int mat = materialat(vec3(d->pos.x, d->pos.y, d->pos.z + (d->heightabove - d->heightbelow) / 2));
    if(mat == materialwater || mat == materiallava)
    {
        d->velocity.z -= liquidgravity * s;
        d->velocity *= fmaxf(0, 1 - s / f);
    }
    else d->velocity.z -= gravity * s;
    vec3 old = d->pos;
    bool hitdynent = false, moved = bouncemove(d, old, s, hitdynent);
    for(int tries = 0; !moved && tries < 2; tries++)
    {
        d->pos = old;
        reflect(d, collidewall, e);
        if(!tries) moved = bouncemove(d, old, s, hitdynent);
    }
    if(moved && !hitdynent && collideinside)
    {
        d->pos = old;
        d->velocity *= -e;
    }
    if(d->motionstate != motionbounce)
    {
        if(d->pos == old) return true;
        d->motionstate = motionbounce;
    }
    return hitdynent;
}

bool bounceframe(dynent *d, float e, float f)
{
    if(physframesteps <= 0)
    {
        showinterpolated(d);
        return false;
    }
    float s = physframetime / 1000.0f;
    return interpolatedsteps(d, [&] { return bouncestep(d, s, e, f); });
}
