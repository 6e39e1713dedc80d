// The capture-the-flag modes on the server: the flag list the first client
// reports, taking, returning, dropping and scoring flags, and dropped flags
// going home by themselves.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    // Indices may come in any order: i = 2 on an empty list creates three flags, and the gaps keep
    // team 0, which takeflag refuses. Reporting an index again replaces that flag entirely.
    void ctfservmode::addflag(int i, int team, const vec3 &pos)
    {
        if(!waitingflags || i < 0 || i >= maxflags) return;
        while(flags.length <= i) flags.appendnew();
        flagstate &f = flags[i];
        f = flagstate();
        f.spawnloc = pos;
        f.team = team;
    }

    // From here addflag refuses further flags and the rules start to act, until restart opens a
    // new list.
    void ctfservmode::flaglistdone() { waitingflags = false; }

    void ctfservmode::takeflag(servclient &ci, int i)
    {
        if(waitingflags || i < 0 || i >= flags.length || ci.lifestate != clientalive || !ci.teamname[0]) return;
        flagstate &f = flags[i];
        int team = ctfteamnumber(ci.teamname);
        // a team other than "good" and "evil" owns no flag and takes none
        if((f.team != 1 && f.team != 2) || !team) return;
        if(f.team == team)
        {
            // Touching one's own flag matters only while it lies dropped; at home or carried it
            // stays as it is.
            if(!f.droptime || f.owner >= 0) return;
            f.droptime = 0;
            f.owner = -1;
            sendformatted(-1, channelmessages, "ri3", msgflagreturn, ci.clientnumber, i);
            return;
        }
        if(f.owner >= 0) return;
        // One flag per carrier: playermoved looks only for the first one carried.
        for(const flagstate &other : flags) if(other.owner == ci.clientnumber) return;
        // An old droptime may remain while the flag is carried, so owner has to be tested before
        // droptime is trusted.
        f.owner = ci.clientnumber;
        sendformatted(-1, channelmessages, "ri3", msgflagtake, ci.clientnumber, i);
    }

    // a carrier that never sent a position is still far away: keep its drop on the wire's scale
    static int dropcoord(float v)
    {
        // The wire counts sixteenths of a unit, so 2^26 becomes 2^30, which still fits an int.
        const float limit = 1 << 26;
        return wirecoord(v < -limit ? -limit : v > limit ? limit : v);
    }

    void ctfservmode::dropflags(servclient &ci)
    {
        if(waitingflags) return;
        int x = dropcoord(ci.position.x), y = dropcoord(ci.position.y), z = dropcoord(ci.position.z);
        for(int i = 0; i < flags.length; i++)
        {
            flagstate &f = flags[i];
            if(f.owner != ci.clientnumber) continue;
            sendformatted(-1, channelmessages, "ri6", msgflagdrop, ci.clientnumber, i, x, y, z);
            // Rebuilt from the rounded integers just sent, so the server holds the same spot as
            // the clients.
            f.droploc = vec3(x / 16.0f, y / 16.0f, z / 16.0f);
            // 0 means at home: a drop at the clock's very start still counts as one
            f.droptime = server.lastgameclock ? server.lastgameclock : 1;
            f.owner = -1;
        }
    }

    void ctfservmode::playermoved(servclient &ci, const vec3 &oldpos, const vec3 &newpos)
    {
        if(waitingflags) return;
        int carried = -1;
        for(int i = 0; i < flags.length && carried < 0; i++) if(flags[i].owner == ci.clientnumber) carried = i;
        if(carried < 0) return;
        vec3 feet(newpos.x, newpos.y, newpos.z - 14);
        int team = ctfteamnumber(ci.teamname);
        for(int i = 0; i < flags.length; i++)
        {
            flagstate &goal = flags[i];
            // A goal is a flag of the carrier's own team, at home and within flagreach; while it
            // is carried or lies dropped, nothing can be scored there.
            if(goal.team != team || goal.owner >= 0 || goal.droptime || goal.spawnloc.distanceto(feet) >= flagreach)
                continue;
            flagstate &f = flags[carried];
            if(f.owner != ci.clientnumber) return; // already scored at an earlier goal
            f.droptime = 0;
            f.owner = -1;
            goal.score++;
            sendformatted(-1, channelmessages, "ri5", msgflagscore, ci.clientnumber, carried, i, goal.score);
            int total = 0;
            // Scores are kept per goal flag, so the team's result is their sum: goals with 3 and 4
            // make 7.
            for(const flagstate &g : flags) if(g.team == goal.team) total += g.score;
            if(total >= flagwinscore) server.endmatch();
        }
    }

    bool ctfservmode::mayswitchteam(servclient &ci, const char *oldteam, const char *newteam)
    {
        return ctfteamnumber(newteam) != 0;
    }

    void ctfservmode::playerleft(servclient &ci, bool disconnecting) { dropflags(ci); }
    void ctfservmode::playerdied(servclient &victim, servclient *killer) { dropflags(victim); }
    // Without this drop, a "good" player carrying an evil flag would go over to "evil" still
    // holding what is now its own team's flag.
    void ctfservmode::teamswitched(servclient &ci, const char *oldteam, const char *newteam) { dropflags(ci); }

    // The length of an entry depends on the flag's state, and readers must branch the same way.
    // With score 2, a flag at home is 2, -1, 0; carried by client 3 it is 2, 3; dropped it is 2,
    // -1, 1 and three coordinates.
    void ctfservmode::writeinitial(servclient *ci, bytebuffer &p, bool connecting)
    {
        packint(p, msgflaglist);
        packint(p, flags.length);
        for(const flagstate &f : flags)
        {
            packint(p, f.score);
            packint(p, f.owner);
            if(f.owner >= 0) continue;
            packint(p, f.droptime ? 1 : 0);
            if(!f.droptime) continue;
            packint(p, wirecoord(f.droploc.x));
            packint(p, wirecoord(f.droploc.y));
            packint(p, wirecoord(f.droploc.z));
        }
    }

    void ctfservmode::tick()
    {
        if(waitingflags || server.minutesremaining < 0) return;
        for(int i = 0; i < flags.length; i++)
        {
            flagstate &f = flags[i];
            // Carried flags and those at home are passed over; only a dropped one has a delay to
            // run out.
            if(f.owner >= 0 || !f.droptime || server.lastgameclock - f.droptime < flagresetdelay) continue;
            f.droptime = 0;
            f.owner = -1;
            sendformatted(-1, channelmessages, "ri2", msgflagreset, i);
        }
    }

    // Scores go with the flags. On an empty map no list is awaited, so addflag refuses and the
    // mode runs with no flags.
    void ctfservmode::restart(bool emptymap)
    {
        flags.shrink(0);
        waitingflags = !emptymap;
    }
}
