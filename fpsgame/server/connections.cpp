// Clients coming and going: admission, the disconnect, the scores kept for
// those who come back, the team a newcomer is offered and how a name is shown.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    // the part of a client's record that outlives its connection
    static void keepscore(savedscore &s, const servclient &ci)
    {
        // The play time is copied as it stands, so callers bring it up to date first: clientleft
        // adds the last stretch, lookupscore calls updateplaytime.
        s.healthlimit = ci.state.healthlimit;
        s.fragcount = ci.fragcount;
        s.deathcount = ci.deathcount;
        s.teamkillcount = ci.teamkillcount;
        s.damagepossible = ci.damagepossible;
        s.damagedealt = ci.damagedealt;
        s.playtime = ci.playtime;
        s.fragmerit = ci.fragmerit;
    }

    // Returns 0 when the client is let in, 5 for a banned host and 6 for a host absent from
    // allowedaddresses in private mode. It is also 0 when n has no client data, and then nothing
    // joins the list.
    int fpsserver::admitclient(int n, unsigned int host)
    {
        servclient *ci = (servclient *)getclientdata(n);
        if(!ci) return 0;
        // in the list before the checks: a refused client leaves it through the disconnect that follows
        ci->clientnumber = n;
        clients.append(ci);
        for(const banentry &b : bans) if(b.host == host) return 5;
        ci->lastmessage = lastrealclock;
        if(currentmastermode == mmprivate)
        {
            if(allowedaddresses.find(host) < 0) return 6;
            ci->lifestate = clientspectator;
        }
        // let in by the master's list, or as a spectator by the master's lock: the master decides
        if(currentmastermode == mmlocked) ci->lifestate = clientspectator;
        // Read after both mode checks, so it covers spectators of private and locked mode alike.
        ci->heldbymaster = ci->isspectator();
        if(masterclient != -1) masterchanged = true;
        ci->playtimemark = lastgameclock;
        return 0;
    }

    void fpsserver::clientleft(int n)
    {
        servclient *ci = (servclient *)getclientdata(n);
        // a connection refused before admission (the server was full) never joined
        if(!ci || clients.find(ci) < 0) return;
        if(ci->privilegelevel) changeprivilege(*ci, false, "", false);
        // The mode is told before the broadcast below, so the drop of a carried flag reaches
        // clients ahead of msgplayerleft.
        if(activemode) activemode->playerleft(*ci, true);
        ci->playtime += lastgameclock - ci->playtimemark;
        if(clientaddress(n))
        {
            savedscore *s = lookupscore(*ci, true);
            if(s) keepscore(*s, *ci);
        }
        sendformatted(-1, channelmessages, "ri2", msgplayerleft, n);
        clients.removeall(ci);
        if(clients.empty()) bans.shrink(0);
    }

    // Moving the mark along keeps a stretch from counting twice: with playtime 1000, mark 5000 and
    // clock 8000 the total becomes 4000, and a second call at the same clock adds 0.
    void fpsserver::updateplaytime(servclient &ci)
    {
        ci.playtime += lastgameclock - ci.playtimemark;
        ci.playtimemark = lastgameclock;
    }

    // Host and name together identify a player. With create set, connected clients are not
    // searched, since the leaver's score must land in savedscores. The result points into that
    // list or at a static record, so use it before the next lookup.
    savedscore *fpsserver::lookupscore(servclient &ci, bool create)
    {
        unsigned int host = clientaddress(ci.clientnumber);
        if(!host) return nullptr;
        if(!create)
        {
            // a second connection of one player starts with the score of the first
            for(servclient *other : clients)
            {
                if(other->clientnumber == ci.clientnumber || clientaddress(other->clientnumber) != host) continue;
                if(strcmp(other->playername, ci.playername)) continue;
                updateplaytime(*other);
                static savedscore live;
                live.host = host;
                copyfixed(live.playername, other->playername);
                keepscore(live, *other);
                return &live;
            }
        }
        for(savedscore &s : savedscores) if(s.host == host && !strcmp(s.playername, ci.playername)) return &s;
        if(!create) return nullptr;
        // a flood of new names cannot grow the list without bound: the oldest goes
        if(savedscores.length >= maxsavedscores) savedscores.removeat(0);
        savedscore &s = savedscores.appendnew();
        memset(&s, 0, sizeof(s));
        s.host = host;
        copyfixed(s.playername, ci.playername);
        return &s;
    }

    void fpsserver::restorescore(servclient &ci)
    {
        const savedscore *s = lookupscore(ci, false);
        if(!s) return;
        // Must precede the new limit: a player at 100 of 100 with a saved limit of 120 gets 120
        // health, while one at 60 keeps 60.
        if(ci.state.health == ci.state.healthlimit) ci.state.health = s->healthlimit;
        ci.state.healthlimit = s->healthlimit;
        ci.fragcount = s->fragcount;
        ci.deathcount = s->deathcount;
        ci.teamkillcount = s->teamkillcount;
        ci.damagepossible = s->damagepossible;
        ci.damagedealt = s->damagedealt;
        ci.playtime = s->playtime;
        ci.fragmerit = s->fragmerit;
        const stateblock st = makestateblock(ci.lifenumber, ci.state);
        // The list holds this one player; the 6 is the number of ammo values and the final -1 ends
        // the list.
        sendformatted(-1, channelmessages, "ri2i9vi", msgplayerstates, ci.clientnumber, ci.lifestate, ci.fragcount,
                      ci.state.quadtimeleft, st.lifenumber, st.health, st.healthlimit, st.armour, st.armourkind,
                      st.selectedgun, 6, st.ammo, -1);
    }

    const char *fpsserver::pickteam(const servclient &ci)
    {
        static const char *const teams[2] = { "good", "evil" };
        float ranks[2] = { 0, 0 };
        int members[2] = { 0, 0 };
        for(servclient *other : clients)
        {
            if(other == &ci || other->isspectator() || !other->teamname[0]) continue;
            updateplaytime(*other);
            for(int t = 0; t < 2; t++)
            {
                if(strcmp(other->teamname, teams[t])) continue;
                // A play time of 0 counts as 1, which avoids a division by zero.
                ranks[t] += other->fragmerit / (other->playtime > 1 ? other->playtime : 1);
                members[t]++;
            }
        }
        // Here head count decides and rank only breaks ties; in other modes it is the reverse.
        // With 3 good at rank 0.2 and 2 evil at 0.5, capture offers "evil", the others "good". A
        // full tie gives "evil".
        if(iscapture(currentmode) || isctf(currentmode))
        {
            if(members[0] != members[1]) return teams[members[0] < members[1] ? 0 : 1];
            return teams[ranks[0] < ranks[1] ? 0 : 1];
        }
        if(ranks[0] != ranks[1]) return teams[ranks[0] < ranks[1] ? 0 : 1];
        return teams[members[0] < members[1] ? 0 : 1];
    }

    const char *fpsserver::displayname(const servclient &ci, const char *name) const
    {
        if(!name) name = ci.playername;
        bool shared = !name[0];
        for(const servclient *other : clients)
            if(other != &ci && !strcmp(other->playername, name)) shared = true;
        if(!shared) return name;
        // One buffer serves every call, so a second decorated name overwrites the first; copy it
        // if both are needed. An empty name also gets the number.
        static fixedstring shown;
        formatfixed(shown, "%s \fs\f5(%d)\fr", name, ci.clientnumber);
        return shown;
    }
}
