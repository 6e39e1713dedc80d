// The GL window of the benchmarks that draw: opened and set up the way
// start-up does it, on the fixed-function or the GLSL path.
#pragma once
#include <SDL.h>
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/shell/leastmodule.h"
#include "engine/physics/physics.h"
#include "engine/world/map.h"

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
