// 32 md5 characters (the generated one) running in 32 distinct poses every
// frame on the GLSL path, their bones blended by the vertex program
// (gpuskel 1) beside, in turns in the same run, the CPU skinning them into
// their skin buffers (gpuskel 0); both with matrices and with dual
// quaternions.  Medians of the frame times (glFinish'd), each variant in turns
// of a dozen frames of which the last eight count.
//   bench_gpuskinning [frames, default 60]   (under a display)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "benchclock.h"
#include "benchgl.h"
#include "engine/core/core.h"
#include "engine/core/script.h"
#include "engine/geometry/geometry.h"
#include "engine/models/models.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
    enum { width = 640, height = 480, characters = 32, ground = 512, animforward = 3 };

    double frame()
    {
        double start = nowms();
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        setperspective(75, float(width) / height, 2048, false, false, false);
        setcameraview();
        for(int i = 0; i < characters; i++)
        {
            // eight abreast in four rows, each a different time into the run
            vec3 pos(600 + 14 * (i / 8), 480 + 9 * (i % 8), ground);
            drawmodel(nullptr, "kasra", animforward | animloop, pos, 180, 0, 0, nullptr, nullptr, -37 * i);
        }
        glFinish();
        double ms = nowms() - start;
        SDL_GL_SwapBuffers();
        gameclock += 16;
        return ms;
    }

    void turn(std::vector<double> &times, int want, const char *setting)
    {
        runscript(setting);
        for(int f = 0; f < 12; f++)
        {
            double ms = frame();
            if(f >= 4 && int(times.size()) < want) times.push_back(ms);
        }
    }
}

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 60;
    if(frames < 3) frames = 3;
    if(!openbenchrenderer(width, height, true))
    {
        fprintf(stderr, "no GLSL path (render path %d)\n", renderpath);
        return 1;
    }
    benchworld world;
    world.open();
    dynent &camera = world.camera;
    camera.pos = vec3(560, 512, ground + 14);
    camera.yaw = 90;
    camera.pitch = -5;
    gameclock = 1000;
    if(!fetchmodel("kasra"))
    {
        fprintf(stderr, "cannot load kasra (run from the repository root)\n");
        return 1;
    }
    const char *settings[4] = { "gpuskel 1; matskel 1", "gpuskel 0; matskel 1", "gpuskel 1; matskel 0", "gpuskel 0; matskel 0" };
    std::vector<double> times[4];
    while(int(times[3].size()) < frames)
        for(int v = 0; v < 4; v++) turn(times[v], frames, settings[v]);
    double t[4];
    for(int v = 0; v < 4; v++) t[v] = median(times[v].data(), frames);
    printf("glsl, %d characters in distinct poses, %dx%d, median of %d frames\n", int(characters), int(width), int(height), frames);
    printf("  matrices:         gpuskel 1 %.2f ms, gpuskel 0 %.2f ms, cpu/gpu %.2f\n", t[0], t[1], t[1] / t[0]);
    printf("  dual quaternions: gpuskel 1 %.2f ms, gpuskel 0 %.2f ms, cpu/gpu %.2f\n", t[2], t[3], t[3] / t[2]);
    return 0;
}
