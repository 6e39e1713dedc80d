// The single-player monsters. For now their settings and the end-of-level
// command are registered, and a hit on a monster is where its pain will be
// felt; the monsters come with the single-player rules.
#pragma once
#include "fpsgame/client/scriptidents.h"

struct dynent;

namespace fps
{
    struct fpsclient;
    struct fpsplayer;

    struct monsterset
    {
        fpsclient &cl;
        intsetting killsendsp{ "killsendsp", 0, 1, 1, 0 };
        intsetting skill{ "skill", 1, 3, 10, 0 };
        commandobject endspcmd{ "endsp", endsp, "", this };
        int remaining = 0; // monsters of the level still alive

        explicit monsterset(fpsclient &cl) : cl(cl) {}

        static void endsp(monsterset *ms) {}
        // a monster hurt by a shot or a blast
        void monsterpain(fpsplayer &m, int damage, dynent *at) {}
        // the exit of a level: no monster is left to count
        void endlevel() {}
        // the monsters of a map for its mode come with their rules
        void rebuild(int mode) {}
    };
}
