// Screenshots and the GL reset, which opens the window anew and rebuilds every
// GL object of every floor.
#include <SDL.h>
#include <string.h>
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"
#include "engine/models/models.h"
#include "engine/fx/fx.h"

// ---------------------------------------------------------------------------
// Screenshots

void flippixelrows(const unsigned char *src, int w, int h, unsigned char *dst, int pitch)
{
    // The source rows are packed at w * 3 bytes and run from the bottom up, as glReadPixels gives
    // them, while the surface runs from the top down with its own pitch. Row y therefore takes
    // source row h - 1 - y: with h = 3, row 0 gets row 2.
    for(int y = 0; y < h; y++) memcpy(dst + size_t(y) * pitch, src + size_t(h - 1 - y) * w * 3, size_t(w) * 3);
}

void screenshot(const char *name)
{
    if(!videosurface) return;
    fixedstring file;
    if(name && *name)
    {
        copyfixed(file, name);
        normalisepath(file);
    }
    else formatfixed(file, "screenshot_%d.bmp", gameclock);
    int w = videosurface->w, h = videosurface->h;
    // On a little-endian machine these masks put red in the first byte of a pixel, the order in
    // which GL_RGB delivers it, so rows are copied without swapping channels.
    SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if(!image) return;
    unsigned char *pixels = new unsigned char[size_t(w) * h * 3];
    // The default alignment of 4 would pad rows: at w = 5 a row of 15 bytes would take 16, and the
    // read would run past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    flippixelrows(pixels, w, h, (unsigned char *)image->pixels, image->pitch);
    delete[] pixels;
    writebmp(image, file);
    SDL_FreeSurface(image);
}
SCRIPTCOMMAND(screenshot, "s");

// ---------------------------------------------------------------------------
// GL reset: every GL object is released, the window and context made anew and
// everything rebuilt from its description.

void openwindow(int &usedcolorbits, int &useddepthbits, int &usedsamples)
{
    openvideomode(usedcolorbits, useddepthbits, usedsamples);
    capstencil = hasstencil; // the renderer tests the flag, not the mode
}

static void releaseglobjects()
{
    freeworldrender();
    releaseparticlegl();
    releasemodelsgl();
    freetextures();
    freelightmapgltextures();
    freeshadowmap();
    freereflections();
    freeglaretarget();
    freedepthfx();
    freeshaders();
    resetrenderswitches();
}

void resetgl()
{
    droppendingchanges(1);
    showbackground("resetting OpenGL", nullptr, nullptr);
    // GL names belong to the context that made them, so everything is released while the old
    // context is still current.
    releaseglobjects();
    SDL_SetVideoMode(0, 0, 0, 0);
    int usedcolorbits = 0, useddepthbits = 0, usedsamples = 0;
    openwindow(usedcolorbits, useddepthbits, usedsamples);
    setupgl(scr_w, scr_h, usedcolorbits, useddepthbits, usedsamples);
    outsideframe = false;
    // The logo is not tried when the placeholder fails; either failure ends in fatalerror.
    if(!reuploadtexture(placeholdertex) || !reuploadtexturebyname(backgroundlogo)) fatalerror("failed to reload core texture");
    reloadfonttextures();
    outsideframe = true;
    showbackground("initializing...", nullptr, nullptr);
    if(gammapercent != 100)
    {
        // The ramp is made neutral before var_gamma applies the setting; at 100 percent both steps
        // are skipped.
        SDL_SetGamma(1, 1, 1);
        var_gamma();
    }
    recompileshaders();
    reuploadtextures();
    resetlighting();
    rebuildworldgeometry(true);
}
SCRIPTCOMMAND(resetgl, "");
