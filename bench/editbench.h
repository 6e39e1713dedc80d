// What the editor's benchmarks share: the floor under a point of the map and
// the run over the maps given, in edit mode with a large undo budget.
#pragma once
#include <stdio.h>
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"
#include "bench/benchmaps.h"

// the highest floor under a point: a cell with air above it
inline int groundtop(int x, int y, int grid)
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

// benchmap(out, path, rounds) for every map that loads
template<class F> int runeditbench(int argc, char **argv, const char *usage, F &&benchmap)
{
    benchmaps b;
    if(!b.readargs(argc, argv, usage)) return 2;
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
