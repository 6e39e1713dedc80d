// Face pushing on each map given: one push of the top faces of a 64 x 64
// selection of grid 8 with its commit (the rebuild of what it touched), beside
// the rebuild of the whole world's geometry measured in the same run; the
// undo snapshot of a 32 x 32 x 32 box with its byte count; and 1000 pushes of
// one unchanged selection, which must leave exactly one undo record.
//   bench_editface MAP.ogz [MAP.ogz ...] [-r rounds]   (bench/run_editface_bench.sh)
#include <stdio.h>
#include "engine/editor/editorinternal.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "bench/benchclock.h"
#include "bench/editbench.h"

static selection topfaces(int x, int y, int z, int cells, int grid)
{
    selection s = selection();
    s.boxorigin = ivec3(x, y, z);
    s.boxextent = ivec3(cells, cells, 1);
    s.boxgrid = grid;
    s.boxfacing = 5;
    s.subxsize = s.subysize = 2 * cells;
    return s;
}

static void benchmap(FILE *out, const char *path, int rounds)
{
    int half = worldspan / 2;
    int top = groundtop(half, half, 8);
    if(!top)
    {
        fprintf(out, "%s (world %d): no open floor under the middle, skipped\n", path, worldspan);
        return;
    }
    double rebuild = medianms(rounds, 1, [] { rebuildworldgeometry(false); });
    selection s = topfaces(half - 256, half - 256, top, 64, 8);
    cursel = s;
    invalidateprevsel();
    // pushed down and pulled back in turn, so every round pushes the same shapes
    int dir = 1;
    double push = medianms(rounds, 10, [&] {
        applyeditface(dir, 0, cursel, true);
        dir = -dir;
    });

    // the box round the floor's top, inside the world
    int low = top - 128 < 0 ? 0 : (top + 128 > worldspan ? worldspan - 256 : top - 128);
    selection box = topfaces(half - 128, half - 128, low, 32, 8);
    box.boxextent.z = 32;
    int bytes = 0;
    double snap = medianms(rounds, 1, [&] {
        undorecord *r = snapshotsel(box);
        pushundo(r);
        bytes = r ? r->recbytes : -1;
        trimundos(0);
    });

    trimundos(0);
    cursel = topfaces(half + 64, half + 64, top, 4, 8);
    invalidateprevsel();
    int before = undochain.count();
    for(int i = 0; i < 1000; i++) applyeditface(i & 1 ? -1 : 1, 0, cursel, true);
    int records = undochain.count() - before;
    trimundos(0);

    fprintf(out, "%s (world %d, ground top at z %d under the middle)\n", path, worldspan, top);
    fprintf(out, "  rebuildworldgeometry (reference)         %10.2f ms\n", rebuild);
    fprintf(out, "  editface 1 0 on 64 x 64 cells, commit    %10.2f ms  ratio %.3f (goal <= 0.25)\n", push,
            push / rebuild);
    fprintf(out, "  snapshotsel of 32 x 32 x 32 cells        %10.2f ms  recbytes %d\n", snap, bytes);
    fprintf(out, "  1000 pushes of one selection             %10d undo record%s\n", records, records == 1 ? "" : "s");
}

int main(int argc, char **argv)
{
    return runeditbench(argc, argv, "bench_editface MAP.ogz [MAP.ogz ...] [-r rounds]", benchmap);
}
