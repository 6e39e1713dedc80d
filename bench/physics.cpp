// The collision test and the movement step against lookups measured in the
// same run: a body's collision check in open space and on sloped terrain (its
// clip planes warm) beside finding the cubes of its box's eight corners, a
// 10-substep step on flat ground beside 40 collision checks of the same body,
// and 32 walking AI bodies over one second of game time.
//   bench_physics [rounds]   (bench/run_physics_bench.sh builds it for release)
// The walking step is measured on a floor inside one of the world's top cubes
// and on one at z 512, where they meet (as on the bundled map): a probe across
// that plane walks down from the root.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include "engine/physics/physics.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"
#include "engine/core/console.h"
#include "bench/benchclock.h"

static void quiet(int category, const char *text) {}

// the bodies the cell cache sees
struct benchclient : leastmodule::leastclient
{
    dynarray<dynent *> bodies;
    dynent *dynentat(int index) override { return index < bodies.length ? bodies[index] : nullptr; }
    int dynentcount() const override { return bodies.length; }
};

// A flat floor of 16-unit cubes west of x 256 (at z 512, where the world's
// top cubes meet, and raised to 544 south of y 256), and sloped terrain of
// 16-unit columns over 256..768, on the ground of a new map.
static void buildworld()
{
    createemptymap(10, true, "");
    for(int y = 0; y < 1024; y += 16)
        for(int x = 0; x < 256; x += 16) findcubeat(x, y, 496, 16).setshape(cubesolidword);
    for(int y = 0; y < 256; y += 16)
        for(int x = 0; x < 256; x += 16)
            for(int z = 512; z < 544; z += 16) findcubeat(x, y, z, 16).setshape(cubesolidword);
    for(int y = 256; y < 768; y += 16)
        for(int x = 256; x < 768; x += 16)
        {
            int col = x / 16, row = y / 16;
            int top = int(2 + 1.5f * sinf(col * 0.3f) + 1.5f * cosf(row * 0.23f));
            for(int z = 0; z < top; z++) findcubeat(x, y, 512 + z * 16, 16).setshape(cubesolidword);
            cube &c = findcubeat(x, y, 512 + top * 16, 16);
            c.setshape(cubesolidword);
            int h0 = (col + row) & 7, h1 = h0 + 2 > 8 ? 8 : h0 + 2;
            for(int i = 0; i < 4; i++) c.edgebytes[8 + i] = uint8_t((((col & 1 ? i >> 1 : i) & 1) ? h1 : h0) << 4);
        }
    validatecubes(octroot, worldspan / 2);
    rebuildworldgeometry(false); // the face masks collision reads
}

static float cornersink = 0; // keeps the lookups from being optimised away

static void findcorners(const dynent &d)
{
    for(int i = 0; i < 8; i++)
    {
        int x = int(d.pos.x + (i & 1 ? d.hradius : -d.hradius));
        int y = int(d.pos.y + (i & 2 ? d.hradius : -d.hradius));
        int z = int(d.pos.z + (i & 4 ? d.heightabove : -d.heightbelow));
        cornersink += findcubeat(x, y, z, 0).edgebytes[0];
    }
}

// a body dropped onto the world at (x, y) and left to settle
static dynent settled(float x, float y)
{
    dynent d;
    d.pos = d.physpos = vec3(x, y, 620);
    for(int i = 0; i < 400; i++) moveentitystep(&d, 10, true, 5);
    invalidatedynentcache(); // the steps entered this copy into the cells
    return d;
}

// a body walking along -y, at speed, back at (x, y)
static dynent walking(float x, float y)
{
    dynent d = settled(x, y);
    d.yaw = 0;
    d.fwdmove = 1;
    for(int i = 0; i < 200; i++) moveentitystep(&d, 10, true, 5);
    invalidatedynentcache();
    d.pos = d.physpos = vec3(x, y, d.pos.z);
    return d;
}

struct pairing
{
    double check, reference;
};

// n collision checks of d against n times the eight corner lookups, in ms
static pairing checksbesidecorners(dynent &d, const vec3 &dir, int n)
{
    collisioncheck(&d, dir, 0, true); // warms the clip planes
    pairing p;
    double t = nowms();
    int free = 0;
    for(int i = 0; i < n; i++) free += collisioncheck(&d, dir, 0, true);
    p.check = nowms() - t;
    t = nowms();
    for(int i = 0; i < n; i++) findcorners(d);
    p.reference = nowms() - t;
    cornersink += free;
    return p;
}

// n steps of a body walking on flat ground against 40 collision checks each
static pairing stepsbesidechecks(const dynent &walker, int n)
{
    pairing p;
    dynent d = walker;
    double t = nowms();
    for(int i = 0; i < n; i++)
    {
        d = walker; // back to the same spot and speed
        moveentitystep(&d, 10, true, 5);
    }
    p.check = nowms() - t;
    t = nowms();
    int free = 0;
    vec3 dir = walker.velocity * 0.0005f;
    for(int i = 0; i < n; i++)
    {
        d = walker;
        for(int k = 0; k < 40; k++) free += collisioncheck(&d, dir, 0, true);
    }
    p.reference = nowms() - t;
    cornersink += free + d.pos.x;
    invalidatedynentcache();
    return p;
}

// 32 AI bodies spread over the floor and the terrain (y 330..510), landed and
// standing; the other measurements run with them in the cell cache, away from them
static dynent aibodies[32];

static void placewalkers(benchclient &client)
{
    client.bodies.shrink(0);
    for(int i = 0; i < 32; i++)
    {
        dynent &d = aibodies[i];
        d = dynent();
        d.kind = dynai;
        d.pos = d.physpos = vec3(40 + (i % 8) * 90, 330 + (i / 8) * 60, 600);
        d.yaw = float(i * 45 % 360);
        client.bodies.append(&d);
    }
    gameclock = physclock = 1000;
    for(int f = 0; f < 50; f++)
    {
        framestep = 20;
        beginphysicsframe();
        for(dynent *d : client.bodies) moveentityframe(d, 10, false);
        gameclock += framestep;
    }
}

// the walkers walking and turning for one second of game time in frames of
// 20 ms; the time taken in ms
static double walkers(benchclient &client)
{
    for(dynent *d : client.bodies) d->fwdmove = 1;
    double t = nowms();
    for(int f = 0; f < 50; f++)
    {
        framestep = 20;
        beginphysicsframe();
        for(int i = 0; i < client.bodies.length; i++)
        {
            dynent *d = client.bodies[i];
            if(f % 10 == i % 10)
            {
                d->aimyaw = d->yaw + 90;
                d->turnrate = 180;
            }
            moveentityframe(d, 10, false);
        }
        gameclock += framestep;
    }
    double ms = nowms() - t;
    for(dynent *d : client.bodies) cornersink += d->pos.x;
    placewalkers(client);
    return ms;
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 7;
    if(rounds < 1 || rounds > 51) rounds = 7;
    consolecapture = quiet;
    FILE *out = fdopen(dup(1), "w");
    if(!freopen("/dev/null", "w", stdout)) return 1;
    benchclient client;
    leastmodule::engineentities entities;
    gameclient = &client;
    gameentities = &entities;
    gamespeed = 100;
    buildworld();
    placewalkers(client);

    // each body inside one cell of the cache, as most are
    dynent open;
    open.pos = vec3(192, 192, 700);
    dynent onslope = settled(600.5f, 620.5f), onfloor = walking(64, 200), onsplit = walking(64, 700);

    const int n = 200000, steps = 20000;
    enum { openspace, deformed, flatstep, splitstep, cases };
    double check[cases][51], reference[cases][51], ratio[cases][51], walk[51];
    for(int r = 0; r < rounds; r++)
    {
        pairing p[cases] = {checksbesidecorners(open, vec3(0, 0, -0.5f), n), checksbesidecorners(onslope, vec3(0, 0, -1), n),
                            stepsbesidechecks(onfloor, steps), stepsbesidechecks(onsplit, steps)};
        for(int k = 0; k < cases; k++)
        {
            int per = k < flatstep ? n : steps;
            check[k][r] = p[k].check * 1e3 / per;
            reference[k][r] = p[k].reference * 1e3 / per;
            ratio[k][r] = p[k].check / p[k].reference;
        }
        walk[r] = walkers(client);
    }
    const char *const lines[cases] = {
        "collisioncheck in open space:       %.3f us, 8 corner lookups  %.3f us, ratio %.2f (goal 3)\n",
        "collisioncheck on deformed cubes:   %.3f us, 8 corner lookups  %.3f us, ratio %.2f (goal 8)\n",
        "moveentitystep, 10 substeps, floor: %.3f us, 40 collisionchecks %.3f us, ratio %.2f (goal 1)\n",
        "  the same on the floor at z 512:    %.3f us, 40 collisionchecks %.3f us, ratio %.2f\n",
    };
    fprintf(out, "rounds: %d (medians)\n", rounds);
    for(int k = 0; k < cases; k++)
        fprintf(out, lines[k], median(check[k], rounds), median(reference[k], rounds), median(ratio[k], rounds));
    fprintf(out, "32 walking AI bodies, 1 s of game time: %.2f ms\n", median(walk, rounds));
    fprintf(out, "(body on the slope in state %s, on the floor %s; checksum %g)\n", motionstatename(onslope.motionstate),
            motionstatename(onfloor.motionstate), double(cornersink));
    fclose(out);
    return 0;
}
