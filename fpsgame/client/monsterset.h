// The single-player monsters. For now their settings and the end-of-level
// command are registered; the monsters come with the single-player rules.
#pragma once
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;

    struct monsterset
    {
        fpsclient &cl;
        intsetting killsendsp{ "killsendsp", 0, 1, 1, 0 };
        intsetting skill{ "skill", 1, 3, 10, 0 };
        commandobject endspcmd{ "endsp", endsp, "", this };

        explicit monsterset(fpsclient &cl) : cl(cl) {}

        static void endsp(monsterset *ms) {}
    };
}
