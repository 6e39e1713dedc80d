// The server's judgement of what clients say they did. Shots and explosions
// come timed by the client's clock and are replayed in match time against the
// server's own copy of every player: a shot counts only with ammunition and
// after the gun's delay, a hit only on a living target of the life it names,
// an explosion only for a projectile the client really fired. What passes
// becomes damage, frags and item pickups, told to everyone.
#include <limits.h>
#include <math.h>
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    enum { deadshotgrace = 300 };       // a player's last shots still count this long after its death
    enum { explosionradius = 40 };
    enum { quadfactor = 4, shotgunrays = 20 };

    bool mayclaimitem(const playerstate &s, int type)
    {
        if(type < firstitemtype || type > lastitemtype) return false;
        const itemrow &r = itemtable[type - firstitemtype];
        switch(type)
        {
            case itemhealth: return s.health < s.healthlimit;
            case itemhealthboost: return s.healthlimit < r.maximum;
            case itemgreenarmour:
                if(s.armourkind == 2 && s.armour >= r.maximum) return false;
                return s.armourkind == 0 || s.armour < r.maximum;
            case itemyellowarmour: return s.armourkind == 0 || s.armour < r.maximum;
            case itemquaddamage: return s.quadtimeleft < r.maximum;
            default: return s.ammo[r.info] < r.maximum;
        }
    }

    // a client's record by number; null for a number outside the slots or an empty one
    static servclient *clientof(int n) { return (servclient *)getclientdata(n); }

    static bool alive(const servclient &ci) { return ci.lifestate == clientalive; }

    // alive, or dead so shortly that its last shots were still on the way
    static bool maystillact(const fpsserver &s, const servclient &ci)
    {
        return alive(ci) || (ci.lifestate == clientdead && s.matchtime - ci.deathtime <= deadshotgrace);
    }

    static int quadded(const servclient &ci, int damage) { return ci.state.quadtimeleft ? damage * quadfactor : damage; }

    // the event and the hits that follow it
    static int eventlength(const dynarray<gameevent> &queue, int at)
    {
        int end = at + 1;
        while(end < queue.length && queue[end].kind == eventhit) end++;
        return end - at;
    }

    // the hit still names the life of a living player
    static servclient *livetarget(const gameevent &hit)
    {
        servclient *target = clientof(hit.target);
        if(!target || !alive(*target) || target->lifenumber != hit.lifenumber) return nullptr;
        return target;
    }

    static void shot(fpsserver &s, servclient &ci, const gameevent *e, int count)
    {
        const gameevent &shot = e[0];
        int gun = shot.gun;
        if(!maystillact(s, ci) || shot.time - ci.lastshottime < ci.state.gunwaittime) return;
        if(!isplayergun(gun) || ci.state.ammo[gun] < 1) return;
        const gunrow &row = guntable[gun];
        if(gun != gunfist) ci.state.ammo[gun]--;
        ci.lastshottime = shot.time;
        ci.state.gunwaittime = row.attackdelay;
        sendformatted(-1, channelmessages, "ri9x", msgshoteffect, ci.clientnumber, gun, wirecoord(shot.from.x),
                      wirecoord(shot.from.y), wirecoord(shot.from.z), wirecoord(shot.to.x), wirecoord(shot.to.y),
                      wirecoord(shot.to.z), ci.clientnumber);
        ci.damagepossible += quadded(ci, row.damage) * (gun == gunshotgun ? shotgunrays : 1);
        if(gun == gunrocket || gun == gungrenade)
        {
            // their damage comes with the explosion
            (gun == gunrocket ? ci.rocketids : ci.grenadeids).add(shot.id);
            return;
        }
        int rays = 0, maxrays = gun == gunshotgun ? shotgunrays : 1;
        for(int i = 1; i < count; i++)
        {
            const gameevent &hit = e[i];
            servclient *target = livetarget(hit);
            if(!target || hit.rays <= 0) continue;
            // a count past the cap is never added, so the sum cannot wrap; the sum
            // stays above the cap and every later hit of the shot goes too
            if(hit.rays > maxrays - rays)
            {
                rays = maxrays + 1;
                continue;
            }
            rays += hit.rays;
            long long damage = (long long)hit.rays * quadded(ci, row.damage);
            s.applydamage(*target, ci, (int)damage, gun, hit.dir);
        }
    }

    static void explosion(fpsserver &s, servclient &ci, const gameevent *e, int count)
    {
        const gameevent &blast = e[0];
        int gun = blast.gun;
        if(gun != gunrocket && gun != gungrenade) return;
        if(!(gun == gunrocket ? ci.rocketids : ci.grenadeids).remove(blast.id)) return;
        // the queue holds at most 101 events, so at most 100 hits
        int struck[101], nstruck = 0;
        for(int i = 1; i < count; i++)
        {
            const gameevent &hit = e[i];
            servclient *target = livetarget(hit);
            if(!target || !(hit.distance >= 0 && hit.distance <= explosionradius)) continue;
            bool again = false;
            for(int k = 0; k < nstruck; k++) if(struck[k] == hit.target) again = true;
            if(again) continue;
            struck[nstruck++] = hit.target;
            int damage = (int)((hit.distance / 1.5f / -explosionradius + 1) * quadded(ci, guntable[gun].damage));
            if(gun == gunrocket && target == &ci) damage /= 2;
            s.applydamage(*target, ci, damage, gun, hit.dir);
        }
    }

    static void suicide(fpsserver &s, servclient &ci)
    {
        if(!alive(ci)) return;
        int frags = s.activemode ? s.activemode->fragscore(ci, ci) : -1;
        ci.fragcount += frags;
        ci.deathcount++;
        sendformatted(-1, channelmessages, "ri4", msgkilled, ci.clientnumber, ci.clientnumber, ci.fragcount);
        ci.positionbytes.shrink(0);
        if(s.activemode) s.activemode->playerdied(ci, nullptr);
        ci.lifestate = clientdead;
        s.resetlife(ci);
    }

    static void pickup(fpsserver &s, servclient &ci, int index)
    {
        if(ismultiplayermode(s.currentmode) && !maystillact(s, ci)) return;
        if(s.minutesremaining <= 0 || index < 0 || index >= s.serveritems.length) return;
        serveritem &item = s.serveritems[index];
        if(!item.spawned) return;
        if(!ci.islocal && (item.type < firstitemtype || item.type > lastitemtype || !mayclaimitem(ci.state, item.type)))
            return;
        item.spawned = false;
        item.countdown = isclassicsp(s.currentmode) ? INT_MAX : s.itemrespawndelay(item.type);
        sendformatted(-1, channelmessages, "ri3", msgitemtaken, index, ci.clientnumber);
        applyitempickup(ci.state, item.type);
    }

    // Works through a client's queue until it is empty or an event lies in
    // the future; the handled events leave the queue at once, in one move.
    static void clientevents(fpsserver &s, servclient &ci)
    {
        if(s.tickdelta > 0 && ci.state.quadtimeleft)
            ci.state.quadtimeleft = ci.state.quadtimeleft > s.tickdelta ? ci.state.quadtimeleft - s.tickdelta : 0;
        dynarray<gameevent> &queue = ci.eventqueue;
        int at = 0;
        while(at < queue.length)
        {
            const gameevent &e = queue[at];
            int count = e.kind == eventsuicide || e.kind == eventpickup ? 1 : eventlength(queue, at);
            if(e.kind == eventshot || e.kind == eventexplosion)
            {
                if(e.time > s.matchtime) break;
                if(e.time < ci.lasteventtime)
                {
                    at += count;
                    continue;
                }
                ci.lasteventtime = e.time;
            }
            switch(e.kind)
            {
                case eventshot: shot(s, ci, &queue[at], count); break;
                case eventexplosion: explosion(s, ci, &queue[at], count); break;
                case eventsuicide: suicide(s, ci); break;
                case eventpickup: pickup(s, ci, e.id); break;
                default: break; // hits without their shot
            }
            at += count;
        }
        if(at <= 0) return;
        memmove((void *)queue.data, (const void *)(queue.data + at), (queue.length - at) * sizeof(gameevent));
        queue.shrink(queue.length - at);
    }

    void fpsserver::runevents()
    {
        // the rules may change the list only through leaving players, which happens outside the tick
        for(int i = 0; i < clients.length; i++) clientevents(*this, *clients[i]);
    }

    // the frag merit of a kill: by the sizes of the teams, or of the field
    static float fragmerit(const fpsserver &s, const servclient &killer, int frags)
    {
        if(!isteammode(s.currentmode)) return frags / (float)(s.clients.length - 1 > 1 ? s.clients.length - 1 : 1);
        int mates = 0, others = 0;
        for(const servclient *ci : s.clients) (strcmp(ci->teamname, killer.teamname) ? others : mates)++;
        return frags * mates / (float)(others > 1 ? others : 1);
    }

    void fpsserver::applydamage(servclient &target, servclient &attacker, int damage, int gun, const vec3 &push)
    {
        playerstate &ts = target.state;
        int absorbed = (ts.armourkind * 25 + 25) * damage / 100;
        if(absorbed > ts.armour) absorbed = ts.armour;
        ts.armour -= absorbed;
        ts.health -= damage - absorbed;
        attacker.damagedealt += damage;
        sendformatted(-1, channelmessages, "ri6", msghurt, target.clientnumber, attacker.clientnumber, damage, ts.armour,
                      ts.health);
        if(&target != &attacker && !push.iszero())
        {
            vec3 dir = push;
            dir.makeunit();
            sendformatted(target.clientnumber, channelmessages, "ri6", msgknockback, gun, damage, wiredir(dir.x),
                          wiredir(dir.y), wiredir(dir.z));
        }
        if(ts.health > 0) return;
        target.deathcount++;
        bool mates = isteammode(currentmode) && !strcmp(target.teamname, attacker.teamname);
        if(&target != &attacker && mates) attacker.teamkillcount++;
        int frags = activemode ? activemode->fragscore(target, attacker) : defaultfragscore(*this, target, attacker);
        attacker.fragcount += frags;
        if(frags > 0) attacker.fragmerit += fragmerit(*this, attacker, frags);
        sendformatted(-1, channelmessages, "ri4", msgkilled, target.clientnumber, attacker.clientnumber,
                      attacker.fragcount);
        target.positionbytes.shrink(0);
        if(activemode) activemode->playerdied(target, &attacker);
        target.lifestate = clientdead;
        target.deathtime = matchtime;
    }

    void fpsserver::countdownitems()
    {
        if(!tickdelta) return;
        for(int i = 0; i < serveritems.length; i++)
        {
            serveritem &item = serveritems[i];
            if(!item.countdown) continue;
            int before = item.countdown;
            item.countdown -= tickdelta;
            if(item.countdown <= 0)
            {
                item.countdown = 0;
                item.spawned = true;
                sendformatted(-1, channelmessages, "ri2", msgitemappear, i);
            }
            else if(before > 10000 && item.countdown <= 10000 && (item.type == itemhealthboost || item.type == itemquaddamage))
                sendformatted(-1, channelmessages, "ri2", msgitemwarning, item.type);
        }
    }
}
