// The window and the probe of the planet renderer's GL tests.
#include <SDL.h>
#include "planetglwindow.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

bool openplanetwindow(int w, int h)
{
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    videosurface = SDL_SetVideoMode(w, h, 0, SDL_OPENGL);
    if(!videosurface) return false;
    scr_w = w;
    scr_h = h;
    probeglextensions();
    return true;
}
