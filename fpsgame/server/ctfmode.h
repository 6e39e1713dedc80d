// The capture-the-flag modes' rules: the teams "good" and "evil" take each
// other's flags and score by bringing them to a flag of their own at home.
// The dispatcher hands over what clients send about flags through the entry
// points below.
#pragma once
#include "util/geom.h"
#include "util/containers.h"
#include "fpsgame/capturerules.h"
#include "fpsgame/server/servmode.h"

namespace fps
{
    struct flagstate
    {
        vec3 droploc = vec3(0, 0, 0), spawnloc = vec3(0, 0, 0);
        int team = 0, score = 0;
        int droptime = 0; // lastgameclock of the drop, 0 at home
        int owner = -1;   // the carrier's client number
    };

    // the mode's data, apart from its rules
    struct ctfstate
    {
        dynarray<flagstate> flags;
    };

    struct ctfservmode : ctfstate, servmode
    {
        bool waitingflags = false;

        explicit ctfservmode(fpsserver &server) : servmode(server) {}

        // flag i of a client's flag list: its team (1 good, 2 evil) and home
        void addflag(int i, int team, const vec3 &pos);
        // the end of a client's flag list
        void flaglistdone();
        // a client touches a flag
        void takeflag(servclient &ci, int flag);
        // every flag the client carries falls where it stands
        void dropflags(servclient &ci);

        void playerleft(servclient &ci, bool disconnecting) override;
        void playermoved(servclient &ci, const vec3 &oldpos, const vec3 &newpos) override;
        void playerdied(servclient &victim, servclient *killer) override;
        bool mayswitchteam(servclient &ci, const char *oldteam, const char *newteam) override;
        void teamswitched(servclient &ci, const char *oldteam, const char *newteam) override;
        void writeinitial(servclient *ci, bytebuffer &p, bool connecting) override;
        void tick() override;
        void restart(bool emptymap) override;
    };
}
