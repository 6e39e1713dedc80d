// Bouncing bodies and platforms over the fixture's ground (solid below z 512):
// slowing in water, bouncing off the floor, stuck and hitting bodies, the
// frame's steps, and lifts with their riders, ceilings and stacks.
#include "tests/physics/physfixture.h"

namespace
{
    struct bouncers : physicstest
    {
        dynent grenade;

        void SetUp() override
        {
            physicstest::SetUp();
            ground();
            grenade.kind = dynbouncer;
            grenade.hradius = grenade.xextent = grenade.yextent = 1;
            grenade.heightbelow = grenade.heightabove = 1;
            grenade.motionstate = motionfall;
        }
        void at(const vec3 &p, const vec3 &v)
        {
            grenade.pos = grenade.physpos = p;
            grenade.velocity = v;
        }
    };

    struct platforms : physicstest
    {
        dynent lift;

        void SetUp() override
        {
            physicstest::SetUp();
            lift.kind = dyninanimate;
            lift.boxshape = shapebox;
            lift.hradius = lift.xextent = lift.yextent = 16;
            lift.heightbelow = lift.heightabove = 4;
            lift.pos = lift.physpos = vec3(500, 500, 600);
            client.bodies.push_back(&lift);
        }
        // a body standing on top of o at a horizontal offset
        void standon(dynent &d, const dynent &o, float dx = 0)
        {
            d.pos.x = o.pos.x + dx;
            d.pos.y = o.pos.y;
            d.pos.z = o.pos.z + o.heightabove + d.heightbelow;
            d.physpos = d.pos;
            client.bodies.push_back(&d);
        }
        static dynent box(float half)
        {
            dynent b;
            b.kind = dyninanimate;
            b.boxshape = shapebox;
            b.hradius = b.xextent = b.yextent = half;
            b.heightbelow = b.heightabove = half;
            return b;
        }
    };
}

TEST_F(bouncers, slowsdowninwaterandfallsintheopen)
{
    for(int x = 320; x < 384; x += 16) setmaterial(place(x, 320, 512, 16, cubeemptyword), materialwater);
    at(vec3(328, 328, 520), vec3(10, 0, 0));
    EXPECT_FALSE(bouncestep(&grenade, 0.005f, 0.6f, 0.5f));
    EXPECT_FLOAT_EQ(grenade.velocity.x, 9.9f);
    EXPECT_FLOAT_EQ(grenade.velocity.z, -12.5f * 0.005f * 0.99f);
    EXPECT_EQ(grenade.motionstate, motionbounce);
    // no liquid friction stops it dead in the liquid
    at(vec3(328, 328, 520), vec3(10, 0, 0));
    bouncestep(&grenade, 0.005f, 0.6f, 0);
    EXPECT_EQ(grenade.velocity, vec3(0, 0, 0));
    // in the open only gravity acts
    at(vec3(300, 300, 600), vec3(10, 0, 0));
    bouncestep(&grenade, 0.005f, 0.6f, 0.5f);
    EXPECT_FLOAT_EQ(grenade.velocity.x, 10);
    EXPECT_FLOAT_EQ(grenade.velocity.z, -1);
    EXPECT_FLOAT_EQ(grenade.pos.z, 600 - 0.005f);
}

TEST_F(bouncers, ahitonthefloorleavesupwardwiththeelasticity)
{
    at(vec3(300, 300, 513.3f), vec3(0, 0, -100));
    EXPECT_FALSE(bouncestep(&grenade, 0.005f, 0.6f, 0.5f));
    EXPECT_NEAR(grenade.velocity.z, 0.6f * 101, 1e-3f);
    EXPECT_NEAR(grenade.velocity.x, 0, 1e-6f);
    EXPECT_NEAR(grenade.pos.z, 513.3f + 0.6f * 101 * 0.005f, 1e-4f);
    // glancing: the speed along the floor is kept less (1 - e) of the part into it
    at(vec3(300, 300, 513.3f), vec3(100, 0, -100));
    bouncestep(&grenade, 0.005f, 0.6f, 0.5f);
    float c = -101, speed = sqrtf(100 * 100 + 101 * 101);
    EXPECT_NEAR(grenade.velocity.x, 100 * (1 + 0.4f * c / speed), 1e-2f);
    EXPECT_NEAR(grenade.velocity.z, -101 * (1 + 0.4f * c / speed) - 2 * 0.6f * c, 1e-2f);
}

TEST_F(bouncers, stuckandhittingbodies)
{
    // inside the rock a new bouncer cannot move at all
    at(vec3(300, 300, 480), vec3(0, 0, 0));
    EXPECT_TRUE(bouncestep(&grenade, 0.005f, 0.6f, 0.5f));
    EXPECT_EQ(grenade.pos, vec3(300, 300, 480));
    EXPECT_EQ(grenade.motionstate, motionfall);
    // once moving it tells only of bodies it hits, and stops where the move put it
    at(vec3(300, 300, 600), vec3(200, 0, 0));
    EXPECT_FALSE(bouncestep(&grenade, 0.005f, 0.6f, 0.5f));
    EXPECT_EQ(grenade.motionstate, motionbounce);
    player.pos = vec3(306, 300, 600);
    client.bodies.push_back(&player);
    invalidatedynentcache();
    EXPECT_TRUE(bouncestep(&grenade, 0.005f, 0.6f, 0.5f));
    EXPECT_NEAR(grenade.pos.x, 302, 1e-3f);
    EXPECT_EQ(grenade.velocity.x, 200);
    // stuck once moving: no longer true
    at(vec3(300, 300, 480), vec3(0, 0, 0));
    EXPECT_FALSE(bouncestep(&grenade, 0.005f, 0.6f, 0.5f));
    // brought to rest inside rock under water there is nothing to reflect
    setmaterial(leafat(300, 300, 480), materialwater);
    at(vec3(300, 300, 480), vec3(3, 0, 0));
    bouncestep(&grenade, 0.005f, 0.6f, 0);
    EXPECT_EQ(grenade.velocity, vec3(0, 0, 0));
    EXPECT_EQ(grenade.pos, vec3(300, 300, 480));
}

TEST_F(bouncers, theframesstepsareshowninterpolated)
{
    dynent copy = grenade;
    at(vec3(300, 300, 600), vec3(100, 0, 0));
    copy.pos = copy.physpos = grenade.pos;
    copy.velocity = grenade.velocity;
    physframesteps = 3;
    physframetime = 5;
    physclock = gameclock + 3; // the last step lies 3 ms ahead
    EXPECT_FALSE(bounceframe(&grenade, 0.6f, 0.5f));
    for(int i = 0; i < 3; i++) bouncestep(&copy, 0.005f, 0.6f, 0.5f);
    EXPECT_EQ(grenade.physpos, copy.pos);
    EXPECT_NEAR(grenade.pos.x, copy.pos.x - 0.5f * 3 / 5, 1e-3f);
    // no step this frame: only the interpolation moves
    physframesteps = 0;
    physclock = gameclock;
    EXPECT_FALSE(bounceframe(&grenade, 0.6f, 0.5f));
    EXPECT_EQ(grenade.pos, grenade.physpos);
}

TEST_F(platforms, aliftcarriesaplayerunlessaceilingstopsit)
{
    standon(player, lift);
    EXPECT_TRUE(shiftplatform(&lift, vec3(0, 0, 1)));
    EXPECT_EQ(lift.pos.z, 601);
    EXPECT_EQ(player.pos.z, 619);
    EXPECT_EQ(player.physpos.z, 619);
    EXPECT_EQ(lift.lastmovetime, gameclock);
    EXPECT_EQ(player.lastmovetime, gameclock);
    // a ceiling half a unit over the player's head: nothing moves
    solidbox(ivec3(448, 448, 640), ivec3(512, 512, 704), 64);
    player.pos.z = player.physpos.z = 640 - 0.5f - player.heightabove;
    lift.pos.z = lift.physpos.z = player.pos.z - player.heightbelow - lift.heightabove;
    vec3 liftat = lift.pos, playerat = player.pos;
    EXPECT_FALSE(shiftplatform(&lift, vec3(0, 0, 1)));
    EXPECT_EQ(lift.pos, liftat);
    EXPECT_EQ(player.pos, playerat);
    // going down the player follows
    EXPECT_TRUE(shiftplatform(&lift, vec3(0, 0, -1)));
    EXPECT_EQ(player.pos.z, playerat.z - 1);
}

TEST_F(platforms, ariderthatcannotfollowisleftbehind)
{
    standon(player, lift);
    // a wall at the player's height beside it; the lift passes below
    solidbox(ivec3(512, 448, 608), ivec3(528, 560, 624), 16);
    player.pos.x = player.physpos.x = 512 - player.hradius - 0.5f;
    vec3 playerat = player.pos;
    EXPECT_TRUE(shiftplatform(&lift, vec3(1, 0, 0)));
    EXPECT_EQ(lift.pos.x, 501);
    EXPECT_EQ(player.pos, playerat);
    // a lift itself blocked does not move
    solidbox(ivec3(528, 448, 592), ivec3(544, 560, 608), 16);
    EXPECT_FALSE(shiftplatform(&lift, vec3(16, 0, 0)));
    EXPECT_EQ(lift.pos.x, 501);
    // nor one outside the world
    lift.physpos.x = -1;
    EXPECT_FALSE(shiftplatform(&lift, vec3(0, 0, 1)));
}

TEST_F(platforms, stackedboxesrideandaneighbourstays)
{
    dynent lower = box(4), upper = box(4), beside = box(4);
    standon(lower, lift);
    standon(upper, lower);
    standon(beside, lift, lift.hradius + beside.hradius + 5); // on the lift's level, off its top
    EXPECT_TRUE(shiftplatform(&lift, vec3(0, 0, 2)));
    EXPECT_EQ(lower.pos.z, 610);
    EXPECT_EQ(upper.pos.z, 618);
    EXPECT_EQ(beside.pos.z, 608);
    EXPECT_TRUE(shiftplatform(&lift, vec3(3, 0, 0)));
    EXPECT_EQ(upper.pos.x, 503);
    EXPECT_EQ(beside.pos.x, 500 + lift.hradius + beside.hradius + 5);
    // the upper box under a ceiling blocks the one below it and so the lift
    solidbox(ivec3(448, 448, 640), ivec3(512, 512, 704), 64);
    upper.pos.z = upper.physpos.z = 640 - 0.5f - upper.heightabove;
    lower.pos.z = lower.physpos.z = upper.pos.z - 8;
    lift.pos.z = lift.physpos.z = lower.pos.z - 8;
    EXPECT_FALSE(shiftplatform(&lift, vec3(0, 0, 1)));
    EXPECT_EQ(lift.pos.z, lower.pos.z - 8);
}
