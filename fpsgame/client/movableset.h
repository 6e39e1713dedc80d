// Boxes, barrels, platforms and elevators. For now the part registers its
// "platform" command; the movables come with their own rules.
#pragma once
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;

    struct movableset
    {
        fpsclient &cl;
        commandobject platformcmd{ "platform", platform, "ii", this };

        explicit movableset(fpsclient &cl) : cl(cl) {}

        static void platform(movableset *ms, int *tag, int *newdir) {}
    };
}
