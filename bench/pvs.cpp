// The PVS generator in one run: each map's genpvs on each thread count given,
// the runs interleaved round by round, each printing its own "generated"
// line with its wall and processor time, peak memory and a digest of every
// view cell's bytes, which must agree on every run of a map.  The medians
// give each thread count's speed against the first one and, with a peer map
// (-pPEER.ogz, a smaller grid), each map's cost per view cell against the
// peer's.  Then, for one map, the cost of the per-frame query: pvsboxhidden
// over the boxes of the arrays a frame's frustum admits, beside one frustum
// cube test of the same boxes.
//   bench_pvs [-rROUNDS] [-pPEER.ogz] MAP.ogz [threads ...]   (bench/run_pvs_bench.sh, run_genpvs_bench.sh)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "engine/geometry/pvsinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/driver/driver.h"
#include "bench/benchclock.h"
#include "bench/peakmemory.h"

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

// every view-cell slot of the tree in walk order with the bytes of its cell:
// equal digests mean the same PVS cell by cell, whatever the indices
static void digestnode(const cellnode *n, uint64_t &h)
{
    for(int k = 0; k < 8; k++)
    {
        if(!n->isleaf(k))
        {
            h = (h ^ 0x100) * 1099511628211ull;
            digestnode(n->children[k].child, h);
            continue;
        }
        int i = n->children[k].index;
        h = (h ^ uint64_t(i < 0 ? 0x200 : 0x300)) * 1099511628211ull;
        if(i < 0) continue;
        const pvscell &c = pvscells[i];
        for(int j = 0; j < c.length; j++) h = (h ^ pvsbytes[c.offset + j]) * 1099511628211ull;
    }
}

static uint64_t pvsdigest()
{
    uint64_t h = 14695981039346656037ull;
    if(cellroot) digestnode(cellroot, h);
    return h;
}

static double cpuseconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

static void printload(FILE *out, const char *when)
{
    double l[3] = {0, 0, 0};
    FILE *f = fopen("/proc/loadavg", "r");
    if(f && fscanf(f, "%lf %lf %lf", &l[0], &l[1], &l[2]) != 3) l[0] = l[1] = l[2] = 0;
    if(f) fclose(f);
    fprintf(out, "load average %s: %.1f %.1f %.1f (%ld processors)\n", when, l[0], l[1], l[2], sysconf(_SC_NPROCESSORS_ONLN));
}

struct pvsrun
{
    double wall, cpu, peak;
    int cells; // view cells computed
    std::string figures;
};

static pvsrun genpvsthreads(FILE *out, const char *map, int threads)
{
    fixedstring cmd;
    formatfixed(cmd, "pvsthreads %d; genpvs 0", threads);
    lastgenerated.clear();
    pvsrun r;
    peaksincereset();
    double cpu = cpuseconds(), start = nowms();
    delete[] runscript(cmd);
    r.wall = (nowms() - start) / 1000;
    r.cpu = cpuseconds() - cpu;
    r.peak = peaksincereset();
    // the bounds genpvs found are still set
    r.cells = countviewcells(octroot, ivec3(0, 0, 0), worldspan / 2, 32);
    uint64_t digest = pvsdigest();
    fprintf(out, "  %s, %d thread%s: %s  [%.2f s wall, %.2f s processor, %d view cells, peak %.0f MiB, digest %016llx]\n",
            map, threads, threads == 1 ? "" : "s", lastgenerated.c_str(), r.wall, r.cpu, r.cells, r.peak, (unsigned long long)digest);
    fflush(out);
    fixedstring hex;
    formatfixed(hex, " %016llx", (unsigned long long)digest);
    r.figures = countandsize(lastgenerated) + hex;
    if(strncmp(lastgenerated.c_str(), "generated ", 10)) r.figures.clear();
    return r;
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

static double medianof(const std::vector<pvsrun> &runs, double (*what)(const pvsrun &))
{
    std::vector<double> v;
    for(const pvsrun &r : runs) v.push_back(what(r));
    return v.empty() ? 0 : median(v.data(), int(v.size()));
}
static double wallof(const pvsrun &r) { return r.wall; }
static double cpuof(const pvsrun &r) { return r.cpu; }
static double peakof(const pvsrun &r) { return r.peak; }

int main(int argc, char **argv)
{
    int rounds = 1, first = 1;
    const char *peer = nullptr;
    for(; first < argc && argv[first][0] == '-'; first++)
    {
        if(argv[first][1] == 'r') rounds = atoi(argv[first] + 2);
        else if(argv[first][1] == 'p') peer = argv[first] + 2;
    }
    if(first >= argc || rounds < 1 || rounds > 50)
    {
        fprintf(stderr, "usage: bench_pvs [-rROUNDS] [-pPEER.ogz] MAP.ogz [threads ...]\n");
        return 2;
    }
    int threads[16], nthreads = 0;
    for(int i = first + 1; i < argc && nthreads < 16; i++) threads[nthreads++] = atoi(argv[i]);
    if(!nthreads)
    {
        const int standard[4] = {1, 2, 4, 8};
        for(int t : standard) threads[nthreads++] = t;
    }
    // the maps go into a fresh home that is also the working folder
    const char *maps[2] = {argv[first], peer};
    int nmaps = peer ? 2 : 1;
    char home[] = "/tmp/tmpvsbenchXXXXXX";
    if(!mkdtemp(home)) return 1;
    fixedstring cmd, homedir;
    formatfixed(homedir, "%s/", home);
    sethomepath(homedir);
    for(int m = 0; m < nmaps; m++)
    {
        formatfixed(cmd, "mkdir -p %s/packages/base && cp %s %s/packages/base/bench%d.ogz", home, maps[m], home, m);
        if(system(cmd)) return 1;
    }
    if(chdir(home)) return 1;
    consolecapture = keepgenerated;
    fflush(stdout);
    // the engine prints its own lines to standard output; they go nowhere here
    FILE *out = fdopen(dup(1), "w");
    if(!freopen("/dev/null", "w", stdout)) return 1;
    fprintf(out, "build type %s; %d rounds, interleaved; view cells of 32\n", TM_BUILD_TYPE, rounds);
    printload(out, "at the start");
    std::vector<pvsrun> runs[2][16];
    std::string digests[2];
    bool ok = true, same = true;
    for(int r = 0; r < rounds; r++)
        for(int m = nmaps - 1; m >= 0; m--)
        {
            fixedstring name;
            formatfixed(name, "bench%d", m);
            if(!loadmap(name, nullptr))
            {
                fprintf(out, "%s: does not load\n", maps[m]);
                return 1;
            }
            if(!r) fprintf(out, "%s (world %d, %d arrays)\n", maps[m], worldspan, vertexarrays.length);
            for(int i = 0; i < nthreads; i++)
            {
                pvsrun run = genpvsthreads(out, maps[m], threads[i]);
                if(run.figures.empty()) ok = false;
                if(digests[m].empty()) digests[m] = run.figures;
                else same &= run.figures == digests[m];
                runs[m][i].push_back(run);
            }
        }
    printload(out, "at the end");
    for(int m = 0; m < nmaps; m++)
    {
        double one = medianof(runs[m][0], wallof);
        for(int i = 0; i < nthreads; i++)
        {
            double wall = medianof(runs[m][i], wallof), cpu = medianof(runs[m][i], cpuof);
            fprintf(out, "%s, %d thread%s: median %.2f s wall, %.2f s processor, peak %.0f MiB", maps[m], threads[i],
                    threads[i] == 1 ? "" : "s", wall, cpu,
                    medianof(runs[m][i], peakof));
            if(i) fprintf(out, "; %.2fx the speed of %d thread%s", one / wall, threads[0], threads[0] == 1 ? "" : "s");
            fprintf(out, "\n");
        }
    }
    if(peer)
        for(int i = 0; i < nthreads; i++)
        {
            // wall time on all threads and processor time, each per view cell
            double cost[2][2];
            for(int m = 0; m < 2; m++)
            {
                int cells = runs[m][i].empty() ? 1 : runs[m][i][0].cells;
                cost[m][0] = medianof(runs[m][i], wallof) * threads[i] / cells * 1000;
                cost[m][1] = medianof(runs[m][i], cpuof) / cells * 1000;
            }
            fprintf(out, "%d thread%s, cost per view cell: %s %.2f ms of thread time (%.2f ms processor), peer %s %.2f ms (%.2f ms); "
                         "ratio %.2f (%.2f)\n",
                    threads[i], threads[i] == 1 ? "" : "s", maps[0], cost[0][0], cost[0][1], maps[1], cost[1][0], cost[1][1], cost[0][0] / cost[1][0],
                    cost[0][1] / cost[1][1]);
        }
    fprintf(out, "count, size and cells %s every run\n", same ? "the same" : "DIFFER between runs");
    if(!peer)
    {
        // from the player start into the level, and from the middle of it
        for(const mapentity *e : mapentities())
            if(e->entkind == entplayerstart)
            {
                benchqueries(out, e->entpos + vec3(0, 0, 14), float(e->entattrs[0]));
                break;
            }
        benchqueries(out, vec3(worldspan / 2.0f - 20, worldspan / 2.0f - 20, worldspan / 2.0f + 20), 45);
    }
    formatfixed(cmd, "rm -rf %s", home);
    if(system(cmd)) return 1;
    return ok && same ? 0 : 1;
}
