// Boxes, barrels, platforms and elevators: map entities that become bodies
// of the game in the single-player modes. Boxes and barrels are pushed by
// shots and fall, barrels go off, platforms travel along their yaw and
// elevators up and down, carrying what stands on them.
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

    // What the movables ask of physics and the model slots beyond the
    // client's engine object; a test puts a recording one in its place.
    struct movablephysics
    {
        virtual ~movablephysics() {}
        // sized from the slot's model when the slot names one, settled into
        // the map at its position and entered in the cell cache
        virtual void place(dynent *d, int mapmodel);
        // the cell cache is about to lose bodies
        virtual void forgetbodies();
        // one slice of a platform's travel with what rides on it; false when blocked
        virtual bool shiftplatform(dynent *p, const vec3 &offset);
    };
    movablephysics &thephysics();

    struct movableset
    {
        fpsclient &cl;
        dynarray<movable *> objects;
        movablephysics *physics = &thephysics();
        commandobject platformcmd{ "platform", platform, "ii", this };

        explicit movableset(fpsclient &cl) : cl(cl) {}
        ~movableset()
        {
            while(!objects.empty()) delete objects.pop();
        }
        movableset(const movableset &) = delete;
        movableset &operator=(const movableset &) = delete;

        // drives the platforms and elevators of a tag: 0 stops a tagged one or
        // turns an untagged one around, 1 and -1 send it along its way or back
        static void platform(movableset *ms, int *tag, int *newdir);

        // the movable that is this body, null for any other
        movable *find(const dynent *d) const
        {
            for(movable *m : objects) if(m == d) return m;
            return nullptr;
        }
        // a shot or blast: boxes and barrels are pushed, barrels lose health and go off
        void hit(movable &m, int damage, dynent *at, const vec3 &dir, int gun);
        // the frame's travel of platforms and elevators, falls of boxes and barrels, delayed blasts
        void updatemovables(int time);
        // the map's movables for a mode: none outside the single-player modes
        void resetmovables(int mode);

    private:
        void makemovable(const mapentity &e);
        void moveplatform(movable &m, int time);
        void movebody(movable &m);
        bool standsonpresent(const dynent *d) const;
    };
}
