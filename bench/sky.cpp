// The cost of glare: whole frames drawn by the frame driver on the GLSL path,
// in the editor on a new map (an open floor under the whole day sky), looking
// at the horizon; frames with glare 1 beside frames with glare 0 in turns of
// a dozen in the same run and view, of which the last six of each turn count;
// and glare 1 with blurglare 0, to show the blur's share.  Medians of the
// frame times (glFinish'd), and of the processor time all threads spent on
// them: the pixels' own cost, which a loaded machine's waits do not swell.
//   bench_sky [frames, default 60]   (under a display; bench/run_sky_bench.sh)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "benchclock.h"
#include "benchgl.h"
#include "engine/core/core.h"
#include "engine/core/script.h"
#include "engine/editor/editor.h"
#include "engine/fx/skyinternal.h"
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/physics/physics.h"

namespace
{
    enum { width = 1024, height = 768 };

    // a turn of benchturn's that keeps the processor time of each frame it counts
    void cputurn(std::vector<double> &times, std::vector<double> &cpu, int want)
    {
        size_t had = times.size();
        double used[12];
        int f = 0;
        benchturn(times, want, [&]() {
            double start = cpums(), ms = benchframe();
            used[f++] = cpums() - start;
            return ms;
        });
        for(size_t i = had; i < times.size(); i++) cpu.push_back(used[6 + i - had]);
    }
}

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 60;
    if(frames < 1) frames = 1;
    dynent camera;
    if(!openbenchscene(width, height, true, camera)) return 1;
    createemptymap(10, true, "");
    runscript("skybox skybox/daysky; hidehud 1");
    ineditmode = true;
    camera.pos = vec3(512, 512, 560);
    camera.yaw = 0;
    camera.pitch = 0;
    gameclock = 1000;
    if(benchfailures) return 1;

    std::vector<double> off, on, unblurred, cpuoff, cpuon, cpuunblurred;
    while(int(unblurred.size()) < frames)
    {
        runscript("glare 0");
        cputurn(off, cpuoff, frames);
        runscript("glare 1");
        cputurn(on, cpuon, frames);
        runscript("blurglare 0");
        cputurn(unblurred, cpuunblurred, frames);
        runscript("blurglare 4");
    }
    double a = median(off.data(), frames), b = median(on.data(), frames), c = median(unblurred.data(), frames);
    printf("glsl, %d frames of %dx%d, whole sky at the horizon: glare 0 %.2f ms, glare 1 %.2f ms (target %dx%d), "
           "ratio %.2f\n",
           frames, width, height, a, b, 1 << glaresize, 1 << glaresize, b / a);
    printf("glsl, glare 1 with blurglare 0: %.2f ms, ratio %.2f\n", c, c / a);
    double pa = median(cpuoff.data(), frames), pb = median(cpuon.data(), frames), pc = median(cpuunblurred.data(), frames);
    printf("processor time: glare 0 %.2f ms, glare 1 %.2f ms, ratio %.2f; blurglare 0 %.2f ms, ratio %.2f\n", pa, pb, pb / pa, pc,
           pc / pa);
    return 0;
}
