// The client's record of one player: the physics body, the game state it
// carries and the client's bookkeeping of that player (its number on the
// server, timings, scores of the current map, names).
#pragma once
#include "engine/physics/physics.h"
#include "util/text.h"
#include "fpsgame/playerstate.h"

struct editclip;

namespace fps
{
    // the life state between a spawn and the first position that follows it
    enum { lifespawning = 2 };

    struct fpsplayer : dynent, playerstate
    {
        int knockbackweight = 100; // a hit pushes by damage x 80 / this
        int clientnumber = -1;
        int privilegelevel = 0;
        int lastpositiontime = 0, smoothedlag = 0, pingtime = 0;
        int lifenumber = 0;        // a new number means a new life
        int deathtime = 0;
        int lastshottime = 0, lastshotgun = gunpistol;
        bool attackheld = false;
        int lasttaunttime = 0;
        int lasttriggertype = -1, lasttriggertime = 0; // the teleport or jump pad set off last
        int capturebase = -1;
        int overkill = 0;          // damage beyond zero health at the last death
        int fragcount = 0, deathcount = 0, damagedealt = 0, damagepossible = 0;
        editclip *editclipboard = nullptr; // this player's edits received in cooperative editing
        float smoothyawdelta, smoothpitchdelta, smoothyaw, smoothpitch;
        int smoothstart = -1;      // 0 or less: no view smoothing
        fixedstring playername = "", teamname = "", overheadtext = "";

        fpsplayer();
        ~fpsplayer();
        fpsplayer(const fpsplayer &) = default;
        fpsplayer &operator=(const fpsplayer &) = default;
    };

    // what every spawn does before the mode's loadout; the life state stays
    void resetforspawn(fpsplayer &d);
}
