// Game modes: one signed number that the client and the server both keep for
// the current map. It picks the loadout, whether items, bases or flags exist,
// whether players form teams and how they respawn; every part asks through the
// named tests here, so all of them ask the same question the same way.
#pragma once

namespace fps
{
    enum { firstgamemode = -5, lastgamemode = 18, gamemodecount = lastgamemode - firstgamemode + 1 };

    // display names of -5..18, indexed by mode + 5
    extern const char *const modenametable[gamemodecount];
    // "unknown" outside -5..18
    const char *modename(int mode);

    inline bool ismultiplayermode(int m) { return (unsigned int)m <= (unsigned int)lastgamemode; }
    inline bool issingleplayermode(int m) { return m == -5 || m == -4 || m == -2 || m == -1; }
    inline bool isclassicsp(int m) { return m == -2 || m == -5; }
    inline bool isdmsp(int m) { return m == -1 || m == -4; }
    inline bool isslowmotion(int m) { return m == -5 || m == -4; }
    inline bool isdemoplayback(int m) { return m == -3; }
    inline bool iscoopedit(int m) { return m == 1; }
    inline bool isteammode(int m) { return (m >= 3 && m <= 11 && (m & 1)) || (m >= 12 && m <= 14) || m == 17 || m == 18; }
    inline bool isinstagib(int m) { return m == 4 || m == 5 || m == 8 || m == 9 || m == 13 || m == 16 || m == 18; }
    inline bool isefficiency(int m) { return m == 6 || m == 7; }
    inline bool isarena(int m) { return m >= 8 && m <= 11; }
    inline bool istactics(int m) { return m == 10 || m == 11; }
    inline bool iscapture(int m) { return m >= 12 && m <= 14; }
    inline bool isregencapture(int m) { return m == 14; }
    inline bool isassassin(int m) { return m == 15 || m == 16; }
    inline bool isctf(int m) { return m == 17 || m == 18; }
    inline bool isnoitems(int m) { return (m >= 4 && m <= 11) || m == 13 || m == 14 || m == 16 || m == 18 || m == -3; }
}
