// Grass, sampled and drawn:
//  - sampling: buildgrasssamples over every array of a flat 4096-unit grass
//    floor and of the generated 4096-unit terrain (its sloped grass tops),
//    beside the geometry build of the same world; milliseconds and samples;
//  - frames on the fixed-function path, 1024 x 768: standing on each of the
//    two looking across it, grass 1 beside grass 0 in turns of a dozen in the
//    same run and view, of which the last six of each turn count; medians of
//    the frame times (glFinish'd), and the quads sent in a frame with the
//    default settings.
//   bench_grass TERRAIN.ogz [frames, default 60]   (bench/run_grass_bench.sh makes the map)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "bench/allocount.h"
#include "bench/benchclock.h"
#include "bench/benchgl.h"
#include "engine/fx/grassinternal.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/driver/driver.h"

namespace
{
    enum { width = 1024, height = 768, rounds = 5 };

    void grassslot(cube *c, int n)
    {
        for(int i = 0; i < n; i++)
        {
            for(int o = 0; o < 6; o++) c[i].facetex[o] = 6;
            if(c[i].subcubes) grassslot(c[i].subcubes, 8);
        }
    }

    // the height of the first non-empty leaf below z at (x, y)
    float surfaceat(int x, int y, int from)
    {
        for(int z = from; z > 0; z--)
            if(!findcubeat(x, y, z, 0).isempty()) return float(z + 1);
        return 0;
    }

    int countsamples()
    {
        int n = 0;
        for(vertexarray *va : vertexarrays)
            if(va->grasssamples)
                for(int at = 0; at + grassrecordsize <= va->grasssamples->length; at += grassrecordsize)
                    n += grasskind(va->grasssamples->data + at) == 0;
        return n;
    }

    void samplingbench(const char *what)
    {
        dynarray<double> sampled, built;
        int samples = 0;
        for(int r = 0; r < rounds; r++)
        {
            double t = nowms();
            rebuildworldgeometry(false);
            built.append(nowms() - t);
            t = nowms();
            for(vertexarray *va : vertexarrays) buildgrasssamples(va);
            sampled.append(nowms() - t);
            samples = countsamples();
        }
        double s = median(sampled.data, sampled.length), b = median(built.data, built.length);
        printf("sampling %-34s %7d samples in %4d arrays: %8.2f ms; the geometry build %8.2f ms; ratio %.2f\n", what,
               samples, vertexarrays.length, s, b, s / b);
    }

    // the grass's quads of a frame: the immediate vertices beside those without grass
    int quadsin(int on)
    {
        runscript(on ? "grass 1" : "grass 0");
        benchframe();
        return extravertcount / 4;
    }

    void framebench(const char *what, int frames)
    {
        std::vector<double> off, on;
        while(int(on.size()) < frames)
        {
            runscript("grass 0");
            benchturn(off, frames);
            runscript("grass 1");
            benchturn(on, frames);
        }
        // where the time goes: the quads made but not sent, and the records walked alone
        std::vector<double> flat, unsent, walked;
        runscript("grasstest 1");
        benchturn(flat, frames);
        runscript("grasstest 2");
        benchturn(unsent, frames);
        // the grass's own allocations in a steady frame, without the driver's: the quads made, none sent
        long before = allocations;
        for(int i = 0; i < 10; i++) drawgrass();
        long ours = allocations - before;
        runscript("grasstest 3");
        benchturn(walked, frames);
        runscript("grasstest 0");
        int quads = quadsin(1) - quadsin(0);
        double a = median(off.data(), frames), b = median(on.data(), frames);
        double u = median(unsent.data(), int(unsent.size())), k = median(walked.data(), int(walked.size()));
        double f = median(flat.data(), int(flat.size()));
        printf("fixed, %d frames of %dx%d, %-22s grass 0 %7.2f ms, grass 1 %7.2f ms (%d quads), ratio %.2f (goal <= 2)\n",
               frames, width, height, what, a, b, quads, b / a);
        printf("    of which: records walked %.2f ms, quads made but not sent %.2f ms, sent flat (no pixels) %.2f ms, "
               "their pixels %.2f ms; allocations in 10 drawgrass calls %ld\n", k - a, u - k, f - u, b - f, ours);
    }

    // the camera on the ground at (x, y), looking along x and a little down
    void standat(dynent &camera, int x, int y)
    {
        camera.pos = vec3(float(x), float(y), surfaceat(x, y, worldspan - 1) + camera.heightbelow);
        camera.yaw = 90;
        camera.pitch = -10;
    }
}

int main(int argc, char **argv)
{
    if(argc < 2)
    {
        fprintf(stderr, "usage: bench_grass TERRAIN.ogz [frames]\n");
        return 2;
    }
    int frames = argc > 2 ? atoi(argv[2]) : 60;
    if(frames < 1) frames = 1;
    dynent camera;
    if(!openbenchscene(width, height, false, camera)) return 1;
    gameclock = 1000;
    runscript("hidehud 1");

    // the flat floor: the lower half of a 4096-unit world, its faces of the grass slot
    createemptymap(12, true, "");
    grassslot(octroot, 8);
    validatecubes(octroot, worldspan / 2);
    samplingbench("a flat 4096 x 4096 floor");
    standat(camera, 2048, 2048);
    framebench("the flat floor:", frames);

    // the terrain, as a map file the game loads (its slot 6 has grass)
    char home[] = "/tmp/tmgrassbenchXXXXXX";
    if(!mkdtemp(home)) return 1;
    fixedstring cmd, homedir;
    formatfixed(homedir, "%s/", home);
    sethomepath(homedir);
    formatfixed(cmd, "mkdir -p %s/packages/base && cp %s %s/packages/base/grassbench.ogz", home, argv[1], home);
    bool copied = !system(cmd) && loadmap("grassbench", nullptr);
    formatfixed(cmd, "rm -rf %s", home);
    if(system(cmd)) {}
    if(!copied) return 1;
    samplingbench("the generated terrain");
    standat(camera, worldspan / 4, worldspan / 4);
    framebench("the terrain:", frames);
    return benchfailures ? 1 : 0;
}
