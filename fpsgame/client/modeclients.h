// The client sides of the capture, assassin and capture-the-flag modes. For
// now the capture client's settings and command are registered; the modes
// come with their own rules.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include <string.h>
#include "util/containers.h"
#include "util/bytebuffer.h"
#include "util/text.h"

namespace fps
{
    struct fpsclient;

    struct clientteamscore
    {
        fixedstring team;
        int score = 0;
    };

    struct captureclient
    {
        fpsclient &cl;
        dynarray<clientteamscore> scores; // as the server announces them
        intsetting capturetether{ "capturetether", 0, 1, 1, bitpersistent };
        intsetting autorepammo{ "autorepammo", 0, 1, 1, bitpersistent };
        commandobject repammocmd{ "repammo", repammo, "", this };

        explicit captureclient(fpsclient &cl) : cl(cl) {}

        static void repammo(captureclient *cc) {}

        // the score of a team, added with 0 when missing
        clientteamscore &findscore(const char *team)
        {
            for(clientteamscore &s : scores) if(!strcmp(s.team, team)) return s;
            clientteamscore &s = scores.appendnew();
            copyfixed(s.team, team);
            return s;
        }
    };

    struct fpsplayer;

    // the players the local one hunts and the ones that hunt it, as the
    // server tells them, and the radar that shows both; see assassinclient.cpp
    struct assassinmodeclient
    {
        fpsclient &cl;
        dynarray<fpsplayer *> targets, hunters; // each player at most once
        float radarrange = 0;
        explicit assassinmodeclient(fpsclient &cl) : cl(cl) {}

        bool istarget(fpsplayer *d) const { return targets.find(d) >= 0; }
        bool ishunter(fpsplayer *d) const { return hunters.find(d) >= 0; }

        // a fresh map: empty lists, and a range that spans its spawn points and items
        void setupmap();
        // the server's target and hunter messages; false for another type
        bool readmessage(int type, bytebuffer &p);
        // a player about to be freed leaves both lists
        void removeplayer(fpsplayer *d);
        // the range the radar shows: its own, within the player's cap
        float shownrange() const;
        // one blip per player of the list on the radar square at x, y
        void drawblips(const dynarray<fpsplayer *> &list, float x, float y, float size, float range) const;
        // one square of the bound texture
        static void drawsquare(float x, float y, float size);
    };

    struct clientflag
    {
        int team = 0, score = 0; // team 1 good, 2 evil
    };

    struct ctfmodeclient
    {
        fpsclient &cl;
        dynarray<clientflag> flags;
        explicit ctfmodeclient(fpsclient &cl) : cl(cl) {}
    };
}
