// The server's update, once a server slice: the clocks advance, the events
// of every client are judged and the items count down while the match runs,
// the rules take their turn, old bans expire, remote clients silent for too
// long are dropped, a new master is announced, and the match clock tells the
// minutes left and ends the match and then the intermission.
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/net/net.h"

namespace fps
{
    enum { banlifetime = 4 * 60 * 60 * 1000 };

    // a peer that only keeps its connection alive would hold its slot for ever
    INTVAR(idletimeout, 1, 60, 86400, 0);

    void fpsserver::dropidleclients()
    {
        // a drop takes the record out of the list: from the end, so nobody is skipped
        for(int i = clients.length - 1; i >= 0; i--)
        {
            servclient &ci = *clients[i];
            // a held spectator's silence counts from when it is held no longer
            bool held = ci.isspectator() && (ci.heldbymaster || ci.privilegelevel);
            if(ci.islocal || (!held && clockminus(lastrealclock, ci.lastmessage) <= idletimeout * 1000)) continue;
            // the address is asked last: the connection's record lies elsewhere
            if(!clientaddress(ci.clientnumber)) continue;
            if(held) ci.lastmessage = lastrealclock;
            else dropclient(ci.clientnumber, idlereason);
        }
    }

    void fpsserver::announcetimeleft()
    {
        minutesremaining = matchtime >= timelimit ? 0 : (timelimit - matchtime + 59999) / 60000;
        sendformatted(-1, channelmessages, "ri2", msgtimeleft, minutesremaining);
        if(!minutesremaining && activemode) activemode->atintermission();
    }

    // false when the tick ends here: a minute passed and the match goes on
    static bool matchclock(fpsserver &s)
    {
        if(!(s.currentmode > 1 || (s.currentmode == 0 && anyremoteclients()))) return true;
        int before = clockminus(s.matchtime, s.tickdelta);
        if(before <= 0 || s.matchtime / 60000 == before / 60000) return true;
        if(s.minutesremaining > 0) s.announcetimeleft();
        if(!s.intermissionend)
        {
            if(s.minutesremaining > 0) return false;
            s.intermissionend = s.matchtime + intermissionlength;
        }
        return true;
    }

    void fpsserver::tick(int gameclock, int realclock)
    {
        tickdelta = clockminus(gameclock, lastgameclock);
        matchtime = clockplus(matchtime, tickdelta);
        lastgameclock = gameclock;
        lastrealclock = realclock;
        if(isdemoplayback(currentmode)) playdemopackets();
        else if(minutesremaining > 0)
        {
            runevents();
            countdownitems();
            if(activemode) activemode->tick();
        }
        while(!bans.empty() && clockminus(lastrealclock, bans[0].time) > banlifetime)
            bans.removeat(0);
        dropidleclients();
        if(masterchanged)
        {
            const servclient *master = clientrecord(masterclient);
            sendformatted(-1, channelmessages, "ri3", msgmasterinfo, masterclient, master ? master->privilegelevel : 0);
            masterchanged = false;
        }
        if(!matchclock(*this)) return;
        if(intermissionend && matchtime > intermissionend)
        {
            enddemorecord();
            intermissionend = 0;
            tallyvotes(true);
        }
    }
}
