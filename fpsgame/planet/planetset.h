// The shooter's planets: every planet map entity (kind 31) names a planet
// file "packages/planet/<attribute 1>.conf"; the planet set reads it, makes a
// body for each planet it describes, draws them into a float target that a
// tone-mapping program puts on the screen, and keeps a slowly turning
// dynamic entity for each planet entity.  It is a part of the shooter client.
//
// The client calls it at these points only:
//   construction (with the client)   makes its planet log the current one
//   loadplanets()                     when a map has started and when edit mode is entered
//   frameupdate(framestep)            once a frame from the client's frame update
//   renderpass()                      from the client's game-object drawing, after everything else;
//                                     that drawing returns at once while planetpass is set
//   dynentcount(), dynentat(i)        the planet entities, served after the client's other dynents
#pragma once
#include "engine/planet/planet.h"
#include "engine/physics/physics.h"
#include "util/containers.h"
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;
    struct planetset;

    enum { entplanet = 31 };

    // a planet entity as a dynamic entity of the game
    struct planetdynent : dynent
    {
        int enttype = entplanet;
        int attr2 = 0;             // the entity's second attribute: its map-model slot
        planetset *owner = nullptr;
    };

    // what the pass needs of the frame it draws in
    struct planetview
    {
        float camera[3]; // world position of the camera
        planetshading shading;
    };

    struct planetset
    {
        fpsclient &cl;
        planetbodies *bodies;

        // drawing settings, set whenever a planet file is read
        unsigned int polygonmode;
        bool updating, fbodrawing, squaretarget;
        float detail, exposure;

        char planetfile[240]; // the last planet file read
        bool planetpass;      // set while the per-frame pass draws
        glslprogram hdrprogram;
        fbotarget hdrtarget;
        float light[3];
        planetlog log;
        int refreshclock;     // game milliseconds since the planets were last updated
        dynarray<planetdynent *> ents;
        // registered before the movables register "platform" again: theirs is the one scripts reach
        commandobject platformcmd{ "platform", platform, "ii", this };

        explicit planetset(fpsclient &cl);
        ~planetset();
        planetset(const planetset &) = delete;
        planetset &operator=(const planetset &) = delete;

        void loadplanets();
        void createplanet();
        void render(bool update);

        void frameupdate(int framestep) { refreshclock += framestep; }
        void renderpass();
        int dynentcount() const { return ents.length; }
        dynent *dynentat(int i) const { return i >= 0 && i < ents.length ? ents[i] : nullptr; }

        // never reached: the movables' "platform" replaces this entry
        static void platform(planetset *ps, int *tag, int *newdir) {}

    private:
        void dropplanets();
        void addplanetent(int index);
        // the GL side of render, in its own file
        void drawpass(const planetview &view, bool update);
    };
}
