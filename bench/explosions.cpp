// The cost of the depth effect: whole frames drawn by the frame driver on the
// GLSL path, in the editor on a new map, looking down on the floor at eight
// standing explosions that cut into it; frames with depthfx 1 beside frames
// with depthfx 0 in turns of a dozen in the same run and view, of which the
// last six of each turn count.  Medians of the frame times (glFinish'd).
//   bench_explosions [frames, default 60]   (under a display; bench/run_explosions_bench.sh)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "benchclock.h"
#include "benchgl.h"
#include "engine/core/core.h"
#include "engine/core/script.h"
#include "engine/editor/editor.h"
#include "engine/fx/particlesinternal.h"
#include "engine/fx/explosioninternal.h"
#include "engine/fx/fx.h"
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
}

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 60;
    if(frames < 1) frames = 1;
    dynent camera;
    if(!openbenchscene(width, height, true, camera)) return 1;
    createemptymap(10, true, "");
    runscript("hidehud 1");
    ineditmode = true;
    camera.pos = vec3(512, 512, 640);
    camera.yaw = 0;
    camera.pitch = -90; // straight down on the floor

    gameclock = 1000;
    // eight balls of radius 15 half sunk into the floor at 512, standing for the whole run
    for(int i = 0; i < 8; i++)
    {
        vec3 at(452 + 40 * (i % 4), 482 + 60 * (i / 4), 515);
        particlerec *p = partrenderers[slotfireball]->spawnpart(at, vec3(0, 0, 1), 1 << 30, 0xFF8800, 15);
        if(p) p->extra.number = 0;
    }
    if(benchfailures) return 1;

    std::vector<double> off, on;
    int gathered = 0;
    while(int(on.size()) < frames)
    {
        runscript("depthfx 0");
        benchturn(off, frames);
        runscript("depthfx 1");
        benchturn(on, frames);
        gathered = depthfxcount;
    }
    double a = median(off.data(), frames), b = median(on.data(), frames);
    printf("glsl, %d frames of %dx%d, eight explosions in the floor (%d gathered, target %dx%d): depthfx 0 %.2f ms, "
           "depthfx 1 %.2f ms, ratio %.2f (goal <= 1.5)\n",
           frames, width, height, gathered, 1 << depthfxsize, 1 << depthfxsize, a, b, b / a);
    return benchfailures ? 1 : 0;
}
