// The application shell: program entry, start-up and shutdown, the main loop
// with its clocks and input events, the video mode, the loading and progress
// screens, screenshots and the GL reset; with the key map, the command line,
// the saved configuration and the game-module seam.  fatalerror itself is the
// core's (engine/core/ident.h), since every unit may need it; the shell hands
// it its clean-up.
#pragma once
#include "engine/shell/gamemodule.h"
#include "engine/shell/records.h"
#include "engine/shell/keys.h"
#include "engine/shell/cmdline.h"
#include "engine/shell/config.h"
#include "engine/core/core.h"

struct SDL_Surface;
struct gltexture;

// ---------------------------------------------------------------------------
// Entry, start-up and shutdown

enum { phaserunning = 0, phaseconfig = 1, phaseoptions = 2 };
extern int initphase;       // phaseoptions while the command line is read, phaseconfig around the saved configuration
extern bool initcfgrestored; // set by -r; only then is "init.cfg" written at quit

// what the command line hands to the start-up sequence
struct startoptions
{
    bool dedicated = false;
    const char *firstmap = nullptr; // in the argument strings, normalised in place
    const char *script = nullptr;
    const char *modulename = "fps"; // the -g value the server host was given
};

// Takes every argument: the shell's own options write their variables straight
// into storage, server options go to the server host, the rest to
// pendingoptions.
void readcommandline(int argc, char **argv, startoptions &opts);

// The whole program: never returns.
int shellmain(int argc, char **argv);

void quit();          // the orderly shutdown, exit status 0
void saveinitcfg();   // "init.cfg", only when it was restored with -r
void shutdownengine();

// The platform's modal notice for fatal errors.  There is no dialog toolkit
// here, so the printed line is the whole notice and nothing blocks.
void platformmessagebox(const char *title, const char *text);

// ---------------------------------------------------------------------------
// Main loop and clocks

extern int gameclock, framestep, framecount; // realclock is the core's (console.h)
extern bool outsideframe; // no frame is being drawn: the screens below may draw
extern int gamespeed, paused, maxfps, clockerror, clockfix;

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
bool pollforkey(int key); // true when that key went down meanwhile; other events wait for the main loop
// SIGINT and SIGTERM from now on ask the program to quit, as closing its window does
void catchquitsignals();
// the program was asked to quit: the main loop and the dedicated loop then quit
bool quitrequested();
// the poll of long operations at their progress steps: true when Escape went
// down meanwhile or the program was asked to quit
bool pollabort();
void fpsstats(int &fps, int &best, int &worst);
void mainloop(); // never returns

// ---------------------------------------------------------------------------
// Video mode and screens

extern SDL_Surface *videosurface;
extern bool hasstencil;
extern int scr_w, scr_h, colorbits, depthbits, stencilbits, fsaa, vsync, fullscreen;
extern int gammapercent; // the script's "gamma" (the C name is taken by the maths library)

void openvideomode(int &usedcolorbits, int &useddepthbits, int &usedsamples);
void showbackground(const char *caption, gltexture *picture, const char *mapname);
void showprogress(float bar1, const char *text1, float bar2 = 0, const char *text2 = nullptr, unsigned int tex = 0);
// At most one progress screen per interval (milliseconds), the latest report
// drawn; true when one is due at now, which then becomes the last drawn.
enum { progressinterval = 33, noprogressyet = -2147483647 - 1 };
bool progressredrawdue(int now, int &lastdrawn);
// true when the change must wait for the apply dialog (and it was noted there)
bool deferchange(const char *description, int level, int type);
void screenshot(const char *name);
void resetgl();

// The orthographic space of the two screens for a window of w x h.
void screentextspace(int w, int h, int &tw, int &th);
// GL's bottom-up, tightly packed RGB rows into top-down rows of the given pitch.
void flippixelrows(const unsigned char *src, int w, int h, unsigned char *dst, int pitch);
