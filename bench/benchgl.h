// The GL window of the benchmarks that draw: opened and set up the way
// start-up does it, on the fixed-function or the GLSL path; and the frames
// they time, drawn by the frame driver and finished.
#pragma once
#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <vector>
#include "bench/benchclock.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/driver/driver.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

// false when there is no window or the path asked for is not the one chosen
inline bool openbenchrenderer(int w, int h, bool glsl)
{
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    videosurface = SDL_SetVideoMode(w, h, 0, SDL_OPENGL);
    if(!videosurface) return false;
    scr_w = w;
    scr_h = h;
    probeglextensions();
    shaders = glsl ? 1 : 0;
    setupgl(w, h, 0, 0, 0);
    placeholdertex = texturebyname("data/notexture.png", 0, true, true);
    loadstdshaders();
    return (renderpath == pathglsl) == glsl;
}

// the console's errors seen while a benchmark runs; each goes to standard error
inline int benchfailures = 0;

// The window on the path with the console's errors counted, the particles set
// up, the engine's own entities and the camera as the player; false, said,
// when the path is not the one asked for.
inline bool openbenchscene(int w, int h, bool glsl, dynent &camera)
{
    if(!openbenchrenderer(w, h, glsl))
    {
        fprintf(stderr, "render path %d is not the %s path\n", renderpath, glsl ? "GLSL" : "fixed-function");
        return false;
    }
    consolecapture = [](int category, const char *text) {
        if(category & lineerror)
        {
            fprintf(stderr, "%s\n", text);
            benchfailures++;
        }
    };
    setupparticles();
    static leastmodule::engineentities ents;
    gameentities = &ents;
    cameraent = playerent = &camera;
    return true;
}

// one whole frame of the window's size, finished; its milliseconds.  The game
// clock moves on by 16 ms.
inline double benchframe()
{
    int w = videosurface->w, h = videosurface->h;
    double start = nowms();
    glViewport(0, 0, w, h);
    renderframe(w, h);
    glFinish();
    double ms = nowms() - start;
    SDL_GL_SwapBuffers();
    gameclock += 16;
    return ms;
}

// A turn of a dozen frames after a switch, of which the last six count (the
// first settle targets, queries and caches), until times holds want; frame
// draws one and gives its milliseconds.
template<class F> void benchturn(std::vector<double> &times, int want, F frame)
{
    for(int f = 0; f < 12; f++)
    {
        double ms = frame();
        if(f >= 6 && int(times.size()) < want) times.push_back(ms);
    }
}
inline void benchturn(std::vector<double> &times, int want) { benchturn(times, want, benchframe); }

// an empty map of the given size with the camera as the player, no fog in
// reach and the console quiet: the scene the model benchmarks draw in
struct benchworld
{
    leastmodule::engineentities ents;
    dynent camera;

    void open()
    {
        glFogf(GL_FOG_START, 5000);
        glFogf(GL_FOG_END, 10000);
        consolecapture = [](int, const char *) {};
        gameentities = &ents;
        cameraent = playerent = &camera;
        createemptymap(10, true, "");
    }
};

// One frame of the world alone, then what draw adds, as a benchmark sets its
// own camera projection; its milliseconds (glFinish'd), and the picture
// (bottom row first) when asked.  The game clock moves on by 16 ms.
template<class F> double benchworldframe(int w, int h, F draw, std::vector<unsigned char> *shot = nullptr)
{
    double start = nowms();
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    float fovy = 75, aspect = float(w) / h;
    float fovx = 2 * atanf(tanf(fovy * float(M_PI) / 360) * aspect) * 180 / float(M_PI);
    setperspective(fovy, aspect, 2048, false, false, false);
    setcameraview();
    computevisibility(fovx, fovy);
    drawworldgeometry(0, false);
    draw();
    glFinish();
    double ms = nowms() - start;
    if(shot)
    {
        shot->resize(size_t(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, shot->data());
    }
    SDL_GL_SwapBuffers();
    gameclock += 16;
    return ms;
}
