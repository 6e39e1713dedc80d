// Map changes: how players vote for the next map and mode, how a vote or a
// privileged choice passes, and what a new match resets: the clock, the
// teams, the rules object, every player's record and a first life for each.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"
#include "util/files.h"

namespace fps
{
    // Every client loads the name as a path below its map directory: nothing
    // absolute, no way up and no characters a path could read otherwise.
    static bool safemapname(const char *name)
    {
        if(name[0] == '/' || strstr(name, "..")) return false;
        for(const char *c = name; *c; c++)
        {
            bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
            if(!letter && !strchr("_-./", *c)) return false;
        }
        return true;
    }

    // The entity count in the header of the server's own copy of the map, where
    // the clients find it too; -1 when the server has none or it is no map.
    static int mapentitycount(const char *map)
    {
        fixedstring file;
        formatfixed(file, strpbrk(map, "/\\") ? "packages/%s.ogz" : "packages/base/%s.ogz", map);
        gzFile f = gzopenlocated(file, "rb");
        if(!f) return -1;
        // the signature, the version, the header size, the world size, then the entity count
        unsigned char head[20];
        bool whole = gzread(f, head, sizeof(head)) == (int)sizeof(head);
        gzclose(f);
        if(!whole || memcmp(head, "OCTA", 4)) return -1;
        int count;
        memcpy(&count, head + 16, 4);
        fromlittleendian(&count, 4, 1);
        return count >= 0 ? count : -1;
    }

    void fpsserver::resetlife(servclient &ci)
    {
        ci.state.freshlife();
        ci.position = vec3(-1e10f, -1e10f, -1e10f);
        ci.deathtime = 0;
        ci.spawnedat = -1;
        ci.lastshottime = 0;
    }

    void fpsserver::givespawn(servclient &ci)
    {
        applyspawnstate(ci.state, currentmode);
        ci.lifenumber++;
        const stateblock b = makestateblock(ci.lifenumber, ci.state);
        sendformatted(ci.clientnumber, channelmessages, "ri7v", msgloadout, b.lifenumber, b.health, b.healthlimit,
                      b.armour, b.armourkind, b.selectedgun, 6, b.ammo);
        ci.spawnedat = matchtime;
    }

    // the record as a new match finds it
    static void resetformatch(servclient &ci, int clock)
    {
        ci.mapvote[0] = 0;
        if(!ci.isspectator()) ci.lifestate = ci.stashedstate = clientdead;
        ci.lifenumber = 0;
        ci.state = playerstate();
        ci.rocketids.count = ci.grenadeids.count = 0;
        ci.playtime = 0;
        ci.fragmerit = 0;
        ci.fragcount = ci.deathcount = ci.teamkillcount = ci.damagepossible = ci.damagedealt = 0;
        ci.position = vec3(-1e10f, -1e10f, -1e10f);
        ci.deathtime = 0;
        ci.spawnedat = -1;
        ci.lastshottime = 0;
        ci.eventqueue.shrink(0);
        ci.targets.shrink(0);
        ci.timesynced = false;
        ci.lasteventtime = 0;
        ci.playtimemark = clock;
    }

    static servmode *rulesfor(fpsserver &s, int mode)
    {
        if(isarena(mode)) return &s.arenamode;
        if(iscapture(mode)) return &s.capturemode;
        if(isassassin(mode)) return &s.assassinmode;
        if(isctf(mode)) return &s.ctfmode;
        return nullptr;
    }

    void fpsserver::beginmap(const char *map, int mode)
    {
        if(isdemoplayback(currentmode)) enddemoplayback();
        else enddemorecord();
        awaitingmap = false;
        currentmode = mode;
        matchtime = 0;
        bool longmatch = (mode >= 3 && mode <= 11 && (mode & 1)) || iscapture(mode);
        minutesremaining = longmatch ? 15 : 10;
        timelimit = minutesremaining * 60000;
        intermissionend = 0;
        copyfixed(servermapname, map);
        serveritems.shrink(0);
        itemsunknown = true;
        mapentities = mapentitycount(map);
        savedscores.shrink(0);
        for(servclient *ci : clients) ci->playtime += lastgameclock - ci->playtimemark;
        if(isteammode(mode)) balanceteams();
        activemode = rulesfor(*this, mode);
        // the mode waits for the first client to report the map's bases or flags
        if(activemode) activemode->restart(false);
        if(mode > 1 || (mode == 0 && anyremoteclients()))
            sendformatted(-1, channelmessages, "ri2", msgtimeleft, minutesremaining);
        for(servclient *ci : clients)
        {
            resetformatch(*ci, lastgameclock);
            if(ismultiplayermode(mode) && !ci->isspectator()) givespawn(*ci);
        }
        if(isdemoplayback(mode)) setupdemoplayback();
        else if(recordnextmatch)
        {
            recordnextmatch = false;
            setupdemorecord();
        }
    }

    // The unassigned client of the highest rank, the first of equals; null
    // when everybody is assigned.
    static servclient *bestunassigned(const dynarray<servclient *> &clients, const dynarray<bool> &assigned, float &rank)
    {
        servclient *best = nullptr;
        for(int i = 0; i < clients.length; i++)
        {
            if(assigned[i]) continue;
            const servclient &ci = *clients[i];
            float r = ci.isspectator() ? -1 : ci.fragmerit / (ci.playtime > 1 ? ci.playtime : 1);
            if(!best || r > rank)
            {
                best = clients[i];
                rank = r;
            }
        }
        return best;
    }

    // The two sides take turns: each takes the best players left while its
    // rank sum is not ahead of the other's. Players without merit go one a
    // turn; in the objective modes everybody counts one (head count). A side
    // that is ahead passes its turn, so everybody ends up on a side.
    void fpsserver::balanceteams()
    {
        static const char *const sidenames[2] = { "good", "evil" };
        dynarray<servclient *> sides[2];
        float sums[2] = { 0, 0 };
        dynarray<bool> assigned;
        for(int i = 0; i < clients.length; i++) assigned.append(false);
        bool headcount = iscapture(currentmode) || isctf(currentmode);
        float rank = 0;
        for(int turn = 0; bestunassigned(clients, assigned, rank); turn++)
        {
            int side = turn % 2, taken = 0;
            while(sums[side] <= sums[1 - side])
            {
                servclient *best = bestunassigned(clients, assigned, rank);
                if(!best) break;
                if(headcount) rank = 1;
                if(taken && rank <= 0) break;
                assigned[clients.find(best)] = true;
                sides[side].append(best);
                if(rank > 0) sums[side] += rank;
                taken++;
                if(rank <= 0) break;
            }
        }
        for(int side = 0; side < 2; side++)
            for(servclient *ci : sides[side])
            {
                if(!strcmp(ci->teamname, sidenames[side])) continue;
                copyfixed(ci->teamname, sidenames[side]);
                sendformatted(-1, channelmessages, "riis", msgsetteam, ci->clientnumber, sidenames[side]);
            }
    }

    void fpsserver::tallyvotes(bool forced)
    {
        struct votecount
        {
            const char *map;
            int mode, votes;
        };
        dynarray<votecount> counts;
        int voters = 0;
        for(const servclient *ci : clients)
        {
            if(ci->isspectator() && !ci->privilegelevel) continue;
            voters++;
            if(!ci->mapvote[0]) continue;
            votecount *entry = nullptr;
            for(votecount &c : counts) if(c.mode == ci->modevote && !strcmp(c.map, ci->mapvote)) entry = &c;
            if(!entry) entry = &counts.append({ ci->mapvote, ci->modevote, 0 });
            entry->votes++;
        }
        const votecount *winner = nullptr;
        for(const votecount &c : counts)
            if(!winner || c.votes > winner->votes || (c.votes == winner->votes && (randomnumber() & 1))) winner = &c;
        bool majority = winner && winner->votes > voters / 2;
        if(!forced && !majority) return;
        enddemorecord();
        if(winner && (forced ? winner->votes >= 2 : majority))
        {
            // the votes live in the records that the new match clears
            fixedstring map;
            copyfixed(map, winner->map);
            int mode = winner->mode;
            broadcasttext(forced ? "vote passed by default" : "vote passed by majority");
            sendformatted(-1, channelmessages, "risii", msgloadmap, map, mode, 1);
            beginmap(map, mode);
            return;
        }
        awaitingmap = true;
        if(!clients.empty()) sendformatted(-1, channelmessages, "ri", msgasknextmap);
    }

    void fpsserver::suggestmap(servclient &ci, const char *name, int mode)
    {
        fixedstring map;
        sanitizetext(map, name, true, fixedstringsize - 1);
        if(!safemapname(map)) return;
        if(!ci.islocal && !ismultiplayermode(mode)) mode = 0;
        if(ci.isspectator() && !ci.privilegelevel) return;
        copyfixed(ci.mapvote, map);
        ci.modevote = mode;
        if(!map[0]) return;
        fixedstring text;
        if(ci.islocal || awaitingmap || (ci.privilegelevel && currentmastermode >= mmveto))
        {
            enddemorecord();
            if(!ci.islocal && !awaitingmap)
            {
                formatfixed(text, "%s forced %s on map %s", privilegename(ci.privilegelevel), modename(mode), map);
                broadcasttext(text);
            }
            sendformatted(-1, channelmessages, "risii", msgloadmap, map, mode, 1);
            beginmap(map, mode);
            return;
        }
        formatfixed(text, "%s suggests %s on map %s (select map to vote)", displayname(ci), modename(mode), map);
        broadcasttext(text);
        tallyvotes(false);
    }

    void fpsserver::endmatch()
    {
        if(timelimit > matchtime) timelimit = matchtime;
        if(minutesremaining > 0) announcetimeleft();
        if(!intermissionend && minutesremaining <= 0) intermissionend = matchtime + intermissionlength;
    }

    int fpsserver::itemrespawndelay(int type) const
    {
        int players = 0;
        for(const servclient *ci : clients) if(!ci->isspectator()) players++;
        int step = players <= 2 ? 0 : players <= 4 ? 1 : 2;
        if(type >= itemshells && type <= itemcartridges) return (16 - 4 * step) * 1000;
        switch(type)
        {
            case itemhealth: return (20 - 5 * step) * 1000;
            case itemgreenarmour:
            case itemyellowarmour: return 20000;
            case itemhealthboost:
            case itemquaddamage: return (40 + (int)(randomnumber() & 0xFFFFFF) % 40) * 1000;
            default: return 0;
        }
    }
}
