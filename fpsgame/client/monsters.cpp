// The monsters' table, their making, the invasion, the frame step over all
// of them, their pain and death, and the end of a level.
#include <stdint.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/world/world.h"

namespace fps
{
    // Builds the monsters a single-player mode calls for, runs them frame by frame and keeps the
    // kill count that ends a level. resetmonsters empties the set, then places the map's sleepers
    // or arms the invasion, depending on the mode; monsterframe feeds the invasion one monster at
    // a time through spawninvader. Both ways go through newmonster, which fills a player record
    // from the row of this table that the type number picks. monsterpain raises killed, and
    // monsterframe compares it with total to call endlevel.
    const monstertype monstertypes[monstertypecount] = {
        { "an ogro", "monster/ogro", "monster/ogro/vwep", 7, 15, 100, 3, 0, 100, 800, 1, 10, 90, 32, 23 },
        { "a rhino", "monster/rhino", nullptr, 2, 18, 70, 2, 70, 10, 400, 2, 10, 50, 33, 34 },
        { "ratamahatta", "monster/rat", "monster/rat/vwep", 1, 13, 120, 1, 100, 300, 400, 4, 14, 115, 35, 36 },
        { "a slith", "monster/slith", "monster/slith/vwep", 4, 14, 200, 1, 80, 400, 300, 4, 18, 145, 37, 38 },
        { "bauul", "monster/bauul", "monster/bauul/vwep", 3, 12, 500, 1, 0, 200, 200, 6, 24, 210, 39, 40 },
        { "a hellpig", "monster/hellpig", nullptr, 10, 24, 50, 3, 0, 100, 400, 1, 15, 75, 41, 42 },
        { "a knight", "monster/knight", "monster/knight/vwep", 8, 11, 250, 1, 0, 10, 400, 6, 18, 160, 43, 44 },
        { "a goblin", "monster/goblin", "monster/goblin/vwep", 9, 15, 100, 1, 0, 200, 400, 2, 10, 60, 45, 46 },
        { "a spider", "monster/spider", nullptr, 5, 22, 50, 1, 0, 200, 400, 1, 10, 40, 45, 46 },
    };

    enum { entteleport = 19, entmonster = 21 };
    enum { invasiondelay = 10000, invasiongap = 1000, invasionsound = 54, deadfallmillis = 2000, fewleft = 5 };

    int monsterdelay(int n, int skill)
    {
        int f = n * 130 / 100;
        // The division comes first, so 100 ms at skill 3 gives 130 - 8 * 3 = 106, and a scaled
        // delay under 16 is not shortened at all: 10 ms becomes 13 at any skill.
        return f - (f / 16) * skill;
    }

    int monsterset::delayed(int n, int r) const { return cl.clienttime + monsterdelay(n, skill) + randomint(r + 1); }

    void monsterset::transition(monsterentity &m, int state, bool moving, int n, int r)
    {
        m.monsterstate = state;
        m.fwdmove = moving ? 1 : 0;
        m.trigger = delayed(n, r);
    }

    void monsterset::clear()
    {
        while(!monsters.empty()) delete monsters.pop();
    }

    monsterentity *monsterset::newmonster(int type, int yaw, int state, int triggerdelay, bool moving)
    {
        monsterentity *m = new monsterentity(cl, *this);
        m->types = types;
        m->monsterstate = state;
        // the attribute is signed: a negative type would read before the table
        if(type < 0 || type >= monstertypecount)
        {
            consoleprint(linewarning, "warning: unknown monster in spawn: %d", type);
            type = 0;
        }
        m->mtype = type;
        const monstertype &t = types[type];
        // The table holds the scale in tenths: 10 gives a radius of 4.1 and a height of 8 + 7,
        // bauul's 24 a radius of 9.84 and a height of 19.2 + 16.8.
        float scale = t.bodyscale / 10.0f;
        m->hradius = m->xextent = m->yextent = 4.1f * scale;
        m->heightbelow = 8 * scale;
        m->heightabove = 7 * scale;
        m->knockbackweight = t.weight;
        // A sleeper is left out because resetmonsters gives it the map's position and finds its
        // spot. The call comes before the lines below, so the table's health, gun and speed have
        // the last word.
        if(state != mssleeping) cl.spawnlocally(*m);
        m->trigger = cl.clienttime + triggerdelay;
        m->yaw = m->targetyaw = float(yaw);
        m->fwdmove = moving ? 1 : 0;
        m->enemy = cl.localplayer;
        m->selectedgun = t.gun;
        m->topspeed = t.speed * 4;
        m->health = t.health;
        m->armour = 0;
        for(int &a : m->ammo) a = 10000;
        m->pitch = m->roll = 0;
        m->lifestate = lifealive;
        m->anger = 0;
        copyfixed(m->playername, t.name);
        monsters.append(m);
        return m;
    }

    void monsterset::resetmonsters(int mode)
    {
        cl.engine->dropownerparticles(nullptr);
        for(monsterentity *m : monsters)
        {
            // nothing in flight may keep a monster that goes
            cl.weapons.removeowned(m);
            freeeditclip(m->editclipboard);
        }
        // Deleting waits until the loop above has detached shots and clipboards.
        clear();
        cl.engine->invalidatedynentcache();
        // Zeroed for the other modes too, which return below: a total of 0 keeps monsterframe from
        // ending a level.
        killed = total = spawnsleft = remaining = 0;
        monsterhurt = false;
        teleports.shrink(0);
        if(!issingleplayermode(mode)) return;
        const dynarray<mapentity *> &ents = cl.ents.ents;
        if(isclassicsp(mode))
            for(const mapentity *e : ents)
            {
                if(e->entkind != entmonster) continue;
                monsterentity *m = newmonster(e->entattrs[1], e->entattrs[0], mssleeping, 100, false);
                m->pos = e->entpos;
                cl.engine->findspawnspot(m, false);
                cl.engine->adddynenttocache(m);
                total++;
            }
        if(isdmsp(mode))
        {
            nextspawntime = cl.clienttime + invasiondelay;
            // Skill 3 makes 30 invaders. The two counts start equal, which is how spawninvader
            // recognises the first one.
            spawnsleft = total = skill * 10;
        }
        // Indices are kept rather than pointers, and taketeleports checks them against the entity
        // list's length on use.
        for(int i = 0; i < ents.length; i++) if(ents[i]->entkind == entteleport) teleports.append(i);
    }

    void monsterset::spawninvader()
    {
        if(spawnsleft == total)
        {
            consoleprint(linegameinfo, "\f2The invasion has begun!");
            cl.engine->startsound(invasionsound, nullptr);
        }
        spawnsleft--;
        nextspawntime = cl.clienttime + invasiongap;
        // 14 is the sum of the spawnweight column and has to change with it.
        int n = randomint(14), type = 0;
        // Walks the running sums 3, 5, 6, 7, 8, 11 and on until one exceeds n: 4 passes 3, stops
        // at 5 and gives type 1. The bound on type keeps the walk inside the table.
        for(int sum = types[0].spawnweight; n >= sum && type < monstertypecount - 1;) sum += types[++type].spawnweight;
        int yaw = randomint(360);
        newmonster(type, yaw, mssearch, 1000, true);
    }

    void monsterset::monsterframe(int time)
    {
        int now = cl.clienttime;
        if(isdmsp(cl.playmode) && spawnsleft > 0 && now > nextspawntime) spawninvader();
        // Waiting for spawnsleft to reach 0 keeps the level open while more invaders are due, even
        // if those so far are dead. endlevel zeroes total, so this does not fire again.
        if(killsendsp && total && !spawnsleft && killed == total) endlevel(true);
        bool hurt = monsterhurt;
        for(int i = 0; i < monsters.length; i++)
        {
            monsterentity &m = *monsters[i];
            if(m.lifestate == lifealive) monsterthink(m, time);
            else if(m.lifestate == lifedead && now - m.deathtime < deadfallmillis)
            {
                // A corpse does no thinking but is still moved for two seconds, without steering,
                // so that it can fall.
                m.fwdmove = m.sidemove = 0;
                cl.movebody(&m, 1, true);
            }
        }
        // a hurt raised by this frame's thinking is seen by the next frame
        if(hurt) monsterhurt = false;
    }

    void monsterset::monsterpain(fpsplayer &p, int damage, dynent *at)
    {
        monsterentity *found = find(&p);
        if(!found) return;
        monsterentity &m = *found;
        // A monster that hurts itself takes neither branch, since other is null and its kind is
        // dynai: anger and enemy stay as they were.
        if(monsterentity *other = at != &m ? find(at) : nullptr)
        {
            m.anger++;
            // Hits from its own kind count half, rounded down. An ogro, with a loyalty of 1, turns
            // on another kind at the first hit but on a fellow ogro at the second, as 1 / 2 is 0.
            int anger = other->mtype == m.mtype ? m.anger / 2 : m.anger;
            if(anger >= m.type().loyalty) m.enemy = other;
        }
        else if(at->kind == dynplayer)
        {
            m.anger = 0;
            m.enemy = at;
            monsterhurt = true;
            hurtposition = m.pos;
        }
        cl.weapons.damageeffect(damage, &m, true);
        m.health -= damage;
        if(m.health > 0)
        {
            // Being hurt while aiming drops the shot, as the state is no longer msaiming;
            // monsterthink resumes the hunt once the trigger passes.
            transition(m, mspain, false, m.type().paindelay, 200);
            cl.engine->startsound(m.type().painsound, &m.pos);
            return;
        }
        m.lifestate = lifedead;
        m.deathtime = cl.clienttime;
        cl.engine->startsound(m.type().deathsound, &m.pos);
        killed++;
        // Copied from killed, so monsters killed by other monsters count for the player as well.
        cl.localplayer->fragcount = killed;
        remaining = total - killed;
        if(remaining > 0 && remaining <= fewleft) consoleprint(linegameinfo, "\f2only %d monster(s) remaining", remaining);
        // Health of 20 less 50 damage leaves -30, an overkill of 30; a hit that lands exactly on 0
        // throws no gibs.
        m.overkill = -m.health;
        if(m.overkill) cl.throwgibs(&m, vec3(m.pos.x, m.pos.y, m.pos.z + m.heightabove - 12), m.overkill);
    }

    void monsterset::endlevel(bool allkilled)
    {
        consoleprint(linegameinfo, allkilled ? "\f2you have cleared the map!" : "\f2you reached the exit!");
        total = 0;
        cl.com.sendgamemessage(msgendlevel, "r");
    }
}
