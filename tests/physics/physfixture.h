// A small world for the physics tests: an empty octree of 1024 with a floor
// built by hand, a game client that lists the test's bodies and records what
// movement reports, and helpers that run steps at a chosen clock.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "tests/world/worldfixture.h"
#include "engine/physics/physics.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"

namespace phystest
{
    struct report
    {
        dynent *d;
        int floorevent, liquidevent, material;
    };

    struct recordingclient : leastmodule::leastclient
    {
        std::vector<dynent *> bodies;
        std::vector<report> events;
        std::vector<dynent *> killed;
        bool jumping = true, moving = true, attacking = false;

        void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int material) override
        {
            events.push_back({d, floorevent, liquidevent, material});
        }
        void killedbyworld(dynent *d) override { killed.push_back(d); }
        bool jumpallowed() override { return jumping; }
        bool moveallowed(const dynent *d) const override { return moving; }
        void setattacking(bool down) override { attacking = down; }
        dynent *dynentat(int index) override { return index < (int)bodies.size() ? bodies[index] : nullptr; }
        int dynentcount() const override { return (int)bodies.size(); }
        int count(int floorevent, int liquidevent) const
        {
            int n = 0;
            for(const report &r : events) n += r.floorevent == floorevent && r.liquidevent == liquidevent;
            return n;
        }
    };

    struct recordingentities : leastmodule::leastentities
    {
    };
}

struct physicstest : worldtest
{
    phystest::recordingclient client;
    phystest::recordingentities entities;
    dynent player;

    void SetUp() override
    {
        worldtest::SetUp();
        gameclient = &client;
        gameentities = &entities;
        playerent = cameraent = &player;
        gameclock = 1000;
        framestep = 0;
        gamespeed = 100;
        physclock = 1000;
        dynentsize = 7;
        maxroll = 3;
        floatspeed = 100;
        physinterp = 1;
        invalidatedynentcache();
    }
    void TearDown() override
    {
        for(mapentity *e : entities.ents) delete e;
        gameclient = nullptr;
        gameentities = nullptr;
        playerent = cameraent = nullptr;
        gameclock = framestep = 0;
        physclock = 0;
        physframetime = 5;
        physframesteps = 0;
        worldtest::TearDown();
    }

    // a solid box of cubes of the given size, every face marked exposed as the
    // geometry builder would mark the faces that show
    static void solidbox(const ivec3 &lo, const ivec3 &hi, int grid)
    {
        for(int z = lo.z; z < hi.z; z += grid)
            for(int y = lo.y; y < hi.y; y += grid)
                for(int x = lo.x; x < hi.x; x += grid)
                {
                    cube &c = place(x, y, z, grid, cubesolidword);
                    getcubeextension(c)->facevis = 0x3F;
                }
    }
    // the ground: solid below z 512 over the middle of the world
    static void ground() { solidbox(ivec3(256, 256, 448), ivec3(768, 768, 512), 64); }

    // a body standing still with its feet at z
    static void standat(dynent &d, float x, float y, float feet)
    {
        d.pos = d.physpos = vec3(x, y, feet + d.heightbelow);
        d.motionstate = motionfall;
    }
    // steps of 5 ms of the body without the frame's clock
    static void steps(dynent &d, int n, int moveres = 10)
    {
        for(int i = 0; i < n; i++)
        {
            moveentitystep(&d, moveres, true, 5);
            gameclock += 5;
        }
    }
    static float feet(const dynent &d) { return d.pos.z - d.heightbelow; }
};
