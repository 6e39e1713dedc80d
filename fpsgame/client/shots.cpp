// Firing a gun: recoil, the reach of the shot, the spread of the shotgun and
// the chaingun, what an instant shot hits and the hit records it leaves, the
// effects every client shows of a shot, and a hit's push, blood and pain.
#include <stdio.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/guntable.h"
#include "fpsgame/gamemodes.h"

namespace fps
{
    // Turns one trigger pull into hits, effects and a message to the server. shoot checks the wait
    // and the ammunition, applies recoil and cuts the shot to the gun's range or the first wall.
    // Instant guns then look for bodies with closesthit and pass them to applyhit, which either
    // settles the damage here or appends to hitrecords; guns with a projectile speed leave that to
    // what shoteffects launches. The pellet ends are shared state: createpellets must fill them
    // before shotgunhits and shoteffects read them. Hits come before effects, so that tracers stop
    // at the body struck.
    enum { soundquadshot = 12, soundrefused = 15, soundownpain = 22, soundpain = 17, painsounds = 5 };
    enum { quadfactor = 4, quadsoundgap = 200, emptyclickwait = 600 };
    static const uint8_t white[3] = { 255, 255, 255 };

    // Quad is applied before the monster's quarter because the division drops the remainder: a
    // table damage of 10 gives a monster 2, but a monster with quad gets 10 * 4 / 4 = 10, where
    // the other order would give 8. The isplayerlike test has to come before the cast, since other
    // bodies have no quadtimeleft.
    int shotdamage(const dynent *shooter, int gun)
    {
        int damage = guntable[gun].damage;
        if(isplayerlike(shooter) && ((const fpsplayer *)shooter)->quadtimeleft) damage *= quadfactor;
        if(ismonster(shooter)) damage /= 4;
        return damage;
    }

    // a point of a spread shot around to: the offsets draw until they lie in a ball of 50
    static vec3 spreadpoint(const vec3 &to, float spread)
    {
        vec3 r;
        // A draw outside the ball is thrown away and repeated: (50, 50, 50) has a squared length
        // of 7500, above 2500. This keeps the corners of the cube from stretching the pattern.
        do r = vec3(randomint(101) - 50, randomint(101) - 50, randomint(101) - 50);
        while(r.squaredlength() > 50 * 50);
        // The vertical offset is halved, so the pattern is twice as wide as it is high.
        return to + vec3(r.x * spread, r.y * spread, r.z * spread * 0.5f);
    }

    // the point moved onto the first surface the ray from `from` towards it meets
    static vec3 ontosurface(engineservices &engine, const vec3 &from, const vec3 &point)
    {
        vec3 hit;
        if(engine.raycasthit(from, unit(point - from), hit, 0, rayworld) < 0) return point;
        return hit;
    }

    // The spread grows with distance: at 500 units it is 500 * 4 / 1000 = 2, so a pellet strays up
    // to 100 units sideways and 50 up or down before it is moved onto a surface.
    void weaponstate::createpellets(const vec3 &from, const vec3 &to)
    {
        float spread = from.distanceto(to) * 4 / 1000;
        for(vec3 &end : pelletends) end = ontosurface(*cl.engine, from, spreadpoint(to, spread));
    }

    // With a spread of 1 the scatter is a quarter of a pellet's. The result is complete before out
    // is written, so a caller may pass the same vector as to and out, as shoot does.
    void weaponstate::spreadray(const vec3 &from, const vec3 &to, int spread, vec3 &out)
    {
        out = ontosurface(*cl.engine, from, spreadpoint(to, from.distanceto(to) * spread / 1000));
    }

    // Tests every living body but the shooter against the segment and keeps the one whose position
    // is nearest to the shooter's; on a tie the earlier one stays. Returns null when nothing is
    // struck, which callers must check.
    dynent *weaponstate::closesthit(const vec3 &from, const vec3 &to, const dynent *shooter)
    {
        dynent *best = nullptr;
        float bestdist = 1e16f;
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynent *o = cl.dynentat(i);
            if(!o || o == shooter || o->lifestate != lifealive || !segmenthitsent(o, from, to)) continue;
            float dist = shooter->pos.distanceto(o->pos);
            if(dist < bestdist)
            {
                best = o;
                bestdist = dist;
            }
        }
        return best;
    }

    // Keeps the direction but sets the length to the distance of the target's position, so the end
    // lies level with the body and not exactly on its surface.
    void weaponstate::shortenshot(const vec3 &from, const dynent *target, vec3 &end)
    {
        end = from + unit(end - from) * from.distanceto(target->pos);
    }

    void weaponstate::bulletdecal(const vec3 &from, const vec3 &end, float radius)
    {
        cl.engine->spawndecal(2, end, unit(from - end), radius, white, 0);
    }

    // The pellets that strike a body go as one hit on it, for the player struck
    // by the lowest pellet first; pellets on others wait for the next round.
    void weaponstate::shotgunhits(const vec3 &from, const vec3 &to, fpsplayer *d, int damage)
    {
        bool done[pellets] = { false };
        for(bool more = true; more;)
        {
            more = false;
            dynent *target = nullptr;
            int count = 0;
            for(int i = 0; i < pellets; i++)
            {
                if(done[i]) continue;
                dynent *o = closesthit(from, pelletends[i], d);
                if(!o) continue;
                // The first undone pellet to strike chooses this round's target. If pellets 0 and
                // 2 strike one body and pellet 1 another, the first round sends a hit of count 2
                // and the second a hit of count 1. Each round that asks for another marks at least
                // one pellet done, so the loop ends.
                if(target && o != target)
                {
                    more = true;
                    continue;
                }
                count++;
                done[i] = true;
                shortenshot(from, o, pelletends[i]);
                target = o;
            }
            if(count) applyhit(count * damage, target, d, unit(to - from), gunshotgun, count);
        }
        // Only pellets that met no body mark the wall.
        for(int i = 0; i < pellets; i++) if(!done[i]) bulletdecal(from, pelletends[i], 2);
    }

    void weaponstate::shoot(fpsplayer *d, const vec3 &target)
    {
        // The time since the last shot is taken before lastshottime is overwritten; both the wait
        // and the quad sound depend on it.
        int now = cl.clienttime, t = now - d->lastshottime;
        if(t < d->gunwaittime) return;
        d->gunwaittime = 0;
        // Only the local player needs the attack button held; any other shooter fires as soon as
        // its wait is over.
        if(d == player1 && !d->attackheld) return;
        int g = d->selectedgun;
        // a gun the table does not have fires nothing
        if(!isgun(g)) return;
        d->lastshottime = now;
        d->lastshotgun = g;
        if(d->ammo[g] <= 0)
        {
            if(d != player1) return;
            cl.playgamesound(soundrefused, d);
            // lastshottime is already set, so the refusal sound repeats at most every 600 ms. The
            // three -1 arguments below name no gun and send selectgun straight to its fallback
            // order.
            d->gunwaittime = emptyclickwait;
            d->lastshotgun = -1;
            selectgun(-1, -1, -1);
            return;
        }
        if(g != gunfist) d->ammo[g]--;
        const gunrow &row = guntable[g];
        vec3 from = d->pos, to = target;
        float dist = from.distanceto(to);
        vec3 u = unit(to - from);

        // The kick pushes the shooter backwards along the line of fire. It uses the direction to
        // the original target, before the shot is cut or scattered.
        d->velocity += u * (row.kick * -2.5f);
        if(d->pitch < 80) d->pitch += row.kick * 0.05f;

        // A limit of 0 means the shot reaches its target point. Otherwise the nearer of range and
        // wall wins: with the target at 300, a range of 100 and a wall at 60, the limit goes from
        // 100 to 60.
        float limit = row.range && dist > row.range ? row.range : 0;
        float barrier = cl.engine->raycast(d->pos, u, dist, rayworld);
        if(barrier < dist && (!limit || barrier < limit)) limit = barrier;
        if(limit) to = from + u * limit;

        if(g == gunshotgun) createpellets(from, to);
        else if(g == gunchaingun) spreadray(from, to, 1, to);
        // Shots that follow each other within 200 ms stay without the quad sound, so rapid fire
        // does not restart it each time.
        if(d->quadtimeleft && t > quadsoundgap) cl.playgamesound(soundquadshot, d);
        // The records must be emptied before any hit of this shot, or the message below would
        // report the hits of an earlier one again.
        hitrecords.shrink(0);
        if(!row.projspeed)
        {
            int damage = shotdamage(d, g);
            if(g == gunshotgun) shotgunhits(from, to, d, damage);
            else if(dynent *o = closesthit(from, to, d))
            {
                hitalong(damage, o, d, from, to, g, 1);
                shortenshot(from, o, to);
            }
            else if(g != gunfist && g != gunbite) bulletdecal(from, to, g == gunrifle ? 3 : 2);
        }
        shoteffects(g, from, to, d, true);
        // Only the local player's shots are sent. The time is relative to the start of the map,
        // and the records go as plain integers, preceded by their count and the number of
        // integers.
        if(d == player1)
            cl.com.sendgamemessage(msgfire, "ri2i6iv", now - cl.mapstarttime, g, wirecoord(from.x), wirecoord(from.y),
                                   wirecoord(from.z), wirecoord(to.x), wirecoord(to.y), wirecoord(to.z),
                                   hitrecords.length, hitrecords.length * hitrecordints, (const int *)hitrecords.data);
        d->gunwaittime = row.attackdelay;
        // Counts what the shot could have dealt had everything struck: a shotgun with a damage of
        // 10 per pellet and quad adds 10 * 4 * 20 = 800.
        d->damagepossible += row.damage * (d->quadtimeleft ? quadfactor : 1) * (g == gunshotgun ? pellets : 1);
    }

    void weaponstate::hitalong(int damage, dynent *d, dynent *at, const vec3 &from, const vec3 &to, int gun, int value)
    {
        applyhit(damage, d, at, unit(to - from), gun, value);
    }

    // The blood starts at 60 percent of the body's height, measured from the feet: with 14 below
    // and 1 above the position, that is 15 * 0.6 - 14, or 5 below it. The show flag governs the
    // floating number only. Damage under 10 asks for a splash of 0 particles.
    void weaponstate::damageeffect(int damage, dynent *d, bool show)
    {
        if(blood)
        {
            vec3 p = d->pos;
            p.z += (d->heightbelow + d->heightabove) * 0.6f - d->heightbelow;
            cl.engine->emitsplash(3, damage / 10, 1000, p);
        }
        if(show)
        {
            char text[16];
            snprintf(text, sizeof(text), "@%d", damage);
            cl.engine->emittext(vec3(d->pos.x, d->pos.y, d->pos.z + d->heightabove + 4), text, 8, 2000);
        }
    }

    // Movables, monsters and every hit in an offline mode are settled here and leave no record. In
    // a multiplayer mode a hit on a player only appends a record and shows its effects; no health
    // is taken here.
    void weaponstate::applyhit(int damage, dynent *d, dynent *at, const vec3 &dir, int gun, int value)
    {
        int now = cl.clienttime;
        if(at == player1 && d != player1) cl.lasthittime = now;
        // This branch must come before the cast below, because an inanimate body is not an
        // fpsplayer.
        if(d->kind == dyninanimate)
        {
            if(movable *m = cl.movables.find(d)) cl.movables.hit(*m, damage, at, dir, gun);
            return;
        }
        fpsplayer &p = *(fpsplayer *)d;
        p.deathtime = now;
        if(at->kind == dynplayer) ((fpsplayer *)at)->damagedealt += damage;
        p.overkill = 0;
        bool offline = !ismultiplayermode(cl.playmode);
        if(ismonster(d) || offline || d == player1)
        {
            // A damage of 50 on a weight of 100 gives a push of 50 * 80 / 100 = 40. A rocket or
            // grenade raises that to 200 on its own shooter, 120 on a monster and 80 on another
            // player.
            vec3 push = dir * (float)(damage * 80 / p.knockbackweight);
            if(gun == gunrocket || gun == gungrenade) push *= d == at ? 5 : (ismonster(d) ? 3 : 2);
            p.velocity += push;
            if(ismonster(d))
            {
                cl.monsters.monsterpain(p, damage, at);
                return;
            }
            if(offline)
            {
                cl.applydamage(damage, &p, at, true);
                return;
            }
        }
        hitrecord &h = hitrecords.appendnew();
        h.target = p.clientnumber;
        h.lifenumber = p.lifenumber;
        h.value = value;
        damageeffect(damage, d, true);
        if(d == player1)
        {
            // The push on the local player was already added to its velocity above, so its record
            // carries none.
            h.dir[0] = h.dir[1] = h.dir[2] = 0;
            float turn = 2.0f * damage;
            // The view tilts further to the side it already leans to; from level, the side is
            // random.
            if(p.roll > 0) p.roll += turn;
            else if(p.roll < 0) p.roll -= turn;
            else p.roll += randomint(2) ? turn : -turn;
            cl.engine->adddamageblend(damage);
            cl.engine->adddamagecompass(damage, at->pos);
            cl.engine->startsound(soundownpain, nullptr);
            return;
        }
        // Another player's velocity was left alone above, so the direction travels in the record
        // instead.
        h.dir[0] = wiredir(dir.x);
        h.dir[1] = wiredir(dir.y);
        h.dir[2] = wiredir(dir.z);
        cl.engine->startsound(soundpain + randomint(painsounds), &d->pos);
    }

    // In first person the effect starts 2 units ahead of the eye, moved aside and down when the
    // gun model is drawn. Seen from outside, it starts one radius ahead for a monster; for a
    // player it is two radii ahead, half a radius aside and at three quarters of the body's
    // height.
    vec3 weaponstate::muzzleorigin(const vec3 &from, const vec3 &to, const dynent *d)
    {
        engineservices &engine = *cl.engine;
        if(d == cl.viewedplayer() && !engine.isviewthirdperson())
        {
            vec3 o = from + unit(to - from) * 2;
            if(cl.hudgun) o += engine.viewside() * 0.8f - engine.viewup();
            return o;
        }
        vec3 front;
        yawpitchdir(d->yaw, d->pitch, 1, 0, front);
        front *= d->hradius;
        vec3 o = from + front;
        if(ismonster(d)) return o;
        vec3 right;
        yawpitchdir(d->yaw, 0, 0, -1, right);
        o.z += (d->heightabove + d->heightbelow) * 0.75f - d->heightbelow;
        return o + right * (0.5f * d->hradius) + front;
    }

    void weaponstate::shoteffects(int gun, const vec3 &from, const vec3 &to, fpsplayer *d, bool local)
    {
        // a gun number the table does not have shows nothing
        if(!isgun(gun)) return;
        engineservices &engine = *cl.engine;
        const gunrow &row = guntable[gun];
        if(row.sound >= 0) engine.startsound(row.sound, d == player1 ? nullptr : &d->pos);
        switch(gun)
        {
            case gunshotgun:
                for(const vec3 &end : pelletends)
                {
                    engine.emitsplash(0, 20, 250, end);
                    engine.emitflare(muzzleorigin(from, end, d), end, 300, 10, d);
                    // A local shot has already left its decals while its hits were decided;
                    // drawing them here too would double them and mark walls behind struck bodies.
                    if(!local) bulletdecal(from, end, 2);
                }
                break;
            case gunchaingun:
            case gunpistol:
                engine.emitsplash(0, 200, 250, to);
                engine.emitflare(muzzleorigin(from, to, d), to, 600, 10, d);
                if(!local) bulletdecal(from, to, 2);
                break;
            case gunrifle:
                engine.emitsplash(0, 200, 250, to);
                engine.emittrail(21, 500, muzzleorigin(from, to, d), to);
                if(!local) bulletdecal(from, to, 3);
                break;
            case gunrocket:
            case gunfireball:
            case guniceball:
            case gunslimeball:
            {
                projectile &p = projectiles.appendnew();
                p.dir = unit(to - from);
                p.pos = from;
                p.to = to;
                // Only the drawing starts at the muzzle. The path itself runs from the shot's
                // start, and this offset is the difference between the two.
                p.muzzleoffset = muzzleorigin(from, to, d) - from;
                p.speed = row.projspeed * 4 * (ismonster(d) ? 0.5f : 1.0f);
                p.owner = d;
                p.gun = gun;
                p.local = local;
                p.offsetmillis = 500;
                p.id = cl.clienttime;
                p.light = ::lightinfo();
                break;
            }
            case gungrenade:
            {
                vec3 aim = to;
                // The aim is raised by an eighth of the distance to make a lob: a target 80 units
                // away is aimed at 10 units higher.
                aim.z += from.distanceto(to) * 0.125f;
                newbouncer(from, aim, local, d, bouncegrenade, 2000, 200, nullptr);
                break;
            }
            default: break; // the fist, the bite and a barrel show nothing more
        }
    }
}
