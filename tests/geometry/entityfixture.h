// Map entities placed by hand for the lighting tests, and cleared after each one.
#pragma once
#include "engine/world/world.h"

namespace entityfixture
{
    inline void clearentities()
    {
        dynarray<mapentity *> &ents = mapentities();
        while(!ents.empty()) delete ents.pop();
    }

    inline mapentity &addent(int kind, vec3 pos, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0)
    {
        mapentity *e = new mapentity;
        e->entkind = uint8_t(kind);
        e->entpos = pos;
        e->entattrs[0] = int16_t(a0);
        e->entattrs[1] = int16_t(a1);
        e->entattrs[2] = int16_t(a2);
        e->entattrs[3] = int16_t(a3);
        mapentities().append(e);
        return *e;
    }
}
