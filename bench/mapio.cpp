// The whole-load benchmark.  It is the game itself with one more command: the
// engine starts as usual (a window under Xvfb, so texture preloads and buffer
// uploads run for real) and the command times, side by side in one run:
//  - on each terrain map: gzip -dc of the file, the file read, the world reset,
//    the lighting reset, the geometry build (with the peak memory of each of
//    its steps on the first round), the whole load, start to first frame of
//    the real game started on the map with that game's peak memory, and the
//    save beside gzip -9c of the same bytes;
//  - newmap 20 beside allocating and zeroing as many cube records, with digests
//    of the world and of the vertex arrays it makes;
//  - importkvad of a largest-size stream beside loading the map it makes.
// (The frame of a grid of rooms beside its triangles from one buffer is bench_worldframe's.)
//   bench_mapio [-pPARTS] ROUNDS GAME TERRAIN.ogz...   (bench/run_mapio_bench.sh makes the maps)
// PARTS picks some of t (terrains), n (newmap), k (importkvad); all by default.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include "engine/world/map.h"
#include "engine/world/world.h"
#include "engine/driver/mapinternal.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/render/view.h"
#include "engine/render/glprobe.h"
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

#ifndef TM_BUILD_TYPE
#define TM_BUILD_TYPE "unknown"
#endif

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

    // the processor time of this process's threads, all of them
    double cpums()
    {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
    }

    double timeshell(const char *cmd)
    {
        double start = nowms();
        if(system(cmd)) fprintf(stderr, "failed: %s\n", cmd);
        return nowms() - start;
    }

    // of a copy: the rounds keep their order for the ratios of each round
    double median(const dynarray<double> &v)
    {
        std::vector<double> c(v.data, v.data + v.length);
        return c.empty() ? 0 : ::median(c.data(), int(c.size()));
    }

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

    // The real game on the map: from its start to the line it prints once a
    // frame is drawn, and the game's peak memory (MiB) over that run; with
    // loadonly it quits before its first frame, so the peak is the load's.
    double firstframems(const char *map, double &peak, bool loadonly = false)
    {
        fixedstring homearg, maparg;
        formatfixed(homearg, "-q%s", home);
        formatfixed(maparg, "-l%s", map);
        char script[] = "-xsleep 1 [sleep 1 [sleep 1 [sleep 1 [echo firstframe; quit]]]]", quit[] = "-xquit";
        char *args[] = {(char *)gamebinary, homearg, maparg, (char *)"-w640", (char *)"-h480", (char *)"-t0",
                        loadonly ? quit : script, nullptr};
        int fds[2];
        peak = -1;
        if(pipe(fds)) return -1;
        double start = nowms();
        pid_t child = fork();
        if(child < 0) return -1;
        if(!child)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            execv(gamebinary, args);
            _exit(127);
        }
        close(fds[1]);
        // the child's own high-water mark, read while it runs: what the kernel
        // reports of a child once it is gone counts the memory it was forked with
        fixedstring status;
        formatfixed(status, "/proc/%d/status", int(child));
        dynarray<char> line;
        double at = -1;
        for(;;)
        {
            pollfd pf = {fds[0], POLLIN, 0};
            int ready = poll(&pf, 1, 10);
            // only once it runs the game: before its exec it is a copy of this process
            FILE *f = fopen(status, "r");
            char text[256];
            bool game = false;
            while(f && fgets(text, sizeof(text), f))
            {
                if(!strncmp(text, "Name:", 5)) game = strstr(text, "bench_") == nullptr;
                if(game && !strncmp(text, "VmHWM:", 6)) { peak = std::max(peak, atol(text + 6) / 1024.0); }
            }
            if(f) fclose(f);
            if(ready <= 0) continue;
            char buf[4096];
            ssize_t n = read(fds[0], buf, sizeof(buf));
            if(n <= 0) break;
            for(ssize_t i = 0; i < n; i++)
            {
                if(buf[i] != '\n')
                {
                    line.append(buf[i]);
                    continue;
                }
                line.append('\0');
                if(at < 0 && strstr(line.data, "firstframe")) at = nowms() - start;
                line.shrink(0);
            }
        }
        close(fds[0]);
        int exitstatus = 0;
        waitpid(child, &exitstatus, 0);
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

    // The table's rows: ours beside a peer measured in the same rounds, the
    // ratio of the medians and the range of the rounds' own ratios.
    struct ratiorow
    {
        fixedstring what, peer;
        double ours, theirs, low, high, goal, peak;
    };
    dynarray<ratiorow> ratiorows;

    void addrow(const char *what, const dynarray<double> &ours, const char *peer, const dynarray<double> &theirs, double goal,
                double peak)
    {
        ratiorow &r = ratiorows.appendnew();
        copyfixed(r.what, what);
        copyfixed(r.peer, peer);
        r.ours = median(ours);
        r.theirs = median(theirs);
        r.low = 1e30;
        r.high = 0;
        for(int i = 0; i < ours.length && i < theirs.length; i++)
        {
            r.low = std::min(r.low, ours[i] / theirs[i]);
            r.high = std::max(r.high, ours[i] / theirs[i]);
        }
        r.goal = goal;
        r.peak = peak;
    }

    void printrows()
    {
        fprintf(out, "\nratios (build %s, medians of %d rounds, ours and the peer interleaved; ms, MiB):\n", TM_BUILD_TYPE,
                rounds);
        fprintf(out, "%-34s %9s  %-34s %9s %7s %-15s %6s %9s\n", "operation", "ours", "peer", "peer", "ratio",
                "(rounds' range)", "goal", "peak RSS");
        for(const ratiorow &r : ratiorows)
        {
            fixedstring range;
            formatfixed(range, "(%.2f-%.2fx)", r.low, r.high);
            fprintf(out, "%-34s %9.1f  %-34s %9.1f %6.2fx %-15s %5.2fx %9.0f%s\n", r.what, r.ours, r.peer, r.theirs,
                    r.ours / r.theirs, (const char *)range, r.goal, r.peak, r.ours / r.theirs <= r.goal ? "" : "  (missed)");
        }
        fflush(out);
    }

    // the game started on no map at all: what the program itself holds
    double basepeak = -1;

    void terrainbench(const char *file, int index)
    {
        fixedstring name, path, cmd, saved, raw, peerout;
        formatfixed(name, "terrain%d", index);
        formatfixed(path, "%s/packages/base/%s.ogz", home, name);
        formatfixed(saved, "%s/packages/base/%ssaved.ogz", home, name);
        formatfixed(raw, "%s/%s.raw", home, name);
        formatfixed(peerout, "%s/%s.peer.gz", home, name);
        formatfixed(cmd, "cp %s %s", file, path);
        if(system(cmd)) return;
        dynarray<double> gunzip, read, freed, reset, lighting, build, buildcpu, load, first, gamepeak, loadpeak, save, gzip9;
        double buildpeak = 0, readpeak = 0, savepeak = 0;
        int cubes = 0;
        uint64_t rawbytes = 0;
        for(int r = 0; r < rounds; r++)
        {
            formatfixed(cmd, "gzip -dc %s > /dev/null", path);
            gunzip.append(timeshell(cmd));
            {
                peaksincereset();
                stagedmap *s = new stagedmap;
                double t = nowms();
                readmapfile(path, *s);
                read.append(nowms() - t);
                t = nowms();
                delete s;
                freed.append(nowms() - t);
                readpeak = std::max(readpeak, peaksincereset());
            }
            double t = nowms();
            if(!loadmap(name, nullptr)) return;
            load.append(nowms() - t);
            cubes = worldcubes();
            // the save beside gzip -9c of the bytes it writes (made once, untimed)
            fixedstring savedname;
            formatfixed(savedname, "%ssaved", name);
            if(r == 0)
            {
                if(!writemapfile(savedname, false)) return;
                formatfixed(cmd, "gzip -dc %s > %s", saved, raw);
                if(system(cmd)) return;
                struct stat st;
                if(!stat(raw, &st)) rawbytes = uint64_t(st.st_size);
            }
            formatfixed(cmd, "gzip -9c %s > %s", raw, peerout);
            gzip9.append(timeshell(cmd));
            peaksincereset();
            t = nowms();
            if(!writemapfile(savedname, false)) return;
            save.append(nowms() - t);
            savepeak = std::max(savepeak, peaksincereset());
            recordsteps = r == 0;
            peaksincereset();
            t = stepstart = nowms();
            double cpu = cpums();
            rebuildworldgeometry(true);
            build.append(nowms() - t);
            buildcpu.append(cpums() - cpu);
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
            double peak = 0;
            first.append(firstframems(name, peak));
            gamepeak.append(peak);
            firstframems(name, peak, true);
            loadpeak.append(peak);
        }
        double g = median(gunzip), rd = median(read), b = median(build), f = median(first);
        fprintf(out, "%-10d %8.0f %8.0f %8.0f %8.0f %8.0f %9.0f %9.0f %6.1fx %8.3f %8.3f %7.0f\n", cubes, g, rd,
                median(reset), median(lighting), b, median(load), f, b / g, b * 1000 / cubes, f * 1000 / cubes, buildpeak);
        if(index == 0 || !steptimes.empty()) printsteps("           steps of the first build:");
        fprintf(out, "           the build's processor time (all threads): %.0f ms, %.2fx its wall time\n", median(buildcpu),
                median(buildcpu) / b);
        double gp = median(loadpeak), mb = rawbytes / 1048576.0;
        fprintf(out, "           %.1f MiB uncompressed; freeing the read map %.0f ms; save %.0f ms, gzip -9c %.0f ms; "
                     "the game loading the map peaks at %.0f MiB (%.1fx the uncompressed size), on no map at %.0f MiB: "
                     "the load adds %.0f MiB (%.1fx); with its first frames drawn the game peaks at %.0f MiB\n",
                mb, median(freed), median(save), median(gzip9), gp, gp / mb, basepeak, gp - basepeak, (gp - basepeak) / mb,
                median(gamepeak));
        fflush(out);
        fixedstring what;
        formatfixed(what, "build of %.2f M cubes", cubes / 1e6);
        addrow(what, build, "gzip -dc of its file", gunzip, 8, buildpeak);
        formatfixed(what, "read of %.2f M cubes", cubes / 1e6);
        addrow(what, read, "gzip -dc of its file", gunzip, 1.1, readpeak);
        formatfixed(what, "save of %.2f M cubes", cubes / 1e6);
        addrow(what, save, "gzip -9c of the same bytes", gzip9, 0.75, savepeak);
        formatfixed(what, "load peak of %.2f M cubes (MiB)", cubes / 1e6);
        dynarray<double> added, size;
        for(double p : loadpeak)
        {
            added.append(p - basepeak);
            size.append(mb);
        }
        addrow(what, added, "uncompressed size (MiB)", size, 10, gp);
    }

    uint64_t fnv(uint64_t h, const void *data, size_t n)
    {
        for(size_t i = 0; i < n; i++) h = (h ^ ((const uint8_t *)data)[i]) * 1099511628211ull;
        return h;
    }

    // the world as the writer lays it out before compression
    uint64_t worlddigest()
    {
        mapwriter w;
        writemapstream(w, false);
        return fnv(14695981039346656037ull, w.bytes.data, w.bytes.length);
    }

    // every vertex array in order: its cell, counts, sky, bounds, batches and
    // the vertices and indices its buffers hold
    uint64_t arraysdigest()
    {
        uint64_t h = 14695981039346656037ull;
        for(vertexarray *va : vertexarrays)
        {
            int fields[] = {va->cellorigin.x, va->cellorigin.y, va->cellorigin.z, va->cellsize, va->vertexcount,
                            va->trianglecount, va->batchcount, va->borderskycount, va->explicitskycount, va->skyfacemask,
                            va->skyfloor, va->matsurfcount, va->texturekinds, va->geometrymin.x, va->geometrymin.y,
                            va->geometrymin.z, va->geometrymax.x, va->geometrymax.y, va->geometrymax.z,
                            va->children.length, va->parent ? 1 : 0, va->lowvertex, va->highvertex};
            h = fnv(h, fields, sizeof(fields));
            h = fnv(h, &va->borderskyarea, sizeof(va->borderskyarea));
            // what the build makes, without what the first draw fills in
            for(int b = 0; b < va->batchcount; b++)
                h = fnv(h, &va->batches[b], offsetof(texbatch, listhigh) + sizeof(va->batches[b].listhigh));
            uint16_t *indices = nullptr;
            uint8_t *vertices = nullptr;
            if(readvertexarray(va, indices, vertices))
            {
                h = fnv(h, indices, va->trianglecount * 3 * sizeof(uint16_t));
                for(int v = 0; v < va->vertexcount; v++)
                    h = fnv(h, vertices + v * vertexformatsize(), vertexbuiltsize());
                delete[] indices;
                delete[] vertices;
            }
        }
        return h;
    }

    void newmapbench()
    {
        uint64_t worldhash = 0, arrayhash = 0;
        int arraycount = 0;
        dynarray<double> made, allocated, allocatedcold;
        int cubes = 0;
        double newmappeak = 0;
        for(int r = 0; r < rounds; r++)
        {
            createemptymap(10, true, "");
            recordsteps = r == 0;
            peaksincereset();
            double t = stepstart = nowms();
            createemptymap(20, true, "");
            made.append(nowms() - t);
            recordsteps = false;
            if(!r)
            {
                newmappeak = peaksincereset();
                worldhash = worlddigest();
                arrayhash = arraysdigest();
                arraycount = vertexarrays.length;
            }
            cubes = worldcubes();
            createemptymap(10, true, "");
            // The same records the plain way: arrays of eight, zeroed, timed
            // in memory the process already holds (as when the world's own
            // came from the same allocator and the last world had just gone),
            // and, the first time, in memory new to it.
            int arrays = (cubes + 7) / 8;
            cube **blocks = new cube *[arrays];
            mallopt(M_TRIM_THRESHOLD, 0x7fffffff);
            for(int pass = 0; pass < 2; pass++)
            {
                t = nowms();
                for(int i = 0; i < arrays; i++)
                {
                    blocks[i] = new cube[8];
                    memset((void *)blocks[i], 0, 8 * sizeof(cube));
                }
                (pass ? allocated : allocatedcold).append(nowms() - t);
                for(int i = 0; i < arrays; i++) delete[] blocks[i];
            }
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            malloc_trim(0);
            delete[] blocks;
        }
        double m = median(made), a = median(allocated);
        fprintf(out, "newmap 20: %d cubes in %.0f ms; allocating and zeroing as many: %.0f ms (in memory new to the "
                     "process: %.0f ms); ratio %.2f (goal 3)\n",
                cubes, m, a, median(allocatedcold), m / a);
        addrow("newmap 20", made, "allocating and zeroing its cubes", allocated, 3, newmappeak);
        printsteps("           steps of its geometry build:");
        fprintf(out, "           the world it makes: digest %016llx; its %d vertex arrays: digest %016llx\n",
                (unsigned long long)worldhash, arraycount, (unsigned long long)arrayhash);
        fflush(out);
    }

    bool writekvadgrid(const char *path)
    {
        kgz::writer w;
        w.rooms();
        return w.write(path);
    }

    void kvadbench()
    {
        fixedstring dir, path;
        formatfixed(dir, "%s/packages/kvad", home);
        mkdir(dir, 0755);
        formatfixed(path, "%s/benchgrid.kgz", dir);
        if(!writekvadgrid(path)) return;
        dynarray<double> imported, loaded, importedcpu, loadedcpu;
        int cubes = 0;
        uint64_t digest = 0;
        double peak = 0, loadpeak = 0;
        for(int r = 0; r < rounds; r++)
        {
            recordsteps = r == 0;
            peaksincereset();
            double t = stepstart = nowms(), cpu = cpums();
            delete[] runscript("importkvad benchgrid");
            imported.append(nowms() - t);
            importedcpu.append(cpums() - cpu);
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
            cpu = cpums();
            if(!loadmap("kvadsaved", nullptr)) return;
            loaded.append(nowms() - t);
            loadedcpu.append(cpums() - cpu);
            if(!r) loadpeak = peaksincereset();
        }
        double i = median(imported), l = median(loaded);
        fprintf(out, "importkvad of a 512 x 512 stream: %d cubes in %.0f ms; loading its saved map: %.0f ms; ratio %.2f (goal 2)\n",
                cubes, i, l, i / l);
        fprintf(out, "           processor time: %.0f ms for the import, %.0f ms for the load\n", median(importedcpu),
                median(loadedcpu));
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
        fprintf(out, "build: %s; rounds: %d (medians); times in ms, memory in MiB\n", TM_BUILD_TYPE, rounds);
        if(runpart('t'))
        {
            double peak = 0;
            firstframems("nosuchmap", peak, true);
            basepeak = peak;
            terrainsbench();
        }
        if(runpart('n')) newmapbench();
        if(runpart('k')) kvadbench();
        printrows();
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
