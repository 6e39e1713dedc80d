// Boxes, barrels, platforms and elevators: map entities that become bodies
// of the game in the single-player modes. The record and the effect of a
// shot on one are here; placing, moving and the "platform" command come with
// the movables' own rules.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "engine/physics/physics.h"

namespace fps
{
    struct fpsclient;
    struct movableset;

    enum { entbox = 26, entbarrel = 27, entplatform = 28, entelevator = 29 };

    struct movable : dynent
    {
        int enttype;       // box, barrel, platform or elevator
        int mapmodel;      // slot of the map model
        int health = 0;    // barrels only
        int weight = 25;   // a hit pushes by damage x 80 / weight
        int exploding = 0; // game time at which a barrel caught in a blast goes off, 0 none
        int tag = 0, direction = 0; // platforms and elevators
        movableset *owner = nullptr;
    };

    struct movableset
    {
        fpsclient &cl;
        dynarray<movable *> objects;
        commandobject platformcmd{ "platform", platform, "ii", this };

        explicit movableset(fpsclient &cl) : cl(cl) {}
        ~movableset()
        {
            while(!objects.empty()) delete objects.pop();
        }
        movableset(const movableset &) = delete;
        movableset &operator=(const movableset &) = delete;

        static void platform(movableset *ms, int *tag, int *newdir) {}

        // the movable that is this body, null for any other
        movable *find(const dynent *d) const
        {
            for(movable *m : objects) if(m == d) return m;
            return nullptr;
        }
        // a shot or blast: boxes and barrels are pushed, barrels lose health and go off
        void hit(movable &m, int damage, dynent *at, const vec3 &dir, int gun);
        // the frame's movement of platforms, elevators and barrels comes with their rules
        void updatemovables(int time) {}
        // the map's movables for a mode come with their rules as well
        void rebuild(int mode) {}
    };
}
