// The PVS generator on 1, 2, 4 and 8 threads in one run, each printing its own
// "generated ..." line; the count and size must agree every time.  Then the
// cost of the per-frame query: pvsboxhidden over the boxes of the arrays a
// frame's frustum admits, beside one frustum cube test of the same boxes.
//   bench_pvs MAP.ogz [threads ...]   (bench/run_pvs_bench.sh)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "engine/geometry/pvsinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/driver/driver.h"
#include "bench/benchclock.h"

static std::string lastgenerated;
static void keepgenerated(int, const char *text)
{
    if(!strncmp(text, "generated ", 10) || strstr(text, "too large") || strstr(text, "aborted")) lastgenerated = text;
}

// the figures of a "generated" line without its seconds
static std::string countandsize(const std::string &line)
{
    size_t cut = line.find(" (");
    return cut == std::string::npos ? line : line.substr(0, cut);
}

static bool genpvsthreads(FILE *out, int threads, std::string &figures)
{
    fixedstring cmd;
    formatfixed(cmd, "pvsthreads %d; genpvs 0", threads);
    lastgenerated.clear();
    double start = nowms();
    delete[] runscript(cmd);
    double ms = nowms() - start;
    fprintf(out, "  pvsthreads %d: %s  [%.1f s wall]\n", threads, lastgenerated.c_str(), ms / 1000);
    fflush(out);
    figures = countandsize(lastgenerated);
    return !strncmp(lastgenerated.c_str(), "generated ", 10);
}

static double secondsof(const std::string &line)
{
    size_t at = line.rfind('(');
    return at == std::string::npos ? 0 : atof(line.c_str() + at + 1);
}

// the boxes of every array the frustum admits, from the camera in the first room
static int framevisibleboxes(dynarray<vertexarray *> &boxes)
{
    boxes.shrink(0);
    computevisibility(100, 75);
    for(vertexarray *va : vertexarrays)
        if(va->frustumstate != 3) boxes.append(va);
    return boxes.length;
}

static void benchqueries(FILE *out, const vec3 &eye, float yaw)
{
    static dynent camera;
    camera.pos = eye;
    camera.yaw = yaw;
    camera.pitch = 0;
    cameraent = &camera;
    pvs = 1;
    pickviewcell(eye);
    dynarray<vertexarray *> boxes;
    int n = framevisibleboxes(boxes);
    // the walk marks PVS-hidden arrays; they count among the frame's boxes
    if(!n) return;
    const int reps = 20000;
    double tq[9], tf[9];
    int hidden = 0, states = 0;
    for(int r = 0; r < 9; r++)
    {
        hidden = 0;
        double t = nowms();
        for(int i = 0; i < reps; i++)
            for(const vertexarray *va : boxes)
                hidden += pvsboxhidden(va->cellorigin, ivec3(va->cellsize, va->cellsize, va->cellsize));
        tq[r] = (nowms() - t) * 1e6 / (double(reps) * n);
        states = 0;
        t = nowms();
        for(int i = 0; i < reps; i++)
            for(const vertexarray *va : boxes) states += cubefrustumstate(va->cellorigin, va->cellsize);
        tf[r] = (nowms() - t) * 1e6 / (double(reps) * n);
    }
    fprintf(out, "  at %.0f, %.0f, %.0f: %d boxes in the frustum (of %d arrays), %d hidden by the PVS\n", eye.x, eye.y, eye.z, n,
            vertexarrays.length, hidden / reps);
    fprintf(out, "    pvsboxhidden %.1f ns a box, frustum cube test %.1f ns a box (medians of 9; check %d)\n", median(tq, 9),
            median(tf, 9), states & 1);
}

int main(int argc, char **argv)
{
    if(argc < 2)
    {
        fprintf(stderr, "usage: bench_pvs MAP.ogz [threads ...]\n");
        return 2;
    }
    int threads[16], nthreads = 0;
    for(int i = 2; i < argc && nthreads < 16; i++) threads[nthreads++] = atoi(argv[i]);
    if(!nthreads)
    {
        const int standard[4] = {1, 2, 4, 8};
        for(int t : standard) threads[nthreads++] = t;
    }
    // the map goes into a fresh home that is also the working folder
    char home[] = "/tmp/tmpvsbenchXXXXXX";
    if(!mkdtemp(home)) return 1;
    fixedstring cmd, homedir;
    formatfixed(homedir, "%s/", home);
    sethomepath(homedir);
    formatfixed(cmd, "mkdir -p %s/packages/base && cp %s %s/packages/base/bench0.ogz", home, argv[1], home);
    if(system(cmd)) return 1;
    if(chdir(home)) return 1;
    consolecapture = keepgenerated;
    fflush(stdout);
    // the engine prints its own lines to standard output; they go nowhere here
    FILE *out = fdopen(dup(1), "w");
    if(!freopen("/dev/null", "w", stdout)) return 1;
    bool ok = loadmap("bench0", nullptr);
    if(!ok)
    {
        fprintf(out, "%s: does not load\n", argv[1]);
        return 1;
    }
    fprintf(out, "%s (world %d, %d arrays)\n", argv[1], worldspan, vertexarrays.length);
    std::string first, figures;
    double seconds[16];
    bool same = true;
    for(int i = 0; i < nthreads; i++)
    {
        if(!genpvsthreads(out, threads[i], figures)) ok = false;
        seconds[i] = secondsof(lastgenerated);
        if(!i) first = figures;
        else same &= figures == first;
    }
    for(int i = 1; i < nthreads; i++)
        if(seconds[i] > 0)
            fprintf(out, "  %d threads: %.2fx the speed of %d\n", threads[i], seconds[0] / seconds[i], threads[0]);
    fprintf(out, "  count and size %s every run\n", same ? "the same" : "DIFFER between runs");
    // from the player start into the level, and from the middle of it
    for(const mapentity *e : mapentities())
        if(e->entkind == entplayerstart)
        {
            benchqueries(out, e->entpos + vec3(0, 0, 14), float(e->entattrs[0]));
            break;
        }
    benchqueries(out, vec3(worldspan / 2.0f - 20, worldspan / 2.0f - 20, worldspan / 2.0f + 20), 45);
    formatfixed(cmd, "rm -rf %s", home);
    if(system(cmd)) return 1;
    return ok && same ? 0 : 1;
}
