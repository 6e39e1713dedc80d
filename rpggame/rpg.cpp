// The role-playing module's entry into the engine. It plays alone: its
// network and server halves answer with nothing or a constant. For now the
// client names its files and the engine's entity kinds and owns the player.
#include "engine/shell/leastmodule.h"
#include "engine/physics/physics.h"
#include "engine/world/world.h"

namespace rpg
{
    struct rpgdummycom : leastmodule::leastcom
    {
        // a single-player module: map requests load the map directly
        void requestmap(const char *name) override { loadmap(name, nullptr); }
    };

    struct rpgclient : leastmodule::leastclient
    {
        leastmodule::engineentities entities;
        rpgdummycom com;
        // the local player, also the camera
        dynent playerrecord;

        rpgclient() : leastclient("rpg", "rpg_01", "rpg_config.cfg", "data/defaults.cfg", "rpg_autoexec.cfg") {}

        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return &com; }
        // This frame's physics: the clock first, then every body the module moves.
        void movebodies()
        {
            beginphysicsframe();
            moveentityframe(&playerrecord, 20, true);
        }
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override
        {
            movebodies();
            updatemodeltriggers();
        }
        dynent *dynentat(int index) override { return index == 0 ? &playerrecord : nullptr; }
        int dynentcount() const override { return 1; }
        // until the game's own map start lands, the player starts where the engine picks
        void mapstarted(const char *name) override
        {
            leastclient::mapstarted(name);
            pickspawnpoint(&playerrecord, -1, 0);
        }
    };

    struct rpgdummyserver : leastmodule::leastserver
    {
        rpgdummyserver()
        {
            identity = "foo";
            master = "localhost";
            gport = iport = 0;
        }
    };

    struct rpggame : igame
    {
        igameclient *createclient() override { return new rpgclient; }
        igameserver *createserver() override { return new rpgdummyserver; }
    };

    rpggame module;
    gamemoduleregistration registration("rpg", &module);
}
