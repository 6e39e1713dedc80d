// The main loop: clocks, the frame cap, the game-time step, input events and
// one frame per iteration.
#include <SDL.h>
#include "engine/driver/driver.h"
#include "engine/net/net.h"
#include "engine/sound/sound.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/fx/fx.h"
#include "engine/ui/ui.h"
#include "engine/physics/physics.h"

// where sound is heard from: the origin while there is nobody
static soundview viewof(const dynent *d)
{
    soundview v;
    if(d)
    {
        v.position = d->pos;
        v.yaw = d->yaw;
        v.pitch = d->pitch;
    }
    return v;
}

framehistory frametimes;

// SDL ticks at the last clock setting change, and realclock then
static int clockbase = 0, clockoffset = 0;
static int limiterremainder = 0, speedremainder = 0;
static int mouseignore = 5; // the first motions after start are the window settling

INTVARF(paused, 0, 0, 1, 0);
void var_paused()
{
    if(inmultiplayer(true)) paused = 0;
}
INTVAR(maxfps, 0, 200, 1000, bitpersistent);

// restart the correction from now, so the clock does not jump
static void restartclock()
{
    clockbase = int(SDL_GetTicks());
    clockoffset = realclock;
}
INTVARF(clockerror, 990000, 1000000, 1010000, bitpersistent);
void var_clockerror() { restartclock(); }
INTVARF(clockfix, 0, 0, 1, bitpersistent);
void var_clockfix() { restartclock(); }

int correctedclock(int ticks, int base, int offset, bool fix, int error, int previous)
{
    int millis = ticks - base;
    if(fix) millis = int(double(millis) * error / 1000000);
    int now = millis + offset;
    return now < previous ? previous : now;
}

int framecapwait(int previous, int now, int maxfps, int &remainder)
{
    int wait = previous + 1000 / maxfps - now;
    if(wait < 0)
    {
        remainder = 0;
        return 0;
    }
    remainder += 1000 % maxfps;
    if(remainder >= maxfps)
    {
        remainder -= maxfps;
        wait++;
    }
    return wait;
}

int gameframestep(int elapsed, int speed, int &remainder, bool paused, bool multiplayer)
{
    if(multiplayer) return elapsed;
    int t = elapsed * speed + remainder;
    int step = t / 100;
    remainder = t - 100 * step;
    if(step > 200) step = 200;
    return paused ? 0 : step;
}

void fpsstats(int &fps, int &best, int &worst) { frametimes.stats(fps, best, worst); }

static void getfps(int *latest) { returnint(*latest ? 1000 / frametimes.latest() : frametimes.fps()); }
SCRIPTCOMMAND(getfps, "i");

// ---------------------------------------------------------------------------
// Input events

static void handleevent(const SDL_Event &e, int &lastbuttontype, int &lastbutton)
{
    switch(e.type)
    {
        case SDL_QUIT:
            quit();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            dispatchkey(e.key.keysym.sym, e.key.state == SDL_PRESSED, e.key.keysym.unicode);
            break;
        case SDL_MOUSEMOTION:
            if(mouseignore > 0)
            {
                mouseignore--;
                break;
            }
            if(!moveguicursor(e.motion.xrel, e.motion.yrel)) applymouselook(e.motion.xrel, e.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // the same press reported twice in one batch is one press
            if(lastbuttontype == e.type && lastbutton == e.button.button) break;
            lastbuttontype = e.type;
            lastbutton = e.button.button;
            dispatchkey(-e.button.button, e.button.state == SDL_PRESSED, 0);
            break;
    }
}

void processevents()
{
    int lastbuttontype = 0, lastbutton = 0;
    // events held by pollforkey come first, in the order they arrived; a
    // handler may poll again, so the queue is read by index as it grows
    for(int i = 0; i < heldeventcount(); i++)
    {
        SDL_Event e = heldevent(i);
        handleevent(e, lastbuttontype, lastbutton);
    }
    clearheldevents();
    SDL_Event e;
    while(SDL_PollEvent(&e)) handleevent(e, lastbuttontype, lastbutton);
}

// ---------------------------------------------------------------------------

void mainloop()
{
    for(;;)
    {
        int previous = realclock;
        int now = correctedclock(int(SDL_GetTicks()), clockbase, clockoffset, clockfix != 0, clockerror, previous);
        if(maxfps > 0)
        {
            int wait = framecapwait(previous, now, maxfps, limiterremainder);
            if(wait > 0)
            {
                SDL_Delay(wait);
                now += wait;
            }
        }
        int elapsed = now - previous;
        framestep = gameframestep(elapsed, gamespeed, speedremainder, paused != 0, inmultiplayer(false));

        processevents();
        if(quitrequested()) quit();
        if(gameclock) gameclient->frameupdate(aimpoint, framestep, gameclock);
        runmenuactions();
        gameclock += framestep;
        realclock = now;
        runsleeps(gameclock);
        servertick(0);

        if(framecount > 0) frametimes.record(elapsed);
        framecount++;

        updatecameraaim();
        tickparticles();
        soundview camera = viewof(cameraent), player = viewof(playerent);
        updatechannels(camera, player);
        startmapsounds(camera);

        outsideframe = false;
        if(framecount > 2) renderframe(videosurface->w, videosurface->h);
        SDL_GL_SwapBuffers();
        outsideframe = true;
    }
}
