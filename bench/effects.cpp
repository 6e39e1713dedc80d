// Decals and dynamic lights beside lookups measured in the same run:
//  - a scorch decal of radius 20 on a flat floor and in a detailed corner of
//    the generated terrain, beside walking every cube of the same box and
//    asking each leaf's faces isfacevisible and its corners cornerposf; and
//    the allocations of all the decals made after loaddecals (none expected);
//  - gathervisibledynlights with 63 lights near the terrain in view, beside 63
//    collisioncheck calls of light-sized probes at the same places.
//   bench_effects TERRAIN.ogz [rounds]   (bench/run_effects_bench.sh makes the map)
#include <stdio.h>
#include <stdlib.h>
#include "engine/fx/fx.h"
#include "engine/fx/decalsinternal.h"
#include "engine/world/world.h"
#include "engine/driver/mapinternal.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "bench/benchclock.h"
#include "bench/allocount.h"
#include "bench/readmap.h"

static void quiet(int category, const char *text) {}

static int rounds = 9;
enum { spawnsperround = 2000, gathersperround = 200 };

// ---------------------------------------------------------------------------
// The reference walk: every cube the box touches, no masks

static float sink = 0;

static void walkbox(cube *cubes, const ivec3 &origin, int size, const ivec3 &lo, const ivec3 &hi)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(origin, i, size);
        if(o.x >= hi.x || o.y >= hi.y || o.z >= hi.z || o.x + size <= lo.x || o.y + size <= lo.y || o.z + size <= lo.z)
            continue;
        cube &c = cubes[i];
        if(c.subcubes)
        {
            walkbox(c.subcubes, o, size / 2, lo, hi);
            continue;
        }
        if(c.isempty()) continue;
        for(int f = 0; f < 6; f++) sink += isfacevisible(c, f, o.x, o.y, o.z, size, 0, 0, matvolume);
        vec3 p;
        for(int k = 0; k < 8; k++) sink += cornerposf(c, o.x, o.y, o.z, size, p, k, false).z;
    }
}

static void walkdecalbox(const vec3 &centre, float radius)
{
    int r = int(radius + 0.999f);
    ivec3 lo = ivec3(centre) - ivec3(r, r, r), hi = lo + ivec3(2 * r, 2 * r, 2 * r);
    walkbox(octroot, ivec3(0, 0, 0), worldspan / 2, lo, hi);
}

// the height of the first non-empty leaf below z at (x, y)
static float surfaceat(int x, int y, int from)
{
    for(int z = from; z > 0; z--)
        if(!findcubeat(x, y, z, 0).isempty()) return float(z + 1);
    return 0;
}

// The terrain's octree alone: no map scripts, so no texture slots to load without a window
static bool readterrain(const char *path)
{
    stagedmap s;
    if(readmapfile(path, s) != mapread) return false;
    clearworldstate();
    worldspan = s.hdr.worldspan;
    for(worldbits = 0; (1 << worldbits) < worldspan; worldbits++) {}
    replaceoctree(s.root);
    s.root = nullptr;
    validatecubes(octroot, worldspan / 2);
    rebuildworldgeometry(false);
    return true;
}

// ---------------------------------------------------------------------------

static void decalbench(const char *what, const vec3 &centre)
{
    static const uint8_t grey[3] = {128, 128, 128};
    dynent eye;
    eye.pos = centre + vec3(0, 0, 100);
    cameraent = &eye;
    dynarray<double> made, walked;
    long allocs = 0;
    int tris = 0;
    for(int r = 0; r < rounds; r++)
    {
        long before = allocations;
        double t = nowms();
        for(int i = 0; i < spawnsperround; i++) spawndecal(decalscorch, centre, vec3(0, 0, 1), 20, grey, 0);
        double ms = nowms() - t;
        allocs += allocations - before;
        made.append(ms * 1000 / spawnsperround);
        const decalgroup &g = decalgroups[decalscorch];
        const decalentry &e = g.entries[(g.endentry + g.entrycap - 1) % g.entrycap];
        tris = g.ringspan(e.firstvertex, e.endvertex) / 3;
        t = nowms();
        for(int i = 0; i < spawnsperround; i++) walkdecalbox(centre, 20);
        walked.append((nowms() - t) * 1000 / spawnsperround);
    }
    double m = median(made.data, made.length), w = median(walked.data, walked.length);
    printf("decal r20 %-22s %4d tris  spawndecal %8.2f us  box walk %8.2f us  ratio %5.2fx (goal <= 4x)  "
           "allocations after loaddecals %ld\n", what, tris, m, w, m / w, allocs);
    cameraent = nullptr;
}

static void lightbench(const vec3 *spots, int count, const vec3 &camerapos)
{
    dynent eye;
    eye.pos = camerapos;
    eye.pitch = -90;
    cameraent = &eye;
    computevisibility(120, 120);
    renderpath = pathglsl; // lights exist only on the shader paths
    for(int i = 0; i < count; i++) spawndynlight(spots[i], 24, vec3(1, 0.5f, 0.25f), 0, 1000000 + i, 0, 24, vec3(1, 1, 1));
    tickdynlights();
    dynent probe;
    probe.kind = dyncamera;
    dynarray<double> gathered, probed;
    int used = 0;
    for(int r = 0; r < rounds; r++)
    {
        double t = nowms();
        for(int i = 0; i < gathersperround; i++) used = gathervisibledynlights();
        gathered.append((nowms() - t) * 1000 / gathersperround);
        t = nowms();
        for(int i = 0; i < gathersperround; i++)
            for(int k = 0; k < count; k++)
            {
                probe.pos = spots[k];
                probe.hradius = probe.heightbelow = probe.heightabove = 24;
                sink += collisioncheck(&probe, vec3(0, 0, 0), 0, false);
            }
        probed.append((nowms() - t) * 1000 / gathersperround);
    }
    double g = median(gathered.data, gathered.length), p = median(probed.data, probed.length);
    printf("dynamic lights: %d spawned, %d usable  gathervisibledynlights %8.2f us  %d collision probes %8.2f us  "
           "ratio %5.2fx (goal <= 1.5x)\n", count, used, g, count, p, g / p);
    cameraent = nullptr;
}

int main(int argc, char **argv)
{
    if(argc < 2)
    {
        fprintf(stderr, "usage: bench_effects TERRAIN.ogz [rounds]\n");
        return 2;
    }
    if(argc > 2) rounds = atoi(argv[2]);
    if(rounds < 1 || rounds > 99) rounds = 9;
    consolecapture = quiet;

    loaddecals(); // no window: the rings alone

    // a flat floor of 16-unit cubes in an empty map
    createemptymap(10, true, "");
    for(int y = 0; y < 512; y += 16)
        for(int x = 0; x < 256; x += 16) findcubeat(x, y, 496, 16).setshape(cubesolidword);
    validatecubes(octroot, worldspan / 2);
    rebuildworldgeometry(false);
    decalbench("flat floor", vec3(128, 256, 512));

    if(!readterrain(argv[1])) return 1;
    // a corner where four sloped columns of different heights meet
    int x = 16 * 21, y = 16 * 13, top = worldspan / 2 + 16 * 16;
    decalbench("corner of the terrain", vec3(x, y, surfaceat(x, y, top)));

    // 63 lights over an 8 x 8 grid of columns, 2 units above the surface, seen from above
    vec3 spots[63];
    for(int i = 0; i < 63; i++)
    {
        int sx = 16 * 16 + 8 + 16 * (i % 8), sy = 16 * 16 + 8 + 16 * (i / 8);
        spots[i] = vec3(sx, sy, surfaceat(sx, sy, top) + 2);
    }
    lightbench(spots, 63, vec3(16 * 20, 16 * 20, spots[0].z + 300));
    printf("(medians of %d rounds; sink %g)\n", rounds, sink > 0 ? 1.0 : 0.0);
    return 0;
}
