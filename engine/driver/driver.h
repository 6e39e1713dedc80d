// The door of the driver: the top floor of the engine, just below the game
// modules. It drives a frame and a map's life (start-up, the main loop, the
// command line, keys, the saved config, the HUD, new/load/save of maps) and may
// call every engine folder below it; nothing in the engine calls up into it.
#pragma once
#include "engine/world/world.h"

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
