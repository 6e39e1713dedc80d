// What every player carries, on the client and in the server's records alike:
// health, armour, quad damage, the gun in hand and the ammunition of each gun;
// the item table with the effect of each pickup, and the loadout each game
// mode hands out at a spawn.
#pragma once

namespace fps
{
    // gun numbers; 7 to 11 are the monsters' and barrels' attacks
    enum { gunfist = 0, gunshotgun, gunchaingun, gunrocket, gunrifle, gungrenade, gunpistol, guncount = 12 };

    // the item entity types, each a row of itemtable
    enum
    {
        itemshells = 8, itembullets, itemrockets, itemriflerounds, itemgrenades, itemcartridges, itemhealth,
        itemhealthboost, itemgreenarmour, itemyellowarmour, itemquaddamage,
        firstitemtype = itemshells, lastitemtype = itemquaddamage, itemtypecount = lastitemtype - firstitemtype + 1
    };

    struct itemrow
    {
        const char *name; // the entity's name
        int amount;       // added by one pickup
        int maximum;
        int sound;        // game sound slot of the pickup
        const char *shortname;
        int info;         // ammunition: the gun; armour: its kind; else 0
    };
    extern const itemrow itemtable[itemtypecount];

    // 19 ints on purpose: the order is the one both halves keep
    struct playerstate
    {
        int health = 100, healthlimit = 100;
        int armour = 0, armourkind = 0; // kind 0 basic, 1 green, 2 yellow
        int quadtimeleft = 0;           // ms
        int selectedgun = gunpistol, gunwaittime = 0;
        int ammo[guncount] = { 1 };     // the fist never runs out

        // the fresh values every life starts from before the mode's loadout
        void freshlife()
        {
            health = healthlimit;
            armour = armourkind = quadtimeleft = gunwaittime = 0;
            selectedgun = gunpistol;
            for(int &a : ammo) a = 0;
            ammo[gunfist] = 1;
        }
    };

    // one pickup of an item type; other types change nothing
    void applyitempickup(playerstate &s, int type);
    // the loadout of a game mode, added to a freshly reset state
    void applyspawnstate(playerstate &s, int mode);
}
