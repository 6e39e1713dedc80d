// Movement in fixed steps of game time: each step turns a body's intent into
// velocity, adds gravity and moves it through the world in collision-tested
// substeps that slide along walls, climb steps, keep to slopes and find the
// floor.  The physics clock runs ahead of the game clock by at most one step;
// the local player is shown between its last two step positions.
#include <math.h>
#include "engine/physics/physicsinternal.h"
#include "engine/net/net.h"

int physclock = 0, physframetime = 5, physframesteps = 0;

// a multiplayer game runs at the server's pace
INTVARF(gamespeed, 10, 100, 1000, 0);
void var_gamespeed()
{
    if(inmultiplayer(true)) gamespeed = 100;
}

static bool maymove(dynent *d) { return !gameclient || gameclient->moveallowed(d); }

static void reportevent(dynent *d, bool local, int floorevent, int liquidevent, int material)
{
    if(gameclient) gameclient->physicsevent(d, local, floorevent, liquidevent, material);
}

// ---------------------------------------------------------------------------
// The physics clock

void beginphysicsframe()
{
    int diff = framestep + gameclock - physclock;
    if(diff > 0)
    {
        int step = gamespeed / 20;
        physframetime = step < 1 ? 1 : (step > 5 ? 5 : step);
        physframesteps = (physframetime + diff - 1) / physframetime;
        physclock += physframesteps * physframetime;
    }
    else physframesteps = 0;
    invalidatedynentcache();
}

// the part of the last step that lies in the future is taken back toward where it started
void showinterpolated(dynent *d)
{
    d->pos = d->physpos;
    int ahead = physclock - framestep - gameclock;
    if(ahead > 0 && physinterp)
        d->pos += d->interpdelta * (float(ahead < physframetime ? ahead : physframetime) / physframetime);
}

void moveentityframe(dynent *d, int moveres, bool local)
{
    if(physframesteps <= 0)
    {
        if(local) showinterpolated(d);
        return;
    }
    if(!local)
    {
        for(int i = 0; i < physframesteps; i++) moveentitystep(d, moveres, false, physframetime);
        return;
    }
    interpolatedsteps(d, [&] { return moveentitystep(d, moveres, true, physframetime); });
}

// ---------------------------------------------------------------------------
// Velocity and gravity

// an AI body turns toward aimyaw; turning into another body backs it away instead
static vec3 aiturn(dynent *d, int ms)
{
    vec3 m(0, 0, 0);
    if(d->kind != dynai || !d->turnrate || d->yaw == d->aimyaw) return m;
    float oldyaw = d->yaw, oldrate = d->turnrate;
    float step = ms * d->turnrate / 1000, diff = d->aimyaw - d->yaw;
    if(fabsf(diff) <= step)
    {
        d->yaw = d->aimyaw;
        d->turnrate = 0;
    }
    else d->yaw += diff > 0 ? step : -step;
    if(fabsf(d->yaw - d->aimyaw) > 180) d->yaw = d->aimyaw + remainderf(d->yaw - d->aimyaw, 360);
    if(dynentcollide(d, vec3(0, 0, 0)) || !collidedynent) return m;
    d->yaw = oldyaw;
    d->turnrate = oldrate;
    m = vec3(d->pos.x - collidedynent->pos.x, d->pos.y - collidedynent->pos.y, 0);
    if(!m.iszero()) m.makeunit();
    return m;
}

// the unit direction the body's intent asks for, kept in the floor's plane on the ground
static vec3 intentdirection(dynent *d, bool inliquid, bool floating)
{
    vec3 m(0, 0, 0);
    if(!maymove(d) || (!d->fwdmove && !d->sidemove)) return m;
    float pitch = floating || inliquid || d->kind == dyncamera ? d->pitch : 0;
    yawpitchdir(d->yaw, pitch, d->fwdmove, d->sidemove, m);
    const vec3 &n = d->floornormal;
    if(!floating && d->motionstate > motionfall && n.z != 0)
    {
        float climb = -(n.x * m.x + n.y * m.y) / n.z;
        if(!inliquid)
        {
            if(n.z >= slidez) m.z = climb;
        }
        else if(climb > m.z) m.z = climb;
    }
    if(!m.iszero()) m.makeunit();
    return m;
}

void updatevelocity(dynent *d, bool local, bool inliquid, bool floating, int ms)
{
    if(floating)
    {
        if(d->wantjump)
        {
            d->wantjump = false;
            d->velocity.z = jumpvelocity;
        }
    }
    else
    {
        if(d->motionstate > motionslide || inliquid)
        {
            // the first step in a liquid takes most of the speed away
            if(inliquid && !d->liquidmat && d->kind != dyncamera) d->velocity /= 8;
            if(d->wantjump)
            {
                d->wantjump = false;
                d->velocity.z = jumpvelocity;
                if(inliquid)
                {
                    d->velocity.x *= 0.125f;
                    d->velocity.y *= 0.125f;
                }
                reportevent(d, local, 1, 0, 0);
            }
        }
        if(d->motionstate == motionfall) d->airtime += ms;
    }
    vec3 m = aiturn(d, ms);
    if(m.iszero()) m = intentdirection(d, inliquid, floating);
    vec3 target = m * d->topspeed;
    float friction;
    if(floating)
    {
        if(d == playerent) target *= floatspeed / 100.0f;
        friction = 6;
    }
    else if(inliquid) friction = 20;
    else
    {
        bool inair = d->motionstate < motionslope;
        if(maymove(d))
        {
            bool straight = d->fwdmove && !d->sidemove;
            target *= straight ? (inair ? 1.6899998f : 1.3f) : (inair ? 1.3f : 1.0f);
        }
        friction = inair ? 30 : 6;
    }
    // a step of no time (the third-person camera at distance 0) keeps its velocity
    if(ms <= 0) return;
    float fr = friction / ms * 20;
    d->velocity = (d->velocity * (fr - 1) + target) / fr;
}

void applygravity(dynent *d, bool inliquid, int ms)
{
    vec3 g(0, 0, 0);
    const vec3 &n = d->floornormal;
    if(d->motionstate == motionfall) g.z = -gravity * ms / 1000.0f;
    else if(n.z > 0 && n.z < floorz)
    {
        // downhill in the plane of the slope
        g = vec3(n.x * n.z, n.y * n.z, n.z * n.z - 1);
        float len = g.length();
        if(len > 0) g *= gravity * ms / 1000.0f / len;
    }
    if(inliquid)
    {
        // a swimming body gathers no gravity
        if(!maymove(d) || (!d->fwdmove && !d->sidemove)) d->gravityvel += g;
        d->gravityvel *= 1 - ms / 40.0f;
        return;
    }
    d->gravityvel += g;
    if(d->motionstate < motionslope) return;
    float k = (n.z - slopez) / 0.367f;
    k = k < 0 ? 0 : (k > 1 ? 1 : k);
    d->gravityvel *= 1 - k * ms / 120.0f;
}

// ---------------------------------------------------------------------------
// Sliding

// the new velocity's direction at the old speed, for the rest of the substep
static void redirect(const dynent *d, vec3 &disp, float speed)
{
    if(speed > 1e-6f) disp = (d->velocity + d->gravityvel) * (disp.length() / speed);
}

// the climb that keeps v in the plane; written 0 - x so that a flat floor gives +0, not -0
static float planeclimb(const vec3 &n, const vec3 &v) { return 0.0f - (n.x * v.x + n.y * v.y) / n.z; }

void slideonfloor(dynent *d, vec3 &disp, const vec3 &n)
{
    if(n.z >= floorz) d->gravityvel = vec3(0, 0, 0);
    float speed = (d->velocity + d->gravityvel).length();
    vec3 v = d->velocity;
    float b;
    if(disp.dot(n) < 0)
    {
        if(n.z != 0) d->velocity.z = planeclimb(n, v);
        b = n.dot(v);
    }
    else
    {
        // a move that leaves the plane the body stood on is no slide
        if(d->motionstate < motionslide || fabsf(d->floornormal.dot(disp)) > 0.01f * disp.length()) return;
        b = n.dot(v) < 0 ? n.dot(v) : 0;
        if(n.z != 0) d->velocity.z = planeclimb(n, v);
    }
    float kept = v.squaredlength() - b * b;
    kept = kept > 0 ? sqrtf(kept) : 0;
    float len = d->velocity.length();
    if(len > 1e-6f) d->velocity *= kept / len;
    d->gravityvel -= n * d->gravityvel.dot(n);
    redirect(d, disp, speed);
}

void slidealongwall(dynent *d, vec3 &disp, const vec3 &wall, bool horizontal)
{
    vec3 n = wall;
    if(horizontal && wall.z != 0)
    {
        n = vec3(wall.x, wall.y, 0);
        if(!n.iszero()) n.makeunit();
    }
    float speed = (d->velocity + d->gravityvel).length();
    d->velocity -= n * d->velocity.dot(n);
    d->gravityvel -= n * d->gravityvel.dot(n);
    redirect(d, disp, speed);
}

// ---------------------------------------------------------------------------
// Substeps

static const vec3 nodir(0, 0, 0), down(0, 0, -1), up(0, 0, 1);

bool findfloor(dynent *d, bool collided, const vec3 &obstacle, bool &slide, vec3 &floor)
{
    bool found = false;
    vec3 old = d->pos;
    d->pos.z -= 0.1f;
    int state = d->motionstate;
    if(!collisioncheck(d, down, state == motionslope ? slopez : floorz, true))
    {
        floor = collidewall;
        found = true;
    }
    else if(collided && obstacle.z >= slopez)
    {
        floor = obstacle;
        slide = false;
        found = true;
    }
    else if(state == motionstepup || state == motionslide)
    {
        if(!collisioncheck(d, down, 0, true) && collidewall.z > 0)
        {
            floor = collidewall;
            found = floor.z >= slopez;
        }
    }
    else if(state > motionslide && d->floornormal.z < 1)
    {
        // over the crest of a slope: look along it, then straight down
        d->pos.z -= d->hradius;
        vec3 along = -d->floornormal;
        if(!collisioncheck(d, along, 0.9f, true) || !collisioncheck(d, down, 0, true))
        {
            floor = collidewall;
            found = floor.z >= slopez && floor.z < 1;
        }
    }
    if(collided)
    {
        if(!found)
        {
            floor = obstacle;
            slide = obstacle.z < slidez || obstacle.z >= slopez;
        }
        else if(obstacle.z > floor.z)
        {
            floor = obstacle;
            slide = false;
        }
    }
    d->pos = old;
    return found;
}

bool trystepup(dynent *d, vec3 &disp, float height)
{
    vec3 old = d->pos;
    if(d->motionstate != motionstepup)
    {
        d->pos = old + disp;
        d->pos.z += height + 0.1f;
        if(!collisioncheck(d, nodir, 0, true))
        {
            d->pos = old;
            return false;
        }
    }
    d->pos = old;
    d->pos.z += disp.length();
    if(!collisioncheck(d, up, 0, true))
    {
        d->pos = old;
        return false;
    }
    if(d->motionstate == motionfall)
    {
        d->airtime = 0;
        d->floornormal = vec3(0, 0, 1);
        slideonfloor(d, disp, vec3(0, 0, 1));
    }
    d->motionstate = motionstepup;
    return true;
}

// Whether a blocked body may climb; height is then the step it may take.
static bool stepallowed(dynent *d, const vec3 &old, float &height)
{
    int state = d->motionstate;
    float stepdist = state < motionslope || d->floornormal.z >= 1 ? stepheight : d->hradius + 0.1f;
    d->pos.z -= stepdist;
    d->vmargin = -stepdist;
    float ref = d->floornormal.z;
    bool allowed = true;
    if(state != motionslope && state != motionfloor)
    {
        // ground within the step below, and level enough unless already climbing
        if(collisioncheck(d, down, slopez, true) || (collidewall.z < floorz && state != motionstepup)) allowed = false;
        else ref = collidewall.z;
    }
    d->pos = old;
    d->vmargin = 0;
    height = ref < 1 ? d->hradius + 0.1f : stepheight;
    return allowed;
}

bool trymove(dynent *d, vec3 &disp)
{
    vec3 old = d->pos;
    d->pos += disp;
    bool camera = d->kind == dyncamera;
    bool collided = false, horizontal = false;
    vec3 obstacle(0, 0, 0);
    bool free = collisioncheck(d, camera ? nodir : disp, 0, true) &&
                ((d->kind != dynai && d->kind != dyninanimate) || collisioncheck(d, nodir, 0, true));
    if(!free)
    {
        obstacle = collidewall;
        bool floorhit = obstacle.z >= slopez && disp.z < 0, ceilinghit = obstacle.z <= -slopez && disp.z > 0;
        if(d->kind == dynplayer && (floorhit || ceilinghit) && (disp.x || disp.y))
        {
            // is the horizontal part of the move blocked as well?
            vec3 flat(disp.x, disp.y, 0);
            d->pos = old + flat;
            if(!collisioncheck(d, flat, 0, true))
            {
                obstacle = collidewall;
                horizontal = collidewall.dot(disp) >= 0;
            }
        }
        d->pos = old;
        if(camera) return false;
        float height;
        if(stepallowed(d, old, height) && trystepup(d, disp, height)) return true;
        collided = true;
    }
    vec3 floor(0, 0, 0);
    bool slide = collided;
    bool onfloor = findfloor(d, collided, obstacle, slide, floor);
    if(slide || (!collided && floor.z > 0 && floor.z < slidez))
    {
        if(onfloor) horizontal = true;
        slidealongwall(d, disp, slide ? obstacle : floor, horizontal);
        if(d->kind == dynai || d->kind == dyninanimate) d->wasblocked = true;
    }
    if(onfloor)
    {
        if(camera) return false;
        slideonfloor(d, disp, floor);
        d->airtime = 0;
        d->motionstate = floor.z >= floorz ? motionfloor : motionslope;
    }
    else
    {
        if(floor.z <= 0 || floor.z >= slopez)
        {
            d->motionstate = motionfall;
            return !collided;
        }
        if(floor.z >= slidez) slideonfloor(d, disp, floor);
        d->airtime = 0;
        d->motionstate = motionslide;
    }
    d->floornormal = floor;
    return !collided;
}

// ---------------------------------------------------------------------------
// One step

// the liquid rule: in by the upper quarter of the body, out only once the centre is out
static int liquidafterstep(dynent *d, bool local, bool inliquid, int &material)
{
    if(d->liquidmat)
    {
        if(inliquid) return material & matvolume;
        material = materialat(vec3(d->pos.x, d->pos.y, d->pos.z + (d->heightabove - d->heightbelow) / 2));
        if(isliquid(material)) return material & matvolume;
        reportevent(d, local, 0, 1, d->liquidmat);
        return 0;
    }
    if(!inliquid) return 0;
    reportevent(d, local, 0, -1, material & matvolume);
    return material & matvolume;
}

// the collision substeps of a step; false when a camera got stuck
static bool movesubsteps(dynent *d, vec3 disp, int moveres, bool local, bool inliquid)
{
    disp /= float(moveres);
    int oldairtime = d->airtime;
    for(int i = 0, failed = 0; i < moveres; i++)
    {
        if(trymove(d, disp)) continue;
        if(d->kind == dyncamera) return false;
        // the first few blocked substeps are tried again with the slid displacement
        if(failed++ < 4) i--;
    }
    if(oldairtime > landingairtime && !d->airtime && !inliquid) reportevent(d, local, -1, 0, 0);
    return true;
}

bool moveentitystep(dynent *d, int moveres, bool local, int ms)
{
    if(moveres < 1) moveres = 1;
    vec3 start = d->pos;
    int material = materialat(vec3(d->pos.x, d->pos.y, d->pos.z + (3 * d->heightabove - d->heightbelow) / 4));
    bool inliquid = isliquid(material);
    bool floating = d->lifestate == lifeediting || (d->lifestate == lifespectator && d->kind != dyncamera);
    vec3 disp;
    if(floating)
    {
        updatevelocity(d, local, inliquid, true, ms);
        disp = d->velocity;
    }
    else
    {
        if(d->kind != dyncamera) applygravity(d, inliquid, ms);
        updatevelocity(d, local, inliquid, false, ms);
        disp = d->velocity;
        if(inliquid && d->kind != dyncamera) disp *= 0.5f;
    }
    disp = (disp + d->gravityvel) * (ms / 1000.0f);
    d->wasblocked = false;
    d->inmotion = true;
    d->standingon = nullptr;
    if(floating)
    {
        if(d->motionstate != motionfloat)
        {
            d->motionstate = motionfloat;
            d->airtime = 0;
            d->gravityvel = vec3(0, 0, 0);
        }
        d->pos += disp;
    }
    else if(!movesubsteps(d, disp, moveres, local, inliquid)) return false;
    if(d->kind != dyncamera && d->lifestate == lifealive) adddynenttocache(d);
    if(!d->airtime && d->motionstate > motionslope && d->velocity.squaredlength() < 0.0001f) d->inmotion = false;
    d->laststeptime = gameclock;
    if(d->pos != start) d->lastmovetime = gameclock;
    if(d->sidemove)
    {
        d->roll += d->sidemove * ms / -30.0f;
        if(d->roll > maxroll) d->roll = float(maxroll);
        if(d->roll < -maxroll) d->roll = float(-maxroll);
    }
    else d->roll /= sqrtf(float(ms > 0 ? ms : 0)) / 25 + 1;
    if(d->kind == dyncamera) return true;
    d->liquidmat = liquidafterstep(d, local, inliquid, material);
    if(d->lifestate == lifealive && (d->pos.z < 0 || material & matdeath) && gameclient) gameclient->killedbyworld(d);
    return true;
}
