// The particle tests' world: an octree of 1024 whose lower half is solid (the
// floor at 512), a camera above it, a seeded generator and a game clock the
// test moves by hand, every pass flag clear and every renderer prepared.
// Nothing here needs GL: the tests step renderers and read their records.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "tests/world/worldfixture.h"
#include "engine/fx/varendererinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/editor/editor.h"

namespace fxtest
{
    // A list renderer that remembers what it was asked to draw.
    struct drawn
    {
        particlerec *p;
        vec3 o;
        int blend, t;
    };
    struct recordingrenderer : listrenderer
    {
        std::vector<drawn> draws;
        int freed = 0;

        recordingrenderer(int type, int gravity, int collide) : listrenderer(nullptr, type, gravity, collide) {}
        ~recordingrenderer() override { clearparts(); }
        void freepart(particlerec *p) override { freed++; }
        void beginparts() override {}
        void endparts() override {}
        void drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) override
        {
            draws.push_back({p, o, blend, t});
        }
    };

    // a game client that moves tracked particles to a fixed point
    struct trackingclient : leastmodule::leastclient
    {
        vec3 to = vec3(0, 0, 0);
        int tracked = 0;
        trackingclient() : leastclient("fps", "", "", "", "") {}
        void trackparticle(dynent *owner, vec3 &from, vec3 &dest) override
        {
            tracked++;
            from = to;
        }
    };
}

struct particletest : worldtest
{
    dynent camera;
    leastmodule::engineentities entities;
    fxtest::trackingclient client;

    void SetUp() override
    {
        worldtest::SetUp();
        for(int i = 0; i < 4; i++) octroot[i].setshape(cubesolidword); // the floor at 512
        randomseed(12345);
        gameclock = 1000;
        camera.pos = vec3(512, 512, 600);
        camera.yaw = 90;
        camera.pitch = 0;
        cameraent = &camera;
        gameclient = &client;
        gameentities = &entities;
        clearpasses();
        emitnow = true;
        lastemittime = 0;
        ineditmode = false;
        maxparticles = 4000;
        setupparticles();
    }
    void TearDown() override
    {
        wipeparticles();
        for(mapentity *e : entities.ents) delete e;
        entities.ents.shrink(0);
        cameraent = nullptr;
        gameclient = nullptr;
        gameentities = nullptr;
        gameclock = 0;
        clearpasses();
        worldtest::TearDown();
    }
    static void clearpasses()
    {
        inshadowpass = inglarepass = inreflectpass = waterfogpass = particlesuppressed = false;
        refractmode = 0;
        renderpath = pathfixed;
        reflectz = 1e16f;
    }

    template<int K> static varenderer<K> &va(int slot) { return *(varenderer<K> *)partrenderers[slot]; }
    static partrenderer &slot(int s) { return *partrenderers[s]; }

    // a type-5 entity with the given attributes, in the game's list
    mapentity &particleentity(const vec3 &pos, int a1, int a2 = 0, int a3 = 0, int a4 = 0)
    {
        mapentity *e = new mapentity;
        e->entkind = entparticles;
        e->entpos = pos;
        e->entattrs[0] = int16_t(a1);
        e->entattrs[1] = int16_t(a2);
        e->entattrs[2] = int16_t(a3);
        e->entattrs[3] = int16_t(a4);
        entities.ents.append(e);
        return *e;
    }
};
