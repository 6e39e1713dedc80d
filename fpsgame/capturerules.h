// What both halves of the capture and capture-the-flag modes measure alike:
// who stands in a base and which team number a team text has.
#pragma once
#include <string.h>
#include "util/geom.h"

namespace fps
{
    // a base holds a player from 64 around it and from 10 below its position
    // to 38 above it, measured at the eye
    inline bool insidebase(const vec3 &base, const vec3 &eye)
    {
        float dx = base.x - eye.x, dy = base.y - eye.y, dz = base.z - eye.z + 14;
        return dx * dx + dy * dy <= 64 * 64 && (dz < 0 ? -dz : dz) <= 24;
    }

    // 1 "good", 2 "evil", 0 any other team
    inline int ctfteamnumber(const char *team)
    {
        if(!strcmp(team, "good")) return 1;
        if(!strcmp(team, "evil")) return 2;
        return 0;
    }

    enum
    {
        maxbases = 100,          // what one base list keeps
        maxflags = 100,          // what one flag list keeps
        capturewinscore = 10000, // the score of a team that owns every base
        flagwinscore = 10,       // captures of one team that end the game
        flagresetdelay = 10000,  // ms a dropped flag lies before it goes home
        flagreach = 16           // how near the feet a flag counts as touched
    };
}
