// The display names of the game modes.
#include "fpsgame/gamemodes.h"

namespace fps
{
    // Turns a mode number into its display name through a table laid out in mode order.
    const char *const modenametable[gamemodecount] = {
        "slowmo SP", "slowmo DMSP", "demo", "SP", "DMSP",
        "ffa/default", "coopedit", "ffa/duel", "teamplay", "instagib", "instagib team", "efficiency",
        "efficiency team", "insta arena", "insta clan arena", "tactics arena", "tactics clan arena", "capture",
        "insta capture", "regen capture", "assassin", "insta assassin", "ctf", "insta ctf"
    };

    // The range test comes before the table read; mode 0 then reads row 5, "ffa/default".
    const char *modename(int mode)
    {
        if(mode < firstgamemode || mode > lastgamemode) return "unknown";
        return modenametable[mode - firstgamemode];
    }
}
