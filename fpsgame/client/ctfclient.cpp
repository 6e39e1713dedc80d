// The capture-the-flag client's copy of the flags: built from the map's flag
// entities, reported to the server, kept current from the server's messages,
// shown where they lie or ride, and touched by the local player.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/world/world.h"

namespace fps
{
    // A negative x marks a position that does not exist; drawing, effects and touching test for
    // it.
    static const vec3 nowhere(-1, -1, -1);

    // Rebuilds the list in entity order. A flag's index is its identity in the server's messages,
    // and writeflaglist reports the flags in this same order, so the order must not change while
    // the map is in play.
    void ctfmodeclient::setupflags()
    {
        flags.shrink(0);
        for(mapentity *e : cl.ents.entitylist())
        {
            if(e->entkind != flagkind || (e->entattrs[1] != 1 && e->entattrs[1] != 2)) continue;
            if(flags.length >= maxflags) break;
            clientflag &f = flags.appendnew();
            f.team = e->entattrs[1];
            f.spawnloc = e->entpos;
            f.entity = e;
        }
        radarrange = spreadrange(flags, &clientflag::spawnloc);
    }

    void ctfmodeclient::writeflaglist(bytebuffer &p) const
    {
        packint(p, msgflaglist);
        packint(p, flags.length);
        for(const clientflag &f : flags) writemodelistentry(p, f.team, f.spawnloc);
    }

    // Finds where a flag is shown: above its carrier, else where it was dropped, else at its
    // spawn. For 500 ms after startinterpolation the place is blended from the earlier one; after
    // 125 ms, t is 0.25 and three quarters of the old position still count.
    vec3 ctfmodeclient::flagposition(const clientflag &f, float &yaw) const
    {
        vec3 pos = f.spawnloc;
        yaw = f.entity ? float(f.entity->entattrs[0]) : 0;
        if(f.owner)
        {
            pos = f.owner->pos;
            pos.z += f.owner->heightabove + 5;
            yaw = f.owner->yaw;
        }
        else if(f.droptime) pos = f.droploc;
        // Without a valid place at both ends there is nothing to blend, so the flag jumps.
        if(pos.x < 0 || !f.interptime || f.interppos.x < 0) return pos;
        float t = (cl.clienttime - f.interptime) / 500.0f;
        if(t >= 1) return pos;
        yaw += (1 - t) * (f.interpyaw - yaw);
        return f.interppos * (1 - t) + pos * t;
    }

    void ctfmodeclient::flageffect(const clientflag &f, const vec3 &from, const vec3 &to)
    {
        bool ours = f.team == cl.localteamindex();
        vec3 colour = ours ? vec3(0.25f, 0.25f, 1.0f) : vec3(1.0f, 0.25f, 0.25f);
        // The ends are copied because they are raised by 8 below, and the caller's vectors must
        // stay as they were.
        vec3 ends[2] = { from, to };
        for(vec3 &p : ends)
        {
            if(p.x < 0) continue;
            p.z += 8;
            cl.engine->emitfireball(p, 30, ours ? 36 : 35, -1);
            cl.engine->spawndynlight(p, 35, colour, 900, 100, 0, 0, colour);
            cl.engine->emitsplash(0, 150, 300, p);
        }
        // The connecting flare needs two real ends, while the fireball and light appear at
        // whichever end exists.
        if(from.x >= 0 && to.x >= 0) cl.engine->emitflare(ends[0], ends[1], 600, ours ? 30 : 29, nullptr);
    }

    // Call this before changing owner or droptime, because it samples the place the flag is shown
    // at now. If a blend is still running, the new one starts from the blended position.
    void ctfmodeclient::startinterpolation(clientflag &f)
    {
        f.interppos = flagposition(f, f.interpyaw);
        f.interptime = cl.clienttime;
    }

    // Tries to settle a dropped flag at the given point, raised by 4. If the engine finds no
    // place, the flag goes to nowhere, which also keeps checkflags from asking for it.
    void ctfmodeclient::placedrop(clientflag &f, const vec3 &at)
    {
        f.droploc = at;
        f.droploc.z += 4;
        if(cl.engine->dropposition(f.droploc)) return;
        f.droploc = nowhere;
        f.interptime = 0;
    }

    // a flag at home again, or back from a score
    static void sendhome(clientflag &f)
    {
        f.droptime = 0;
        f.owner = nullptr;
        // Clearing the time ends a running blend, so the flag appears at its spawn at once.
        f.interptime = 0;
    }

    void ctfmodeclient::readscore(packetreader &r, bytebuffer &p)
    {
        // Separate declarators are evaluated left to right, as the message order requires;
        // function arguments would have no such guarantee. The four values are read before any
        // test, so an ignored message is still consumed in full.
        int cn = unpackint(p), carried = unpackint(p), goal = unpackint(p), score = unpackint(p);
        if(!isctf(cl.playmode) || p.overread()) return;
        fpsplayer *d = r.creating(cn);
        if(!d || carried < 0 || carried >= flags.length || goal < 0 || goal >= flags.length) return;
        clientflag &c = flags[carried], &g = flags[goal];
        flageffect(g, g.spawnloc, c.spawnloc);
        // The server sends the flag's new score, not an increase, so it is assigned and not added.
        g.score = score;
        g.interptime = 0;
        c.droptime = 0;
        c.owner = nullptr;
        if(d != cl.localplayer)
        {
            fixedstring shown;
            formatfixed(shown, "%d", score);
            cl.engine->emittext(overheadpos(d), shown, 9, 2000);
        }
        consoleprint(linegameinfo, "%s scored for %s team", whose(d), g.team == cl.localteamindex() ? "your" : "the enemy");
        cl.engine->startsound(63, nullptr);
        int total = 0;
        // A team may own several flags, and its captures are the sum over them.
        for(const clientflag &o : flags) if(o.team == g.team) total += o.score;
        if(total >= flagwinscore)
            consoleprint(linegameinfo, "%s team captured %d flags", g.team == cl.localteamindex() ? "your" : "the enemy", total);
    }

    const char *ctfmodeclient::whose(const fpsplayer *d) const
    {
        return d == cl.localplayer ? "You" : cl.displayname(d, nullptr, "");
    }

    // Reads a whole record before deciding whether to use it, so that a record for an unknown flag
    // does not throw the following ones out of step. Coordinates arrive in sixteenths: 1000
    // becomes 62.5.
    void ctfmodeclient::readlist(bytebuffer &p)
    {
        int count = unpackint(p);
        for(int i = 0; i < count && moreinlist(p); i++)
        {
            int score = unpackint(p), owner = unpackint(p), dropped = 0;
            vec3 at(0, 0, 0);
            if(owner < 0)
            {
                dropped = unpackint(p);
                if(dropped)
                {
                    int x = unpackint(p), y = unpackint(p), z = unpackint(p);
                    at = vec3(x / 16.0f, y / 16.0f, z / 16.0f);
                }
            }
            if(i >= flags.length || p.overread() || !isctf(cl.playmode)) continue;
            clientflag &f = flags[i];
            f.score = score;
            f.owner = nullptr;
            f.interptime = 0;
            f.droptime = dropped;
            // The local player has its own object outside the remote list; looking its number up
            // there would create a second one.
            if(owner >= 0) f.owner = owner == cl.localplayer->clientnumber ? cl.localplayer : cl.getremoteplayer(owner);
            if(dropped) placedrop(f, at);
        }
    }

    // Returns true when the type is one of the flag messages, even if its content is then ignored,
    // and false for a type that is not handled here.
    bool ctfmodeclient::readmessage(packetreader &r, int type, bytebuffer &p)
    {
        switch(type)
        {
            case msgflaglist: readlist(p); return true;
            case msgflagscore: readscore(r, p); return true;
            case msgflagreset:
            {
                int i = unpackint(p);
                if(!isctf(cl.playmode) || p.overread() || i < 0 || i >= flags.length) return true;
                clientflag &f = flags[i];
                float yaw;
                // The effect starts from the flag's current place, so it has to come before
                // sendhome changes that place.
                flageffect(f, flagposition(f, yaw), f.spawnloc);
                sendhome(f);
                consoleprint(linegameinfo, "%s flag reset", f.team == cl.localteamindex() ? "your" : "the enemy");
                cl.engine->startsound(64, nullptr);
                return true;
            }
        }
        if(type != msgflagtake && type != msgflagreturn && type != msgflagdrop) return false;
        int cn = unpackint(p), i = unpackint(p);
        vec3 at(0, 0, 0);
        if(type == msgflagdrop)
        {
            int x = unpackint(p), y = unpackint(p), z = unpackint(p);
            at = vec3(x / 16.0f, y / 16.0f, z / 16.0f);
        }
        if(!isctf(cl.playmode) || p.overread() || i < 0 || i >= flags.length) return true;
        fpsplayer *d = r.creating(cn);
        if(!d) return true;
        clientflag &f = flags[i];
        const char *team = f.team == cl.localteamindex() ? "your" : "the enemy";
        if(type == msgflagtake)
        {
            startinterpolation(f);
            // Whether the flag was dropped tells a pick-up from a theft, so the line is printed
            // before droptime is cleared.
            consoleprint(linegameinfo, "%s %s %s flag", whose(d), f.droptime ? "picked up" : "stole", team);
            f.owner = d;
            f.droptime = 0;
            cl.engine->startsound(60, nullptr);
        }
        else if(type == msgflagreturn)
        {
            float yaw;
            flageffect(f, flagposition(f, yaw), f.spawnloc);
            sendhome(f);
            consoleprint(linegameinfo, "%s returned %s flag", whose(d), team);
            cl.engine->startsound(62, nullptr);
        }
        else
        {
            startinterpolation(f);
            f.owner = nullptr;
            f.droptime = 1;
            placedrop(f, at);
            consoleprint(linegameinfo, "%s dropped %s flag", whose(d), team);
            cl.engine->startsound(61, nullptr);
        }
        return true;
    }

    // Called by removeremoteplayer before the player is deleted, so that no flag keeps a pointer
    // to freed memory.
    void ctfmodeclient::forgetcarrier(const fpsplayer *d)
    {
        for(clientflag &f : flags)
            if(f.owner == d)
            {
                f.owner = nullptr;
                f.interptime = 0;
            }
    }

    // Asks the server for a flag within flagreach of the player's feet. A dropped flag of either
    // team qualifies, but at its spawn just an enemy one does. Ownership changes later, when the
    // server's message arrives.
    void ctfmodeclient::checkflags()
    {
        fpsplayer &me = *cl.localplayer;
        if(me.lifestate != lifealive) return;
        vec3 feet(me.pos.x, me.pos.y, me.pos.z - me.heightbelow);
        int mine = ctfteamnumber(me.teamname);
        for(int i = 0; i < flags.length; i++)
        {
            clientflag &f = flags[i];
            if(!f.entity || (f.team != 1 && f.team != 2) || f.owner) continue;
            const vec3 *at = &f.spawnloc;
            if(!f.droptime && f.team == mine) continue;
            if(f.droptime)
            {
                if(f.droploc.x < 0) continue;
                at = &f.droploc;
            }
            if(at->distanceto(feet) >= flagreach)
            {
                f.pickuplatch = 0;
                continue;
            }
            // The latch allows one request per approach; stepping out of reach clears it.
            if(f.pickuplatch) continue;
            cl.com.sendgamemessage(msgflagtake, "ri", i);
            f.pickuplatch = 1;
        }
    }
}
