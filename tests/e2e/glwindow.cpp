// The window and the extension probe of the GL tests.
#include <SDL.h>
#include "glwindow.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

// Sets the GL attributes before SDL creates the window, since they only count then, probes the
// extensions once the context exists, and sets capstencil only when a stencil was both asked for
// and granted.
bool openprobedwindow(int w, int h, bool stencil)
{
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil ? 8 : 0);
    videosurface = SDL_SetVideoMode(w, h, 0, SDL_OPENGL);
    if(!videosurface) return false;
    scr_w = w;
    scr_h = h;
    probeglextensions();
    int bits = 0;
    capstencil = stencil && SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &bits) == 0 && bits > 0;
    return true;
}
