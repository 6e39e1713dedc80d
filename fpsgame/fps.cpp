// The shooter module's entry into the engine. For now it names its files and
// the engine's entity kinds, owns the player, drives the client connection and
// answers every other event with nothing; the game itself grows here.
#include "engine/shell/leastmodule.h"
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include "engine/net/net.h"

namespace fps
{
    struct fpsclientcom : leastmodule::leastcom
    {
        // until the game protocol lands, a local map request loads the map at once
        void requestmap(const char *name) override { loadmap(name, nullptr); }
    };

    struct fpsclient : leastmodule::leastclient
    {
        leastmodule::engineentities entities;
        fpsclientcom clientcom;
        // the local player, also the camera
        dynent playerrecord;

        fpsclient() : leastclient("fps", "metl4", "config.cfg", "data/defaults.cfg", "autoexec.cfg") {}

        const char *serverlistfile() override { return "servers.cfg"; }
        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return &clientcom; }
        // the module drives the connection: it reads what the server sent each frame
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override
        {
            serviceclient();
            updatemodeltriggers();
        }
        void prepareedit() override { resetmodeltriggers(); }
        // until the game's own spawning lands, the player starts where the engine picks
        void mapstarted(const char *name) override
        {
            leastclient::mapstarted(name);
            pickspawnpoint(&playerrecord, -1, 0);
        }
        float hudheightfraction() override { return 11.0f / 12.0f; }
        dynent *dynentat(int index) override { return index == 0 ? &playerrecord : nullptr; }
        int dynentcount() override { return 1; }
    };

    struct fpsserver : leastmodule::leastserver
    {
        fpsserver() { master = "localhost/masterserver/"; }
        bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                               const dynarray<int> &attrs, int players) override
        {
            return attrs.length > 0 && attrs[0] == 256;
        }
    };

    struct fpsgame : igame
    {
        igameclient *createclient() override { return new fpsclient; }
        igameserver *createserver() override { return new fpsserver; }
    };

    fpsgame module;
    gamemoduleregistration registration("fps", &module);
}
