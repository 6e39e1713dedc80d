// The client's once-a-frame step: shots and projectiles, the remote players,
// what the server sent, the local player and what it touches, then the
// player's state on its way to the server. The order is fixed: later steps
// see what earlier ones did in the same frame.
#include <math.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/net/net.h"
#include "engine/world/world.h"

namespace fps
{
    // Advances the client by one frame, with clienttime as the shared clock: frameupdate sets it
    // before the helpers run, and shot, lag, death and smoothing times are measured against it.
    // The first call after a map start only stamps the start times. Remote bodies take plain
    // physics or, with view smoothing, a true position plus a fading offset, while the local body
    // and its gun sway move after the server's messages are handled. Each helper decides from the
    // player's life state whether there is anything to do.
    enum { lagmillis = 1000, deadfallmillis = 2000, updateinterval = 33 };

    // The wait for the next point grows with the square of health: more than 1250 ms at 50 health,
    // more than 5000 ms at 100. The game speed takes the health value as its number and goes back
    // to 100 at intermission.
    void fpsclient::regenerate()
    {
        fpsplayer &me = *localplayer;
        setintvar("gamespeed", inintermission ? 100 : me.health, false);
        if(me.health < me.healthlimit && me.health * me.health / 2 < clienttime - regentime)
        {
            regentime = clienttime;
            me.health++;
        }
    }

    // A zero timer returns at once, so the end is announced a single time: 20 ms left and a 33 ms
    // step give -13, which becomes 0 with the sound.
    void fpsclient::quadcountdown(fpsplayer &d, bool local, int framestep)
    {
        if(!d.quadtimeleft) return;
        d.quadtimeleft -= framestep;
        if(d.quadtimeleft >= 1) return;
        d.quadtimeleft = 0;
        engine->startsound(16, local ? nullptr : &d.pos);
        if(local) consoleprint(linegameinfo, "\f2quad damage is over");
    }

    void fpsclient::moveremote(fpsplayer &d)
    {
        if(smoothmove > 0 && d.smoothstart > 0)
        {
            // Physics must continue from physpos, because pos still holds last frame's smoothing
            // offset and would carry it into the movement.
            d.pos = d.physpos;
            d.yaw = d.smoothyaw;
            d.pitch = d.smoothpitch;
            movebody(&d, 1, false);
            d.physpos = d.pos;
            // The offset fades linearly: with smoothmove at 100, 25 ms after smoothstart f is
            // 0.75, and from 100 ms on nothing is added.
            float f = 1 - (clienttime - d.smoothstart) / float(smoothmove);
            if(f > 0)
            {
                d.pos += d.interpdelta * f;
                d.yaw += d.smoothyawdelta * f;
                if(d.yaw < 0) d.yaw += 360;
                else if(d.yaw >= 360) d.yaw -= 360;
                d.pitch += d.smoothpitchdelta * f;
            }
        }
        else movebody(&d, 1, false);
    }

    void fpsclient::moveremoteplayers(int framestep)
    {
        for(fpsplayer *d : remoteplayers)
        {
            if(!d) continue;
            if(d->lifestate == lifealive)
            {
                if(clienttime - d->lastshottime >= d->gunwaittime) d->gunwaittime = 0;
                quadcountdown(*d, false, framestep);
            }
            // The timers above have run by now; a player whose position is stamped with this very
            // clienttime needs no predicted move.
            if(d->lastpositiontime == clienttime || inintermission) continue;
            bool lagged = clienttime - d->lastpositiontime > lagmillis;
            if(lagged && d->lifestate == lifealive)
            {
                // Neither branch below moves a lagged player, so the body stands still until its
                // life state changes.
                d->lifestate = lifelagged;
                continue;
            }
            if(d->lifestate == lifealive || d->lifestate == lifeediting) moveremote(*d);
            else if(d->lifestate == lifedead && clienttime - d->deathtime < deadfallmillis) movebody(d, 1, true);
        }
    }

    void fpsclient::movelocalplayer()
    {
        fpsplayer &me = *localplayer;
        if(me.lifestate == lifedead)
        {
            if(clienttime - me.deathtime < deadfallmillis)
            {
                // Movement input is wiped on each of these frames, so keys held at death cannot
                // steer the falling body.
                me.fwdmove = me.sidemove = 0;
                me.keyleft = me.keyright = me.keyforward = me.keyback = false;
                movebody(&me, 10, false);
            }
            return;
        }
        if(inintermission) return;
        movebody(&me, 10, true);
    }

    void fpsclient::swaygun(int framestep)
    {
        fpsplayer *d = viewedplayer();
        if(d->lifestate == lifespectator) return;
        if(d->motionstate > motionslide) swaytime += framestep;
        // The power makes the decay independent of frame length: one 20 ms frame keeps 0.49, the
        // same as two 10 ms frames at 0.7 each.
        float k = powf(0.7f, framestep / 10.0f);
        swayvector *= k;
        vec3 v = d->velocity + d->gravityvel;
        // Dividing by the larger of speed and topspeed bounds the sway: at a steady velocity it
        // settles at no more than 1/15 in length.
        float s = v.length() > d->topspeed ? v.length() : d->topspeed;
        if(s > 0) swayvector += v * ((1 - k) / (s * 15));
    }

    void fpsclient::frameupdate(const vec3 &aim, int framestep, int gameclock)
    {
        if(!mapstarttime)
        {
            mapstarttime = gameclock + framestep;
            mapstartrealtime = engine->realclock();
            return;
        }
        aimpoint = aim;
        clienttime = gameclock;
        if(isslowmotion(playmode)) regenerate();
        // The aim point and clock are already fresh here, so a frame of zero length still updates
        // what reads them.
        if(!framestep) return;
        beginphysicsframe();
        quadcountdown(*localplayer, true, framestep);
        weapons.updateprojectiles(framestep);
        if(localplayer->clientnumber >= 0 && localplayer->lifestate == lifealive) weapons.shoot(localplayer, aim);
        weapons.updatebouncers(framestep);
        moveremoteplayers(framestep);
        engine->serviceclient();
        movables.updatemovables(framestep);
        planets.frameupdate(framestep);
        monsters.monsterframe(framestep);
        fpsplayer &me = *localplayer;
        // Taken after the server's messages and the monsters have run, so a death or intermission
        // from this frame already stops the touching of entities.
        bool moving = me.lifestate != lifedead && !inintermission;
        movelocalplayer();
        if(moving)
        {
            swaygun(framestep);
            touchentities();
            modechecks();
        }
        // Sent last, so the update goes out after this frame's movement and entity touches.
        if(me.clientnumber >= 0) engine->sendclientupdate(&me, updateinterval);
    }
}
