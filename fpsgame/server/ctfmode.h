// The capture-the-flag modes' rules: flags that teams take home. The
// dispatcher hands over what clients send about flags through the entry
// points below; the flags and their rules come with the modes themselves.
#pragma once
#include "util/geom.h"
#include "fpsgame/server/servmode.h"

namespace fps
{
    // the mode's data, apart from its rules
    struct ctfstate
    {
    };

    struct ctfservmode : ctfstate, servmode
    {
        explicit ctfservmode(fpsserver &server) : servmode(server) {}

        // flag i of a client's flag list: its team (1 good, 2 evil) and home
        void addflag(int i, int team, const vec3 &pos) {}
        // the end of a client's flag list
        void flaglistdone() {}
        // a client touches a flag
        void takeflag(servclient &ci, int flag) {}
    };
}
