// Ray casts beside the naive walk measured in the same run: a million random
// rays of the camera's aim mode (glass, first cube skipped) from open space in
// a map, once through raycast and once the naive way, each leaf looked up from
// the root with findcubeat and the ray stepped to that leaf's far side.  Then
// the four grazing diagonals of the whole world just above a terrain, and the
// worst case of findspawnspot (all 100 tries failing, deep in a new map's ground).
//   bench_raycast MAP.ogz [MAP.ogz ...] [-r rounds]   (bench/run_raycast_bench.sh)
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/driver/driver.h"
#include "bench/benchclock.h"
#include "bench/benchmaps.h"

static const int aimmode = rayglass | rayskipfirst;
static long naiveleaves = 0; // leaves the naive walk looked up

// the old stand-in's walk, with the aim mode's rules: the first leaf never
// stops it, a non-empty or glass leaf after it does
static float naivecast(const vec3 &o, const vec3 &ray)
{
    float dist = 0, span = float(worldspan);
    vec3 p = o;
    for(bool first = true;; first = false)
    {
        if(p.x < 0 || p.y < 0 || p.z < 0 || p.x >= span || p.y >= span || p.z >= span) return dist;
        cube &c = findcubeat(int(p.x), int(p.y), int(p.z), 0);
        naiveleaves++;
        if(!first && (!c.isempty() || (cubematerial(c) & matvolume) == materialglass)) return dist;
        float step = 1e16f;
        for(int k = 0; k < 3; k++)
        {
            if(ray[k] == 0) continue;
            float edge = ray[k] > 0 ? lastfoundpos[k] + lastfoundsize : lastfoundpos[k];
            float s = (edge - p[k]) / ray[k];
            if(s < step) step = s;
        }
        step += 0.1f;
        dist += step;
        p += ray * step;
    }
}

static float frand() { return (randomnumber() & 0xFFFFFF) / float(0x1000000); }

static vec3 randomdirection()
{
    for(;;)
    {
        vec3 d(2 * frand() - 1, 2 * frand() - 1, 2 * frand() - 1);
        float l = d.squaredlength();
        if(l > 1e-4f && l <= 1) return d * (1 / sqrtf(l));
    }
}

// where the map's open space is: over sampled columns the lowest and the
// highest first empty leaf above the ground of a new map (the world's lower half)
static void openband(float &lo, float &top)
{
    int half = worldspan / 2;
    lo = float(worldspan);
    top = float(half);
    for(int i = 0; i < 4096; i++)
    {
        int x = int(frand() * worldspan), y = int(frand() * worldspan);
        for(int z = half; z < worldspan; z += 8)
            if(findcubeat(x, y, z, 0).isempty())
            {
                if(z < lo) lo = float(z);
                if(z > top) top = float(z);
                break;
            }
    }
}

struct rayset
{
    int n = 0;
    vec3 *origin = nullptr, *dir = nullptr;
    float *a = nullptr, *b = nullptr;
    void make(int count)
    {
        n = count;
        origin = new vec3[n];
        dir = new vec3[n];
        a = new float[n];
        b = new float[n];
        // up to 384 units over the lowest open space
        float lo, top;
        openband(lo, top);
        float hi = lo + 384 < worldspan ? lo + 384 : float(worldspan);
        for(int i = 0; i < n;)
        {
            vec3 o(frand() * worldspan, frand() * worldspan, lo + frand() * (hi - lo));
            if(!findcubeat(int(o.x), int(o.y), int(o.z), 0).isempty()) continue;
            origin[i] = o;
            dir[i++] = randomdirection();
        }
    }
    ~rayset()
    {
        delete[] origin;
        delete[] dir;
        delete[] a;
        delete[] b;
    }
};

static double timecasts(const rayset &s, bool naive, float *out)
{
    double t = nowms();
    for(int i = 0; i < s.n; i++)
        out[i] = naive ? naivecast(s.origin[i], s.dir[i]) : raycast(s.origin[i], s.dir[i], 0, aimmode, 0, nullptr);
    return nowms() - t;
}

static void benchrays(FILE *out, const char *path, int rounds)
{
    rayset s;
    s.make(1000000);
    double fast[50], slow[50];
    naiveleaves = 0;
    for(int r = 0; r < rounds; r++)
    {
        slow[r] = timecasts(s, true, s.b);
        fast[r] = timecasts(s, false, s.a);
    }
    int agree = 0;
    for(int i = 0; i < s.n; i++) agree += fabsf(s.a[i] - s.b[i]) < 0.5f;
    double f = median(fast, rounds), n = median(slow, rounds);
    fprintf(out, "%s (world %d): %d rays of mode %d, %.1f leaves a ray\n", path, worldspan, s.n, aimmode,
            double(naiveleaves) / rounds / s.n);
    fprintf(out, "  raycast      %8.1f ms  %6.1f ns/ray\n", f, f * 1e6 / s.n);
    fprintf(out, "  naive walk   %8.1f ms  %6.1f ns/ray   ratio %.2f (goal 3.0)\n", n, n * 1e6 / s.n, n / f);
    fprintf(out, "  same distance within 0.5 on %.1f%% of the rays (the naive walk takes a deformed cube by its box)\n",
            100.0 * agree / s.n);
}

// the four diagonals across the whole world just over the highest terrain
static void benchdiagonals(FILE *out, int rounds)
{
    float lo, top;
    openband(lo, top);
    float z = top + 8;
    const int reps = 2000;
    vec3 from[4], dir[4];
    float span = float(worldspan);
    for(int k = 0; k < 4; k++)
    {
        from[k] = vec3(k & 1 ? span - 0.5f : 0.5f, k & 2 ? span - 0.5f : 0.5f, z);
        dir[k] = vec3(k & 1 ? -1 : 1, k & 2 ? -1 : 1, 0);
        dir[k].makeunit();
    }
    double fast[50], slow[50];
    float a = 0, b = 0;
    for(int r = 0; r < rounds; r++)
    {
        double t = nowms();
        for(int i = 0; i < reps; i++) a = raycast(from[i & 3], dir[i & 3], 0, aimmode, 0, nullptr);
        fast[r] = (nowms() - t) * 1000 / reps;
        t = nowms();
        naiveleaves = 0;
        for(int i = 0; i < reps; i++) b = naivecast(from[i & 3], dir[i & 3]);
        slow[r] = (nowms() - t) * 1000 / reps;
    }
    fprintf(out, "  full-world diagonals at z %.0f (%.0f and %.0f units, %ld leaves): raycast %.1f us, naive walk %.1f us\n",
            z, a, b, naiveleaves / reps, median(fast, rounds), median(slow, rounds));
}

// a body deep in the ground of a new map, whose top faces are exposed: every
// try fails and the warning is printed
static void benchspawn(FILE *out, int rounds)
{
    createemptymap(10, true, "");
    const int reps = 200;
    double t[50];
    dynent d;
    int placed = 0;
    for(int r = 0; r < rounds; r++)
    {
        double start = nowms();
        for(int i = 0; i < reps; i++)
        {
            d.pos = vec3(512, 512, 300);
            placed += findspawnspot(&d, false);
        }
        t[r] = (nowms() - start) * 1000 / reps;
    }
    fprintf(out, "new map: findspawnspot, 100 failing tries: %.1f us (%d of %d calls placed the body)\n",
            median(t, rounds), placed, reps * rounds);
}

int main(int argc, char **argv)
{
    benchmaps b;
    if(!b.readargs(argc, argv, "bench_raycast MAP.ogz [MAP.ogz ...] [-r rounds]")) return 2;
    if(!b.open()) return 1;
    int rounds = b.rounds, maps = b.count;
    const char *const *paths = b.paths;
    FILE *out = b.out;
    randomseed(12345);
    fprintf(out, "rounds: %d (medians)\n", rounds);
    for(int m = 0; m < maps; m++)
    {
        if(!b.load(m))
        {
            fprintf(out, "%s: does not load\n", paths[m]);
            continue;
        }
        benchrays(out, paths[m], rounds);
        if(worldspan >= 4096) benchdiagonals(out, rounds);
        fflush(out);
    }
    benchspawn(out, rounds);
    b.close();
    return 0;
}
