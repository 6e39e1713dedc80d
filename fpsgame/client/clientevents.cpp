// The client's table of remote players, the names it shows for them, and its
// answers to the engine's physics and edit events.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/fx/fx.h"
#include "engine/world/world.h"

namespace fps
{
    // Returns the player for client number n and creates it on first mention, padding the list
    // with null slots up to n. The result is null just for a number outside 0 to maxclientnumber,
    // so callers must test for that.
    fpsplayer *fpsclient::getremoteplayer(int n)
    {
        if(n < 0 || n > maxclientnumber)
        {
            engine->badmessage("clientnum");
            return nullptr;
        }
        while(remoteplayers.length <= n) remoteplayers.append(nullptr);
        if(!remoteplayers[n])
        {
            fpsplayer *d = new fpsplayer;
            d->clientnumber = n;
            remoteplayers[n] = d;
        }
        return remoteplayers[n];
    }

    // Lets go of the player before deleting it: the view moves off it, then weapons, assassin
    // lists, flags and particles drop it. The slot becomes null and is not taken out, since the
    // list index is the client number and shifting would misnumber later players.
    void fpsclient::removeremoteplayer(int n, bool announce)
    {
        if(n < 0 || n >= remoteplayers.length) return;
        if(n == followedclient)
        {
            if(followstep) stepfollow(followstep);
            else stopfollowing();
        }
        fpsplayer *d = remoteplayers[n];
        if(!d) return;
        if(announce && d->playername[0]) consoleinfo("player %s disconnected", displayname(d, nullptr, ""));
        weapons.removeowned(d);
        assassin.removeplayer(d);
        ctf.forgetcarrier(d);
        dropownerparticles(d);
        freeeditclip(d->editclipboard);
        remoteplayers[n] = nullptr;
        delete d;
        invalidatedynentcache();
    }

    void fpsclient::freeeditclips()
    {
        for(fpsplayer *d : remoteplayers) if(d) freeeditclip(d->editclipboard);
        freeeditclip(localplayer->editclipboard);
    }

    // Gives the bare name when nobody else bears it, else prefix, name and client number. The
    // numbered form lies in one static buffer, so the next such call overwrites it; copy the
    // result before asking for another.
    const char *fpsclient::displayname(const fpsplayer *d, const char *name, const char *prefix) const
    {
        if(!name) name = d->playername;
        bool unique = name[0] != 0;
        if(unique && d != localplayer && !strcmp(localplayer->playername, name)) unique = false;
        for(const fpsplayer *o : remoteplayers)
            if(unique && o && o != d && !strcmp(o->playername, name)) unique = false;
        if(unique) return name;
        static fixedstring shared;
        fixedstring copy;
        copyfixed(copy, name);
        formatfixed(shared, "%s%s \fs\f5(%d)\fr", prefix, copy, d->clientnumber);
        return shared;
    }

    // The numbers match a flag's team field. Any other team name gives 0, which equals neither
    // team, so both flags then count as the enemy's.
    int fpsclient::localteamindex() const
    {
        if(!strcmp(localplayer->teamname, "good")) return 1;
        if(!strcmp(localplayer->teamname, "evil")) return 2;
        return 0;
    }

    // Moves d, not the local player, along the axis with the larger offset, which is the shorter
    // way out. With radii adding up to 8 and offsets dx 3, dy 1, the overlaps are 5 and 7, so d
    // moves 5 along x and ends 8 away.
    void fpsclient::pushapart(fpsplayer &d)
    {
        fpsplayer &me = *localplayer;
        if(me.lifestate == lifespectator || d.lifestate == lifedead) return;
        float dx = d.pos.x - me.pos.x, dy = d.pos.y - me.pos.y, dz = d.pos.z - me.pos.z;
        float rx = me.hradius + d.hradius;
        float ox = rx - fabsf(dx), oy = rx - fabsf(dy);
        if(ox <= 0 || oy <= 0 || fabsf(dz) >= me.heightabove + d.heightbelow) return;
        if(fabsf(dx) < fabsf(dy)) d.pos.y += dy < 0 ? -oy : oy;
        else d.pos.x += dx < 0 ? -ox : ox;
    }

    bool fpsclient::moveallowed(const dynent *d) const
    {
        if(d->kind != dynplayer) return true;
        const fpsplayer *p = static_cast<const fpsplayer *>(d);
        // A taunt holds its player still for 1000 ms; a time of zero means there is no taunt to
        // wait out.
        return !p->lasttaunttime || clienttime - p->lasttaunttime >= 1000;
    }

    void fpsclient::physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial)
    {
        if(d->kind == dyninanimate) return;
        const vec3 *at = d == localplayer ? nullptr : &d->pos;
        if(liquidevent < 0) engine->startsound(liquidmaterial == 2 ? 65 : 28, at);
        else if(liquidevent > 0 && liquidmaterial != 2) engine->startsound(27, at);
        if(floorevent > 0)
        {
            if(d == localplayer)
            {
                // The sound is sent as well as played, and the branch below stays silent for
                // remote players.
                com.sendgamemessage(msgsound, "i", 0);
                engine->startsound(0, nullptr);
            }
            else if(d->kind != dynplayer) engine->startsound(0, &d->pos);
        }
        else if(floorevent < 0 && (d == localplayer || d->kind != dynplayer)) playgamesound(1, d);
    }

    void fpsclient::editevent(const selection &sel, int code, int arg1, int arg2, int arg3)
    {
        if(!iscoopedit(playmode)) return;
        if(code == 9)
        {
            com.sendgamemessage(msgremip, "r");
            return;
        }
        if(code < 0 || code > 8) return;
        int wire[selectionints + 2];
        selectiontowire(sel, wire);
        // Codes 0 to 8 map onto consecutive message types starting at msgeditface, so the order of
        // those types has to follow the codes.
        int type = msgeditface + code;
        const int *s = wire;
        switch(code)
        {
            case 0: case 1: case 7:
                // The format counts the integers: 9 plus 4 for the thirteen selection values, then
                // one or two more for the arguments this code carries. Format and argument list
                // must change together.
                com.sendgamemessage(type, "ri9i6", s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10],
                                    s[11], s[12], arg1, arg2);
                break;
            case 2: case 6:
                com.sendgamemessage(type, "ri9i5", s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10],
                                    s[11], s[12], arg1);
                break;
            default:
                com.sendgamemessage(type, "ri9i4", s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10],
                                    s[11], s[12]);
                break;
        }
    }
}

namespace fps
{
    // drawn where it flies, starting at the muzzle
    template<class T> static vec3 drawnat(const T &t, const vec3 &pos)
    {
        // The muzzle offset fades with offsetmillis: whole at 500, half at 250, gone at 0, when
        // the true position is used.
        return pos + t.muzzleoffset * (t.offsetmillis / 500.0f);
    }

    void fpsclient::addgamelights()
    {
        const vec3 none(0, 0, 0);
        for(const projectile &p : weapons.projectiles)
            if(p.gun == gunrocket) engine->spawndynlight(drawnat(p, p.pos), 20, vec3(1, 0.75f, 0.5f), 0, 0, 0, 0, none);
        for(const bouncer *b : weapons.bouncers)
            if(b->bouncetype == bouncegrenade) engine->spawndynlight(drawnat(*b, b->pos), 8, vec3(0.25f, 1, 1), 0, 0, 0, 0, none);
    }

    // Rewrites both ends in place from the owner's present position and aim, keeping the old
    // length as the furthest reach.
    void fpsclient::trackparticle(dynent *owner, vec3 &from, vec3 &to)
    {
        if(owner->kind != dynplayer && owner->kind != dynai) return;
        float length = from.distanceto(to);
        vec3 dir;
        yawpitchdir(owner->yaw, owner->pitch, 1, 0, dir);
        float reach = engine->raycast(owner->pos, dir, length, 23);
        to = owner->pos + dir * (reach < length ? reach : length);
        // The muzzle origin depends on the new end point, so it is worked out last.
        from = weapons.muzzleorigin(owner->pos, to, owner);
    }
}
