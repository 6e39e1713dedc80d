// Speed and memory of the script executor on two loops: an assignment with
// arithmetic, and an alias called with an argument.  Each loop runs once to
// warm the executor's buffers and text pools, then again measured; every
// allocation of the measured run is counted.
//   bench_script [iterations] [assignment|aliascall]   (no name: both loops)
#include "engine/core/core.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "bench/allocount.h"
#include "bench/benchclock.h"

// ---- measuring ------------------------------------------------------------

static long peakkb()
{
    rusage r;
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

struct benchloop
{
    const char *name;
    const char *setup;  // run before each pass
    const char *script; // the timed loop
    const char *check;  // a script whose result must equal expect
    int expect;
};

static bool runpass(const benchloop &b, double &ms, long &allocs)
{
    char *r = runscript(b.setup);
    delete[] r;
    long before = allocations;
    double start = nowms();
    r = runscript(b.script);
    ms = nowms() - start;
    allocs = allocations - before;
    delete[] r;
    int got = runscriptint(b.check);
    if(got != b.expect)
    {
        printf("%s: wrong result %d, expected %d\n", b.name, got, b.expect);
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    int iterations = argc > 1 ? atoi(argv[1]) : 1000000;
    if(iterations <= 0) iterations = 1000000;
    static char loop1[128], loop2[128];
    snprintf(loop1, sizeof(loop1), "loop i %d [x = (+ $x 1)]", iterations);
    snprintf(loop2, sizeof(loop2), "loop i %d [y = (inc $y)]", iterations);
    const benchloop loops[] = {
        { "assignment", "x = 0", loop1, "result $x", iterations },
        { "aliascall", "inc = [result (+ $arg1 1)]; y = 0", loop2, "result $y", iterations },
    };
    printf("script executor, %d iterations per loop\n", iterations);
    const char *only = argc > 2 ? argv[2] : nullptr;
    bool ok = true, found = !only;
    for(const benchloop &b : loops)
    {
        if(only && strcmp(only, b.name)) continue;
        found = true;
        double warmms, ms;
        long warmallocs, allocs;
        if(!runpass(b, warmms, warmallocs)) { ok = false; continue; }
        long warmpeak = peakkb();
        if(!runpass(b, ms, allocs)) { ok = false; continue; }
        long peak = peakkb();
        printf("%-10s  %8.1f ms  (first pass %.1f ms)  allocations %ld (first pass %ld)  "
               "peak %ld KB (after first pass %ld KB)\n",
               b.name, ms, warmms, allocs, warmallocs, peak, warmpeak);
    }
    if(!found) printf("no loop named %s\n", only);
    return ok && found ? 0 : 1;
}
