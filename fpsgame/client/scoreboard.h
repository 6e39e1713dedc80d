// The scoreboard window. For now its settings and the "showscores" key
// command are registered; the window comes with the scoreboard itself.
#pragma once
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;

    struct scoreboard
    {
        fpsclient &cl;
        intsetting scoreboard2d{ "scoreboard2d", 0, 1, 1, bitpersistent };
        intsetting showclientnum{ "showclientnum", 0, 0, 1, bitpersistent };
        intsetting showpj{ "showpj", 0, 1, 1, bitpersistent };
        intsetting showping{ "showping", 0, 1, 1, bitpersistent };
        intsetting showspectators{ "showspectators", 0, 1, 1, bitpersistent };
        intsetting highlightscore{ "highlightscore", 0, 1, 1, bitpersistent };
        intsetting showconnecting{ "showconnecting", 0, 0, 1, bitpersistent };
        commandobject showscorescmd{ "showscores", showscores, "D", this };

        bool shown = false;

        explicit scoreboard(fpsclient &cl) : cl(cl) {}
        void show() { shown = true; }
        void hide() { shown = false; }

        static void showscores(scoreboard *sb, int *down) {}
    };
}
