// The planet renderer's one door: its log, its property files, its image
// buffers, its GL wrappers and the few calls that make, update, draw and drop
// the planets of a map.  The renderer keeps its own style inside the folder
// (C and T classes, the standard containers, counted objects); none of that
// crosses here, so GL names travel as plain unsigned numbers and whatever
// needs a container inside is reached through an opaque record.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------
// Log

enum
{
    sevnone = 0,
    sevcritical = 1,
    severror = 2,
    sevwarning = 3,
    sevinformation = 4,
    sevnotice = 5,
    sevdebug = 6,
    sevspam = 7
};

// the bytes a planet log file grows to at most
enum { planetloglimit = 4 << 20 };

// The planet renderer's diagnostics file: three lines an entry, flushed line
// by line.  A message is written when its severity is at most the level.
// The file stops at planetloglimit bytes with an entry that says so, and an
// assertion that keeps failing is written when it starts failing and when it
// holds again, with its count, rather than at every failure.
class planetlog
{
public:
    const char *severitynames[8];
    FILE *stream;   // null while closed or when the file could not be made
    char name[256]; // the file is this name with ".log" appended
    int level;      // 0 writes nothing, 7 everything
    size_t written; // bytes in the file since it was opened
    bool full;      // the last entry said the file is full

    planetlog();    // closed, level 0, no name
    planetlog(int level, const char *name);
    ~planetlog();
    planetlog(const planetlog &) = delete;
    planetlog &operator=(const planetlog &) = delete;

    // name and level; the file is not touched
    void setup(int level, const char *name);
    // creates the file (home directory first) unless it is open already
    void open();
    void close();
    bool admits(int severity) const { return severity > 0 && severity <= level; }
    // one entry; no level test here, that belongs to the callers
    void write(int severity, const char *text);
    void writef(int severity, const char *fmt, va_list args);

    // a failed check at a point of a component (a text that lives as long
    // as the program), at CRITICAL
    void assertionfailed(const char *component, int line);
    // the end of a frame: a point that failed before and not in this frame
    // holds again
    void endframe();

private:
    struct failingpoint
    {
        const char *component;
        int line, failures;
        bool thisframe;
    };
    enum { maxfailing = 16 };
    failingpoint failing[maxfailing];
    int failingcount;
    void writeassertion(const char *fmt, const char *component, int line, int failures);
};

// the log planet code writes to; null writes nothing
extern planetlog *curplanetlog;

void logcritical(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logerror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logwarning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void loginfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logdebug(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logspam(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// the build's compile date, a blank and its compile time
extern const char *const buildstamp;

struct calendardate
{
    int16_t year;
    uint8_t month; // 1..12
    uint8_t day;   // 1..31
};

bool isleapyear(int year);
// zero-based day of the year
int dayofyear(const calendardate &date);
// month and day from the year already set and a zero-based day of that year
void setdayofyear(calendardate &date, int day);

// ---------------------------------------------------------------------------
// Property files: key=value lines, looked up with a changing prefix

struct propertystore;

class propertymap
{
public:
    char *prefix;          // never null
    propertystore *store;  // the entries, key order

    propertymap();
    ~propertymap();
    propertymap(const propertymap &) = delete;
    propertymap &operator=(const propertymap &) = delete;

    void setprefix(const char *p);
    // stores every key=value line of the open text stream
    void load(FILE *f);
    // the value of the key (the prefix put in front unless it is there
    // already), or def; valid until the key is stored again
    const char *get(const char *key, const char *def = nullptr) const;
    int count() const;
};

// ---------------------------------------------------------------------------
// Image buffers and image files

// bytes of one channel of a GL data type, 0 for a type it does not know
int gltypesize(unsigned int type);

class imagebuffer
{
public:
    int width, height, depth;
    unsigned int type; // GL data type
    int channels;
    int pixelsize;
    unsigned char *storage; // owned allocation, null when the pixels are someone else's
    unsigned char *data;    // first pixel, 64-byte aligned when owned
    uint16_t format;        // GL pixel format

    imagebuffer();
    ~imagebuffer();
    imagebuffer(const imagebuffer &) = delete;
    imagebuffer &operator=(const imagebuffer &) = delete;

    // keeps the storage when sizes, type and channels stay the same
    void init(int w, int h, int d, int channels, unsigned int format, unsigned int type, void *external = nullptr);
    void release();
    size_t bytes() const { return size_t(width) * size_t(height) * size_t(depth) * size_t(pixelsize); }
    // bilinear lookup of a float image at (x, y) in 0..1, one value per channel
    void sample(float *out, float x, float y) const;

    bool loaddds(const char *path);
    bool loadpng(const char *path);
    bool savepng(const char *path) const;
};

// images read from files are refused above this many bytes of 8-bit channels
const uint64_t maximagefilebytes = uint64_t(8192) * 8192 * 4;

void ramptable(imagebuffer &image);
void glowtable(imagebuffer &image, float steepness, float radius);
void noisevolume(imagebuffer &image, int seed);

// ---------------------------------------------------------------------------
// GL resources (on the thread that owns the context)

// Sets up the renderer's GL entry points for the current context; null when
// that worked, else the reason.
const char *initplanetgl();

class texobject
{
public:
    unsigned int target;
    int id; // -1 none

    texobject() : target(0), id(-1) {}
    ~texobject() {}
    void create(const imagebuffer &image, bool clamp, bool mipmap);
    void update(const imagebuffer &image, int level);
    void copyscreen(int x, int y, int w, int h, bool clamp);
    void copysubscreen(int x, int y, int w, int h, int xoffset, int yoffset, int zoffset);
    void release();
};

struct uniformcache;

class glslprogram
{
public:
    unsigned int program, vertexshader, fragmentshader; // 0 none
    uniformcache *cache;

    glslprogram();
    ~glslprogram();
    glslprogram(const glslprogram &) = delete;
    glslprogram &operator=(const glslprogram &) = delete;

    bool load(const char *vertexpath, const char *fragmentpath);
    int uniform(const char *name);
    int cachedcount() const;
    void release();
    // the object's info log, as text, at INFORMATION
    static void infolog(unsigned int object);
};

class fbotarget
{
public:
    unsigned int colourtex, secondtex, framebuffer, depthbuffer, stencilbuffer; // 0 none
    int width, height;
    unsigned int internalformat, texturetarget, filter;
    imagebuffer scratch; // 1024 x 1024 float RGBA, zeroed at each creation

    fbotarget();
    ~fbotarget() {}
    bool create(int w, int h, unsigned int internalformat, bool depth, bool stencil);
    void release();
};

// where the attributes of one vertex lie; -1 for an attribute that is absent
struct vertexformat
{
    int16_t position = -1, normal = -1, colour = -1;
    int16_t texcoordsize[4] = {0, 0, 0, 0}, texcoord[4] = {-1, -1, -1, -1};
    int16_t stride = 0;
};

class GLBufferObject
{
public:
    int id;                     // -1 none
    unsigned char *clientcopy;  // the vertices when there are no vertex buffers
    size_t size;                // bytes

    GLBufferObject() : id(-1), clientcopy(nullptr), size(0) {}
    ~GLBufferObject() { delete[] clientcopy; }
    GLBufferObject(const GLBufferObject &) = delete;
    GLBufferObject &operator=(const GLBufferObject &) = delete;

    // data may be null: the storage is made and filled later
    void Init(const vertexformat &format, int count, const void *data, unsigned int usage);
    // bytes from the offset on replaced; nothing past the end is written
    void update(size_t offset, size_t bytes, const void *data);
    // the buffer made current (none with a client copy); where its first byte lies for the pointers
    const unsigned char *bind() const;
    void release();
};

struct spherevertex
{
    float pos[3];
    unsigned char colour[4];
};

// A sphere of rings around z, a fan at each pole and a strip between each two
// rings, all of them drawn as one list of triangles from the vertex array.
class spheremesh
{
public:
    float radius;
    int slices, stacks;
    uint16_t count;
    spherevertex *vertices;
    uint16_t *indices; // three a triangle, facing out counter-clockwise
    int indexcount;

    spheremesh() : radius(0), slices(0), stacks(0), count(0), vertices(nullptr), indices(nullptr), indexcount(0) {}
    ~spheremesh()
    {
        delete[] vertices;
        delete[] indices;
    }
    spheremesh(const spheremesh &) = delete;
    spheremesh &operator=(const spheremesh &) = delete;

    void build(float radius, int slices, int stacks);
    void draw() const;
};

// ---------------------------------------------------------------------------
// Object types and the bodies of a map

// registers the five factory types once (a registered one stays)
void registerfactorytypes();
// deletes the planetary object type with every factory type under it; they
// come back on demand
void releaseplanettypes();

// The planets of a map.  Room for maxplanetbodies is kept from the start, so
// a body never moves while its terrain points at it.
enum { maxplanetbodies = 50 };
struct planetbodies;

planetbodies *newplanetbodies();
void deleteplanetbodies(planetbodies *bodies);
int planetbodycount(const planetbodies *bodies);
// a new body initialised from the map under its current prefix; false when
// the room is used up
bool addplanetbody(planetbodies *bodies, propertymap &props);
void clearplanetbodies(planetbodies *bodies);
// once a frame before drawing: light and camera in world space, the camera
// turn (x, y, z, w), the detail exponent and factor
void updateplanetbodies(planetbodies *bodies, const float light[3], const float camera[3], const float turn[4],
                        float lodexponent, float lodfactor);
// how a frame's planets are shaded: with the scattering programs, or on the
// fixed-function path with or without sky shells coloured per vertex
struct planetshading
{
    bool scatteringshaders = true, vertexscattering = false;
};
// every body drawn; the end of a frame for the checks the planet log counts
void drawplanetbodies(planetbodies *bodies, const planetshading &shading);
