// Movement in fixed steps: the physics clock and the display interpolation,
// falling, landing, walking, climbing steps, jumping, swimming, leaning, free
// flight, the camera and the world's deaths, with what each reports.
#include <math.h>
#include "tests/physics/physfixture.h"

namespace
{
    struct movement : physicstest
    {
        // one frame of the given game milliseconds, as a module runs it
        void frame(int ms, dynent &d, bool local = true)
        {
            framestep = ms;
            beginphysicsframe();
            moveentityframe(&d, 10, local);
            gameclock += ms;
        }
        // a strip of 4-unit (or size) cubes across the path at x 320..340, y 288..320
        static void stepahead(int height)
        {
            solidbox(ivec3(320, 288, 512), ivec3(340, 320, 512 + height), height);
        }
        // water above the ground over x, y 384..448 up to z 576
        static void pool()
        {
            for(int z = 512; z < 576; z += 16)
                for(int y = 384; y < 448; y += 16)
                    for(int x = 384; x < 448; x += 16) setmaterial(place(x, y, z, 16, cubeemptyword), materialwater);
        }
    };
}

TEST_F(movement, thestepfollowsthegamespeed)
{
    struct row
    {
        int speed, step;
    } rows[] = {{100, 5}, {50, 2}, {10, 1}, {1, 1}, {200, 5}};
    for(const row &r : rows)
    {
        gamespeed = r.speed;
        physclock = gameclock;
        framestep = 33;
        beginphysicsframe();
        EXPECT_EQ(physframetime, r.step) << "gamespeed " << r.speed;
        EXPECT_EQ(physframesteps, (33 + r.step - 1) / r.step) << "gamespeed " << r.speed;
        EXPECT_EQ(physclock, gameclock + physframesteps * r.step);
    }
    // a frame that does not pass the clock runs nothing, but still starts a new cache version
    gamespeed = 100;
    physclock = gameclock + 10;
    framestep = 4;
    uint32_t version = dynentcacheversion;
    beginphysicsframe();
    EXPECT_EQ(physframesteps, 0);
    EXPECT_EQ(physclock, gameclock + 10);
    EXPECT_EQ(dynentcacheversion, version + 1);
}

TEST_F(movement, theplayerisshownbetweenitslasttwosteps)
{
    standat(player, 500, 500, 700); // in the air: it falls
    for(int i = 0; i < 20; i++) frame(5, player);
    frame(7, player); // two steps, the clock 3 ms ahead
    EXPECT_EQ(physframesteps, 2);
    EXPECT_EQ(physclock, gameclock + 3);
    ASSERT_GT(player.interpdelta.z, 0); // the step before ended higher up
    vec3 shown = player.physpos + player.interpdelta * (3.0f / 5);
    EXPECT_NEAR(player.pos.z, shown.z, 1e-4f);
    vec3 settled = player.physpos;
    frame(3, player); // no step: shown where the last one ended
    EXPECT_EQ(physframesteps, 0);
    EXPECT_EQ(player.pos, settled);
    // without interpolation the step's end is shown at once
    physinterp = 0;
    frame(7, player);
    EXPECT_EQ(player.pos, player.physpos);
    // a body the game does not simulate itself is neither reset nor interpolated
    dynent remote;
    standat(remote, 300, 300, 700);
    remote.physpos = vec3(0, 0, 0);
    frame(7, remote, false);
    EXPECT_GT(remote.pos.x, 299);
    EXPECT_EQ(remote.physpos, vec3(0, 0, 0));
}

TEST_F(movement, freefall)
{
    standat(player, 500, 500, 900);
    float start = player.pos.z;
    int done = 0;
    for(int n : {1, 10, 40})
    {
        steps(player, n - done);
        done = n;
        EXPECT_EQ(player.motionstate, motionfall);
        EXPECT_EQ(player.gravityvel.z, -float(n)) << n << " steps"; // 200 units/s² in 5 ms steps, exactly
        EXPECT_EQ(player.airtime, 5 * n);
        EXPECT_NEAR(start - player.pos.z, 0.005f * n * (n + 1) / 2, 1e-3f) << n << " steps";
    }
    EXPECT_TRUE(client.events.empty());
}

TEST_F(movement, abodycomestorestonthefloor)
{
    ground();
    standat(player, 500, 500, 520);
    steps(player, 200);
    EXPECT_EQ(player.motionstate, motionfloor);
    EXPECT_EQ(player.floornormal, vec3(0, 0, 1));
    EXPECT_EQ(player.airtime, 0);
    EXPECT_GE(feet(player), 512);
    EXPECT_LT(feet(player), 512.2f);
    EXPECT_TRUE(player.gravityvel.iszero());
    EXPECT_FALSE(player.inmotion);
    EXPECT_EQ(player.laststeptime, gameclock - 5);
    // a landing after less than 800 ms in the air is not reported
    EXPECT_EQ(client.count(-1, 0), 0);
}

TEST_F(movement, landingsarereportedafterlongfalls)
{
    struct row
    {
        float height; // feet above the ground or the pool
        bool water;
        int landings;
    } rows[] = {
        {45, false, 0}, // about 670 ms in the air
        {85, false, 1}, // about 920 ms
        {85, true, 0},  // into water
    };
    for(const row &r : rows)
    {
        makeworld(10, cubeemptyword);
        ground();
        pool();
        client.events.clear();
        player = dynent();
        float x = r.water ? 416 : 600;
        standat(player, x, x, 512 + (r.water ? 64 : 0) + r.height);
        steps(player, 3000); // sinking through the pool takes a while
        EXPECT_EQ(player.motionstate, motionfloor);
        EXPECT_EQ(client.count(-1, 0), r.landings) << "height " << r.height << (r.water ? " into water" : "");
        EXPECT_EQ(client.count(0, -1), r.water ? 1 : 0);
    }
}

TEST_F(movement, walkingandclimbingsteps)
{
    struct row
    {
        int height;
        bool climbs;
    } rows[] = {{4, true}, {8, false}};
    for(const row &r : rows)
    {
        makeworld(10, cubeemptyword);
        ground();
        stepahead(r.height);
        player = dynent();
        player.yaw = 90; // along +x
        standat(player, 300, 304, 512.05f);
        steps(player, 20);
        ASSERT_EQ(player.motionstate, motionfloor);
        player.fwdmove = 1;
        bool climbing = false;
        for(int i = 0; i < 400 && player.pos.x < 336; i++)
        {
            steps(player, 1);
            climbing |= player.motionstate == motionstepup;
        }
        if(r.climbs)
        {
            EXPECT_TRUE(climbing);
            EXPECT_GE(player.pos.x, 336);
            EXPECT_EQ(player.motionstate, motionfloor);
            EXPECT_NEAR(feet(player), 516, 0.2f);
        }
        else
        {
            EXPECT_FALSE(climbing);
            EXPECT_NEAR(player.pos.x, 320 - player.hradius, 0.2f); // stopped at the step's face
            EXPECT_NEAR(feet(player), 512, 0.2f);
        }
        EXPECT_NEAR(player.pos.y, 304, 1e-3f);
    }
}

TEST_F(movement, slidingalongawall)
{
    ground();
    solidbox(ivec3(256, 320, 512), ivec3(768, 336, 576), 16); // a wall along x at y 320
    player.yaw = 135; // forward runs into the wall at 45 degrees
    standat(player, 400, 310, 512.05f);
    player.fwdmove = 1;
    steps(player, 200);
    EXPECT_NEAR(player.pos.y, 320 - player.hradius, 0.1f);
    EXPECT_GT(player.pos.x, 440); // it kept going along the wall
    EXPECT_EQ(player.motionstate, motionfloor);
}

TEST_F(movement, jumping)
{
    ground();
    standat(player, 500, 500, 512.05f);
    steps(player, 20);
    player.wantjump = true;
    steps(player, 1);
    EXPECT_FALSE(player.wantjump);
    EXPECT_EQ(client.count(1, 0), 1);
    EXPECT_EQ(player.motionstate, motionfall);
    float top = 0;
    for(int i = 0; i < 300; i++)
    {
        steps(player, 1);
        top = fmaxf(top, feet(player));
    }
    EXPECT_GT(top, 512 + 15); // air friction takes the speed long before gravity would
    EXPECT_NEAR(feet(player), 512, 0.2f);
    EXPECT_EQ(client.count(1, 0), 1);
    EXPECT_EQ(client.count(-1, 0), 0); // under 800 ms in the air

    // in a liquid the jump takes the speed along the ground down to an eighth
    dynent swimmer;
    swimmer.velocity = vec3(80, 0, 0);
    swimmer.wantjump = true;
    swimmer.liquidmat = materialwater;
    updatevelocity(&swimmer, true, true, false, 5);
    EXPECT_NEAR(swimmer.velocity.x, 80 * 0.125f * 79 / 80, 1e-3f); // then the liquid's friction of 20
    EXPECT_NEAR(swimmer.velocity.z, 125.0f * 79 / 80, 1e-3f);
    EXPECT_EQ(client.count(1, 0), 2);
    // a jump asked for in the air waits
    player.motionstate = motionfall;
    player.wantjump = true;
    updatevelocity(&player, true, false, false, 5);
    EXPECT_TRUE(player.wantjump);
}

TEST_F(movement, liquidsareenteredbytheupperquarterandleftbythecentre)
{
    pool();
    player.lifestate = lifeediting; // held where it is put
    struct row
    {
        float eye;
        int liquid, entered, left;
    } rows[] = {
        {579, 0, 0, 0}, // three quarters up (eye - 2.75) still above the top at 576
        {578, 1, 1, 0}, // in by the upper quarter
        {580, 1, 1, 0}, // the upper quarter is out, the centre (eye - 6.5) is not
        {583, 0, 1, 1}, // out by the centre
    };
    for(const row &r : rows)
    {
        player.pos = vec3(416, 416, r.eye);
        moveentitystep(&player, 10, true, 5);
        EXPECT_EQ(player.liquidmat, r.liquid) << "eye " << r.eye;
        EXPECT_EQ(client.count(0, -1), r.entered) << "eye " << r.eye;
        EXPECT_EQ(client.count(0, 1), r.left) << "eye " << r.eye;
    }
    for(const phystest::report &e : client.events) EXPECT_EQ(e.material, materialwater);
}

TEST_F(movement, strafingleansthebody)
{
    ground();
    standat(player, 500, 500, 512.05f);
    player.sidemove = 1;
    steps(player, 17);
    EXPECT_GT(player.roll, -3);
    steps(player, 1); // 90 ms
    EXPECT_NEAR(player.roll, -3, 1e-4f);
    steps(player, 20);
    EXPECT_EQ(player.roll, -3);
    player.sidemove = 0;
    steps(player, 1);
    EXPECT_NEAR(player.roll, -3 / (sqrtf(5) / 25 + 1), 1e-4f);
    steps(player, 100);
    EXPECT_GT(player.roll, -0.1f);
    maxroll = 0;
    player.sidemove = -1;
    steps(player, 5);
    EXPECT_EQ(player.roll, 0);
}

TEST_F(movement, editingfloatsfreely)
{
    ground();
    standat(player, 500, 500, 540);
    steps(player, 20); // falling
    ASSERT_LT(player.gravityvel.z, 0);
    player.lifestate = lifeediting;
    player.pitch = -90; // straight down, into the ground
    player.fwdmove = 1;
    steps(player, 1);
    EXPECT_EQ(player.motionstate, motionfloat);
    EXPECT_TRUE(player.gravityvel.iszero());
    EXPECT_EQ(player.airtime, 0);
    steps(player, 300);
    EXPECT_LT(player.pos.z, 480); // through the ground, no collision
    EXPECT_NEAR(player.velocity.z, -100, 1);
    floatspeed = 200; // the player's flying speed only
    steps(player, 300);
    EXPECT_NEAR(player.velocity.z, -200, 1);
    EXPECT_TRUE(client.killed.empty());
}

TEST_F(movement, theworldkillsbelowitandindeathmaterial)
{
    standat(player, 500, 500, -20);
    steps(player, 3);
    EXPECT_EQ(client.killed.size(), 3u); // every step while it stays alive
    player.lifestate = lifedead;
    steps(player, 3);
    EXPECT_EQ(client.killed.size(), 3u);
    client.killed.clear();
    player.lifestate = lifealive;
    setmaterial(place(496, 496, 512, 16, cubeemptyword), materialdeath);
    standat(player, 504, 504, 512);
    steps(player, 1);
    EXPECT_EQ(client.killed.size(), 1u);
}

TEST_F(movement, thecamerastopswhereitisblocked)
{
    solidbox(ivec3(256, 256, 448), ivec3(768, 768, 576), 64);
    dynent cam;
    cam.kind = dyncamera;
    cam.pos = vec3(245, 500, 500);
    cam.velocity = vec3(2000, 0, 0); // about 10 units a step, into the box at 256
    vec3 start = cam.pos;
    EXPECT_FALSE(moveentitystep(&cam, 10, true, 5));
    EXPECT_GT(cam.pos.x, start.x);
    EXPECT_LE(cam.pos.x + cam.hradius, 256);
    // no gravity for a camera
    cam.pos = vec3(100, 100, 900);
    cam.velocity = vec3(0, 0, 0);
    EXPECT_TRUE(moveentitystep(&cam, 10, true, 5));
    EXPECT_EQ(cam.pos, vec3(100, 100, 900));
    // a step of no time keeps its velocity
    cam.velocity = vec3(30, 0, 0);
    cam.fwdmove = -1;
    EXPECT_TRUE(moveentitystep(&cam, 10, true, 0));
    EXPECT_EQ(cam.velocity, vec3(30, 0, 0));
}

TEST_F(movement, intentandthegamesconsent)
{
    ground();
    standat(player, 500, 500, 512.05f);
    steps(player, 20);
    player.yaw = 90;
    player.fwdmove = 1;
    client.moving = false; // the game holds the player: it gets no direction
    steps(player, 40);
    EXPECT_NEAR(player.pos.x, 500, 1e-3f);
    client.moving = true;
    steps(player, 200);
    // on the ground forward alone runs at 1.3 times the top speed
    EXPECT_NEAR(player.velocity.x, 130, 0.5f);
    player.sidemove = 1;
    steps(player, 200);
    EXPECT_NEAR(player.velocity.length(), 100, 0.5f);
}

TEST_F(movement, anaibodyturnstowarditsaim)
{
    dynent ai;
    ai.kind = dynai;
    ai.yaw = 10;
    ai.aimyaw = 100;
    ai.turnrate = 1000; // 5 degrees a step
    standat(ai, 500, 500, 700);
    client.bodies = {&ai};
    updatevelocity(&ai, true, false, false, 5);
    EXPECT_FLOAT_EQ(ai.yaw, 15);
    ai.aimyaw = 17;
    updatevelocity(&ai, true, false, false, 5);
    EXPECT_FLOAT_EQ(ai.yaw, 17);
    EXPECT_EQ(ai.turnrate, 0);
    // turning into another body backs it away from that body instead
    dynent other;
    standat(other, 505, 500, 700);
    client.bodies = {&ai, &other};
    invalidatedynentcache();
    ai.aimyaw = 90;
    ai.turnrate = 1000;
    ai.velocity = vec3(0, 0, 0);
    updatevelocity(&ai, true, false, false, 5);
    EXPECT_FLOAT_EQ(ai.yaw, 17);
    EXPECT_LT(ai.velocity.x, 0);
    EXPECT_NEAR(ai.velocity.y, 0, 1e-5f);
}
