// The assassin modes' rules: every player hunts its targets among the
// others. The target rules come with the assassin modes themselves; until
// then the framework's defaults hold.
#pragma once
#include "fpsgame/server/servmode.h"

namespace fps
{
    struct assassinservmode : servmode
    {
        explicit assassinservmode(fpsserver &server) : servmode(server) {}
    };
}
