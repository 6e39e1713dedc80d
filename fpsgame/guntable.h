// The guns: one row per gun number saying what firing it does. Both halves
// read it: the client to fire and show shots, the server to time shots and
// weigh their damage.
#pragma once
#include "fpsgame/playerstate.h"

namespace fps
{
    struct gunrow
    {
        short sound;       // game sound slot of a shot, -1 none
        short attackdelay; // ms before the next shot
        short damage;      // of one hit
        short projspeed;   // 0: the hit is decided along a ray at once
        short particle;    // the glowing ball of a monster's gun; such a ball never explodes
        short kick;        // the shooter's recoil
        short range;       // reach of an instant shot, 0 unlimited
        const char *name;
        const char *modelfolder; // null for the monsters' guns and the barrel
    };

    // 0..6 the players' guns, 7..10 the monsters', 11 an exploding barrel
    enum { gunfireball = 7, guniceball, gunslimeball, gunbite, gunbarrel };
    extern const gunrow guntable[guncount];

    // a gun number that indexes the table
    inline bool isgun(int gun) { return gun >= 0 && gun < guncount; }
    // a gun a player carries
    inline bool isplayergun(int gun) { return gun >= gunfist && gun <= gunpistol; }
}
