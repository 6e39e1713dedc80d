// The shooter client's construction, its set-up and the commands of its own.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/planetaccess.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/net/net.h"
#include "engine/world/world.h"

namespace fps
{
    static fpsplayer *newplayer(int mode)
    {
        fpsplayer *d = new fpsplayer;
        applyspawnstate(*d, mode);
        return d;
    }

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

    void fpsclient::setmode(fpsclient *cl, int *mode)
    {
        if(inmultiplayer(false) && !ismultiplayermode(*mode))
        {
            consoleprint(lineerror, "mode %d not supported in multiplayer", *mode);
            return;
        }
        cl->pendingmode = *mode;
    }

    void fpsclient::taunt(fpsclient *cl)
    {
        fpsplayer *d = cl->localplayer;
        // only standing on something: not falling, floating or sliding
        if(d->lifestate != lifealive || d->motionstate <= motionslide) return;
        if(cl->clienttime - d->lasttaunttime < 1000) return;
        d->lasttaunttime = cl->clienttime;
        cl->com.sendgamemessage(msgtaunt, "r");
    }

    fpsplayer *fpsclient::viewedplayer()
    {
        if(engine->thirdperson() || localplayer->lifestate != lifespectator) return localplayer;
        if(followedclient < 0 || followedclient >= remoteplayers.length) return localplayer;
        fpsplayer *d = remoteplayers[followedclient];
        return d && d->lifestate != lifespectator ? d : localplayer;
    }

    void fpsclient::playgamesound(int n, dynent *d)
    {
        if(d && d != localplayer)
        {
            engine->startsound(n, &d->pos);
            return;
        }
        com.sendgamemessage(msgsound, "i", n);
        engine->startsound(n, nullptr);
    }

    // the rules of damage and death come with the client's play
    void fpsclient::applydamage(int damage, fpsplayer *d, dynent *actor, bool local) {}

    void fpsclient::prepareedit()
    {
        weapons.resetweapons();
        planets.loadplanets();
        resetmodeltriggers();
    }

    void fpsclient::mapstarted(const char *name)
    {
        mapstarttime = 0;
        if(!com.isspectator || localplayer->privilegelevel) com.sendlists = true;
        // a multiplayer map from the server spawns the player with the server's
        // loadout; until the single-player spawning lands, any other map starts
        // the player where the engine picks
        if(!serverloadsmap || !ismultiplayermode(playmode)) pickspawnpoint(localplayer, -1, 0);
        weapons.resetweapons();
        copyfixed(currentmapname, name);
        planets.loadplanets();
    }

    int fpsclient::planetrefreshclock() const
    {
        int clock = 0;
        ::planetrefreshclock(clock, this);
        return clock;
    }
}
