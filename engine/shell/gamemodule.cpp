// The registry of game modules and the start of the chosen one.
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

igameserver *gameserver = nullptr;
igameclient *gameclient = nullptr;
iclientcom *gameclientcom = nullptr;
icliententities *gameentities = nullptr;

// a plain pointer: it is zero before any static constructor runs, so modules
// may register from their own static initialisers in any order
hashmap<const char *, igame *> *gamemodules = nullptr;
dynarray<char *> pendingoptions;

// the player's own record says it; without one the player counts as alive
int igameclient::localplayerlifestate() const
{
    // dynentat hands the record out to be changed; here it is only read
    const dynent *d = const_cast<igameclient *>(this)->dynentat(0);
    return d ? int(d->lifestate) : int(lifealive);
}

void registergamemodule(const char *name, igame *module)
{
    if(!gamemodules) gamemodules = new hashmap<const char *, igame *>(1024);
    *gamemodules->lookup(name, true) = module;
}

void startgamemodule(const char *name)
{
    igame **found = gamemodules ? gamemodules->lookup(name) : nullptr;
    if(!found || !*found) fatalerror("cannot start game module: %s", name);
    igame *module = *found;
    // the server first: the client may ask it things while it is built
    gameserver = module->createserver();
    gameclient = module->createclient();
    gameclientcom = nullptr;
    gameentities = nullptr;
    if(gameclient)
    {
        gameclientcom = gameclient->cominterface();
        gameentities = gameclient->entityinterface();
        gameclient->setup();
    }
    for(int i = 0; i < pendingoptions.length; i++)
    {
        char *option = pendingoptions[i];
        if(gameclient && gameclient->handleoption(option)) continue;
        if(gameserver && gameserver->handleoption(option)) continue;
        consoleprint(lineerror, "unknown command-line option: %s", option);
    }
}
