// The editor's per-frame count of the leaves under the selection, on each map
// given: a whole-world selection and a one-cell one, beside the world's own
// walk of every cube record (countcubes over the root) measured in the same
// run, and the whole cursor update of a frame (one pick ray, then the count)
// with the whole world selected.
//   bench_editor MAP.ogz [MAP.ogz ...] [-r rounds]   (bench/run_editor_bench.sh)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "engine/editor/editorinternal.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "bench/benchclock.h"
#include "bench/benchmaps.h"

// microseconds a call of the work, median over the rounds
template<class F> static double timeit(int rounds, int reps, F work) { return medianms(rounds, reps, work) * 1000; }

static int countunder(const ivec3 &origin, const ivec3 &extent, int grid)
{
    cursel.boxorigin = origin;
    cursel.boxextent = extent;
    cursel.boxgrid = grid;
    selcubecount = 0;
    countselcubes(octroot, ivec3(0, 0, 0), worldspan / 2);
    return selcubecount;
}

static void benchmap(FILE *out, const char *path, int rounds)
{
    int half = worldspan / 2, reps = worldspan >= 4096 ? 20 : 200;
    int leaves = countunder(ivec3(0, 0, 0), ivec3(2, 2, 2), half);
    double whole = timeit(rounds, reps, [&] { countunder(ivec3(0, 0, 0), ivec3(2, 2, 2), half); });
    int records = 0;
    double walk = timeit(rounds, reps, [&] {
        records = 0;
        for(int i = 0; i < 8; i++) records += countcubes(octroot[i]);
    });
    // one cell of the default grid in the middle of the world
    double cell = timeit(rounds, 20000, [&] { countunder(ivec3(half, half, half), ivec3(1, 1, 1), 8); });

    // a frame's cursor update over the world selected whole: the player above
    // the middle looking down at a slant
    dynent player;
    player.pos = vec3(half, half, worldspan - 16.0f);
    playerent = &player;
    aimpoint = vec3(half + 200.0f, half + 100.0f, 0);
    ineditmode = true;
    editgrid = 8;
    cursel.boxorigin = ivec3(0, 0, 0);
    cursel.boxextent = ivec3(2, 2, 2);
    cursel.boxgrid = half;
    cursel.boxfacing = 5;
    selactive = true;
    double frame = timeit(rounds, reps, [] { updatecursor(false); });
    playerent = nullptr;
    ineditmode = false;
    selactive = false;

    fprintf(out, "%s (world %d): %d leaves, %d cube records\n", path, worldspan, leaves, records);
    fprintf(out, "  count under a whole-world selection   %10.1f us  (%.1f ns a leaf)\n", whole, whole * 1000 / leaves);
    fprintf(out, "  countcubes over the root (reference)  %10.1f us  (%.1f ns a record)  ratio %.2f\n", walk,
            walk * 1000 / records, whole / walk);
    fprintf(out, "  count under one cell of grid 8        %10.3f us\n", cell);
    fprintf(out, "  cursor update, whole world selected   %10.1f us  (%.1f%% of a 60 Hz frame)\n", frame,
            frame / (1e6 / 60) * 100);
}

int main(int argc, char **argv)
{
    benchmaps b;
    if(!b.readargs(argc, argv, "bench_editor MAP.ogz [MAP.ogz ...] [-r rounds]")) return 2;
    if(!b.open()) return 1;
    int rounds = b.rounds, maps = b.count;
    const char *const *paths = b.paths;
    fprintf(b.out, "rounds: %d (medians)\n", rounds);
    for(int m = 0; m < maps; m++)
    {
        if(!b.load(m))
        {
            fprintf(b.out, "%s: does not load\n", paths[m]);
            continue;
        }
        benchmap(b.out, paths[m], rounds);
        fflush(b.out);
    }
    b.close();
    return 0;
}
