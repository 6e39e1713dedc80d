// The client's guns, shots, projectiles and bouncers (gibs, debris,
// grenades). For now it holds its settings and registers its commands; the
// shooting itself comes with the weapon rules.
#pragma once
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;
    struct fpsplayer;

    struct weaponstate
    {
        fpsclient &cl;
        fpsplayer *&player1;
        intsetting maxdebris{ "maxdebris", 10, 25, 1000, bitpersistent };
        intsetting maxbarreldebris{ "maxbarreldebris", 5, 10, 1000, bitpersistent };
        intsetting blood{ "blood", 0, 1, 1, bitpersistent };
        commandobject getweaponcmd{ "getweapon", getweapon, "", this };
        commandobject nextweaponcmd{ "nextweapon", nextweapon, "ii", this };
        commandobject setweaponcmd{ "setweapon", setweapon, "ii", this };
        commandobject cycleweaponcmd{ "cycleweapon", cycleweapon, "sssss", this };
        commandobject weaponcmd{ "weapon", weapon, "sss", this };

        weaponstate(fpsclient &cl, fpsplayer *&player1) : cl(cl), player1(player1) {}

        static void getweapon(weaponstate *ws) {}
        static void nextweapon(weaponstate *ws, int *dir, int *force) {}
        static void setweapon(weaponstate *ws, int *gun, int *force) {}
        static void cycleweapon(weaponstate *ws, char *a, char *b, char *c, char *d, char *e) {}
        static void weapon(weaponstate *ws, char *a, char *b, char *c) {}
    };
}
