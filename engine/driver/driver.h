// The door of the driver: the top floor of the engine, just below the game
// modules.  It holds the program's entry and start-up with the orderly
// shutdown, the main loop with its frame cap, game-time step and event
// dispatch, the command line, the key map and its bindings, the saved
// configuration, the GL reset and screenshots.  It may call every engine
// folder below it; nothing in the engine calls up into it.
#pragma once
#include "engine/shell/shell.h"
#include "engine/driver/keys.h"
#include "engine/driver/cmdline.h"
#include "engine/driver/config.h"

// ---------------------------------------------------------------------------
// Entry, start-up and shutdown

extern bool initcfgrestored; // set by -r; only then is "init.cfg" written at quit

// what the command line hands to the start-up sequence
struct startoptions
{
    bool dedicated = false;
    const char *firstmap = nullptr; // in the argument strings, normalised in place
    const char *script = nullptr;
    const char *modulename = "fps"; // the -g value the server host was given
};

// Takes every argument: the engine's own options write their variables straight
// into storage, server options go to the server host, the rest to
// pendingoptions.
void readcommandline(int argc, char **argv, startoptions &opts);

// The whole program: never returns.
int shellmain(int argc, char **argv);

void quit();          // the orderly shutdown, exit status 0
void saveinitcfg();   // "init.cfg", only when it was restored with -r
void shutdownengine();

// ---------------------------------------------------------------------------
// Main loop

extern int paused, maxfps, clockerror, clockfix;

// The 60 most recent frame times behind the frame rate; every entry holds 1 ms
// from the start, so the rate is defined before the first frame.
struct framehistory
{
    enum { size = 60 };
    int times[size];
    int next;

    framehistory() { clear(); }
    void clear()
    {
        for(int &t : times) t = 1;
        next = 0;
    }
    void record(int elapsed)
    {
        times[next] = elapsed < 1 ? 1 : (elapsed > 1000 ? 1000 : elapsed);
        next = (next + 1) % size;
    }
    int latest() const { return times[(next + size - 1) % size]; }
    int sum() const
    {
        int s = 0;
        for(int t : times) s += t;
        return s;
    }
    int fps() const { return 60000 / sum(); }
    void stats(int &fps, int &best, int &worst) const
    {
        int shortest = times[0], longest = times[0];
        for(int t : times)
        {
            if(t < shortest) shortest = t;
            if(t > longest) longest = t;
        }
        fps = this->fps();
        best = 1000 / shortest - fps;
        worst = fps - 1000 / longest;
    }
};
extern framehistory frametimes;

// The arithmetic of one iteration, kept pure so it can be checked alone.
// Engine time from SDL ticks; never below previous.
int correctedclock(int ticks, int clockbase, int clockoffset, bool fix, int error, int previous);
// How long to sleep before the frame that follows previous; carries the
// spread of 1000 mod maxfps in remainder.
int framecapwait(int previous, int now, int maxfps, int &remainder);
// Game milliseconds of a frame of elapsed real milliseconds.
int gameframestep(int elapsed, int speed, int &remainder, bool paused, bool multiplayer);

void processevents();
void fpsstats(int &fps, int &best, int &worst);
void mainloop(); // never returns

// ---------------------------------------------------------------------------
// GL reset and screenshots

// opens the window and tells the renderer whether a stencil buffer came with it
void openwindow(int &usedcolorbits, int &useddepthbits, int &usedsamples);
void screenshot(const char *name);
void resetgl();
// GL's bottom-up, tightly packed RGB rows into top-down rows of the given pitch.
void flippixelrows(const unsigned char *src, int w, int h, unsigned char *dst, int pitch);

// ---------------------------------------------------------------------------
// The frame in its order of passes, the HUD, and the camera's placement
#include "engine/driver/frame.h"
#include "engine/driver/hud.h"
#include "engine/driver/camera.h"
