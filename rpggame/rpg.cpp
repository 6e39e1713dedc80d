// The role-playing module's entry into the engine, its entities and its null
// network and server halves: it plays alone, so they answer with nothing or
// a constant, and a map request loads the map at once.
#include "rpggame/rpg.h"
#include "engine/sound/sound.h"
#include "engine/driver/driver.h"

namespace rpg
{
    static void spawnname(rpgentities *ents, char *name)
    {
        rpgentity *e = ents->editedspawn;
        if(!e) return;
        memset(e->templatename, 0, templatenamesize);
        strncpy(e->templatename, name, templatenamesize - 1);
        ents->spawnat(*e);
    }

    rpgentities::rpgentities(rpgclient *client) : client(client), spawnnamecmd("spawnname", spawnname, "s", this) {}

    const char *rpgentities::entityinfotext(const mapentity &e)
    {
        return static_cast<const rpgentity &>(e).templatename;
    }

    const char *rpgentities::entitytypename(int type) const
    {
        static const char *const names[] = { "none?", "light", "mapmodel", "playerstart", "envmap",
                                             "particles", "sound", "spotlight", "spawn" };
        return type >= 0 && type < int(sizeof(names) / sizeof(names[0])) ? names[type] : "";
    }

    void rpgentities::saveextradata(const mapentity &e, char *buf) const
    {
        memcpy(buf, static_cast<const rpgentity &>(e).templatename, templatenamesize);
    }

    // the bytes come from a file: whatever they hold, the name ends inside them
    void rpgentities::loadextradata(mapentity &e, const char *buf)
    {
        char *name = static_cast<rpgentity &>(e).templatename;
        memcpy(name, buf, templatenamesize);
        name[templatenamesize - 1] = 0;
    }

    void rpgentities::triggeranimated(mapentity &e) { playnamedsound("free/rumble", &e.entpos, 0); }

    void rpgentities::fixupentity(mapentity &e)
    {
        editedspawn = static_cast<rpgentity *>(&e);
        if(e.entkind == entspawn) e.entattrs[0] = int16_t(int(client->player.yaw));
    }

    void rpgentities::spawnat(const rpgentity &e)
    {
        client->objset.spawn(e.templatename);
        client->objset.placeobject(e.entpos, e.entattrs[0]);
    }

    void rpgdummycom::requestmap(const char *name) { loadmap(name, nullptr); }

    struct rpggame : igame
    {
        igameclient *createclient() override { return new rpgclient; }
        igameserver *createserver() override { return new rpgdummyserver; }
    };

    static rpggame module;
    static gamemoduleregistration registration("rpg", &module);
}
