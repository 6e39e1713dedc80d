// The whole-load benchmark.  It is the game itself with one more command: the
// engine starts as usual (a window under Xvfb, so texture preloads and buffer
// uploads run for real) and the command times, side by side in one run:
//  - on each terrain map: gzip -dc of the file, the file read, the world reset,
//    the lighting reset, the geometry build (with the peak memory of each of
//    its steps on the first round), the whole load, and start to first frame
//    of the real game started on the map;
//  - newmap 20 beside allocating and zeroing as many cube records;
//  - importkvad of a largest-size stream beside loading the map it makes.
// (The frame of a grid of rooms beside its triangles from one buffer is bench_worldframe's.)
//   bench_mapio [-pPARTS] ROUNDS GAME TERRAIN.ogz...   (bench/run_mapio_bench.sh makes the maps)
// PARTS picks some of t (terrains), n (newmap), k (importkvad); all by default.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include "engine/world/map.h"
#include "engine/world/world.h"
#include "engine/driver/mapinternal.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "engine/driver/driver.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "tests/fixtures/kvad/kgzwriter.h"
#include "bench/benchclock.h"
#include "bench/readmap.h"
#include "bench/benchgame.h"
#include "bench/peakmemory.h"

namespace
{
    int rounds = 3;
    const char *parts = "tnk";
    bool runpart(char p) { return strchr(parts, p) != nullptr; }
    const char *gamebinary = nullptr;
    dynarray<const char *> terrainmaps;
    benchgame game;
    FILE *out = nullptr;
    const char *home = game.home;

    double timeshell(const char *cmd)
    {
        double start = nowms();
        if(system(cmd)) fprintf(stderr, "failed: %s\n", cmd);
        return nowms() - start;
    }

    double median(dynarray<double> &v) { return v.empty() ? 0 : ::median(v.data, v.length); }

    int worldcubes()
    {
        int n = 0;
        for(int i = 0; i < 8; i++) n += countcubes(octroot[i]);
        return n;
    }

    // Steps of the rebuild with their time and peak memory, on the first round.
    dynarray<const char *> stepnames;
    dynarray<double> steptimes, steppeaks;
    double stepstart = 0;
    bool recordsteps = false;
    void probestep(const char *step)
    {
        if(!recordsteps) return;
        double now = nowms();
        if(step)
        {
            stepnames.append(step);
            steptimes.append(now - stepstart);
            steppeaks.append(peaksincereset());
        }
        else
        {
            // what the caller did before the build: the split of newmap, the import's cubes and remips
            stepnames.append("before the build");
            steptimes.append(now - stepstart);
            steppeaks.append(peaksincereset());
        }
        stepstart = nowms();
    }

    bool readonly(const char *path)
    {
        stagedmap s;
        return readmapfile(path, s) == mapread;
    }

    // the real game on the map: from its start to the line it prints once a frame is drawn
    double firstframems(const char *map)
    {
        char cmd[1024];
        snprintf(cmd, sizeof(cmd),
                 "%s -q%s -l%s -w640 -h480 -t0 -x\"sleep 1 [sleep 1 [sleep 1 [sleep 1 [echo firstframe; quit]]]]\" 2>&1",
                 gamebinary, home, map);
        double start = nowms();
        FILE *p = popen(cmd, "r");
        if(!p) return -1;
        char line[512];
        double at = -1;
        while(fgets(line, sizeof(line), p))
            if(at < 0 && strstr(line, "firstframe")) at = nowms() - start;
        pclose(p);
        return at;
    }

    void printsteps(const char *title)
    {
        fprintf(out, "%s", title);
        for(int i = 0; i < stepnames.length; i++) fprintf(out, " %s %.0f ms (%.0f MiB);", stepnames[i], steptimes[i], steppeaks[i]);
        fprintf(out, "\n");
        stepnames.shrink(0);
        steptimes.shrink(0);
        steppeaks.shrink(0);
    }

    void terrainbench(const char *file, int index)
    {
        fixedstring name, path, cmd;
        formatfixed(name, "terrain%d", index);
        formatfixed(path, "%s/packages/base/%s.ogz", home, name);
        formatfixed(cmd, "cp %s %s", file, path);
        if(system(cmd)) return;
        dynarray<double> gunzip, read, reset, lighting, build, load, first;
        double buildpeak = 0;
        int cubes = 0;
        for(int r = 0; r < rounds; r++)
        {
            formatfixed(cmd, "gzip -dc %s > /dev/null", path);
            gunzip.append(timeshell(cmd));
            double t = nowms();
            readonly(path);
            read.append(nowms() - t);
            t = nowms();
            if(!loadmap(name, nullptr)) return;
            load.append(nowms() - t);
            cubes = worldcubes();
            recordsteps = r == 0;
            peaksincereset();
            t = stepstart = nowms();
            rebuildworldgeometry(true);
            build.append(nowms() - t);
            recordsteps = false;
            if(!r) buildpeak = peaksincereset();
            t = nowms();
            resetlighting();
            lighting.append(nowms() - t);
            // the world reset of a load: its state and the whole tree go
            t = nowms();
            clearworldstate();
            replaceoctree(alloccubes(cubesolidword));
            reset.append(nowms() - t);
            first.append(firstframems(name));
        }
        double g = median(gunzip), rd = median(read), b = median(build), f = median(first);
        fprintf(out, "%-10d %8.0f %8.0f %8.0f %8.0f %8.0f %9.0f %9.0f %6.1fx %8.3f %8.3f %7.0f\n", cubes, g, rd,
                median(reset), median(lighting), b, median(load), f, b / g, b * 1000 / cubes, f * 1000 / cubes, buildpeak);
        if(index == 0 || !steptimes.empty()) printsteps("           steps of the first build:");
        fflush(out);
    }

    void newmapbench()
    {
        dynarray<double> made, allocated;
        int cubes = 0;
        for(int r = 0; r < rounds; r++)
        {
            createemptymap(10, true, "");
            recordsteps = r == 0;
            peaksincereset();
            double t = stepstart = nowms();
            createemptymap(20, true, "");
            made.append(nowms() - t);
            recordsteps = false;
            cubes = worldcubes();
            createemptymap(10, true, "");
            // the same records the plain way: arrays of eight, zeroed
            int arrays = (cubes + 7) / 8;
            cube **blocks = new cube *[arrays];
            t = nowms();
            for(int i = 0; i < arrays; i++)
            {
                blocks[i] = new cube[8];
                memset((void *)blocks[i], 0, 8 * sizeof(cube));
            }
            allocated.append(nowms() - t);
            for(int i = 0; i < arrays; i++) delete[] blocks[i];
            delete[] blocks;
        }
        double m = median(made), a = median(allocated);
        fprintf(out, "newmap 20: %d cubes in %.0f ms; allocating and zeroing as many: %.0f ms; ratio %.2f (goal 3)\n", cubes,
                m, a, m / a);
        printsteps("           steps of its geometry build:");
        fflush(out);
    }

    // a grid of the largest size: rooms of varying floors between walls
    bool writekvadgrid(const char *path)
    {
        kgz::writer w;
        w.header("KVAD", 5, 9, 0);
        for(int y = 0; y < 512; y++)
            for(int x = 0; x < 512; x++)
            {
                if(x % 16 == 0 || y % 16 == 0) w.solid(1, 0);
                else
                {
                    int floor = (x / 16 + y / 16) % 4;
                    w.column(4, floor, floor + 8 + (x / 16) % 3, 0, 2, 5, 6, 7);
                }
            }
        return w.write(path);
    }

    void kvadbench()
    {
        fixedstring dir, path;
        formatfixed(dir, "%s/packages/kvad", home);
        mkdir(dir, 0755);
        formatfixed(path, "%s/benchgrid.kgz", dir);
        if(!writekvadgrid(path)) return;
        dynarray<double> imported, loaded;
        int cubes = 0;
        uint64_t digest = 0;
        double peak = 0, loadpeak = 0;
        for(int r = 0; r < rounds; r++)
        {
            recordsteps = r == 0;
            peaksincereset();
            double t = stepstart = nowms();
            delete[] runscript("importkvad benchgrid");
            imported.append(nowms() - t);
            if(!r) peak = peaksincereset();
            recordsteps = false;
            cubes = worldcubes();
            if(!r)
            {
                // the map the import makes, as the writer lays it out before compression
                mapwriter w;
                writemapstream(w, false);
                digest = 14695981039346656037ull;
                for(int i = 0; i < w.bytes.length; i++) digest = (digest ^ w.bytes[i]) * 1099511628211ull;
            }
            if(!writemapfile("kvadsaved", false)) return;
            peaksincereset();
            t = nowms();
            if(!loadmap("kvadsaved", nullptr)) return;
            loaded.append(nowms() - t);
            if(!r) loadpeak = peaksincereset();
        }
        double i = median(imported), l = median(loaded);
        fprintf(out, "importkvad of a 512 x 512 stream: %d cubes in %.0f ms; loading its saved map: %.0f ms; ratio %.2f (goal 2)\n",
                cubes, i, l, i / l);
        fprintf(out, "           peak %.0f MiB during the import, %.0f MiB during the load; the map it makes: digest %016llx\n",
                peak, loadpeak, (unsigned long long)digest);
        printsteps("           steps of its geometry build:");
        fflush(out);
    }

    void terrainsbench()
    {
        fprintf(out, "%-10s %8s %8s %8s %8s %8s %9s %9s %7s %8s %8s %7s\n", "cubes", "gzip -dc", "read", "reset", "lighting",
                "build", "load", "1st frame", "build/gz", "us/cube", "us/cube", "peak");
        fprintf(out, "%-10s %8s %8s %8s %8s %8s %9s %9s %7s %8s %8s %7s\n", "", "", "", "", "", "", "", "", "(goal 10)", "build",
                "1st fr.", "build");
        for(int i = 0; i < terrainmaps.length; i++) terrainbench(terrainmaps[i], i);
        fprintf(out, "goals: build of 1.78 M cubes within 10x its gzip -dc; time per cube at 7.2 M at most 1.5x that at 120 k\n");
    }

    void quiet(int category, const char *text) {}

    void benchmapio()
    {
        consolecapture = quiet;
        savebak = 0;
        rebuildprobe = probestep;
        // the children open their own windows on the same display
        SDL_WM_GrabInput(SDL_GRAB_OFF);
        fprintf(out, "rounds: %d (medians); times in ms, memory in MiB\n", rounds);
        if(runpart('t')) terrainsbench();
        if(runpart('n')) newmapbench();
        if(runpart('k')) kvadbench();
        game.finish();
    }
}
SCRIPTCOMMAND(benchmapio, "");

int main(int argc, char **argv)
{
    int first = 1;
    if(argc > 1 && !strncmp(argv[1], "-p", 2)) parts = argv[first++] + 2;
    if(argc - first < 3)
    {
        fprintf(stderr, "usage: bench_mapio [-pPARTS] ROUNDS GAME TERRAIN.ogz...\n");
        return 2;
    }
    rounds = atoi(argv[first]);
    if(rounds < 1 || rounds > 50) rounds = 3;
    gamebinary = argv[first + 1];
    for(int i = first + 2; i < argc; i++) terrainmaps.append(argv[i]);
    if(!game.open()) return 1;
    out = game.out;
    dynarray<const char *> options;
    options.append("-w640");
    options.append("-h480");
    options.append("-t0");
    return game.run(argv[0], options, "benchmapio");
}
