// The GL window of the benchmarks that draw: opened and set up the way
// start-up does it, on the fixed-function or the GLSL path; whole frames of
// the frame driver, the turns that set two settings side by side, and the
// console errors that fail a run.
#pragma once
#include <SDL.h>
#include <stdio.h>
#include <vector>
#include "benchclock.h"
#include "engine/core/core.h"
#include "engine/render/frame.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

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

// One whole frame of the frame driver at w x h, finished; its milliseconds.
// The game clock then steps 16 ms.
inline double benchframe(int w, int h)
{
    double start = nowms();
    glViewport(0, 0, w, h);
    renderframe(w, h);
    glFinish();
    double ms = nowms() - start;
    SDL_GL_SwapBuffers();
    gameclock += 16;
    return ms;
}

// A turn of a dozen frames (frame() gives each one's milliseconds) after a
// setting changed: the first six settle its targets and queries, the last
// six are kept while times holds fewer than want.
template<class F> void benchturn(std::vector<double> &times, int want, F frame)
{
    for(int f = 0; f < 12; f++)
    {
        double ms = frame();
        if(f >= 6 && int(times.size()) < want) times.push_back(ms);
    }
}

// Console errors go to the standard error and are counted; a run with any fails.
inline int benchfailures = 0;
inline void countbencherrors()
{
    consolecapture = [](int category, const char *text) {
        if(category & lineerror)
        {
            fprintf(stderr, "%s\n", text);
            benchfailures++;
        }
    };
}
