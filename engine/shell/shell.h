// The platform shell, the lowest floor above the core: the window and its
// video settings, the clocks every floor reads, the quit signals and the poll
// of long operations, key repeat, the edit-mode flag, the progress report and
// the list of setting changes that wait for a restart; with the game-module seam and the records
// it hands around (the engine's part of a world entity, the dynamic entity, the
// GUI's window interfaces).  It calls only
// util and core, and tells the floors above of its events through the lists
// it owns.  fatalerror itself is the core's (engine/core/ident.h), since every
// unit may need it; the shell hands it its clean-up.
#pragma once
#include "engine/shell/gamemodule.h"
#include "engine/shell/records.h"
#include "engine/core/core.h"

struct SDL_Surface;
union SDL_Event;

// The start-up's phase, by which a changed setting knows whether it must wait
enum { phaserunning = 0, phaseconfig = 1, phaseoptions = 2 };
extern int initphase; // phaseoptions while the command line is read, phaseconfig around the saved configuration

// The platform's modal notice for fatal errors.  There is no dialog toolkit
// here, so the printed line is the whole notice and nothing blocks.
void platformmessagebox(const char *title, const char *text);

// ---------------------------------------------------------------------------
// Clocks, quit signals and the poll of long operations

extern int gameclock, framestep, framecount; // realclock is the core's (console.h)
extern bool outsideframe; // no frame is being drawn: the screens below may draw

bool pollforkey(int key); // true when that key went down meanwhile; other events wait for the main loop
// The events pollforkey held meanwhile, in the order they arrived; the main
// loop handles them before new ones.  A handler may poll again, so the queue
// is read by index while it grows.
int heldeventcount();
const SDL_Event &heldevent(int i);
void clearheldevents();
// SIGINT and SIGTERM from now on ask the program to quit, as closing its window does
void catchquitsignals();
// the program was asked to quit: the main loop and the dedicated loop then quit
bool quitrequested();
// the poll of long operations at their progress steps: true when Escape went
// down meanwhile or the program was asked to quit
bool pollabort();

// ---------------------------------------------------------------------------
// Video mode and key repeat

extern SDL_Surface *videosurface;
extern bool hasstencil;
extern int scr_w, scr_h, colorbits, depthbits, stencilbits, fsaa, vsync, fullscreen;
extern int gammapercent; // the script's "gamma" (the C name is taken by the maths library)
void var_gamma();        // hands gammapercent to the display again

void openvideomode(int &usedcolorbits, int &useddepthbits, int &usedsamples);
// The orthographic space of the two screens for a window of w x h.
void screentextspace(int w, int h, int &tw, int &th);
// SDL key repeat: 500 ms delay and 30 ms interval when on, off otherwise.
void setkeyrepeat(bool on);

// ---------------------------------------------------------------------------
// The progress report

// A long operation reports its steps here; outside a frame, with a window,
// every report goes to the parties on progressreports (the progress screen).
void showprogress(float bar1, const char *text1, float bar2 = 0, const char *text2 = nullptr, unsigned int tex = 0);
extern eventlist<void(float bar1, const char *text1, float bar2, const char *text2, unsigned int tex)> progressreports;

// ---------------------------------------------------------------------------
// Setting changes that wait for a restart

enum { changegraphics = 1, changesound = 2 };

struct settingchange
{
    int type;                // changegraphics and/or changesound
    const char *description; // a literal of the caller, not copied
};

// Each setting is listed once; nothing is listed while "applydialog" is 0.
void addpendingchange(const char *description, int type);
// takes the types of typemask off every change; one left without a type goes
void droppendingchanges(int typemask);
void clearpendingchanges();
const dynarray<settingchange> &pendingchanges();
// told after a change was listed or dropped
extern eventlist<void()> pendingchangeschanged;
// true when the change must wait for the restart (and it was listed)
bool deferchange(const char *description, int level, int type);

// the world editor is on (modes.cpp; the editor switches it)
extern bool ineditmode;
