// The arena modes' rules: rounds without respawns, a new life for everybody
// once one player or team is left standing. The round rules come with the
// arena modes themselves; until then the framework's defaults hold.
#pragma once
#include "fpsgame/server/servmode.h"

namespace fps
{
    struct arenaservmode : servmode
    {
        explicit arenaservmode(fpsserver &server) : servmode(server) {}
    };
}
