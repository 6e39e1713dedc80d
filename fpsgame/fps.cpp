// The shooter module's entry into the engine. For now it names its files and
// the engine's entity kinds, owns the player, drives the client connection and
// answers every other event with nothing; the game itself grows here.
#include "engine/shell/leastmodule.h"
#include "engine/physics/physics.h"
#include "engine/world/map.h"
#include "engine/world/entedit.h"
#include "engine/net/net.h"
#include "fpsgame/planet/planetset.h"

namespace fps
{
    struct fpsclientcom : leastmodule::leastcom
    {
        // until the game protocol lands, a local map request loads the map at once
        void requestmap(const char *name) override { loadmap(name, nullptr); }
    };

    // the shooter's entity kinds by name, up to the planets
    struct fpsentities : leastmodule::engineentities
    {
        const char *entitytypename(int type) override
        {
            static const char *const names[] = {
                "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight",
                "shells", "bullets", "rockets", "riflerounds", "grenades", "cartridges", "health", "healthboost",
                "greenarmour", "yellowarmour", "quaddamage", "teleport", "teledest", "monster", "carrot", "jumppad",
                "base", "respawnpoint", "box", "barrel", "platform", "elevator", "flag", "planet"};
            return type >= 0 && type < int(sizeof(names) / sizeof(names[0])) ? names[type] : "";
        }
    };

    struct fpsclient : leastmodule::leastclient
    {
        fpsentities entities;
        fpsclientcom clientcom;
        // the local player, also the camera
        dynent playerrecord;
        planetset planets;

        fpsclient() : leastclient("fps", "metl4", "config.cfg", "data/defaults.cfg", "autoexec.cfg"), planets(this) {}

        const char *serverlistfile() override { return "servers.cfg"; }
        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return &clientcom; }
        // the module drives the connection: it reads what the server sent each frame
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override
        {
            serviceclient();
            updatemodeltriggers();
            planets.frameupdate(framestep);
        }
        void prepareedit() override
        {
            planets.loadplanets();
            resetmodeltriggers();
        }
        // until the game's own spawning lands, the player starts where the engine picks
        void mapstarted(const char *name) override
        {
            pickspawnpoint(&playerrecord, -1, 0);
            planets.loadplanets();
        }
        float hudheightfraction() override { return 11.0f / 12.0f; }
        // the player, then the planet entities
        dynent *dynentat(int index) override { return index == 0 ? &playerrecord : planets.dynentat(index - 1); }
        int dynentcount() override { return 1 + planets.dynentcount(); }
        // the planets come last; their pass draws the scene again through here
        void drawgameobjects() override
        {
            if(planets.planetpass) return;
            planets.renderpass();
        }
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
