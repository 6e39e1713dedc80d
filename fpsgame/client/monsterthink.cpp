// One monster's step: turning toward where it wants to face, getting round
// what blocks it, noticing the enemy while asleep, hunting and deciding to
// attack by distance, firing once its aim is taken, and teleports on its way.
#include <math.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/guntable.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"

namespace fps
{
    // Runs a living monster as a state machine, stepped by monsterthink. A sleeper that notices
    // and sees its enemy starts to hunt; hunt picks between aiming and chasing on, and aiming
    // leads to a shot, a pause and the hunt again. The trigger time set by transition holds a
    // monster in its state. New headings go into targetyaw, and turn brings yaw round to it over
    // the following frames.
    static const float degrees = 180 / 3.14159265f;
    enum { teleportreach = 16, hurtwakereach = 128, grunt = 29 };

    // the angle brought within half a turn of the reference
    static float near(float angle, float reference)
    {
        while(angle < reference - 180) angle += 360;
        while(angle > reference + 180) angle -= 360;
        // 350 against a reference of 10 comes out as -10, so plain subtraction then gives the
        // shorter way round.
        return angle;
    }

    static void turn(monsterentity &m, int time)
    {
        m.yaw = near(m.yaw, m.targetyaw);
        // Half a degree per millisecond: a 20 ms frame turns 10 degrees, and the clamps below stop
        // at the target instead of swinging past it.
        float step = time * 0.5f;
        if(m.yaw > m.targetyaw) m.yaw = m.yaw - step < m.targetyaw ? m.targetyaw : m.yaw - step;
        else m.yaw = m.yaw + step > m.targetyaw ? m.targetyaw : m.yaw + step;
    }

    bool monsterset::noticed(const monsterentity &m, float dist, float enemyyaw) const
    {
        float a = fabsf(enemyyaw - near(m.yaw, enemyyaw));
        // The farther the enemy, the narrower the view: under 32 units any angle will do, while
        // within 10 degrees of straight ahead any distance will.
        if(dist < 32 || (dist < 64 && a < 135) || (dist < 128 && a < 90) || (dist < 256 && a < 45) || a < 10) return true;
        return monsterhurt && m.pos.distanceto(hurtposition) < hurtwakereach;
    }

    void monsterset::unblock(monsterentity &m)
    {
        m.wasblocked = false;
        // The odds are per blocked step and rise with speed: one in 1333 for an ogro at 15, one in
        // 909 for a spider at 22.
        if(!randomint(20000 / m.type().speed)) m.wantjump = true;
        else if(m.trigger < cl.clienttime && (m.monsterstate != mshunt || !randomint(5)))
        {
            // Turns 90 to 269 degrees away. The change to mssearch is needed for this to last,
            // since mshunt points targetyaw back at the enemy at every step.
            m.targetyaw += randomint(180) + 90;
            transition(m, mssearch, true, 100, 1000);
        }
    }

    void monsterset::hunt(monsterentity &m, float dist)
    {
        vec3 target;
        if(!cl.engine->lineofsight(m.pos, m.enemy->pos, target))
        {
            transition(m, mshunt, true, 800, 500);
            return;
        }
        const monstertype &t = m.type();
        bool melee = t.gun == gunfist || t.gun == gunbite;
        // the nearer the enemy, the likelier a shot; the rifle's odds keep falling with distance
        int k = (int)dist / 12 + 1;
        // At distance 100 the rifle has one chance in 9, other guns one in 6; below 12 the shot is
        // certain if the enemy lives.
        if(t.gun != gunrifle && k > 6) k = 6;
        if((!melee || dist < 20) && !randomint(k) && m.enemy->lifestate == lifealive)
        {
            // The point is fixed when aiming starts, so an enemy that moves during the aim delay
            // can get out of the line of fire.
            m.attacktarget = target;
            transition(m, msaiming, false, t.aimdelay, 10);
        }
        else transition(m, mshunt, true, t.decisiondelay, 0);
    }

    void monsterset::taketeleports(monsterentity &m)
    {
        vec3 feet(m.pos.x, m.pos.y, m.pos.z - m.heightbelow);
        const dynarray<mapentity *> &ents = cl.ents.ents;
        for(int i : teleports)
            if(i < ents.length && ents[i]->entpos.distanceto(feet) < teleportreach) cl.ents.teleportentity(i, &m);
    }

    bool monsterset::shouldmove(const monsterentity &m) const
    {
        if(m.fwdmove || m.inmotion) return true;
        const dynent *under = m.standingon;
        // A monster at rest skips physics unless its support has died or has moved since its own
        // last step.
        return under && (under->lifestate != lifealive || under->lastmovetime >= m.laststeptime);
    }

    void monsterset::monsterthink(monsterentity &m, int time)
    {
        int now = cl.clienttime;
        if(m.enemy->lifestate == lifedead)
        {
            m.enemy = cl.localplayer;
            m.anger = 0;
        }
        turn(m, time);
        const vec3 &e = m.enemy->pos;
        float dist = m.pos.distanceto(e);
        // at the enemy's very point there is no direction to look in
        if(m.monsterstate != mssleeping && dist > 0)
        {
            float s = (e.z - m.pos.z) / dist;
            // The clamp keeps rounding from pushing the ratio beyond 1, where asinf returns NaN.
            m.pitch = asinf(s > 1 ? 1 : (s < -1 ? -1 : s)) * degrees;
        }
        if(m.wasblocked) unblock(m);
        // Yaw 180 faces +y and 90 faces +x.
        float enemyyaw = -atan2f(e.x - m.pos.x, e.y - m.pos.y) * degrees + 180;
        switch(m.monsterstate)
        {
            case mssearch: case msattacking: case mspain:
                if(m.trigger < now) transition(m, mshunt, true, 100, 200);
                break;
            case mshunt:
                m.targetyaw = enemyyaw;
                if(m.trigger < now) hunt(m, dist);
                break;
            case mssleeping:
            {
                if(ineditmode || !noticed(m, dist, enemyyaw)) break;
                vec3 target;
                // Noticing is not enough to wake: even a monster roused by a hurt near by needs a
                // clear line to its enemy.
                if(!cl.engine->lineofsight(m.pos, e, target)) break;
                transition(m, mshunt, true, 500, 200);
                cl.engine->startsound(grunt + randomint(2), &m.pos);
                break;
            }
            case msaiming:
                if(m.trigger >= now) break;
                m.lastshottime = 0;
                m.attackheld = true;
                cl.weapons.shoot(&m, m.attacktarget);
                transition(m, msattacking, false, 600, 0);
                break;
        }
        if(!shouldmove(m)) return;
        taketeleports(m);
        cl.movebody(&m, 1, true);
    }
}
