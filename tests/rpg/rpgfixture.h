// The role-playing tests' world: one client for the run (its commands stay
// registered, as in the game), a floor to stand on, and the console captured.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "rpggame/rpg.h"
#include "tests/world/worldfixture.h"
#include "engine/render/render.h"

using namespace rpg;

namespace rpgtests
{
    inline std::vector<std::string> printed;

    // one client for the run: its commands stay registered, as in the game
    inline rpgclient &theclient()
    {
        static rpgclient *c = nullptr;
        if(!c)
        {
            runscriptint("alias spawn_player []");
            c = new rpgclient;
        }
        return *c;
    }

    struct rpgtest : worldtest
    {
        rpgclient &c = theclient();
        rpgobjset &set = c.objset;

        void SetUp() override
        {
            worldtest::SetUp();
            for(int z = 448; z < 512; z += 64)
                for(int y = 0; y < 1024; y += 64)
                    for(int x = 0; x < 1024; x += 64) getcubeextension(place(x, y, z, 64, cubesolidword))->facevis = 0x3F;
            for(int i = 0; i < statcount; i++) setstatcurve(i, 10, 100);
            set.resetworld();
            c.clientclock = 0;
            c.player.pos = vec3(500, 500, 526);
            c.player.lifestate = lifealive;
            printed.clear();
            consolecapture = [](int category, const char *text) { printed.push_back(text); };
        }
        void TearDown() override
        {
            consolecapture = nullptr;
            set.resetworld();
            worldtest::TearDown();
        }

        int run(const char *script) { return runscriptint(script); }
        rpgobj *player() { return set.playerobject; }
        // a new object on top of the stack, standing in the world
        rpgobj *placed(const char *name, const vec3 &at, int ai = 1)
        {
            rpgobj *o = set.spawn(name);
            o->ai = ai;
            set.placeobject(at, 0);
            return o;
        }
        bool said(const std::string &line) const
        {
            for(const std::string &p : printed) if(p == line) return true;
            return false;
        }
    };
}
using namespace rpgtests;

