// The shooter's entity interface. Until the shooter's own entity rules land
// it names the shooter's kinds, up to the planets, and keeps plain records.
#pragma once
#include "engine/shell/leastmodule.h"

namespace fps
{
    struct fpsclient;

    struct entities : leastmodule::engineentities
    {
        fpsclient &cl;
        explicit entities(fpsclient &cl) : cl(cl) {}

        const char *entitytypename(int type) const override
        {
            static const char *const names[] = {
                "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight",
                "shells", "bullets", "rockets", "riflerounds", "grenades", "cartridges", "health", "healthboost",
                "greenarmour", "yellowarmour", "quaddamage", "teleport", "teledest", "monster", "carrot", "jumppad",
                "base", "respawnpoint", "box", "barrel", "platform", "elevator", "flag", "planet"};
            return type >= 0 && type < int(sizeof(names) / sizeof(names[0])) ? names[type] : "";
        }
    };
}
