// Movables: the map's boxes, barrels, platforms and elevators made into
// bodies at a single-player start, their frame, and what a shot or a blast
// does to one. Boxes and barrels are pushed by their weight, a barrel loses
// health and goes off; a barrel set off by another barrel's blast waits
// 200 ms, so a row of barrels goes off one after the other. Platforms and
// elevators take no notice of shots.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "engine/models/models.h"
#include "engine/world/world.h"

namespace fps
{
    enum { chaindelay = 200, barreldamage = 120, barrelhealth = 50, platformslice = 20, platformspeed = 8,
           movableweight = 25, liftweight = 1000, scorchradius = 20 };

    void movablephysics::place(dynent *d, int mapmodel)
    {
        const char *name = mapmodelslotname(mapmodel);
        if(name && name[0]) entityboxfrommodel(d, name);
        ::findspawnspot(d, false);
        adddynenttocache(d);
    }

    void movablephysics::forgetbodies() { invalidatedynentcache(); }

    bool movablephysics::shiftplatform(dynent *p, const vec3 &offset) { return ::shiftplatform(p, offset); }

    movablephysics &thephysics()
    {
        static movablephysics physics;
        return physics;
    }

    static bool islift(int type) { return type == entplatform || type == entelevator; }

    // the travel of a platform along its yaw or of an elevator upward, at speed
    static vec3 liftvelocity(const movable &m, float speed)
    {
        if(m.enttype == entelevator) return vec3(0, 0, speed);
        vec3 dir;
        yawpitchdir(m.yaw, 0, 1, 0, dir);
        return dir * speed;
    }

    void movableset::makemovable(const mapentity &e)
    {
        const int16_t *a = e.entattrs;
        movable *m = new movable;
        m->enttype = e.entkind;
        m->mapmodel = a[1];
        m->kind = dyninanimate;
        m->lifestate = lifealive;
        m->owner = this;
        m->yaw = (float)snapyaw(a[0]);
        if(islift(m->enttype))
        {
            m->weight = liftweight;
            m->tag = a[2];
            m->direction = a[3] < 0 ? -1 : 1;
            m->topspeed = a[3] ? (float)(a[3] < 0 ? -a[3] : a[3]) : (float)platformspeed;
            m->velocity = m->tag ? vec3(0, 0, 0) : liftvelocity(*m, m->direction * m->topspeed);
        }
        else
        {
            // a third attribute naming the entity's own type is its weight
            m->weight = a[2] == m->enttype ? m->enttype : movableweight;
            if(m->enttype == entbarrel) m->health = a[3] ? int(a[3]) : int(barrelhealth);
        }
        m->pos = e.entpos;
        objects.append(m);
        physics->place(m, m->mapmodel);
    }

    void movableset::resetmovables(int mode)
    {
        if(!objects.empty())
        {
            physics->forgetbodies();
            while(!objects.empty()) delete objects.pop();
        }
        if(!issingleplayermode(mode)) return;
        for(const mapentity *e : cl.ents.ents)
            if(e->entkind >= entbox && e->entkind <= entelevator) makemovable(*e);
    }

    void movableset::moveplatform(movable &m, int time)
    {
        if(time <= 0 || m.velocity.iszero()) return;
        for(int left = time; left > 0; left -= platformslice)
        {
            int step = left < platformslice ? left : platformslice;
            if(physics->shiftplatform(&m, m.velocity * (step / 1000.0f))) continue;
            if(m.tag)
            {
                m.velocity = vec3(0, 0, 0);
                return;
            }
            m.velocity = -m.velocity;
        }
    }

    // a body the movable rests on is still one of the client's: a player that
    // left takes its record with it
    bool movableset::standsonpresent(const dynent *d) const
    {
        for(int i = 0, n = cl.dynentcount(); i < n; i++)
            if(cl.dynentat(i) == d) return true;
        return false;
    }

    void movableset::movebody(movable &m)
    {
        if(m.exploding && cl.clienttime >= m.exploding)
        {
            m.lifestate = lifedead;
            m.exploding = 0;
            cl.weapons.explode(true, &m, m.pos, &m, barreldamage, gunbarrel);
            static const uint8_t white[3] = { 255, 255, 255 };
            cl.engine->spawndecal(0, m.pos, vec3(0, 0, 1), scorchradius, white, 0);
            return;
        }
        // the body under it moved or went away since this one's last step
        const dynent *under = m.standingon;
        bool carried = under && (!standsonpresent(under) || under->lifestate != lifealive ||
                                 under->lastmovetime >= m.laststeptime);
        if(m.inmotion || carried) cl.movebody(&m, 1, true);
    }

    void movableset::updatemovables(int time)
    {
        for(int i = 0; i < objects.length; i++)
        {
            movable &m = *objects[i];
            if(m.lifestate != lifealive) continue;
            if(islift(m.enttype)) moveplatform(m, time);
            else movebody(m);
        }
    }

    void movableset::platform(movableset *ms, int *tag, int *newdir)
    {
        int dir = *newdir < -1 ? -1 : (*newdir > 1 ? 1 : *newdir);
        for(movable *m : ms->objects)
        {
            if(m->lifestate != lifealive || !islift(m->enttype) || m->tag != *tag) continue;
            if(!dir)
            {
                if(m->tag) m->velocity = vec3(0, 0, 0);
                else m->velocity = -m->velocity;
            }
            else m->velocity = liftvelocity(*m, dir * m->direction * m->topspeed);
        }
    }

    void movableset::hit(movable &m, int damage, dynent *at, const vec3 &dir, int gun)
    {
        if(m.enttype != entbox && m.enttype != entbarrel) return;
        m.velocity += dir * (float)(damage * 80 / m.weight);
        m.inmotion = true;
        if(m.enttype != entbarrel || m.lifestate != lifealive || m.exploding) return;
        m.health -= damage;
        if(m.health > 0) return;
        if(gun == gunbarrel)
        {
            m.exploding = cl.clienttime + chaindelay;
            return;
        }
        m.lifestate = lifedead;
        cl.weapons.explode(true, at, m.pos, &m, barreldamage, gunbarrel);
    }
}
