// The shooter client's construction, its set-up and the commands of its own.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/planetaccess.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/net/net.h"
#include "engine/world/world.h"
#include <cstdlib>

namespace fps
{
    // Lets the constructor's initialiser list make a player already in its spawn state.
    static fpsplayer *newplayer(int mode)
    {
        fpsplayer *d = new fpsplayer;
        applyspawnstate(*d, mode);
        return d;
    }

    // Members are built in the order the class declares them, not the order listed here. playmode
    // must be set before localplayer, and localplayer before weapons, which receives it. A part
    // gets this object while later parts are still unbuilt.
    fpsclient::fpsclient()
        : localplayer(newplayer(playmode)), weapons(*this, localplayer), monsters(*this), planets(*this),
          movables(*this), scores(*this), render(*this), ents(*this), com(*this), capture(*this), assassin(*this),
          ctf(*this)
    {
    }

    void fpsclient::setup()
    {
        currentmapname[0] = 0;
        planetvertexscattering = false;
        planetscatteringshaders = true;
    }

    void fpsclient::setmode(fpsclient *cl, const char *text)
    {
        // without a number it tells the mode being played
        if(!text[0])
        {
            consoleinfo("game mode is %s (%d)", modename(cl->playmode), cl->playmode);
            return;
        }
        // Base 0 also accepts hexadecimal and octal, so "0x10" is 16 and "010" is 8. Text that is
        // no number gives mode 0.
        int mode = (int)strtol(text, nullptr, 0);
        if(inmultiplayer(false) && !ismultiplayermode(mode))
        {
            consoleprint(lineerror, "mode %d not supported in multiplayer", mode);
            return;
        }
        // playmode stays as it is, since the current map goes on in its own mode.
        cl->pendingmode = mode;
    }

    void fpsclient::taunt(fpsclient *cl)
    {
        fpsplayer *d = cl->localplayer;
        // only standing on something: not falling, floating or sliding
        if(d->lifestate != lifealive || d->motionstate <= motionslide) return;
        // After a taunt at 5000 the next is accepted from 6000 on.
        if(cl->clienttime - d->lasttaunttime < 1000) return;
        d->lasttaunttime = cl->clienttime;
        cl->com.sendgamemessage(msgtaunt, "r");
    }

    // Unlike followed(), this falls back to the local player and not to null, and does so whenever
    // the third-person setting is on.
    fpsplayer *fpsclient::viewedplayer()
    {
        if(engine->thirdperson() || localplayer->lifestate != lifespectator) return localplayer;
        if(followedclient < 0 || followedclient >= remoteplayers.length) return localplayer;
        fpsplayer *d = remoteplayers[followedclient];
        return d && d->lifestate != lifespectator ? d : localplayer;
    }

    void fpsclient::playgamesound(int n, dynent *d)
    {
        // A null body is treated as the local player: sent to the server and played without a
        // position.
        if(d && d != localplayer)
        {
            engine->startsound(n, &d->pos);
            return;
        }
        com.sendgamemessage(msgsound, "i", n);
        engine->startsound(n, nullptr);
    }

    int fpsclient::planetrefreshclock() const
    {
        // The global function fills this in. Its leading :: is needed because the plain name would
        // find this member, which takes no arguments.
        int clock = 0;
        ::planetrefreshclock(clock, this);
        return clock;
    }
}
