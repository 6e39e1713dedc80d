// Loads and saves a large generated map and sets the times beside gzip's own
// decompression and compression of the same bytes, measured in the same run.
//   bench_mapio MAP.ogz [rounds]   (bench/run_mapio_bench.sh makes the map)
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <sys/resource.h>
#include "engine/world/map.h"
#include "engine/core/console.h"
#include "bench/benchclock.h"

// peak resident memory of the process so far, in MiB
static double peakmib()
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while(f && fgets(line, sizeof(line), f))
        if(!strncmp(line, "VmHWM:", 6)) kb = atol(line + 6);
    if(f) fclose(f);
    return kb / 1024.0;
}

static double currentmib()
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while(f && fgets(line, sizeof(line), f))
        if(!strncmp(line, "VmRSS:", 6)) kb = atol(line + 6);
    if(f) fclose(f);
    return kb / 1024.0;
}

static double timeshell(const char *cmd)
{
    double start = nowms();
    if(system(cmd)) fprintf(stderr, "failed: %s\n", cmd);
    return nowms() - start;
}

static void quiet(int category, const char *text) {}

int main(int argc, char **argv)
{
    if(argc < 2)
    {
        fprintf(stderr, "usage: bench_mapio MAP.ogz [rounds]\n");
        return 2;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if(rounds < 1 || rounds > 50) rounds = 5;
    char home[] = "/tmp/tmmapbenchXXXXXX";
    if(!mkdtemp(home)) return 1;
    fixedstring cmd, homedir;
    formatfixed(homedir, "%s/", home);
    sethomepath(homedir);
    formatfixed(cmd, "mkdir -p %s/packages/base && cp %s %s/packages/base/bench.ogz && gzip -dc %s > %s/raw", home,
                argv[1], home, argv[1], home);
    if(system(cmd)) return 1;
    savebak = 0;
    consolecapture = quiet;
    fflush(stdout);
    // the engine prints its own lines to standard output; they go nowhere here
    FILE *out = fdopen(dup(1), "w");
    if(!freopen("/dev/null", "w", stdout)) return 1;

    double base = currentmib();
    double load[50], save[50], gunzip[50], gzip9[50];
    double loadpeak = 0, savepeak = 0;
    int cubes = 0;
    for(int i = 0; i < rounds; i++)
    {
        double t = nowms();
        if(!loadmap("bench", nullptr)) return 1;
        load[i] = nowms() - t;
        if(!i)
        {
            loadpeak = peakmib();
            for(int k = 0; k < 8; k++) cubes += countcubes(octroot[k]);
        }
        t = nowms();
        if(!writemapfile("saved", false)) return 1;
        save[i] = nowms() - t;
        if(!i) savepeak = peakmib();
        formatfixed(cmd, "gzip -dc %s/packages/base/bench.ogz > /dev/null", home);
        gunzip[i] = timeshell(cmd);
        formatfixed(cmd, "gzip -9c %s/raw > /dev/null", home);
        gzip9[i] = timeshell(cmd);
    }
    formatfixed(cmd, "gzip -dc %s/packages/base/saved.ogz | cmp -s - %s/raw", home, home);
    bool same = system(cmd) == 0;

    double l = median(load, rounds), s = median(save, rounds), d = median(gunzip, rounds), c = median(gzip9, rounds);
    fprintf(out, "map: %s, world %d, %d cubes, %d entities\n", argv[1], worldspan, cubes, mapentities().length);
    fprintf(out, "rounds: %d (medians)\n", rounds);
    fprintf(out, "load:       %8.1f ms   gzip -dc:  %8.1f ms   ratio %.2f (goal 2.0)\n", l, d, l / d);
    fprintf(out, "save:       %8.1f ms   gzip -9c:  %8.1f ms   ratio %.2f (goal 1.5)\n", s, c, s / c);
    fprintf(out, "memory:     %.1f MiB before, peak %.1f MiB after the first load, %.1f MiB after the first save\n",
            base, loadpeak, savepeak);
    fprintf(out, "saved bytes equal the loaded ones: %s\n", same ? "yes" : "NO");
    fclose(out);
    formatfixed(cmd, "rm -rf %s", home);
    if(system(cmd)) {}
    return same ? 0 : 1;
}
