// The capture client's copy of the bases: built from the map's base entities,
// reported to the server, kept current from the server's messages, and asked
// where to spawn and where to draw ammunition from.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/models/models.h"
#include "engine/world/world.h"

namespace fps
{
    // Holds the client's list of capture bases, filled by setupbases in the order of the map's
    // entities. That order is the key to everything else: writebaselist reports the bases in it,
    // and the server's messages name a base by its index in it. The messages update owner, enemy
    // and ammunition, which the ammunition requests and the choice of a spawn point then read. A
    // base with an empty owner text belongs to nobody.
    static bool isammotype(int t) { return t >= gunshotgun && t <= gunpistol; }
    // Valid only for a type that isammotype accepts, since anything else would index outside the
    // ammunition rows; both callers test that first.
    static const itemrow &ammorow(int gun) { return itemtable[gun - gunshotgun]; }

    void captureclient::setupbases()
    {
        bases.shrink(0);
        scores.shrink(0);
        for(mapentity *e : cl.ents.entitylist())
        {
            if(e->entkind != basekind) continue;
            clientbase &b = bases.appendnew();
            b.position = e->entpos;
            b.ammotype = e->entattrs[0];
            b.entity = e;
            b.owner[0] = b.enemy[0] = b.label[0] = 0;
            b.labelpos = b.position;
            raisetomodeltop(b.labelpos, "base/neutral");
            b.labelpos.z += 3;
            fixedstring alias;
            formatfixed(alias, "base_%d", e->entattrs[1]);
            const char *name = aliasvalue(alias);
            // The base's second attribute selects an alias, so 3 looks up "base_3". Without a text
            // there the name comes from the list's length, which already counts this base: the
            // first is "base 1".
            if(name && name[0]) copyfixed(b.name, name);
            else formatfixed(b.name, "base %d", bases.length);
        }
        radarrange = spreadrange(bases, &clientbase::position);
        // No base has been visited yet, so the first one checkammo finds may send a request.
        lastammobase = -1;
    }

    void writemodelistentry(bytebuffer &p, int value, const vec3 &pos)
    {
        packint(p, value);
        packint(p, wirecoord(pos.x));
        packint(p, wirecoord(pos.y));
        packint(p, wirecoord(pos.z));
    }

    void captureclient::writebaselist(bytebuffer &p) const
    {
        packint(p, msgbaselist);
        packint(p, bases.length);
        for(const clientbase &b : bases) writemodelistentry(p, b.ammotype, b.position);
    }

    clientteamscore &captureclient::findscore(const char *team)
    {
        // An unknown team gets its entry here, so a score message needs no earlier announcement of
        // the team.
        for(clientteamscore &t : scores) if(!strcmp(t.team, team)) return t;
        clientteamscore &t = scores.appendnew();
        copyfixed(t.team, team);
        return t;
    }

    static void readbaselist(captureclient &cc, bytebuffer &p)
    {
        int count = unpackint(p);
        for(int i = 0; i < count && moreinlist(p); i++)
        {
            int ammotype = unpackint(p);
            fixedstring owner, enemy;
            copyfixed(owner, readtext(p));
            copyfixed(enemy, readtext(p));
            int converted = unpackint(p), ammo = unpackint(p);
            // The whole entry has been read by now, so one for a base this map lacks is dropped
            // without shifting the entries after it.
            if(i >= cc.bases.length || p.overread()) continue;
            clientbase &b = cc.bases[i];
            b.ammotype = ammotype;
            copyfixed(b.owner, owner);
            copyfixed(b.enemy, enemy);
            b.converted = converted;
            b.ammo = ammo;
        }
    }

    static void readbasestate(fpsclient &cl, captureclient &cc, bytebuffer &p)
    {
        int i = unpackint(p);
        fixedstring owner, enemy;
        copyfixed(owner, readtext(p));
        copyfixed(enemy, readtext(p));
        int converted = unpackint(p), ammo = unpackint(p);
        // The tests come after the reads, so a state that does not apply is still consumed in full
        // and the next message starts where it should.
        if(!iscapture(cl.playmode) || i < 0 || i >= cc.bases.length || p.overread()) return;
        clientbase &b = cc.bases[i];
        const char *mine = cl.localplayer->teamname;
        // Everything down to the ammunition test compares the message with the old state, so the
        // fields may be stored only after their comparison. A base that goes straight from one
        // team to another prints just the capture line; the loss line needs an empty new owner.
        if(owner[0] && strcmp(owner, b.owner))
        {
            consoleprint(linegameinfo, "\f2%s captured %s", owner, b.name);
            if(!strcmp(owner, mine)) cl.engine->startsound(52, nullptr);
        }
        else if(!owner[0] && b.owner[0])
        {
            consoleprint(linegameinfo, "\f2%s lost %s", b.owner, b.name);
            if(!strcmp(b.owner, mine)) cl.engine->startsound(53, nullptr);
        }
        if(strcmp(owner, b.owner)) cl.engine->emitsplash(0, 200, 250, b.labelpos);
        copyfixed(b.owner, owner);
        copyfixed(b.enemy, enemy);
        b.converted = converted;
        // The sound marks a rise only: from 1 to 2 plays it, from 2 to 1 does not.
        if(ammo > b.ammo) cl.engine->startsound(13, &b.position);
        b.ammo = ammo;
    }

    bool captureclient::readmessage(int type, bytebuffer &p)
    {
        switch(type)
        {
            case msgbaselist: readbaselist(*this, p); return true;
            case msgbasestate: readbasestate(cl, *this, p); return true;
            case msgteamscore:
            {
                fixedstring team;
                copyfixed(team, readtext(p));
                int score = unpackint(p);
                if(!iscapture(cl.playmode) || p.overread()) return true;
                findscore(team).score = score;
                if(score >= capturewinscore) consoleprint(linegameinfo, "team %s captured all bases", team);
                return true;
            }
        }
        return false;
    }

    // Sends nothing when the first ammunition base around the player offers a type already at its
    // maximum. Standing in no base does not stop the request.
    void captureclient::repammo(captureclient *cc)
    {
        fpsclient &cl = cc->cl;
        if(isnoitems(cl.playmode)) return;
        const fpsplayer &me = *cl.localplayer;
        // only the first base that holds the player counts, as on the server
        for(const clientbase &b : cc->bases)
        {
            if(!isammotype(b.ammotype) || !insidebase(b.position, me.pos)) continue;
            if(me.ammo[b.ammotype] >= ammorow(b.ammotype).maximum) return;
            break;
        }
        cl.com.sendgamemessage(msgrepammo, "r");
    }

    void captureclient::checkammo()
    {
        fpsclient &cl = this->cl;
        const fpsplayer &me = *cl.localplayer;
        if(isnoitems(cl.playmode) || !autorepammo || me.lifestate != lifealive) return;
        // The position is at eye height, so the feet lie heightbelow under it. insidebase wants
        // the eye, the distance test below wants the feet.
        vec3 feet(me.pos.x, me.pos.y, me.pos.z - me.heightbelow);
        for(int i = 0; i < bases.length; i++)
        {
            const clientbase &b = bases[i];
            if(!isammotype(b.ammotype) || strcmp(b.owner, me.teamname)) continue;
            if(!insidebase(b.position, me.pos) || b.position.distanceto(feet) >= 12) continue;
            // One request at most per visit: the index is remembered even when nothing was sent,
            // so a player who arrives with full ammunition must step away and return before this
            // base is asked again.
            if(i != lastammobase && b.ammo > 0 && me.ammo[b.ammotype] < ammorow(b.ammotype).maximum)
                cl.com.sendgamemessage(msgrepammo, "r");
            lastammobase = i;
            return;
        }
        // Reached only when no base qualifies, which makes the base just left count as new on the
        // next visit.
        lastammobase = -1;
    }

    // the distance from a base to the nearest base of another owner
    static float frontdistance(const dynarray<clientbase> &bases, const clientbase &b, const char *team)
    {
        float best = 1e10f;
        for(const clientbase &o : bases)
        {
            // Bases without an owner form no front, so they are passed over like the team's own.
            if(!o.owner[0] || !strcmp(o.owner, team)) continue;
            float d = b.position.distanceto(o.position);
            if(d < best) best = d;
        }
        return best;
    }

    // the team's base nearest to (or farthest from) the bases of other owners;
    // -1 when no other owner holds a base
    static int frontbase(const dynarray<clientbase> &bases, const char *team, bool unattacked, bool farthest)
    {
        int best = -1;
        float bestdist = 0;
        bool others = false;
        for(const clientbase &o : bases) if(o.owner[0] && strcmp(o.owner, team)) others = true;
        // Without another owner each distance would stay at frontdistance's starting value and the
        // first base would win for no reason; -1 lets the caller choose differently.
        if(!others) return -1;
        for(int i = 0; i < bases.length; i++)
        {
            const clientbase &b = bases[i];
            if(strcmp(b.owner, team) || (unattacked && b.enemy[0])) continue;
            float d = frontdistance(bases, b, team);
            // The first candidate is taken whatever its distance, so the starting bestdist never
            // takes part. For distances 300, 120 and 500 the nearest is index 1 and the farthest
            // index 2; on a tie the lower index stays.
            if(best < 0 || (farthest ? d > bestdist : d < bestdist))
            {
                best = i;
                bestdist = d;
            }
        }
        return best;
    }

    int captureclient::pickbase(const char *team, bool unattacked, bool farthest) const
    {
        int best = frontbase(bases, team, unattacked, farthest);
        if(best >= 0) return best;
        // no front: the base of the team under attack by the fewest
        for(int i = 0; i < bases.length; i++)
        {
            const clientbase &b = bases[i];
            // Only bases with an enemy count here, so a team that owns every base and is attacked
            // at none gets -1.
            if(strcmp(b.owner, team) || !b.enemy[0]) continue;
            if(best < 0 || b.enemies < bases[best].enemies) best = i;
        }
        return best;
    }

    // Returns the index of a player start in the entity list, not of a base. The base is one not
    // under attack, nearest to the front, or farthest from it in the regen mode. Then one of the
    // two starts closest to it is drawn at random.
    int captureclient::pickspawn(const char *team) const
    {
        int base = frontbase(bases, team, true, isregencapture(cl.playmode));
        // Outside the regen mode a team whose front bases are all under attack still gets one of
        // them; in the regen mode the answer is -1.
        if(base < 0 && !isregencapture(cl.playmode)) base = pickbase(team, false, false);
        if(base < 0) return -1;
        const vec3 &at = bases[base].position;
        int nearest = -1, second = -1;
        float nearestdist = 1e30f, seconddist = 1e30f;
        const dynarray<mapentity *> &ents = cl.ents.entitylist();
        for(int i = 0; i < ents.length; i++)
        {
            if(ents[i]->entkind != entplayerstart || ents[i]->entattrs[1]) continue;
            float d = ents[i]->entpos.distanceto(at);
            if(d < nearestdist)
            {
                // The old nearest moves down before it is replaced. Starts at distances 50, 30 and
                // 40 leave 30 as nearest and first 50, then 40, as second.
                second = nearest;
                seconddist = nearestdist;
                nearest = i;
                nearestdist = d;
            }
            else if(d < seconddist)
            {
                second = i;
                seconddist = d;
            }
        }
        return randomnumber() & 1 ? nearest : second;
    }
}
