// Choosing the gun in hand: the fallback order when a gun runs dry, the
// switch the server hears of, and the script commands that pick, step and
// cycle through the guns. Every command acts on the local player and only
// while it is alive.
#include <stdlib.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/guntable.h"

namespace fps
{
    // Decides which gun the local player holds and tells the server when it changes. The script
    // commands check that the player is alive, work out a gun number and hand it to switchgun, the
    // one place that changes the selection here. selectgun also serves a gun that has run dry,
    // falling back through a fixed order to the fist.
    enum { soundswitch = 8, soundrefused = 15 };

    static bool playing(const weaponstate *ws) { return ws->player1->lifestate == lifealive; }

    // a gun number of a command: empty means none (-1)
    static int gunargument(const char *text) { return text[0] ? atoi(text) : -1; }

    static void refused(weaponstate *ws) { ws->cl.engine->startsound(soundrefused, nullptr); }

    // One argument out of range rejects the whole call, while -1 just skips its place. The gun in
    // hand is passed over, so asking for 2 and 3 while holding 2 moves on to 3 if it has
    // ammunition.
    void weaponstate::selectgun(int first, int second, int third)
    {
        fpsplayer &d = *player1;
        if(d.lifestate != lifealive) return;
        int wanted[3] = { first, second, third };
        for(int g : wanted) if(g < -1 || g >= guncount) return;
        int s = d.selectedgun;
        for(int g : wanted)
        {
            if(g < 0 || g == s || d.ammo[g] <= 0) continue;
            switchgun(g);
            return;
        }
        static const int fallback[] = { gunchaingun, gunrocket, gunshotgun, gunrifle, gungrenade, gunpistol };
        for(int g : fallback)
        {
            if(g == s || d.ammo[g] <= 0) continue;
            switchgun(g);
            return;
        }
        switchgun(gunfist);
    }

    // Ammunition and range are not checked here, so callers must do it. Choosing the gun already
    // in hand sends no message and plays no sound.
    void weaponstate::switchgun(int gun)
    {
        fpsplayer &d = *player1;
        if(gun != d.selectedgun)
        {
            cl.com.sendgamemessage(msgweaponswitch, "ri", gun);
            cl.engine->startsound(soundswitch, &d.pos);
        }
        d.selectedgun = gun;
    }

    void weaponstate::weapon(weaponstate *ws, char *a, char *b, char *c)
    {
        if(!playing(ws)) return;
        ws->selectgun(gunargument(a), gunargument(b), gunargument(c));
    }

    void weaponstate::getweapon(weaponstate *ws)
    {
        if(playing(ws)) returnint(ws->player1->selectedgun);
    }

    void weaponstate::setweapon(weaponstate *ws, int *gun, int *force)
    {
        // The number comes from a script, so it must be checked before it indexes the ammunition.
        if(!playing(ws) || !isplayergun(*gun)) return;
        if(!*force && ws->player1->ammo[*gun] <= 0)
        {
            refused(ws);
            return;
        }
        ws->switchgun(*gun);
    }

    void weaponstate::nextweapon(weaponstate *ws, int *dir, int *force)
    {
        if(!playing(ws)) return;
        const fpsplayer &d = *ws->player1;
        // Going back is written as guncount - 1 steps forward, which keeps the remainder from
        // turning negative.
        int step = *dir < 0 ? guncount - 1 : 1, gun = d.selectedgun;
        for(int i = 0; i < guncount; i++)
        {
            gun = (gun + step) % guncount;
            if(*force || d.ammo[gun] > 0) break;
        }
        // The last of the guncount steps lands on the starting gun, so ending there means no other
        // gun qualified.
        if(gun == d.selectedgun) refused(ws);
        else ws->switchgun(gun);
    }

    void weaponstate::cycleweapon(weaponstate *ws, char *a, char *b, char *c, char *d, char *e)
    {
        if(!playing(ws)) return;
        const fpsplayer &p = *ws->player1;
        int guns[5], count = 0;
        for(const char *text : { a, b, c, d, e }) if(text[0]) guns[count++] = atoi(text);
        // If the gun in hand is not listed, -1 makes the search below start at the first entry.
        // With 2, 3 and 5 listed and 3 in hand, the order is 5, 2, 3. An empty list goes straight
        // to the refusal.
        int current = -1;
        for(int i = 0; i < count; i++) if(guns[i] == p.selectedgun) { current = i; break; }
        for(int i = 1; i <= count; i++)
        {
            int gun = guns[(current + i) % count];
            if(!isgun(gun) || p.ammo[gun] <= 0) continue;
            ws->switchgun(gun);
            return;
        }
        refused(ws);
    }
}
