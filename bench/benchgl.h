// The GL window of the benchmarks that draw: opened and set up the way
// start-up does it, on the fixed-function or the GLSL path.
#pragma once
#include <SDL.h>
#include <math.h>
#include <vector>
#include "benchclock.h"
#include "engine/geometry/geometry.h"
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

// One frame as the frame driver draws it: the world, then what draw adds; its
// milliseconds (glFinish'd), and the picture (bottom row first) when asked.
template<class F> double benchframe(int w, int h, F draw, std::vector<unsigned char> *shot = nullptr)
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

// a turn of a dozen frames of which the last six count, while fewer than want are kept
template<class F> void benchturn(std::vector<double> &times, int want, int w, int h, F draw)
{
    for(int f = 0; f < 12; f++)
    {
        double ms = benchframe(w, h, draw);
        if(f >= 6 && int(times.size()) < want) times.push_back(ms);
    }
}
