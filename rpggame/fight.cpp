// Strikes, bolts and the AI's mode machine. A strike keeps the attack rate and
// then swings, shoots or launches by the weapon's use type; a bolt flies at
// 200 units a second; the AI only sets aim yaw, turn rate and forward intent,
// and physics turns and moves the body.
#include <math.h>
#include "rpggame/rpg.h"
#include "engine/fx/fx.h"
#include "engine/sound/sound.h"

namespace rpg
{
    enum { usemelee = 1, useranged = 2, usebolt = 3 };
    enum { aiidle = 0, airoaming = 1, aihunting = 2, aidodging = 4 };
    enum { airturnrate = 200 };

    static const float degrees = 57.29578f; // per radian

    // Compass-like yaw from p to q, between 0 and 360: straight along +y gives 180 - 0 = 180,
    // along +x gives 180 - 90 = 90.
    float yawtoward(const vec3 &p, const vec3 &q) { return 180 - atan2f(q.x - p.x, q.y - p.y) * degrees; }

    static float horizontaldistsq(const vec3 &a, const vec3 &b)
    {
        float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    }

    // Masking to 24 bits keeps the int from going negative, so a caller's "% 180" always lands in
    // 0 to 179.
    static int randomlow24() { return int(randomnumber() & 0xFFFFFF); }

    // the player's object first, then the world's
    static rpgobj *candidate(rpgobjset &set, int i) { return i ? set.objects[i - 1] : set.playerobject; }

    // Cheap tests come first: a circle around the target, then overlap in height. Only then is the
    // target's turned ellipse sampled at 32 points, and the nearest point within the angle
    // decides.
    bool meleehits(rpgcharacter *body, const rpgcharacter *t, int maxrange, int maxangle)
    {
        float reach = maxrange + t->hradius;
        if(horizontaldistsq(body->pos, t->pos) > reach * reach) return false;
        if(!(t->pos.z - t->heightbelow < body->pos.z + body->heightabove &&
             body->pos.z - body->heightbelow < t->pos.z + t->heightabove))
            return false;
        // nearest keeps its huge start value when no sampled point lies within the angle, which
        // makes the final range test fail.
        float turn = (t->yaw + 90) / degrees, c = cosf(turn), s = sinf(turn), nearest = 1e10f;
        for(int k = 0; k < 32; k++)
        {
            float a = k * 6.2831853f / 32, lx = cosf(a) * t->xextent, ly = sinf(a) * t->yextent;
            vec3 point(t->pos.x + lx * c - ly * s, t->pos.y + lx * s + ly * c, t->pos.z);
            // The yaw shifts by whole turns only, so the facing stays the same while the
            // difference becomes comparable: yaw 350 against dir 10 becomes -10, a difference of
            // 20 instead of 340.
            float dir = yawtoward(body->pos, point);
            while(body->yaw - dir > 180) body->yaw -= 360;
            while(dir - body->yaw > 180) body->yaw += 360;
            // The angle applies to either side and to each point, so a wide target can be struck
            // at its edge while its centre lies outside.
            if(fabsf(body->yaw - dir) > maxangle) continue;
            float d = horizontaldistsq(body->pos, point);
            if(d < nearest) nearest = d;
        }
        return nearest <= float(maxrange) * maxrange;
    }

    static void swing(rpgcharacter *body, rpgobj *weapon)
    {
        rpgobjset &set = body->client->objset;
        rpgobj *self = body->object;
        // The bound is inclusive because candidate() gives index 0 to the player and shifts the
        // world's objects up by one.
        for(int i = 0; i <= set.objects.length; i++)
        {
            rpgobj *t = candidate(set, i);
            if(!t || t == self || !t->ai || !t->body || t->body->lifestate != lifealive) continue;
            // Objects with the same ai value spare each other, except for the one being chased.
            // The chase is recognised by the address of the position, not by its coordinates.
            if(self && t->ai == self->ai && body->chasepoint != &t->body->pos) continue;
            if(!meleehits(body, t->body, weapon->maxrange, weapon->maxangle)) continue;
            bool consumed = false;
            weapon->useitem(t, body, true, &consumed);
            if(consumed) return; // the weapon is gone: no further target with it
        }
    }

    static void shoot(rpgcharacter *body, const vec3 &target, rpgobj *weapon)
    {
        emitsplash(0, 200, 250, target);
        emitflare(vec3(body->pos.x, body->pos.y, body->pos.z - 2), target, 600, 10, nullptr);
        rpgobjset &set = body->client->objset;
        rpgobj *best = nullptr;
        // Starting at the weapon's range means a target must be strictly nearer than that to be
        // picked; after that, only a nearer one replaces it.
        float bestdist = weapon->maxrange;
        for(int i = 0; i <= set.objects.length; i++)
        {
            rpgobj *t = candidate(set, i);
            if(!t || t == body->object || !t->body || t->body->lifestate != lifealive) continue;
            if(!segmenthitsent(t->body, body->pos, target)) continue;
            float d = t->body->pos.distanceto(body->pos);
            if(d < bestdist)
            {
                best = t;
                bestdist = d;
            }
        }
        if(best) weapon->useitem(best, body, true);
    }

    static void launch(rpgcharacter *body, const vec3 &target, rpgobj *weapon)
    {
        // An item without range is used on the caster at once and never becomes a bolt.
        if(!weapon->maxrange)
        {
            weapon->useitem(body->object, body, true);
            return;
        }
        // The payment is tested last, so no mana is asked for while an earlier bolt is still
        // flying.
        if(body->boltactive || !body->object || !body->object->paymana(weapon)) return;
        body->boltactive = true;
        body->boltitem = weapon;
        body->boltpos = body->pos;
        vec3 d = target - body->pos;
        float dist = d.length();
        // A target exactly at the body's position has no direction, and dividing by its zero
        // length must be avoided; such a bolt points straight up.
        body->boltdir = dist > 0 ? d / dist : vec3(0, 0, 1);
        // The bolt flies no further than the aimed point: 500 units away with a range of 300 gives
        // 300, 120 units away gives 120.
        body->boltrange = dist < weapon->maxrange ? dist : float(weapon->maxrange);
    }

    void strike(rpgcharacter *body, const vec3 &target, rpgobj *weapon)
    {
        int now = body->client->clientclock;
        if(now - body->lastattack < weapon->attackrate) return;
        // The time is taken before the weapon is looked at, so a strike that then does nothing
        // still starts the wait. The attack animations also run from this value.
        body->lastattack = now;
        switch(weapon->usetype)
        {
            case usemelee:
            case useranged:
                if(!weapon->damage) return;
                if(weapon->usesound) startsound(weapon->usesound, &body->pos, nullptr);
                if(weapon->usetype == usemelee) swing(body, weapon);
                else shoot(body, target, weapon);
                return;
            case usebolt: launch(body, target, weapon); return;
        }
    }

    void updatebolt(rpgcharacter *body, int framestep)
    {
        if(!body->boltactive) return;
        rpgobj *item = body->boltitem;
        if(!item)
        {
            body->boltactive = false;
            return;
        }
        emitsplashtimed(1, 2, 300, body->boltpos, 0);
        emitsplash(item->effect, 1, 1, body->boltpos);
        // Milliseconds divided by 5 give 200 units a second: a frame of 20 moves the bolt 4 units.
        float step = framestep / 5.0f;
        body->boltrange -= step;
        if(body->boltrange < 0)
        {
            body->boltactive = false;
            return;
        }
        vec3 next = body->boltpos + body->boltdir * step;
        rpgobjset &set = body->client->objset;
        for(int i = 0; i <= set.objects.length; i++)
        {
            rpgobj *t = candidate(set, i);
            if(!t || t == body->object || !t->body) continue;
            // Distance is measured from the bolt's place before this step, and the exact segment
            // test runs only for bodies closer than 32.
            if(t->body->pos.distanceto(body->boltpos) >= 32 || !segmenthitsent(t->body, body->boltpos, next)) continue;
            // The bolt is cleared before the use takes effect, because the use may consume the
            // item and the body must not keep a pointer to it.
            body->boltactive = false;
            body->boltitem = nullptr;
            item->applyuse(body->object, t); // paid for at the launch
            break;
        }
        body->boltpos = next;
    }

    // Every timed change of course goes through here; wait is the time in milliseconds until the
    // mode's next decision, measured on the client clock.
    static void setcourse(rpgcharacter *b, float aimyaw, int mode, int forward, int wait)
    {
        b->aimyaw = aimyaw;
        b->turnrate = airturnrate;
        b->aimode = mode;
        b->fwdmove = forward;
        b->aiclock = b->client->clientclock + wait;
    }

    void turnaround(rpgcharacter *b)
    {
        // Further than 128 units from home the body heads back; otherwise it turns by 90 to 269
        // degrees, so it never carries on roughly straight ahead.
        float yaw = b->pos.distanceto(b->homespot) > 128 ? yawtoward(b->pos, b->homespot)
                                                          : b->aimyaw + 90 + randomlow24() % 180;
        setcourse(b, yaw, airoaming, 1, 1000);
    }

    void roam(rpgcharacter *b)
    {
        // Nine times in ten the remainder is not zero and the body rests for another 500 ms;
        // otherwise it sets off.
        if(randomlow24() % 10)
        {
            b->aimode = aiidle;
            b->fwdmove = 0;
            b->aiclock = b->client->clientclock + 500;
        }
        else turnaround(b);
    }

    // the first held weapon, else bare hands
    static rpgobj *chooseweapon(rpgobj *o)
    {
        for(rpgobj *i = o->firstitem; i; i = i->nextitem)
            if((i->holdflags & holdcounts) && i->usetype) return i;
        // The object itself then serves as the weapon, with its own use type, damage and range.
        return o;
    }

    static void hunt(rpgobj *o, rpgcharacter *b)
    {
        vec3 end;
        if(lineofsight(b->pos, *b->chasepoint, end))
        {
            end = *b->chasepoint; // a clear line ends at its target; the ray's own point may run on past it
            rpgobj *weapon = chooseweapon(o);
            // The comparison is strict, so a weapon with range 0 is never used from here.
            if(end.distanceto(b->pos) < weapon->maxrange) strike(b, end, weapon);
        }
        // the strike may have ended the hunt's target: the chase point is still valid
        if(b->chasepoint->distanceto(b->pos) > 256) turnaround(b);
        else setcourse(b, yawtoward(b->pos, *b->chasepoint), aihunting, 1, 100);
    }

    void aistep(rpgobj *o, int framestep)
    {
        rpgcharacter *b = o->body;
        rpgclient *c = b->client;
        const vec3 &playerpos = c->player.pos;
        float d = b->pos.distanceto(playerpos);
        // The bolt moves before the check for death, so one already launched flies on after its
        // caster dies.
        updatebolt(b, framestep);
        if(b->lifestate == lifedead)
        {
            b->wantjump = false;
            b->keyleft = b->keyright = b->keyforward = b->keyback = false;
            b->sidemove = b->fwdmove = 0;
            b->turnrate = b->aimyaw = 0;
            return;
        }
        int now = c->clientclock;
        // A blocked hunter keeps its course, and a dodging body finishes its dodge before it can
        // start another.
        if(b->wasblocked && b->aimode != aihunting && b->aimode != aidodging)
        {
            b->wasblocked = false;
            setcourse(b, b->aimyaw + 90 + randomlow24() % 180, aidodging, 1, 1000);
        }
        // Being below full health starts a hunt from any other mode, towards whatever chasepoint
        // names, which is the player's position from placement on. A hurt object that gave up the
        // chase therefore resumes it on the next step.
        if(o->hp < o->effective(statmaxhp) && b->aimode != aihunting)
            setcourse(b, yawtoward(b->pos, *b->chasepoint), aihunting, 1, 200);
        switch(b->aimode)
        {
            case aiidle:
                if(d < 64)
                {
                    // Only ai 2 attacks because the player came near; other values turn to face
                    // the player and stand still.
                    if(o->ai == 2)
                    {
                        setcourse(b, yawtoward(b->pos, playerpos), aihunting, 1, 200);
                        // playerpos is a reference to the player's own position, so this address
                        // outlives the call and follows the player's movement.
                        b->chasepoint = &playerpos;
                    }
                    else setcourse(b, yawtoward(b->pos, playerpos), aiidle, 0, 500);
                }
                else if(b->aiclock < now) roam(b);
                break;
            case airoaming:
                if(d < 64)
                {
                    // Roaming only stops here; the idle case decides on the next step whether to
                    // hunt or just to face the player.
                    b->aimode = aiidle;
                    b->fwdmove = 0;
                    b->aiclock = now + 500;
                }
                else if(b->aiclock < now) roam(b);
                break;
            case aihunting:
                // hunt() sets the clock 100 ms ahead while it keeps chasing, so aim and strikes
                // are reconsidered about ten times a second.
                if(b->aiclock < now) hunt(o, b);
                break;
            case aidodging:
                if(b->aiclock < now) turnaround(b);
                break;
        }
    }
}
