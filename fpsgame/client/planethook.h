// The client's seat for the planets of a map: its refresh clock and its
// registration of "platform", which the movables register again after it.
// The planet set of fpsgame/planet/ takes this seat.
#pragma once
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;

    struct planetset
    {
        fpsclient &cl;
        int refreshclock = 0; // game ms since the planets were last refreshed
        commandobject platformcmd{ "platform", platform, "ii", this };

        explicit planetset(fpsclient &cl) : cl(cl) {}

        // never reached: the movables' "platform" replaces this entry
        static void platform(planetset *ps, int *tag, int *newdir) {}
    };
}
