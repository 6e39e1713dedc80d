// The capture modes on the server: the base list the first client reports,
// players entering and leaving bases, the conversion of bases once a second,
// points for holding them, ammunition packs and, in regen capture, healing.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"
#include "util/files.h"

namespace fps
{
    // Stands for being in no base: spawning and joining are moves from here, dying and leaving are
    // moves to here, so movebases does the counting for all of them.
    static const vec3 faraway(-1e10f, -1e10f, -1e10f);

    // The table's first row belongs to gunshotgun, so the gun must pass isammotype before it is
    // used here.
    static const itemrow &ammorow(int gun) { return itemtable[gun - gunshotgun]; }
    static bool isammotype(int t) { return t >= gunshotgun && t <= gunpistol; }

    // A team gets its entry the first time it is looked up. The reference points into the scores
    // array, so don't hold it across another lookup, which may append.
    teamscorestate &capturestate::findscore(const char *team)
    {
        for(teamscorestate &t : scores) if(!strcmp(t.team, team)) return t;
        teamscorestate &t = scores.appendnew();
        copyfixed(t.team, team);
        return t;
    }

    void captureservmode::sendscore(const teamscorestate &t)
    {
        sendformatted(-1, channelmessages, "risi", msgteamscore, t.team, t.score);
    }

    void captureservmode::sendbasestate(int i)
    {
        const basestate &b = bases[i];
        // Conversion is sent as 0 without an attacker, and ammo as 0 without an owner: a base that
        // turns neutral keeps its old b.ammo until the next capture resets it.
        sendformatted(-1, channelmessages, "riissii", msgbasestate, i, b.owner, b.enemy, b.enemy[0] ? b.converted : 0,
                      b.owner[0] ? b.ammo : 0);
    }

    void captureservmode::addbase(int ammoattribute, const vec3 &pos)
    {
        // Bases are accepted only until baselistdone; after that their indices must stay put,
        // since msgbasestate names a base by its index.
        if(!waitingbases || bases.length >= maxbases) return;
        // Attributes 1 to 6 are the ammo type itself, 0 and anything from 7 up draw a random one,
        // and a negative attribute is a group number. With -2, 3, -2 the first base draws a type,
        // the second has type 3 and the third copies the first.
        int attr = ammoattribute >= 7 ? 0 : ammoattribute;
        basestate &b = bases.appendnew();
        b.position = pos;
        b.owner[0] = b.enemy[0] = 0;
        if(attr < 0) b.ammogroup = attr;
        b.ammotype = attr > 0 ? attr : randomint(5) + 1;
        if(!b.ammogroup) return;
        // a group shares the type of its first base
        for(int i = 0; i < bases.length - 1; i++)
        {
            if(bases[i].ammogroup != b.ammogroup) continue;
            b.ammotype = bases[i].ammotype;
            break;
        }
    }

    void captureservmode::baselistdone()
    {
        if(!waitingbases) return;
        // Must be cleared before the loop at the end, because playerjoined ignores everybody while
        // the list is awaited.
        waitingbases = false;
        ENetPacket *packet = enet_packet_create(nullptr, 5000, ENET_PACKET_FLAG_RELIABLE);
        if(packet)
        {
            bytebuffer p(packet->data, 5000);
            writeinitial(nullptr, p, false);
            // The packet is created at its largest size and cut to what was written.
            enet_packet_resize(packet, p.length());
            serversend(-1, channelmessages, packet);
            if(!packet->referenceCount) enet_packet_destroy(packet);
        }
        // Players who were already alive when the list came in have not been counted in any base
        // yet.
        for(servclient *ci : server.clients) if(ci->lifestate == clientalive) playerjoined(*ci);
    }

    // Counts one more player of the team in the base, which must be an element of bases because
    // its index comes from the pointer. While one team attacks, players of a third team are not
    // counted; movebases picks them up once the attackers are gone.
    void captureservmode::enterbase(basestate &b, const char *team)
    {
        int i = int(&b - bases.data);
        if(!strcmp(b.owner, team)) b.owners++;
        else if(!b.enemies)
        {
            // A team resuming its own attack keeps the conversion reached so far; another team
            // starts from 0.
            if(strcmp(b.enemy, team))
            {
                b.converted = 0;
                copyfixed(b.enemy, team);
            }
            b.enemies = 1;
            sendbasestate(i);
        }
        else if(!strcmp(b.enemy, team)) b.enemies++;
    }

    void captureservmode::movebases(const char *team, const vec3 &oldpos, const vec3 &newpos)
    {
        // An empty team name would compare equal to the empty owner of a neutral base and be
        // counted as its owner.
        if(!team[0] || server.minutesremaining < 0) return;
        for(int i = 0; i < bases.length; i++)
        {
            basestate &b = bases[i];
            bool wasin = insidebase(b.position, oldpos), isin = insidebase(b.position, newpos);
            if(wasin && !isin)
            {
                if(!strcmp(b.owner, team)) b.owners--;
                else if(!strcmp(b.enemy, team) && !--b.enemies) sendbasestate(i);
            }
            else if(!wasin && isin) enterbase(b, team);
            else if(wasin && isin && !b.enemies && strcmp(b.owner, team))
            {
                // a base that lost its attackers counts this team's players in it afresh
                for(servclient *ci : server.clients)
                {
                    if(ci->lifestate != clientalive || !ci->teamname[0] || strcmp(ci->teamname, team)) continue;
                    if(insidebase(b.position, ci->position)) enterbase(b, team);
                }
                sendbasestate(i);
            }
        }
    }

    void captureservmode::convert(int i, int seconds)
    {
        basestate &b = bases[i];
        // With both sides present the conversion stands still.
        if(b.owners && b.enemies) return sendbasestate(i);
        int rate = isinstagib(server.currentmode) ? 30 : 15;
        // Each attacker adds the rate per second; without attackers the conversion falls by the
        // rate once, plus once per owner present. Two attackers at rate 15 add 30 a second: an
        // owned base passes 200 in the 7th second and turns neutral, then takes 4 more seconds
        // from 0 to pass 100 and become theirs.
        int delta = rate * seconds * (b.enemies ? b.enemies : -(b.owners + 1));
        b.converted += delta;
        if(delta >= 0 && b.converted >= (b.owner[0] ? 200 : 100))
        {
            if(b.owner[0])
            {
                // Only the owner goes: enemy and enemies stay, so the same attack carries on
                // towards the capture.
                b.owner[0] = 0;
                b.converted = 0;
            }
            else
            {
                copyfixed(b.owner, b.enemy);
                b.ammo = 0;
                b.capturetime = 0;
                // The attackers inside become the owners inside, so this has to come before
                // enemies is cleared.
                b.owners = b.enemies;
                b.enemy[0] = 0;
                b.enemies = b.converted = 0;
                teamscorestate &t = findscore(b.owner);
                t.score++;
                sendscore(t);
            }
        }
        else if(delta < 0 && b.converted <= 0)
        {
            // The attack has worn off completely; without an enemy name, tick goes back to calling
            // hold for an owned base.
            b.enemy[0] = 0;
            b.enemies = b.converted = 0;
        }
        sendbasestate(i);
    }

    void captureservmode::regenerate(basestate &b, int seconds)
    {
        for(servclient *ci : server.clients)
        {
            if(ci->lifestate != clientalive || strcmp(ci->teamname, b.owner) || !insidebase(b.position, ci->position))
                continue;
            playerstate &s = ci->state;
            bool changed = false;
            if(s.health < s.healthlimit)
            {
                // Adds 10 per second up to the limit; health already at or above it is left alone
                // by the test before.
                s.health = s.health + 10 * seconds < s.healthlimit ? s.health + 10 * seconds : s.healthlimit;
                changed = true;
            }
            if(s.armour < 100)
            {
                s.armour = s.armour + 10 * seconds < 100 ? s.armour + 10 * seconds : 100;
                changed = true;
            }
            bool ammo = isammotype(b.ammotype);
            if(ammo && s.ammo[b.ammotype] < ammorow(b.ammotype).maximum)
            {
                const itemrow &row = ammorow(b.ammotype);
                // A fifth of a pack per second, multiplied before the integer division: an amount
                // of 10 gives 2 each second.
                int more = s.ammo[b.ammotype] + row.amount * 20 * seconds / 100;
                s.ammo[b.ammotype] = more < row.maximum ? more : row.maximum;
                changed = true;
            }
            if(changed)
                sendformatted(ci->clientnumber, channelmessages, "ri5", msgbaseheal, s.health, s.armour, b.ammotype,
                              ammo ? s.ammo[b.ammotype] : 0);
        }
    }

    void captureservmode::hold(int i, int seconds)
    {
        basestate &b = bases[i];
        b.capturetime += seconds;
        // Counts the multiples of 10 seconds passed in this step, so a long step loses none: from
        // 9 to 12 seconds gives 12/10 - 9/10 = 1 point.
        int points = b.capturetime / 10 - (b.capturetime - seconds) / 10;
        if(points)
        {
            teamscorestate &t = findscore(b.owner);
            t.score += points;
            sendscore(t);
        }
        int mode = server.currentmode;
        if(isinstagib(mode)) return;
        // In these modes a held base heals its owners and stocks no packs.
        if(isnoitems(mode)) return regenerate(b, seconds);
        int packs = b.capturetime / 15 - (b.capturetime - seconds) / 15;
        if(!packs || b.ammo > maxbaseammo - 1) return;
        b.ammo = b.ammo + packs < maxbaseammo ? b.ammo + packs : maxbaseammo;
        sendbasestate(i);
    }

    void captureservmode::tick()
    {
        if(waitingbases || server.minutesremaining < 0) return;
        bool oneowner = bases.length > 0;
        // Comparing with the first base is enough, and a single neutral base rules the win out; an
        // empty list never wins.
        for(const basestate &b : bases) if(!b.owner[0] || strcmp(b.owner, bases[0].owner)) oneowner = false;
        if(oneowner)
        {
            teamscorestate &t = findscore(bases[0].owner);
            t.score = capturewinscore;
            sendscore(t);
            server.endmatch();
        }
        // Whole seconds of match time crossed by this tick: at 3010 ms with a delta of 33 it is 3
        // - 2 = 1, at the next tick, 3043 ms, it is 0.
        int t = server.matchtime / 1000 - (server.matchtime - server.tickdelta) / 1000;
        if(t <= 0) return;
        for(int i = 0; i < bases.length; i++)
        {
            // A base with an enemy name is only converted, so its owner earns no points or packs
            // until the attack has worn off.
            if(bases[i].enemy[0]) convert(i, t);
            else if(bases[i].owner[0]) hold(i, t);
        }
    }

    void captureservmode::requestammo(servclient &ci)
    {
        if(isnoitems(server.currentmode) || waitingbases || ci.lifestate != clientalive || !ci.teamname[0]) return;
        for(int i = 0; i < bases.length; i++)
        {
            basestate &b = bases[i];
            if(!isammotype(b.ammotype) || !insidebase(b.position, ci.position) || strcmp(b.owner, ci.teamname) ||
               b.ammo < 1)
                continue;
            const itemrow &row = ammorow(b.ammotype);
            int &have = ci.state.ammo[b.ammotype];
            // A full gun costs the base nothing, and the search goes on to the next base; at most
            // one pack is handed out per request.
            if(have >= row.maximum) continue;
            b.ammo--;
            sendbasestate(i);
            sendformatted(ci.clientnumber, channelmessages, "ri2", msgrepammo, b.ammotype);
            have = have + row.amount < row.maximum ? have + row.amount : row.maximum;
            return;
        }
    }

    // Writes the scores for a connecting client only, then the bases in index order, which is how
    // later msgbasestate messages refer to them. ci may be null, as baselistdone passes it.
    void captureservmode::writeinitial(servclient *ci, bytebuffer &p, bool connecting)
    {
        if(connecting)
        {
            for(const teamscorestate &t : scores)
            {
                packint(p, msgteamscore);
                packstring(t.team, p);
                packint(p, t.score);
            }
        }
        packint(p, msgbaselist);
        packint(p, bases.length);
        for(const basestate &b : bases)
        {
            packint(p, b.ammotype);
            packstring(b.owner, p);
            packstring(b.enemy, p);
            packint(p, b.converted);
            packint(p, b.ammo);
        }
    }

    void captureservmode::restart(bool emptymap)
    {
        bases.shrink(0);
        scores.shrink(0);
        // An empty map has no list to wait for, so the mode runs with no bases and addbase refuses
        // new ones.
        waitingbases = !emptymap;
    }

    void captureservmode::playerjoined(servclient &ci)
    {
        if(!waitingbases && ci.lifestate == clientalive) movebases(ci.teamname, faraway, ci.position);
    }

    void captureservmode::playerleft(servclient &ci, bool disconnecting)
    {
        // A dead player was already taken out by playerdied; moving it out again would lower the
        // counts twice.
        if(!waitingbases && ci.lifestate == clientalive) movebases(ci.teamname, ci.position, faraway);
    }

    void captureservmode::playermoved(servclient &ci, const vec3 &oldpos, const vec3 &newpos)
    {
        if(!waitingbases) movebases(ci.teamname, oldpos, newpos);
    }

    void captureservmode::playerspawned(servclient &ci)
    {
        if(!waitingbases) movebases(ci.teamname, faraway, ci.position);
    }

    void captureservmode::playerdied(servclient &victim, servclient *killer)
    {
        if(!waitingbases) movebases(victim.teamname, victim.position, faraway);
    }

    void captureservmode::teamswitched(servclient &ci, const char *oldteam, const char *newteam)
    {
        if(waitingbases) return;
        // The old team leaves first: were its player still counted as an attacker, enterbase would
        // pass over the new team.
        movebases(oldteam, ci.position, faraway);
        movebases(newteam, faraway, ci.position);
    }
}
