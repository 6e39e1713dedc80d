// Answers on the information port: the basic description a server browser
// asks for, and the extended replies (uptime, players, team scores). Every
// reply starts with a copy of the query, which the host put in front of it.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    enum { extinfoversion = 103 };
    enum { extuptime = 0, extplayers = 1, extteamscores = 2 };
    enum { extplayerlist = -10, extplayerrecord = -11 };

    // a copy of the reply so far, with one player's record, goes out on its own
    void fpsserver::sendplayerinfo(bytebuffer q, const servclient &ci) const
    {
        packint(q, extplayerrecord);
        packint(q, ci.clientnumber);
        packstring(ci.playername, q);
        packstring(ci.teamname, q);
        packint(q, ci.fragcount);
        packint(q, ci.deathcount);
        packint(q, ci.teamkillcount);
        packint(q, ci.damagedealt * 100 / (ci.damagepossible > 1 ? ci.damagepossible : 1));
        packint(q, ci.state.health);
        packint(q, ci.state.armour);
        packint(q, ci.state.selectedgun);
        packint(q, ci.privilegelevel);
        packint(q, ci.lifestate);
        // three bytes of the address, never the fourth; the local client's is 0
        unsigned int host = clientaddress(ci.clientnumber);
        q.put(&host, 3);
        sendinfoanswer(q);
    }

    static void answerplayers(const fpsserver &s, bytebuffer &request, bytebuffer &reply)
    {
        int which = unpackint(request);
        const servclient *one = nullptr;
        if(which >= 0)
        {
            one = s.clientrecord(which);
            if(!one)
            {
                packint(reply, 1);
                sendinfoanswer(reply);
                return;
            }
        }
        packint(reply, 0);
        bytebuffer list = reply;
        packint(list, extplayerlist);
        for(const servclient *ci : s.clients) if(!one || ci == one) packint(list, ci->clientnumber);
        sendinfoanswer(list);
        for(const servclient *ci : s.clients) if(!one || ci == one) s.sendplayerinfo(reply, *ci);
    }

    struct teamscore
    {
        const char *team;
        int score;
    };

    static teamscore &findteam(dynarray<teamscore> &scores, const char *team)
    {
        for(teamscore &t : scores) if(!strcmp(t.team, team)) return t;
        return scores.append({ team, 0 });
    }

    // capture: its score list, then the other teams with 0; flags: the scores
    // of the flags of each team; else the frags of each team's players
    static void listteamscores(const fpsserver &s, dynarray<teamscore> &scores)
    {
        if(iscapture(s.currentmode))
        {
            for(const teamscorestate &t : s.capturemode.scores) scores.append({ t.team, t.score });
            for(const servclient *ci : s.clients) if(ci->teamname[0]) findteam(scores, ci->teamname);
            return;
        }
        if(isctf(s.currentmode))
        {
            for(const flagstate &f : s.ctfmode.flags)
                if(f.team == 1 || f.team == 2) findteam(scores, f.team == 1 ? "good" : "evil").score += f.score;
            return;
        }
        for(const servclient *ci : s.clients) if(ci->teamname[0]) findteam(scores, ci->teamname).score += ci->fragcount;
    }

    static void answerteamscores(const fpsserver &s, bytebuffer &reply)
    {
        bool teams = isteammode(s.currentmode);
        packint(reply, teams ? 0 : 1);
        packint(reply, s.currentmode);
        packint(reply, s.minutesremaining);
        if(teams)
        {
            dynarray<teamscore> scores;
            listteamscores(s, scores);
            for(const teamscore &t : scores)
            {
                packstring(t.team, reply);
                packint(reply, t.score);
                if(!iscapture(s.currentmode))
                {
                    packint(reply, -1);
                    continue;
                }
                // the capture modes list the bases a team owns
                const dynarray<basestate> &bases = s.capturemode.bases;
                int owned = 0;
                for(const basestate &b : bases) if(!strcmp(b.owner, t.team)) owned++;
                packint(reply, owned);
                for(int i = 0; i < bases.length; i++) if(!strcmp(bases[i].owner, t.team)) packint(reply, i);
            }
        }
        sendinfoanswer(reply);
    }

    void fpsserver::answerinfoquery(bytebuffer &request, bytebuffer &reply)
    {
        if(unpackint(request))
        {
            packint(reply, clients.length);
            packint(reply, 5);
            packint(reply, protocolversion);
            packint(reply, currentmode);
            packint(reply, minutesremaining);
            packint(reply, maxclients);
            packint(reply, currentmastermode);
            packstring(servermapname, reply);
            packstring(description, reply);
            sendinfoanswer(reply);
            return;
        }
        int kind = unpackint(request);
        packint(reply, -1);
        packint(reply, extinfoversion);
        switch(kind)
        {
            case extuptime:
                packint(reply, (int)((unsigned int)lastrealclock / 1000));
                sendinfoanswer(reply);
                break;
            case extplayers: answerplayers(*this, request, reply); break;
            case extteamscores: answerteamscores(*this, reply); break;
            default:
                packint(reply, 1);
                sendinfoanswer(reply);
                break;
        }
    }
}
