// Drawing of players and game objects. For now its settings are registered;
// the drawing comes with the player models.
#pragma once
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;

    struct fpsrender
    {
        fpsclient &cl;
        intsetting playermodel{ "playermodel", 0, 0, 2, bitpersistent };
        intsetting testquad{ "testquad", 0, 0, 1, 0 };
        intsetting testarmour{ "testarmour", 0, 0, 1, 0 };
        intsetting teamskins{ "teamskins", 0, 0, 1, bitpersistent };

        explicit fpsrender(fpsclient &cl) : cl(cl) {}
    };
}
