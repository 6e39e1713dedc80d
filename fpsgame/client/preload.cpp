// The models the shooter draws, loaded with the map so that no frame of play
// waits for one: first-person and held guns, gibs, projectiles and debris,
// the player models of the chosen row, the item models, and those of the mode.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "engine/models/models.h"

namespace fps
{
    // Builds the list of model names a game mode needs, then fetches each of them. Gathering the
    // names is kept apart from loading, so the list depends only on the mode, the player model row
    // and the fixed tables. Names are appended without a check for duplicates.
    static const char *const monstermodels[] = {
        "monster/ogro", "monster/rhino", "monster/rat", "monster/slith", "monster/bauul", "monster/hellpig",
        "monster/knight", "monster/goblin", "monster/spider"
    };

    // Formats straight into the new entry. A format may use the text, the number, both or neither,
    // as unused arguments are ignored: "%sdebris/debris0%d" with "barrel" and 2 gives
    // "barreldebris/debris02".
    static void add(dynarray<modelname> &out, const char *format, const char *part = "", int n = 0)
    {
        formatfixed(out.appendnew().name, format, part, n);
    }

    void preloadmodelnames(int mode, int playermodelrow, dynarray<modelname> &out)
    {
        for(int g = gunfist; g <= gunpistol; g++)
        {
            const char *folder = guntable[g].modelfolder;
            add(out, "hudguns/%s", folder);
            add(out, "hudguns/%s/blue", folder);
            add(out, "vwep/%s", folder);
        }
        add(out, "gibc");
        add(out, "gibh");
        add(out, "projectiles/grenade");
        add(out, "projectiles/rocket");
        for(int i = 1; i <= 4; i++) add(out, "%sdebris/debris0%d", "", i);
        for(int i = 1; i <= 4; i++) add(out, "%sdebris/debris0%d", "barrel", i);
        // The row indexes the table unchecked, so the caller must pass a valid one.
        const playermodelinfo &row = playermodels[playermodelrow];
        const char *const rownames[8] = { row.model, row.bluemodel, row.redmodel, row.vwep, row.quad,
                                          row.armour[0], row.armour[1], row.armour[2] };
        // Rows may leave entries null, and those are skipped.
        for(const char *name : rownames) if(name) add(out, "%s", name);
        for(const char *name : itemmodelnames) if(name) add(out, "%s", name);
        // The mode tests form a chain, so at most one set of extra models is added, capture being
        // asked first.
        if(iscapture(mode))
        {
            add(out, "base/neutral");
            add(out, "base/red");
            add(out, "base/blue");
        }
        else if(isctf(mode))
        {
            add(out, "flags/red");
            add(out, "flags/blue");
        }
        else if(issingleplayermode(mode)) for(const char *name : monstermodels) add(out, "%s", name);
    }

    void fpsclient::preloadmodels()
    {
        dynarray<modelname> names;
        preloadmodelnames(playmode, render.playermodel, names);
        for(const modelname &m : names) fetchmodel(m.name, -1, true);
    }
}
