// The capture modes' rules: bases that teams take and hold. The dispatcher
// hands over what clients send about bases through the entry points below;
// the bases, scores and their rules come with the capture modes themselves.
#pragma once
#include "util/geom.h"
#include "fpsgame/server/servmode.h"

namespace fps
{
    // the mode's data, apart from its rules
    struct capturestate
    {
    };

    struct captureservmode : capturestate, servmode
    {
        explicit captureservmode(fpsserver &server) : servmode(server) {}

        // one base of a client's base list: its ammunition attribute and position
        void addbase(int ammoattribute, const vec3 &pos) {}
        // the end of a client's base list
        void baselistdone() {}
        // a client asks its base for ammunition
        void requestammo(servclient &ci) {}
    };
}
