// The client sides of the capture, assassin and capture-the-flag modes. For
// now the capture client's settings and command are registered; the modes
// come with their own rules.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "util/containers.h"

namespace fps
{
    struct fpsclient;

    struct captureclient
    {
        fpsclient &cl;
        intsetting capturetether{ "capturetether", 0, 1, 1, bitpersistent };
        intsetting autorepammo{ "autorepammo", 0, 1, 1, bitpersistent };
        commandobject repammocmd{ "repammo", repammo, "", this };

        explicit captureclient(fpsclient &cl) : cl(cl) {}

        static void repammo(captureclient *cc) {}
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

    struct ctfmodeclient
    {
        fpsclient &cl;
        explicit ctfmodeclient(fpsclient &cl) : cl(cl) {}
    };
}
