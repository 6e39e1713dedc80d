// The shooter's entity interface: the names of its entity kinds and their
// models, the records the engine keeps for it, every entity edit told to the
// server, the attributes of new entities, the kind numbers of old map files,
// map-model triggers and the teleport.
#pragma once
#include "engine/shell/gamemodule.h"
#include "util/containers.h"

namespace fps
{
    struct fpsclient;

    enum { shooterentitykinds = 36 };
    // the model of each kind, null for none
    extern const char *const itemmodelnames[shooterentitykinds];

    struct entities : icliententities
    {
        fpsclient &cl;
        dynarray<mapentity *> ents;

        explicit entities(fpsclient &cl) : cl(cl) {}

        void entitychanged(int index) override;
        const char *entityinfotext(const mapentity &e) override { return ""; }
        const char *entitytypename(int type) const override;
        int extradatasize() const override { return 0; }
        void saveextradata(const mapentity &e, char *buf) const override {}
        void loadextradata(mapentity &e, const char *buf) override;
        float dropoffset(const mapentity &e) const override;
        void triggeranimated(mapentity &e) override;
        void triggerfired(mapentity &e) override;
        void fixupentity(mapentity &e) override;
        void editorradius(const mapentity &e, float &radius, float &angle, vec3 &dir) const override;
        mapentity *createentity() override;
        dynarray<mapentity *> &entitylist() override { return ents; }

        // moves a body to the destination of teleport i
        void teleportentity(int i, dynent *d);
    };
}
