// The client sides of the capture, assassin and capture-the-flag modes. For
// now the capture client's settings and command are registered; the modes
// come with their own rules.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include <string.h>
#include "util/containers.h"
#include "util/text.h"

namespace fps
{
    struct fpsclient;

    struct clientteamscore
    {
        fixedstring team;
        int score = 0;
    };

    struct captureclient
    {
        fpsclient &cl;
        dynarray<clientteamscore> scores; // as the server announces them
        intsetting capturetether{ "capturetether", 0, 1, 1, bitpersistent };
        intsetting autorepammo{ "autorepammo", 0, 1, 1, bitpersistent };
        commandobject repammocmd{ "repammo", repammo, "", this };

        explicit captureclient(fpsclient &cl) : cl(cl) {}

        static void repammo(captureclient *cc) {}

        // the score of a team, added with 0 when missing
        clientteamscore &findscore(const char *team)
        {
            for(clientteamscore &s : scores) if(!strcmp(s.team, team)) return s;
            clientteamscore &s = scores.appendnew();
            copyfixed(s.team, team);
            return s;
        }
    };

    struct fpsplayer;

    // the players the local one hunts and the ones that hunt it; the mode's
    // own rules fill them
    struct assassinmodeclient
    {
        fpsclient &cl;
        dynarray<fpsplayer *> targets, hunters;
        explicit assassinmodeclient(fpsclient &cl) : cl(cl) {}

        bool istarget(fpsplayer *d) const { return targets.find(d) >= 0; }
        bool ishunter(fpsplayer *d) const { return hunters.find(d) >= 0; }
    };

    struct clientflag
    {
        int team = 0, score = 0; // team 1 good, 2 evil
    };

    struct ctfmodeclient
    {
        fpsclient &cl;
        dynarray<clientflag> flags;
        explicit ctfmodeclient(fpsclient &cl) : cl(cl) {}
    };
}
