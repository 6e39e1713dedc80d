// The capture modes' rules: bases that teams take by standing in them, hold
// for points and draw ammunition from. The dispatcher hands over what clients
// send about bases through the entry points below.
#pragma once
#include "util/geom.h"
#include "util/text.h"
#include "util/containers.h"
#include "fpsgame/capturerules.h"
#include "fpsgame/server/servmode.h"

namespace fps
{
    enum
    {
        maxbaseammo = 5 // packs a base stores
    };

    struct basestate
    {
        vec3 position;
        fixedstring owner, enemy;
        int ammogroup = 0, ammotype = 0, ammo = 0;
        int owners = 0, enemies = 0, converted = 0;
        int capturetime = -1; // seconds held by the owner, -1 until first taken
    };

    struct teamscorestate
    {
        fixedstring team;
        int score = 0;
    };

    // the mode's data, apart from its rules
    struct capturestate
    {
        dynarray<basestate> bases;
        dynarray<teamscorestate> scores;

        // the team's record; a missing team is added with 0
        teamscorestate &findscore(const char *team);
    };

    struct captureservmode : capturestate, servmode
    {
        bool waitingbases = false;

        explicit captureservmode(fpsserver &server) : servmode(server) {}

        // one base of a client's base list: its ammunition attribute and position
        void addbase(int ammoattribute, const vec3 &pos);
        // the end of a client's base list
        void baselistdone();
        // a client asks its base for ammunition
        void requestammo(servclient &ci);

        void movebases(const char *team, const vec3 &oldpos, const vec3 &newpos);
        void sendbasestate(int i);
        void sendscore(const teamscorestate &t);

        void playerjoined(servclient &ci) override;
        void playerleft(servclient &ci, bool disconnecting) override;
        void playermoved(servclient &ci, const vec3 &oldpos, const vec3 &newpos) override;
        void playerspawned(servclient &ci) override;
        void playerdied(servclient &victim, servclient *killer) override;
        void teamswitched(servclient &ci, const char *oldteam, const char *newteam) override;
        void writeinitial(servclient *ci, bytebuffer &p, bool connecting) override;
        void tick() override;
        void restart(bool emptymap) override;

    private:
        void enterbase(basestate &b, const char *team);
        void convert(int i, int seconds);
        void hold(int i, int seconds);
        void regenerate(basestate &b, int seconds);
    };
}
