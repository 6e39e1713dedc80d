// Drawing of players and game objects once a scene pass: remote players with
// their colours, held guns, attachments and overhead names, the local player
// in third person, movables, item models, bouncers, rockets, then the planets.
// The choice of what to draw is split from the drawing so tests read it.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "engine/models/models.h"
#include "util/containers.h"

namespace fps
{
    struct fpsclient;
    struct fpsplayer;

    // one row of player models: the models, held gun, attachments and icons
    struct playermodelinfo
    {
        const char *model, *bluemodel, *redmodel, *vwep, *quad, *armour[3], *icon, *blueicon, *redicon;
    };
    enum { playermodelrows = 3 };
    extern const playermodelinfo playermodels[playermodelrows];
    // the held-gun models of guns 0..6
    extern const char *const vwepnames[7];

    enum { colourplain = 0, colourblue = 1, colourred = 2 };

    // everything a drawn player passes to the character drawing
    struct playerdraw
    {
        const char *model;
        modelattachment attachments[4]; // ends with an empty record
        int attachmentcount = 0;
        int attack, attackdelay, lastaction, lastpain;
    };

    struct fpsrender
    {
        fpsclient &cl;
        intsetting playermodel{ "playermodel", 0, 0, 2, bitpersistent };
        intsetting testquad{ "testquad", 0, 0, 1, 0 };
        intsetting testarmour{ "testarmour", 0, 0, 1, 0 };
        intsetting teamskins{ "teamskins", 0, 0, 1, bitpersistent };
        dynarray<fpsplayer *> bestplayers;
        dynarray<const char *> bestteams;

        explicit fpsrender(fpsclient &cl) : cl(cl) {}

        const playermodelinfo &getplayermodelinfo() const { return playermodels[playermodel]; }
        void rendergame(int mode);
        void renderplayer(fpsplayer *d, const playermodelinfo &row, int colour);

        // the choices of the drawing
        void planplayer(const fpsplayer &d, const playermodelinfo &row, int colour, playerdraw &out) const;
        int remotecolour(fpsplayer *d, int mode) const;
        // gibbed players are not drawn: their pieces are
        static bool torn(const fpsplayer &d);
        // the name text above a remote player, into its own field
        void makeoverheadtext(fpsplayer &d) const;
        // the winners at intermission
        void findwinners(int mode);

    private:
        void drawremoteplayers(int mode, const playermodelinfo &row);
        void drawmonsters();
        void drawentities();
        void drawbouncers();
        void drawrockets();
    };
}
