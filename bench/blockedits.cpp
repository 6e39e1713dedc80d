// Copy and paste of a 32 x 32 x 32 box of grid 8 round the floor under the
// middle of each map given, beside the undo snapshot of the same box measured
// in the same run (goal: each at most 3 times the snapshot).
//   bench_blockedits MAP.ogz [MAP.ogz ...] [-r rounds]   (bench/run_blockedits_bench.sh)
#include <stdio.h>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "bench/benchclock.h"
#include "bench/benchmaps.h"

// the highest floor under a point: a cell with air above it
static int groundtop(int x, int y, int grid)
{
    bool air = false;
    for(int z = worldspan - grid; z >= 0; z -= grid)
    {
        bool solid = !findcubeat(x, y, z, -grid).isempty();
        if(solid && air) return z;
        air = !solid;
    }
    return 0;
}

static selection box32(int x, int y, int z)
{
    selection s = selection();
    s.boxorigin = ivec3(x, y, z);
    s.boxextent = ivec3(32, 32, 32);
    s.boxgrid = 8;
    s.boxfacing = 5;
    s.subxsize = s.subysize = 64;
    return s;
}

static void benchmap(FILE *out, const char *path, int rounds)
{
    int half = worldspan / 2;
    int top = groundtop(half, half, 8);
    int low = top - 128 < 0 ? 0 : (top + 128 > worldspan ? worldspan - 256 : top - 128);
    selection box = box32(half - 128, half - 128, low);
    double snap = medianms(rounds, 1, [&] { freeundorec(snapshotsel(box)); });
    double copy = medianms(rounds, 1, [&] { applycopy(localclip, box, false); });
    // pasted beside the box, each round over the last one's cubes
    selection at = box32(half + 128, half - 128, low);
    double paste = medianms(rounds, 1, [&] {
        cursel = at;
        invalidateprevsel();
        applypaste(localclip, cursel, false);
        trimundos(0);
    });
    fprintf(out, "%s (world %d, floor at z %d under the middle)\n", path, worldspan, top);
    fprintf(out, "  snapshotsel of 32 x 32 x 32 (reference) %10.2f ms\n", snap);
    fprintf(out, "  copy of it                              %10.2f ms  ratio %.2f (goal <= 3)\n", copy, copy / snap);
    fprintf(out, "  paste of it, with its undo and commit   %10.2f ms  ratio %.2f (goal <= 3)\n", paste, paste / snap);
    freeeditclip(localclip);
}

int main(int argc, char **argv)
{
    benchmaps b;
    if(!b.readargs(argc, argv, "bench_blockedits MAP.ogz [MAP.ogz ...] [-r rounds]")) return 2;
    if(!b.open()) return 1;
    ineditmode = true;
    undomegs = 100;
    fprintf(b.out, "rounds: %d (medians)\n", b.rounds);
    for(int m = 0; m < b.count; m++)
    {
        if(!b.load(m))
        {
            fprintf(b.out, "%s: does not load\n", b.paths[m]);
            continue;
        }
        benchmap(b.out, b.paths[m], b.rounds);
        fflush(b.out);
    }
    b.close();
    return 0;
}
