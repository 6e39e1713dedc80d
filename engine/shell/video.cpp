// The GL window and its settings, the text space of the screens drawn
// outside a frame, and SDL's key repeat.
#include <SDL.h>
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Creates the SDL window with its GL context and records which of the requested settings it got.
// The script variables hold the requests: outside the options phase a changed one is listed
// through deferchange and the live window stays as it is, while gamma goes to the display at once.
// openvideomode turns the requests into GL attributes, tries combinations until SDL grants one,
// and reports the result through shared variables and its reference parameters.
SDL_Surface *videosurface = nullptr;
bool hasstencil = false;
int initphase = phaserunning;

bool deferchange(const char *description, int level, int type)
{
    // With level phaseoptions (2), a change made in phaserunning (0) is listed and gives true; one
    // made in phaseoptions gives false and lists nothing.
    if(initphase >= level) return false;
    addpendingchange(description, type);
    return true;
}

// a change read from the command line or "init.cfg" simply waits for the window
static void notescreenchange(const char *description) { deferchange(description, phaseoptions, 1); }

INTVARF(scr_w, 320, 1024, 10000, 0);
void var_scr_w() { notescreenchange("screen resolution"); }
INTVARF(scr_h, 200, 768, 10000, 0);
void var_scr_h() { notescreenchange("screen resolution"); }
INTVARF(colorbits, 0, 0, 32, 0);
void var_colorbits() { notescreenchange("color depth"); }
INTVARF(depthbits, 0, 0, 32, 0);
void var_depthbits() { notescreenchange("depth-buffer precision"); }
INTVARF(stencilbits, 0, 1, 32, 0);
void var_stencilbits() { notescreenchange("stencil-buffer precision"); }
INTVARF(fsaa, -1, -1, 16, 0);
void var_fsaa() { notescreenchange("anti-aliasing"); }
INTVARF(vsync, -1, -1, 1, 0);
void var_vsync() { notescreenchange("vertical sync"); }
// what the window got, also when vsync leaves it to the driver (-1)
INTVAR(vsyncused, 1, 0, 0, 0);
INTVARF(fullscreen, 0, 1, 1, 0);
void var_fullscreen()
{
    // Before the first window there is nothing to reopen, so the new value is simply used when it
    // opens.
    if(videosurface) notescreenchange(fullscreen ? "fullscreen" : "windowed");
}

int gammapercent = registerintvar("gamma", 30, 100, 300, &gammapercent, var_gamma, bitpersistent);
void var_gamma()
{
    float g = gammapercent / 100.0f;
    if(SDL_SetGamma(g, g, g) < 0)
    {
        consoleprint(lineerror, "Could not set gamma (card/driver doesn't support it?)");
        consoleprint(lineerror, "sdl: %s", SDL_GetError());
    }
}

// Sizes out of the variables' ranges would make the next resetgl fatal.
static int clampint(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static void screenres(int *w, int *h)
{
    // Plain assignment does not run var_scr_w or var_scr_h, so one notice below covers both sizes.
    scr_w = clampint(*w, 320, 10000);
    scr_h = clampint(*h, 200, 10000);
    notescreenchange("screen resolution");
}
SCRIPTCOMMAND(screenres, "ii");

// ---------------------------------------------------------------------------
// Opening the window

void openvideomode(int &usedcolorbits, int &useddepthbits, int &usedsamples)
{
    int flags = SDL_OPENGL;
    if(fullscreen) flags |= SDL_FULLSCREEN;
    SDL_Rect **modes = SDL_ListModes(nullptr, flags);
    // SDL returns -1 when any size will do, null when no mode exists, and otherwise a null-ended
    // array sorted largest first.
    bool anysize = modes == (SDL_Rect **)-1;
    if(modes && !anysize)
    {
        bool fits = false;
        for(int i = 0; modes[i]; i++)
            if(modes[i]->w >= scr_w && modes[i]->h >= scr_h) fits = true;
        if(!fits)
        {
            // If the largest mode is 800x600, a request for 1024x768 becomes 800x600.
            scr_w = modes[0]->w;
            scr_h = modes[0]->h;
        }
    }
    // Depth 0 lets SDL use the display's current depth; the requested one replaces it only on an
    // exact match.
    int colordepth = 0;
    if(colorbits && modes)
    {
        int w = anysize ? scr_w : modes[0]->w, h = anysize ? scr_h : modes[0]->h;
        if(SDL_VideoModeOK(w, h, colorbits, flags) == colorbits) colordepth = colorbits;
    }

    // GL attributes take effect only if set before SDL_SetVideoMode.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(vsync == 0 || vsync == 1) SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, vsync);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    if(!depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    if(fsaa == 0)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    }

    // bits of a combination: 4 multisampling, 2 stencil, 1 the asked depth
    static const int tries[] = { 7, 6, 5, 3, 4, 2, 1, 0 };
    SDL_Surface *s = nullptr;
    int granted = 0;
    for(int config : tries)
    {
        // Combinations with an unrequested feature are skipped. With depthbits 24, stencilbits 1
        // and fsaa -1 the tries are 3, 2, 1, 0; 0 is never skipped, so the plainest window is the
        // last resort.
        if((config & 1 && !depthbits) || (config & 2 && !stencilbits) || (config & 4 && fsaa <= 0)) continue;
        if(depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, config & 1 ? depthbits : 16);
        if(stencilbits)
        {
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, config & 2 ? 1 : 0);
            // Rewritten on each try, so it ends up describing the granted combination.
            hasstencil = (config & 2) != 0;
        }
        if(fsaa > 0)
        {
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, config & 4 ? 1 : 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, config & 4 ? fsaa : 0);
        }
        s = SDL_SetVideoMode(scr_w, scr_h, colordepth, flags);
        if(s)
        {
            granted = config;
            break;
        }
    }
    if(!s) fatalerror("Unable to create OpenGL screen: %s", SDL_GetError());
    videosurface = s;
    int interval = 0;
    // If the driver cannot report the interval, only an explicit vsync of 1 counts as on.
    if(SDL_GL_GetAttribute(SDL_GL_SWAP_CONTROL, &interval) < 0) interval = vsync > 0;
    vsyncused = interval > 0;

    if(colorbits && !colordepth) consoleprint(linewarning, "%d bit color buffer not supported - disabling", colorbits);
    if(depthbits && !(granted & 1)) consoleprint(linewarning, "%d bit z-buffer not supported - disabling", depthbits);
    if(stencilbits && !(granted & 2)) consoleprint(linewarning, "Stencil buffer not supported - disabling");
    if(fsaa > 0 && !(granted & 4)) consoleprint(linewarning, "%dx anti-aliasing not supported - disabling", fsaa);

    // The surface may differ from the request, so the variables take its real size.
    scr_w = s->w;
    scr_h = s->h;
    SDL_WM_GrabInput(SDL_GRAB_ON);
    usedcolorbits = colordepth;
    useddepthbits = granted & 1 ? depthbits : 0;
    usedsamples = granted & 4 ? fsaa : 0;
}

// ---------------------------------------------------------------------------
// The text space of the background and progress screens

void screentextspace(int w, int h, int &tw, int &th)
{
    // the larger of 1024 / w and 768 / h, compared exactly: w * 768 against h * 1024
    bool widthscales = w < 1024 && (h >= 768 || 1024LL * h >= 768LL * w);
    // At most one side sets the scale: 800x480 fails the width test (491520 < 614400), so height
    // scales it to 1280x768.
    bool heightscales = h < 768 && !widthscales;
    tw = w;
    th = h;
    if(widthscales)
    {
        tw = 1024;
        th = int((1024LL * h + w - 1) / w);
    }
    else if(heightscales)
    {
        th = 768;
        // Rounds up, in 64 bits against overflow: 1280x600 gives 1638.4, hence 1639.
        tw = int((768LL * w + h - 1) / h);
    }
}

// ---------------------------------------------------------------------------

void setkeyrepeat(bool on)
{
    // A delay of 0 turns SDL's repeat off, whatever the interval.
    SDL_EnableKeyRepeat(on ? 500 : 0, 30);
}

