// The assassin modes' rules: every player hunts its targets among the
// others. A client's hunters are not kept: they are the clients whose
// target lists hold it.
#pragma once
#include "util/containers.h"
#include "fpsgame/server/servmode.h"

namespace fps
{
    struct assassinservmode : servmode
    {
        // the living and the dead, rebuilt before every draw; never read stale
        dynarray<servclient *> candidates;

        explicit assassinservmode(fpsserver &server) : servmode(server) {}

        void findcandidates();
        // one random candidate becomes the hunter's target, the excluded one
        // only when there is no other choice
        void choosetarget(servclient &hunter, servclient *excluded);
        // every candidate without a target gets one
        void assigntargets();

        void playerjoined(servclient &ci) override { assigntargets(); }
        void playerspawned(servclient &ci) override { assigntargets(); }
        int fragscore(servclient &victim, servclient &killer) override;
        void playerdied(servclient &victim, servclient *killer) override;
        void playerleft(servclient &ci, bool disconnecting) override;
    };
}
