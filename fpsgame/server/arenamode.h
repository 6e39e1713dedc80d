// The arena modes' rules: rounds without respawns, a new life for everybody
// once one player or team is left standing.
#pragma once
#include "fpsgame/server/servmode.h"

namespace fps
{
    enum { arenaroundgap = 5000 }; // ms between the end of a round and the next lives

    struct arenaservmode : servmode
    {
        int nextroundtime = 0; // matchtime of the next round's lives, 0 none pending

        explicit arenaservmode(fpsserver &server) : servmode(server) {}

        void restart(bool emptymap) override { nextroundtime = 0; }
        bool mayspawn(servclient &ci, bool connecting) override;
        void tick() override;
    };
}
