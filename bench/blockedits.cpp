// Copy and paste of a 32 x 32 x 32 box of grid 8 round the floor under the
// middle of each map given, beside the undo snapshot of the same box and the
// commit of that box alone, measured in the same run (goal: each at most 3
// times the snapshot; the paste goes over its last round's cubes, so a paste
// over other cubes is measured too); a heightmap stroke over the full 63 x 63
// range with a checkered brush that ripples far, beside the fill of the same
// 63 x 63 top faces (goal: at most 3 times the fill); and one stroke on a
// thread with a 1 MiB stack.
//   bench_blockedits MAP.ogz [MAP.ogz ...] [-r rounds]   (bench/run_blockedits_bench.sh)
#include <pthread.h>
#include <stdio.h>
#include "engine/core/core.h"
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "bench/benchclock.h"
#include "bench/editbench.h"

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

static void script(const char *text) { delete[] runscript(text); }

// the cursor on the top face of the floor cell at (x, y, z), no selection
static void aimstroke(int x, int y, int z)
{
    selactive = false;
    hmapselactive = true;
    editgrid = 8;
    gridpower = 3;
    curcube = ivec3(x, y, z);
    curface = 5;
    cursel = box32(x, y, z);
    cursel.boxextent = ivec3(1, 1, 1);
    cursel.pickcorner = 0;
}

static void *strokethread(void *)
{
    hmaprun(1, 1);
    return nullptr;
}

// the stroke on a thread whose stack is 1 MiB; false when it could not start
static bool strokeonsmallstack()
{
    pthread_attr_t a;
    pthread_attr_init(&a);
    pthread_attr_setstacksize(&a, 1 << 20);
    pthread_t t;
    bool ok = pthread_create(&t, &a, strokethread, nullptr) == 0;
    if(ok) pthread_join(t, nullptr);
    pthread_attr_destroy(&a);
    return ok;
}

static void benchstroke(FILE *out, int top, int rounds)
{
    int half = worldspan / 2;
    script("clearbrush; loop x 64 [loop y 64 [brushvert $x $y (* 8 (mod (+ $x $y) 2))]]");
    selection fill = box32(half - 264, half - 264, top);
    fill.boxextent = ivec3(63, 63, 1);
    fill.subxsize = fill.subysize = 126;
    int dir = 1;
    double filled = medianms(rounds, 1, [&] {
        cursel = fill;
        invalidateprevsel();
        applyeditface(-dir, 1, cursel, false);
        dir = -dir;
        trimundos(0);
    });
    dir = 1;
    double stroke = medianms(rounds, 1, [&] {
        aimstroke(half, half, top);
        hmaprun(dir, 1);
        dir = -dir;
        trimundos(0);
    });
    aimstroke(half, half, top);
    bool ran = strokeonsmallstack();
    trimundos(0);
    fprintf(out, "  editface -1 1 over 63 x 63 (reference)  %10.2f ms\n", filled);
    fprintf(out, "  heightmap stroke over 63 x 63           %10.2f ms  ratio %.2f (goal <= 3)\n", stroke,
            stroke / filled);
    fprintf(out, "  the stroke on a 1 MiB stack             %10s\n", ran ? "done" : "no thread");
}

static void benchmap(FILE *out, const char *path, int rounds)
{
    int half = worldspan / 2;
    int top = groundtop(half, half, 8);
    int low = top - 128 < 0 ? 0 : (top + 128 > worldspan ? worldspan - 256 : top - 128);
    selection box = box32(half - 128, half - 128, low);
    // the reference meets memory the allocator has seen, as the edits after it do
    freeundorec(snapshotsel(box));
    double snaps[50], snapcpu[50];
    for(int r = 0; r < rounds; r++)
    {
        double start = nowms(), startcpu = cpums();
        freeundorec(snapshotsel(box));
        snaps[r] = nowms() - start;
        snapcpu[r] = cpums() - startcpu;
    }
    double snap = median(snaps, rounds);
    double commit = medianms(rounds, 1, [&] { markchanged(box, true); });
    double copy = medianms(rounds, 1, [&] { applycopy(localclip, box, false); });
    // pasted beside the box, each round over the last one's cubes
    selection at = box32(half + 128, half - 128, low);
    double paste = medianms(rounds, 1, [&] {
        cursel = at;
        invalidateprevsel();
        applypaste(localclip, cursel, false);
        trimundos(0);
    });
    // pasted over other cubes, which it changes, the world put back untimed after each round
    selection other = box32(half + 128, half + 128, low);
    double fresh[50], freshcpu[50];
    for(int r = 0; r < rounds; r++)
    {
        cursel = other;
        invalidateprevsel();
        double start = nowms(), startcpu = cpums();
        applypaste(localclip, cursel, false);
        fresh[r] = nowms() - start;
        freshcpu[r] = cpums() - startcpu;
        undorecord *u = undochain.popnewest();
        if(!u) continue;
        undobytes -= u->recbytes;
        restorecuberecord(u);
        freeundorec(u);
        commitedits();
    }
    double changing = median(fresh, rounds), changingcpu = median(freshcpu, rounds), snapped = median(snapcpu, rounds);
    fprintf(out, "%s (world %d, floor at z %d under the middle)\n", path, worldspan, top);
    fprintf(out, "  snapshotsel of 32 x 32 x 32 (reference) %10.2f ms\n", snap);
    fprintf(out, "  its commit alone (in copy and paste)    %10.2f ms\n", commit);
    fprintf(out, "  copy of it                              %10.2f ms  ratio %.2f (goal <= 3)\n", copy, copy / snap);
    fprintf(out, "  paste of it, with its undo and commit   %10.2f ms  ratio %.2f (goal <= 3)\n", paste, paste / snap);
    fprintf(out, "  the same over other cubes, all marked   %10.2f ms  ratio %.2f\n", changing, changing / snap);
    fprintf(out, "    processor time: snapshot %.2f ms, paste over other cubes %.2f ms, ratio %.2f\n", snapped,
            changingcpu, changingcpu / snapped);
    freeeditclip(localclip);
    if(top) benchstroke(out, top, rounds);
}

int main(int argc, char **argv)
{
    return runeditbench(argc, argv, "bench_blockedits MAP.ogz [MAP.ogz ...] [-r rounds]", benchmap);
}
