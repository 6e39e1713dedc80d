// Pickups and the loadout of each game mode.
#include "fpsgame/playerstate.h"
#include "fpsgame/gamemodes.h"
#include "util/files.h"
#include <initializer_list>

namespace fps
{
    // Holds what each pickup gives and fills a player's state from pickups and from the game mode
    // at a spawn. Rows follow the item type enum, since a type finds its row by subtracting the
    // first type. The six ammunition rows also follow guns 1 to 6, which lets the loadouts size
    // their ammunition from the same table.
    const itemrow itemtable[itemtypecount] = {
        { "shells", 10, 30, 9, "SG", gunshotgun },
        { "bullets", 20, 60, 9, "CG", gunchaingun },
        { "rockets", 5, 15, 9, "RL", gunrocket },
        { "riflerounds", 5, 15, 9, "RI", gunrifle },
        { "grenades", 10, 30, 9, "GL", gungrenade },
        { "cartridges", 30, 120, 9, "PI", gunpistol },
        { "health", 25, 100, 10, "H", 0 },
        { "healthboost", 10, 1000, 10, "MH", 0 },
        { "greenarmour", 100, 100, 11, "GA", 1 },
        { "yellowarmour", 200, 200, 11, "YA", 2 },
        { "quaddamage", 20000, 30000, 12, "Q", 0 },
    };

    static int atmost(int value, int limit) { return value < limit ? value : limit; }

    void applyitempickup(playerstate &s, int type)
    {
        if(type < firstitemtype || type > lastitemtype) return;
        const itemrow &r = itemtable[type - firstitemtype];
        switch(type)
        {
            case itemhealth: s.health = atmost(s.health + r.amount, s.healthlimit); break;
            case itemhealthboost:
                // The limit rises before the health, so the boost can be used at once: 95 of 100
                // becomes 105 of 110.
                s.healthlimit = atmost(s.healthlimit + r.amount, r.maximum);
                s.health = atmost(s.health + r.amount, s.healthlimit);
                break;
            case itemgreenarmour:
            case itemyellowarmour:
                // The cap is that of the new armour: green picked up over 150 yellow leaves 100
                // points, now of the green kind.
                s.armour = atmost(s.armour + r.amount, r.maximum);
                s.armourkind = r.info;
                break;
            case itemquaddamage: s.quadtimeleft = atmost(s.quadtimeleft + r.amount, r.maximum); break;
            default: s.ammo[r.info] = atmost(s.ammo[r.info] + r.amount, r.maximum); break;
        }
    }

    // the amount of one pickup of a gun's ammunition (guns 1..6)
    static int ammoamount(int gun) { return itemtable[gun - gunshotgun].amount; }

    // two different random guns of shotgun..grenade launcher, the first in hand
    static void tacticsloadout(playerstate &s, int k)
    {
        s.ammo[gunpistol] = 80;
        int first = randomint(5) + 1;
        s.selectedgun = first;
        // With k at 2, rockets give 5 * 2 = 10.
        s.ammo[first] = ammoamount(first) * k;
        int second;
        // Draws again until the gun differs, so the second never overwrites the first.
        do second = randomint(5) + 1;
        while(second == first);
        s.ammo[second] = ammoamount(second) * k;
    }

    // Expects a state already reset by freshlife, because each branch sets only what its mode
    // changes and leaves the other ammunition alone.
    void applyspawnstate(playerstate &s, int m)
    {
        if(isdemoplayback(m))
        {
            s.selectedgun = gunfist;
            return;
        }
        // Mode 18 is caught here as an instagib mode, so of the two flag modes only 17 reaches the
        // armour further down.
        if((m >= 4 && m <= 14) || m == 16 || m == 18)
        {
            s.armour = 0;
            if(isinstagib(m))
            {
                s.health = 1;
                s.selectedgun = gunrifle;
                s.ammo[gunrifle] = 100;
            }
            else if(isregencapture(m))
            {
                s.armourkind = 1;
                s.selectedgun = gunpistol;
                s.ammo[gunpistol] = 40;
                s.ammo[gungrenade] = 1;
            }
            else
            {
                s.armourkind = 1;
                s.armour = 100;
                if(isefficiency(m))
                {
                    // Two pickups' worth each gives 20 shells, 10 rockets, 10 rifle rounds and 20
                    // grenades; the chaingun gets a single pickup, 20 bullets.
                    for(int gun : { gunshotgun, gunrocket, gunrifle, gungrenade }) s.ammo[gun] = ammoamount(gun) * 2;
                    s.ammo[gunchaingun] = ammoamount(gunchaingun);
                    s.selectedgun = gunchaingun;
                }
                else
                {
                    // tactics and capture
                    tacticsloadout(s, m == 12 ? 1 : 2);
                    // Added on top of the random guns, so a drawn grenade launcher has 20 + 1
                    // grenades.
                    if(m != 12) s.ammo[gungrenade]++;
                }
            }
            return;
        }
        if(isctf(m))
        {
            s.armourkind = 0;
            s.armour = 50;
        }
        s.ammo[gunpistol] = issingleplayermode(m) ? 80 : 40;
        s.ammo[gungrenade] = 1;
    }
}
