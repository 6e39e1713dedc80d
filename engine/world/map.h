// World entities, their octree links, the map as a whole (reset, new map,
// enlarging, spawn points) and map files (reader, writer, names, saving).
#pragma once
#include <stdint.h>
#include <zlib.h>
#include "util/util.h"
#include "engine/world/octree.h"

struct dynent;
struct lmpage;
struct pvssection; // a checked PVS section (engine/geometry)
struct queryrecord;

inline int lesserof(int a, int b) { return a < b ? a : b; }
inline int greaterof(int a, int b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// World entities

enum
{
    entnone = 0,
    entlight = 1,
    entmapmodel = 2,
    entplayerstart = 3,
    entenvmap = 4,
    entparticles = 5,
    entsound = 6,
    entspotlight = 7,
    enginekinds = 8 // kinds from here up belong to the game module
};

enum { storedentitysize = 24 }; // position, five attributes, kind, reserved byte

// flag words of the map-model trigger types 0..15 (entity attribute 2)
extern const int triggertypes[16];
enum
{
    trigwide = 1,      // range 20, and no reset while anyone stands near
    trighold = 2,      // stays triggered after the forward animation
    trigrearm = 4,     // leaving the range lets it fire again
    trigvanish = 8,    // gone after either animation
    trigautoreset = 16, // a held trigger resets 6 s later once the player is away
    triganimate = 32,  // the module animates every change to 1 or 3
    triglocked = 64    // only the trigger command or a tagged chain moves it
};

// The engine's part of every entity record; the game module derives its own
// record from it (trivially destructible: the engine deletes records as this type).
struct mapentity
{
    vec3 entpos;
    int16_t entattrs[5];
    uint8_t entkind;
    uint8_t entpad;
    // run-time fields
    uint8_t entspawned = 0, entlinked = 0, entsounding = 0, enttrigstate = 0;
    uint8_t entdrawqueued = 0; // the map-model pass has queued its model in this pass
    vec3 enttint = vec3(1, 1, 1), entaim = vec3(0, 0, 1);
    float entaimshare = 1; // of enttint from entaim's side; the rest from every side
    int entreserved = -1;
    int enttrigmillis = 0;
    mapentity *entattached = nullptr;

    mapentity() : entpos(0, 0, 0), entattrs{0, 0, 0, 0, 0}, entkind(0), entpad(0) {}

    // the 24 stored bytes, little-endian
    void storebytes(uint8_t out[storedentitysize]) const;
    void loadbytes(const uint8_t in[storedentitysize]);
};

extern int attachradius, entselradius;
// the editor's entity selection (indices into mapentities())
extern dynarray<int> selectedents;

dynarray<mapentity *> &mapentities(); // the module's entity vector (an empty one without module)
mapentity *createmapentity();         // a record from the module, or a plain one
mapentity *newentity(bool fix, const vec3 &pos, int kind, int a0, int a1, int a2, int a3);
void detachentity(mapentity &e);
void attachtonearest(mapentity &e);
void attachallents();
int findenttype(const char *name);
int nextentoftype(int kind, int start, int a0, int a1);
const char *entlabel(mapentity &e);
const char *enttypename(int kind); // the module's name, "" past its table

// ---------------------------------------------------------------------------
// Entity octree links (filled in by the geometry's entity links)

struct cubeentlists
{
    dynarray<int> mapmodelents;
    dynarray<int> otherents;
    queryrecord *entquery = nullptr; // the map-model pass's query of the cube's models
    cubeentlists *listnext = nullptr; // the map-model pass's list of this frame
    int listdistance = 0;             // from the camera, -1 when found occluded this frame
    ivec3 listorigin;
    int listsize = 0;
    ivec3 mmbbmin, mmbbmax;

    void resetbox()
    {
        mmbbmin = ivec3(listorigin.x + listsize, listorigin.y + listsize, listorigin.z + listsize);
        mmbbmax = listorigin;
    }
};

// ---------------------------------------------------------------------------
// The map header, 196 bytes at the start of every map file

struct mapheader
{
    char mapsig[4];
    int32_t formatver;
    int32_t headerbytes;
    int32_t worldspan;
    int32_t mapentcount;
    int32_t pvscount;
    int32_t lightmapcount;
    int32_t lightprecision, lighterror, lightlod;
    uint8_t ambient;
    uint8_t watercolour[3];
    uint8_t lodsize;
    uint8_t lerpangle, lerpsubdiv, lerpsubdivsize;
    uint8_t bumperror;
    uint8_t skylight[3];
    uint8_t lavacolour[3];
    uint8_t waterfallcolour[3];
    uint8_t hdrspare[10];
    char titletext[128];
};

enum
{
    mapversion = 27,
    mapheadersize = 196,
    lmpagesize = 512,
    lmpagebytes = 512 * 512 * 3,
    minworldspan = 1 << 4,
    maxworldspan = 1 << 20,
    maxmapentities = 1 << 20, // bounds what a file may ask the reader to create
    maxmaplightmaps = 512,
    maxpvsbytes = 1 << 27,
    maxmapcubes = 1 << 25 // a full world of the largest size holds about 19 million
};

extern mapheader curmapheader;

// ---------------------------------------------------------------------------
// Map lifecycle

extern int spawncursor, spawncountdown;

void clearworldstate();
bool createemptymap(int sizeexp, bool force, const char *name);
bool enlargeworld(bool force);
void splitlargecubes(cube *c, int size);
void pickspawnpoint(dynent *d, int index, int tag);
int queryworldspan();
int querymapversion();
void notifymapstarted(const char *name);
void setnewmapheader(int span); // the header fields a new map fills

// ---------------------------------------------------------------------------
// Map files

// Bytes of a map stream in memory or from a gzip file; reads past the end give
// zero and set the overrun flag.
struct mapreader
{
    const uint8_t *data = nullptr;
    size_t pos = 0, len = 0;
    gzFile file = nullptr;
    uint8_t *buf = nullptr;
    bool eof = false, overrun = false;

    ~mapreader();
    bool fill(); // refills from the file; false at the end
    int getbyte()
    {
        if(pos >= len && !fill()) { overrun = true; return -1; }
        return data[pos++];
    }
    bool read(void *out, size_t n);
    bool skip(size_t n);
    int getu16()
    {
        int lo = getbyte(), hi = getbyte();
        return (lo & 0xFF) | (hi & 0xFF) << 8;
    }
    void usememory(const void *bytes, size_t n) { data = (const uint8_t *)bytes; len = n; pos = 0; }
    void usefile(gzFile f) { file = f; }
};

// Growable bytes of a map being written.
struct mapwriter
{
    dynarray<uint8_t> bytes;
    void put(int c) { bytes.append(uint8_t(c)); }
    void put(const void *p, int n) { bytes.appendn((const uint8_t *)p, n); }
    void putu16(int v) { put(v & 0xFF); put((v >> 8) & 0xFF); }
};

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
