// A spectator following another player: the follow state, the commands that
// change it, and the camera hooks that show the followed player's view.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "engine/core/core.h"

namespace fps
{
    // Gives null unless the local player is a spectator and the chosen slot holds a player who is
    // not one. followedclient can stay set meanwhile, so callers must test the result.
    fpsplayer *fpsclient::followed() const
    {
        if(localplayer->lifestate != lifespectator || followedclient < 0 || followedclient >= remoteplayers.length)
            return nullptr;
        fpsplayer *d = remoteplayers[followedclient];
        return d && d->lifestate != lifespectator ? d : nullptr;
    }

    bool fpsclient::validfollow() const { return followed() != nullptr; }

    void fpsclient::follow(fpsclient *cl, char *name)
    {
        // A name needs a spectator; an empty name, which switches following off, needs somebody
        // followed.
        if(name[0] ? cl->localplayer->lifestate != lifespectator : cl->followedclient < 0) return;
        int n = name[0] ? cl->com.clientnumfromtext(name) : -1;
        // Naming oneself also switches following off.
        cl->followedclient = n == cl->localplayer->clientnumber ? -1 : n;
        cl->followstep = 0;
        consoleinfo("follow %s", cl->followedclient < 0 ? "off" : "on");
    }

    void fpsclient::stepfollow(int direction)
    {
        int n = remoteplayers.length;
        if(localplayer->lifestate == lifespectator && n > 0)
        {
            // Zero counts as forward.
            int step = direction < 0 ? -1 : 1;
            int start = followedclient >= 0 ? followedclient : (step < 0 ? n - 1 : 0);
            // Adding n keeps the remainder from going negative: with 4 slots, stepping back from 0
            // gives (0 - 1 + 4) % 4 = 3. The n tries end on the starting slot, so a lone followed
            // player stays followed.
            for(int i = 0, c = (start + step + n) % n; i < n; i++, c = (c + step + n) % n)
            {
                if(!remoteplayers[c]) continue;
                bool was = followedclient >= 0;
                followedclient = c;
                followstep = step;
                if(!was) consoleinfo("follow on");
                return;
            }
        }
        // Reached when the local player is no spectator or no slot is filled.
        stopfollowing();
    }

    void fpsclient::stopfollowing()
    {
        // Without this, every call would print the message again.
        if(followedclient < 0) return;
        followedclient = -1;
        followstep = 0;
        consoleinfo("follow off");
    }

    void fpsclient::updatecamera()
    {
        fpsplayer *f = followed();
        if(!f) return;
        fpsplayer &me = *localplayer;
        me.yaw = f->yaw;
        // A dead player's view is kept level.
        me.pitch = f->lifestate == lifedead ? 0 : f->pitch;
        // Both positions are set and the interpolation offset cleared, so no movement of the
        // spectator's own shifts the view.
        me.pos = me.physpos = f->pos;
        me.interpdelta = vec3(0, 0, 0);
    }

    bool fpsclient::cameradetached() const
    {
        if(engine->thirdperson()) return localplayer->lifestate == lifedead;
        // In first person the followed player's death counts, or the local player's when nobody is
        // followed.
        fpsplayer *f = followed();
        return (f ? f : localplayer)->lifestate == lifedead;
    }
}
