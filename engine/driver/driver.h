// The door of the driver: the top floor of the engine, just below the game
// modules.  It holds the program's entry and start-up with the orderly
// shutdown, the main loop with its frame cap, game-time step and event
// dispatch, the command line, the key map and its bindings, the saved
// configuration, the GL reset and screenshots, the frame with its passes, the
// HUD and the camera's placement, and a map's life: the reset
// before a map change, new and enlarged maps, spawn points, reading and
// writing map files, saving, the OBJ export and the import of predecessor
// maps.  It may call every engine folder below it; nothing in the engine
// calls up into it.
#pragma once
#include "engine/shell/shell.h"
#include "engine/world/world.h"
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

struct dynent;
struct lmpage;
struct pvssection;

// ---------------------------------------------------------------------------
// Map lifecycle

extern int spawncursor, spawncountdown;

void clearworldstate();
bool createemptymap(int sizeexp, bool force, const char *name);
bool enlargeworld(bool force);
void pickspawnpoint(dynent *d, int index, int tag);
int queryworldspan();
int querymapversion();
void notifymapstarted(const char *name);

// ---------------------------------------------------------------------------
// Map files

// A map read from a stream but not yet put in place.
struct stagedmap
{
    mapheader hdr;
    int version = 0;
    fixedstring gameid;
    bool foreign = false;
    int extrabytes = 0;
    dynarray<char> gamedata;
    dynarray<uint16_t> texorder;
    dynarray<mapentity *> ents;
    cube *root = nullptr;
    dynarray<lmpage *> lightmaps; // closed pages, moved to lmpages on commit
    pvssection *pvs = nullptr;    // checked PVS section, null for none
    fixedstring problem;          // what is wrong with a corrupt stream

    ~stagedmap();
};

enum { mapread = 0, maprefused = 1, mapgarbage = 2 };

// Reads a whole map stream; prints the reader's warnings and refusals. The
// world is not touched. mapgarbage is a corrupt stream, with its problem said
// in the staged map; the caller prints it.
int readmapstream(mapreader &r, stagedmap &s, const char *path);
void writemapstream(mapwriter &w, bool nolighting);
// A map that cannot be read is a console error and leaves the world as it was.
bool loadmap(const char *fname, const char *dispname);
// the map file of a name can be read; false, with the loader's error, when it cannot
bool mapfilefound(const char *fname);
// a map from outside (a download) whose stream is corrupt leaves an empty world
bool loadoutsidemap(const char *fname, const char *dispname);
bool writemapfile(const char *name, bool nolighting);
int convertentkind(int kind, int version);

// the octree section
struct octreereader
{
    mapreader &r;
    int version;
    int lightmapcount;
    bool garbage = false;
    int cubes = 0; // cubes made so far, bounded by maxmapcubes
    fixedstring problem = ""; // why the stream is garbage
};
void readcube(octreereader &rd, cube &c, int size);
bool readcubes(octreereader &rd, cube *c, int size);
void writecubes(cube *c, mapwriter &w, bool nolighting);
void swapcubeaxes(cube *c);
void splitoversizecubes(cube *c, int size);
extern int maxconvertcubes; // the most cubes that conversion may make
// the cubes splitoversizecubes would make; counting stops soon after the limit
long long countsplitcubes(const cube *c, int size, long long limit);
int convertoldmaterial(int mat);

// ---------------------------------------------------------------------------
// Map names, saving commands, OBJ export

extern int savebak;
extern fixedstring mapfilepath, mapbakpath, mappackagecfg, mapmapcfg, mappicpath;

void splitmapname(const char *fname, const char *dispname, fixedstring &package, fixedstring &pathname,
                  fixedstring &mapname);
void composemappaths(const char *fname, const char *dispname);
char *trimogz(char *name);
// the backup is a second name of the map file (a link or a copy); the map stays
void backupmapfile(const char *mappath, const char *bakpath);
// the last step of a save, the rename of the written file over the map; tests
// put a failing one in its place
extern int (*replacemapfile)(const char *temp, const char *target);
bool safemapname(const char *name);
void writeobj(const char *name);

// ---------------------------------------------------------------------------
// Import of predecessor-format maps

extern int importkvadremip;
bool importkvad(const char *name);

// what reading a predecessor map stream found; a bad square code is fatal to the command
enum { kvadstreamok = 0, kvadstreambadheader, kvadstreamcorrupt, kvadstreambadcode };
// reads and checks a whole stream (file or memory) and prepares its squares, leaving the world alone
int checkkvadstream(mapreader &r);
