// A player record's defaults and the reset before each spawn.
#include "fpsgame/client/fpsplayer.h"

namespace fps
{
    fpsplayer::fpsplayer() { resetforspawn(*this); }

    // the edit clipboard goes with the record once the editor keeps clipboards per player
    fpsplayer::~fpsplayer() {}

    void resetforspawn(fpsplayer &d)
    {
        d.resetmotion();
        d.freshlife();
        d.lastshottime = 0;
        d.lastshotgun = gunpistol;
        d.attackheld = false;
        d.lasttaunttime = 0;
        d.lasttriggertype = -1;
        d.lasttriggertime = 0;
        d.capturebase = -1;
        d.overkill = 0;
    }
}
