// Arena rounds: nobody respawns during a round; once the players still
// standing are one player or one team, everybody gets a new life a few
// seconds later.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    bool arenaservmode::mayspawn(servclient &ci, bool connecting)
    {
        if(!connecting) return false;
        // the first two players start at once; later ones wait for the next round
        int others = 0;
        for(const servclient *o : server.clients) if(o != &ci && !o->isspectator()) others++;
        return others <= 1;
    }

    // true when somebody is out and those standing are on one side; last is
    // the first of them, null when nobody stands
    static bool roundended(const fpsserver &s, const servclient *&last)
    {
        bool someoneout = false;
        last = nullptr;
        for(const servclient *ci : s.clients)
        {
            if(!ci->inplay()) continue;
            // a loadout on its way counts as standing
            if(ci->lifestate == clientdead && ci->spawnedat < 0)
            {
                someoneout = true;
                continue;
            }
            if(!last) last = ci;
            else if(!isteammode(s.currentmode) || strcmp(ci->teamname, last->teamname)) return false;
        }
        return someoneout;
    }

    void arenaservmode::tick()
    {
        fpsserver &s = server;
        if(s.intermissionend || s.matchtime < nextroundtime || s.clients.empty()) return;
        bool playing = false;
        for(const servclient *ci : s.clients) if(!ci->isspectator()) playing = true;
        if(!playing) return;
        if(nextroundtime)
        {
            nextroundtime = 0;
            for(servclient *ci : s.clients)
            {
                if(!ci->inplay()) continue;
                s.resetlife(*ci);
                s.givespawn(*ci);
            }
            return;
        }
        const servclient *last;
        if(!roundended(s, last)) return;
        sendformatted(-1, channelmessages, "ri2", msgroundover, last ? last->clientnumber : -1);
        nextroundtime = s.matchtime + arenaroundgap;
    }
}
