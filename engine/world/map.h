// World entities, their octree links, the map header and the bytes of a
// map stream (reader and writer).
#pragma once
#include <stdint.h>
#include <zlib.h>
#include "util/util.h"
#include "engine/world/octree.h"
#include "engine/shell/shell.h"

struct dynent;
struct lmpage;
struct pvssection; // a checked PVS section (engine/geometry)
struct queryrecord;

inline int lesserof(int a, int b) { return a < b ? a : b; }
inline int greaterof(int a, int b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// World entities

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

extern int attachradius, entselradius;
// the editor's entity selection (indices into mapentities())
extern dynarray<int> selectedents;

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
// the header fields a new map fills
void setnewmapheader(int span);
// every cube larger than a leaf may be gets children
void splitlargecubes(cube *c, int size);
// A new world of 2^bits (the sizes and the header set): its root, empty above,
// solid below; the caller puts it in place of the old tree, then splits it.
cube *newworldroot(int bits);

// ---------------------------------------------------------------------------
// The map stream

enum { readchunk = 1 << 17 }; // bytes a file is read by at a time

// Bytes of a map stream in memory or from a gzip file; reads past the end give
// zero and set the overrun flag.
struct inflateahead;
struct mapreader
{
    const uint8_t *data = nullptr;
    size_t pos = 0, len = 0;
    gzFile file = nullptr;
    uint8_t *buf = nullptr;
    bool eof = false, overrun = false;
    inflateahead *ahead = nullptr;

    ~mapreader();
    bool fill(); // refills from the file; false at the end
    int getbyte()
    {
        if(pos >= len && !fill()) { overrun = true; return -1; }
        return data[pos++];
    }
    bool read(void *out, size_t n)
    {
        if(pos > len || n > len - pos) return readacross(out, n);
        memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool readacross(void *out, size_t n); // a read the buffer does not hold
    bool skip(size_t n);
    int getu16()
    {
        int lo = getbyte(), hi = getbyte();
        return (lo & 0xFF) | (hi & 0xFF) << 8;
    }
    void usememory(const void *bytes, size_t n) { data = (const uint8_t *)bytes; len = n; pos = 0; }
    void usefile(gzFile f) { file = f; }
    // the file inflated on a thread of its own a few chunks ahead of the
    // reading; the file stays open until the reader is gone
    void usefileahead(gzFile f);
};

// Growable bytes of a map being written.
struct mapwriter
{
    dynarray<uint8_t> bytes;
    void put(int c) { bytes.append(uint8_t(c)); }
    void put(const void *p, int n) { bytes.appendn((const uint8_t *)p, n); }
    void putu16(int v) { put(v & 0xFF); put((v >> 8) & 0xFF); }
};
