// What flies: rockets and monster balls on their way to the point they were
// aimed at, grenades, gibs and debris bouncing about, and the explosions at
// the end with their fireball, light, debris and radial damage. A projectile
// or grenade fired here tests what it hits and tells the server.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/guntable.h"

namespace fps
{
    // Moves projectiles and bouncers each frame and ends them in a splash or an explosion.
    // Projectiles are stored by value and head for a target point, while bouncers are owned
    // pointers moved by the engine's bounce physics. Whoever fired locally tests the hits: the hit
    // records are emptied before a projectile's step or a grenade's blast, and sent to the server
    // once it has ended. Shots of others get the same effects here but deal no damage.
    enum { soundexplosion = 7, soundballimpact = 26 };
    enum { blastradius = 40, impactdistance = 4, bouncestepms = 30 };
    static const uint8_t white[3] = { 255, 255, 255 };

    void weaponstate::newbouncer(const vec3 &from, const vec3 &to, bool local, dynent *owner, int type, int lifetime,
                                 int speed, const ::lightinfo *light)
    {
        bouncer *b = new bouncer;
        b->kind = dynbouncer;
        b->pos = from;
        float size = type == bouncedebris ? 0.5f : 1.5f;
        b->hradius = b->heightbelow = b->heightabove = size;
        b->lifetime = lifetime;
        b->local = local;
        b->owner = owner;
        b->bouncetype = type;
        b->id = cl.clienttime;
        if(light) b->light = *light;
        vec3 dir = unit(to - from);
        b->velocity = dir * (float)speed;
        // The body is moved clear of its owner before the muzzle offset is taken, since the offset
        // is measured from the position it ends up with.
        pushoutofentity(b, dir, owner, 0.1f);
        b->muzzleoffset = muzzleorigin(from, to, owner) - b->pos;
        // The offset fades as this runs down to 0: with 250 left, half of it is still added to the
        // drawn trail.
        b->offsetmillis = 500;
        b->physpos = b->pos;
        b->interpdelta = vec3(0, 0, 0);
        bouncers.append(b);
    }

    // the fireball, the light and the number of debris pieces of a blast
    static int blasteffects(weaponstate &ws, const vec3 &v, int gun)
    {
        engineservices &engine = *ws.cl.engine;
        const vec3 colour(2, 1.5f, 1);
        int pieces;
        if(gun == gunrocket || gun == gunbarrel)
        {
            engine.emitfireball(v, blastradius, 22, -1);
            bool rocket = gun == gunrocket;
            engine.spawndynlight(v, 46, colour, 900, 100, 0, rocket ? 20 : 0,
                                 rocket ? vec3(1, 0.75f, 0.5f) : vec3(0, 0, 0));
            int bound = rocket ? ws.maxdebris - 5 : ws.maxbarreldebris - 5;
            // The bound is kept at 1 or more here, so a debris limit of 3 asks for a number from 1
            // and not from -2.
            pieces = randomint(bound > 1 ? bound : 1) + 5;
        }
        else
        {
            engine.emitfireball(v, blastradius, 23, -1);
            bool grenade = gun == gungrenade;
            engine.spawndynlight(v, 46, colour, 900, 100, 0, grenade ? 8 : 0,
                                 grenade ? vec3(0.25f, 1, 1) : vec3(0, 0, 0));
            pieces = randomint(ws.maxdebris - 5) + 5;
        }
        return pieces;
    }

    // The effects are made for every blast, the damage only for a local one. The spared body is
    // the one struck directly, which gets its full damage from projectilehit and must not be hurt
    // twice.
    void weaponstate::explode(bool local, dynent *owner, const vec3 &v, const dynent *spared, int damage, int gun)
    {
        engineservices &engine = *cl.engine;
        engine.emitsplash(0, 200, 300, v);
        engine.startsound(soundexplosion, &v);
        int pieces = blasteffects(*this, v, gun);

        vec3 start = v;
        // Rocket debris starts 8 units back towards the owner, off the surface that was struck.
        // This reads the owner, so it must still exist.
        if(gun == gunrocket) start += unit(owner->pos - v) * 8;
        ::lightinfo light;
        // Sampled once and shared by all the pieces, which start at the same point.
        engine.lightatpoint(start, light.colour, light.direction, 0.4f);
        for(int i = 0; i < pieces; i++)
        {
            float x = randomint(100) - 50, y = randomint(100) - 50, z = randomint(100) - 50;
            vec3 dir = unit(vec3(x, y, z));
            int lifetime = randomint(1000) + 1000;
            int speed = randomint(100) + 20;
            newbouncer(start, start + dir, true, owner, gun == gunbarrel ? bouncebarreldebris : bouncedebris, lifetime,
                       speed, &light);
        }
        if(!local) return;
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynent *o = cl.dynentat(i);
            if(!o || o == spared || o->lifestate != lifealive) continue;
            vec3 centre = bodycentre(o);
            float dist = centre.distanceto(v);
            if(dist >= blastradius) continue;
            // Falls off over 60 units but is cut at 40, so a third is still dealt at the rim.
            // Damage 120 at distance 30 gives 60, or 30 to the owner of the rocket; the distance
            // is recorded as 30 x 16 = 480.
            int hurt = (int)(damage * (1 - dist / 60));
            if(gun == gunrocket && o == owner) hurt /= 2;
            applyhit(hurt, o, owner, unit(centre - v), gun, (int)(dist * 16));
        }
    }

    // the records of the shot or impact at hand go to the server
    void weaponstate::sendhits(int type, int gun, int id)
    {
        // Times are sent relative to the start of the map. The records go out as a plain run of
        // ints, so a record must stay exactly hitrecordints ints long.
        cl.com.sendgamemessage(type, "ri3iv", cl.clienttime - cl.mapstarttime, gun, id - cl.mapstarttime,
                               hitrecords.length, hitrecords.length * hitrecordints, (const int *)hitrecords.data);
    }

    // the end of a projectile at v: a ball splashes, a rocket explodes
    static void impact(weaponstate &ws, projectile &p, const vec3 &v, const dynent *struck, int damage)
    {
        engineservices &engine = *ws.cl.engine;
        // A gun with a particle of its own ends in a splash only, without a blast or radial
        // damage.
        if(guntable[p.gun].particle)
        {
            engine.emitsplash(0, 100, 200, v);
            engine.startsound(soundballimpact, &v);
            return;
        }
        ws.explode(p.local, p.owner, v, struck, damage, gunrocket);
        engine.spawndecal(0, v, -p.dir, 20, white, 0);
    }

    // false while the projectile flies on
    bool weaponstate::projectilehit(projectile &p, const vec3 &v, int damage)
    {
        if(p.local)
            for(int i = 0; i < cl.dynentcount(); i++)
            {
                dynent *o = cl.dynentat(i);
                if(!o || o == p.owner || o->lifestate != lifealive) continue;
                // The cheap box test around the new position comes first; the segment test then
                // covers the whole step, so a fast projectile does not skip over a body.
                if(fabsf(o->pos.x - v.x) > 10 || fabsf(o->pos.y - v.y) > 10 || !segmenthitsent(o, p.pos, v)) continue;
                impact(*this, p, v, o, damage);
                applyhit(damage, o, p.owner, unit(bodycentre(o) - v), p.gun, 0);
                return true;
            }
        // Measured from the position before this step, so a projectile that arrives in this frame
        // ends in the next.
        float dist = p.pos.distanceto(p.to);
        if(dist >= impactdistance)
        {
            vec3 trail = v + p.muzzleoffset * (p.offsetmillis / 500.0f);
            int particle = guntable[p.gun].particle;
            if(particle)
            {
                cl.engine->emitsplashtimed(1, 2, 300, trail, 0);
                cl.engine->emitsplash(particle, 1, 1, trail);
            }
            else cl.engine->emitsplashtimed(5, 2, 300, trail, 0);
            p.pos = v;
            return false;
        }
        if(p.pos != p.to)
        {
            // aimed at open sky: on towards whatever lies behind the point
            vec3 surface;
            if(cl.engine->raycasthit(p.pos, p.dir, surface, 0, rayworld) >= 0)
            {
                p.to = surface;
                // A surface further off becomes the new target and the flight goes on next frame;
                // one nearer than 4 units counts as reached and the impact follows.
                if(p.pos.distanceto(surface) >= impactdistance) return false;
            }
        }
        impact(*this, p, v, nullptr, damage);
        return true;
    }

    void weaponstate::updateprojectiles(int time)
    {
        int kept = 0;
        for(int i = 0; i < projectiles.length; i++)
        {
            projectile &p = projectiles[i];
            p.offsetmillis = p.offsetmillis > time ? p.offsetmillis - time : 0;
            int damage = shotdamage(p.owner, p.gun);
            float dist = p.pos.distanceto(p.to), dtime = dist * 1000 / p.speed;
            // Stretching the remaining time to at least the frame keeps the step from passing the
            // target. With 100 units left at speed 1000, a 20 ms frame covers a fifth; with 10
            // units left it lands on the target.
            if(dtime < time) dtime = (float)time;
            // With no distance left and no time passed the divisor is 0, so the position is kept.
            vec3 v = dtime > 0 ? p.pos + (p.to - p.pos) * (time / dtime) : p.pos;
            // Emptied for each projectile, so the message below carries only this one's hits.
            hitrecords.shrink(0);
            if(!projectilehit(p, v, damage))
            {
                // Survivors move down over the ended ones, which keeps their order.
                if(kept != i) projectiles[kept] = p;
                kept++;
                continue;
            }
            if(p.local) sendhits(msgdetonate, p.gun, p.id);
        }
        projectiles.shrink(kept);
    }

    // this frame's movement of a bouncer; false when it ended
    bool weaponstate::bouncermoved(bouncer &b, int time)
    {
        if(b.bouncetype == bouncegrenade)
        {
            if((b.velocity + b.gravityvel).length() > 50)
                cl.engine->emitsplashtimed(5, 1, 150, b.pos + b.muzzleoffset * (b.offsetmillis / 500.0f), 0);
            b.lifetime -= time;
            // The move runs before the lifetime is tested, so a grenade still travels in its last
            // frame. It ends when the engine reports so or its time falls below 0.
            return !cl.engine->bounceframe(&b, 0.6f, 0.5f) && b.lifetime >= 0;
        }
        if(time < 1) return true;
        for(int left = time; left > 0;)
        {
            // Debris moves in slices of at most 30 ms, so a 70 ms frame is done as 30, 30 and 10
            // and a slow frame does not turn into one long leap.
            int step = left < bouncestepms ? left : bouncestepms;
            left -= step;
            b.lifetime -= step;
            if(b.lifetime < 0 || cl.engine->bouncestep(&b, step / 1000.0f, 0.6f, 0.5f)) return false;
        }
        return true;
    }

    void weaponstate::updatebouncers(int time)
    {
        // an explosion adds its debris behind the ones there now
        int count = bouncers.length;
        for(int i = 0; i < count; i++)
        {
            bouncer &b = *bouncers[i];
            vec3 old = b.pos;
            if(bouncermoved(b, time))
            {
                // Tumbling follows the distance travelled, so a piece at rest stops turning.
                b.tumble += old.distanceto(b.pos) / 0.0698132f;
                b.offsetmillis = b.offsetmillis > time ? b.offsetmillis - time : 0;
                continue;
            }
            if(b.bouncetype == bouncegrenade)
            {
                hitrecords.shrink(0);
                // The blast appends to bouncers while b is in use. That works because the array
                // holds pointers: it may grow, but the bouncer stays where it is until the delete
                // below.
                explode(b.local, b.owner, b.pos, nullptr, shotdamage(b.owner, gungrenade), gungrenade);
                cl.engine->spawndecal(0, b.pos, vec3(0, 0, 1), 20, white, 0);
                if(b.local) sendhits(msgdetonate, gungrenade, b.id);
            }
            delete bouncers[i];
            // Ended slots are only emptied here, so indexes hold during the loop. The packing
            // afterwards runs over the full length and so keeps the new debris as well.
            bouncers[i] = nullptr;
        }
        int kept = 0;
        for(int i = 0; i < bouncers.length; i++) if(bouncers[i]) bouncers[kept++] = bouncers[i];
        bouncers.shrink(kept);
    }

    void weaponstate::resetweapons()
    {
        // Projectiles are values and are simply dropped; bouncers are owned and have to be
        // deleted.
        projectiles.shrink(0);
        while(!bouncers.empty()) delete bouncers.pop();
    }

    // Drops whatever a body has in flight, with no explosion and no message. Without it the owner
    // pointers would outlive the body, and both the damage lookup and a rocket's blast use them.
    void weaponstate::removeowned(const dynent *d)
    {
        int kept = 0;
        for(int i = 0; i < bouncers.length; i++)
        {
            if(bouncers[i]->owner == d) delete bouncers[i];
            else bouncers[kept++] = bouncers[i];
        }
        bouncers.shrink(kept);
        kept = 0;
        for(int i = 0; i < projectiles.length; i++)
        {
            if(projectiles[i].owner == d) continue;
            if(kept != i) projectiles[kept] = projectiles[i];
            kept++;
        }
        projectiles.shrink(kept);
    }
}
