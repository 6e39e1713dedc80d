// The shooter's entity interface. Until the shooter's own entity kinds land it
// names the engine's kinds and keeps plain records.
#pragma once
#include "engine/shell/leastmodule.h"

namespace fps
{
    struct fpsclient;

    struct entities : leastmodule::engineentities
    {
        fpsclient &cl;
        explicit entities(fpsclient &cl) : cl(cl) {}
    };
}
