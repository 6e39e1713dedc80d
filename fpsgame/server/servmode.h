// The rules that differ between game modes live outside the server's core:
// each special mode is an object of a class derived from servmode, and the
// core calls the one that applies at fixed points of a match. Without one the
// defaults below hold.
#pragma once
#include "util/geom.h"
#include "util/bytebuffer.h"

namespace fps
{
    struct fpsserver;
    struct servclient;

    struct servmode
    {
        fpsserver &server;

        explicit servmode(fpsserver &server) : server(server) {}
        virtual ~servmode() {}

        virtual void playerjoined(servclient &ci) {}
        virtual void playerleft(servclient &ci, bool disconnecting) {}
        virtual void playermoved(servclient &ci, const vec3 &oldpos, const vec3 &newpos) {}
        virtual bool mayspawn(servclient &ci, bool connecting) { return true; }
        virtual void playerspawned(servclient &ci) {}
        virtual int fragscore(servclient &victim, servclient &killer);
        virtual void playerdied(servclient &victim, servclient *killer) {}
        virtual bool mayswitchteam(servclient &ci, const char *oldteam, const char *newteam) { return true; }
        virtual void teamswitched(servclient &ci, const char *oldteam, const char *newteam) {}
        // ci is null for a welcome written for nobody in particular
        virtual void writeinitial(servclient *ci, bytebuffer &p, bool connecting) {}
        virtual void tick() {}
        virtual void restart(bool emptymap) {}
        virtual void atintermission() {}
    };

    // -1 for a suicide or, in team modes, a team mate; else 1
    int defaultfragscore(const fpsserver &server, const servclient &victim, const servclient &killer);
}
