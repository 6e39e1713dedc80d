// The particle system's own records: the particle, the renderer family with
// its linked-list base and the concrete text, meter and flare renderers, the
// table of particle kinds and the twenty renderers, and the state the
// emitters, the tick and the drawing share.  The vertex-array renderers are in
// varendererinternal.h.
#pragma once
#include <stdint.h>
#include "util/geom.h"
#include "util/text.h"

struct dynent;
struct gltexture;
struct mapentity;
struct shaderentry;

// ---------------------------------------------------------------------------
// One particle

// what a particle carries beside its ends, by renderer
union particleextra
{
    const char *text; // text renderers
    dynent *owner;    // tracked renderers
    float number;     // meter fill, fireball growth, collision height of colliding renderers
};

struct particlerec
{
    vec3 origin, dest; // dest: the end of a band, or the motion in units per 5000 ms
    int fade;          // lifetime in game ms; 5 or less is drawn once
    int birthtime;     // gameclock at spawn
    uint8_t colour[3];
    uint8_t flags;     // the vertex-array renderers' bits; a list node's text bits below
    float size;
    particleextra extra;
};

// A text particle's extra holds a text (set by emittext only), which it may own
// (a copy emittext made on the heap; a short one lives in the node).  Nodes go
// back to the pool with both bits clear.
enum { partholdstext = 0x01, partownstext = 0x02 };

// the renderer flags above the type byte
enum
{
    partinverse = 0x100, // darkens what lies behind
    partrandom = 0x200,  // random texture quarter and decal variant
    partalpha = 0x400,   // alpha blended with the scene's fog colour; else added with black fog
    parttracked = 0x800, // extra is an owner whose position moves the particle
    partglare = 0x1000   // drawn in the glare pass too
};

// the type byte: an index into parttypenames
enum { typepart = 0, typetape, typetrail, typetext, typetextup, typemeter, typemetervs, typefireball, typelightning,
       typeflare, typecount };
extern const char *const parttypenames[typecount];

// the hash the renderers vary textures, rotations, decals and text offsets with
inline uint32_t seededrandom(uint32_t seed) { return (seed * 1103515245u + 12345u) >> 16; }
// a number fixed for the life of a particle: the low bits of its record's address
inline uint32_t recordseed(const void *p) { return uint32_t(uintptr_t(p)); }

// ---------------------------------------------------------------------------
// The renderer family

struct partrenderer
{
    gltexture *tex = nullptr;
    const char *texname; // null for text and meters
    int type;            // type byte and flags
    int gravity;         // fall of t^2 / (gravity * 10000) units after t ms; 0 none, negative rises
    int collide;         // decal type left where a particle lands; 0 none

    partrenderer(const char *texname, int type, int gravity, int collide)
        : texname(texname), type(type), gravity(gravity), collide(collide) {}
    virtual ~partrenderer() {}

    virtual void prepare(int maxparticles) {}
    virtual void clearparts() = 0;
    virtual void dropowner(dynent *owner) {}
    virtual particlerec *spawnpart(const vec3 &origin, const vec3 &dest, int fade, int colour, float size) = 0;
    virtual void step() {} // once per drawing pass, before any drawing
    virtual void draw() = 0;
    virtual bool hasparts() const = 0;
    virtual int partcount() const = 0;
    virtual bool usesarrays() const { return false; }
    virtual void releasegl() {}

    int kindindex() const { return type & 0xFF; }
    // the texture, loaded on first use; the placeholder when it cannot be
    void bindtexture();
};

// A floor below a falling particle: where it lands, and the decal it leaves.
struct floorcontact
{
    float floor;  // the floor height found under the particle
    bool landed;  // less than a unit above it: the particle goes
    vec3 at, dir; // the decal's centre and the direction back to where the particle came from
    float radius;
    int variant;
};
// Measures the floor below o from the particle's collision height (above o.z);
// while it is still above the floor the height comes down to just above it.
floorcontact touchfloor(const partrenderer &r, particlerec &p, const vec3 &o);
// leaves the decal of a landed particle
void leavedecal(const partrenderer &r, const particlerec &p, const floorcontact &c);

// A node of a list renderer: the particle, its link, and room for a short
// text copy, so that labels emitted every frame allocate nothing.
struct listparticle : particlerec
{
    listparticle *next;
    enum { inlinetext = 64 };
    char textbuf[inlinetext];
};

// the free nodes every list renderer takes from; grows by partpoolblock, never shrinks
enum { partpoolblock = 256 };
listparticle *takepoolnode();
void givepoolnode(listparticle *p);
int poolnodecount(); // nodes allocated so far

// Renderers that keep their particles in a list and draw them one at a time.
struct listrenderer : partrenderer
{
    listparticle *head = nullptr;

    listrenderer(const char *texname, int type, int gravity, int collide) : partrenderer(texname, type, gravity, collide) {}

    void clearparts() override;
    void dropowner(dynent *owner) override;
    particlerec *spawnpart(const vec3 &origin, const vec3 &dest, int fade, int colour, float size) override;
    void draw() override;
    bool hasparts() const override { return head != nullptr; }
    int partcount() const override;

    // releases what the particle owns before its node goes back to the pool
    virtual void freepart(particlerec *p) {}
    virtual void beginparts() = 0;
    virtual void endparts() = 0;
    // o and d are the particle's ends now; blend 0..255; t the age motion used
    virtual void drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) = 0;

    void removenode(listparticle *p);
};

// floating text facing the camera; "textup" renderers scatter it by the particle
struct textrenderer : listrenderer
{
    textrenderer(int type, int gravity) : listrenderer(nullptr, type, gravity, 0) {}
    void freepart(particlerec *p) override;
    void beginparts() override {}
    void endparts() override;
    void drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) override;
};

// the text a particle shows: its own without a leading "@"; null when it holds none
const char *shownparticletext(const particlerec *p);

// a bar with round ends, filled by the fraction in extra
struct meterrenderer : listrenderer
{
    meterrenderer(int type) : listrenderer(nullptr, type, 0, 0) {}
    void beginparts() override;
    void endparts() override;
    void drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) override;
};

// The points of one part of a meter of line height h filled to v, in drawing
// order, in font pixels (x from the left cap's centre, y from the bar's edge): the filled and
// the empty triangle strips, the border loop and the line at the fill's end.
// Each cap has metercapsteps points; the count of points comes back.
enum { metercapsteps = 10 }; // 0, 20, ..., 180 degrees
enum { meterfilled, meterempty, meterborder, meterfillend };
int meterstrip(int part, float h, float v, float (*out)[2]);

// explosion balls (explosioninternal.h holds their meshes and arithmetic)
struct fireballrenderer : listrenderer
{
    fireballrenderer(const char *texname, int type) : listrenderer(texname, type, 0, 0) {}
    void releasegl() override;
    void beginparts() override;
    void endparts() override;
    void drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) override;
    // the soft balls touching the world, at most maxcount nearest first; the box grows around them
    int gatherdepthranges(particlerec **parts, float *depths, int maxcount, vec3 &bbmin, vec3 &bbmax);
};

// Jagged bands from origin to dest, their offsets from the shared tables below
struct lightningrenderer : listrenderer
{
    lightningrenderer(const char *texname, int type) : listrenderer(texname, type, 0, 0) {}
    void step() override;
    void beginparts() override;
    void endparts() override;
    void drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour) override;
};

// The offsets every bolt shares, in multiples of its size, and the game time
// they were last renewed at (a multiple of lnjittermillis).
enum { jittercount = 64, maxboltsegments = 64, maxboltvertices = 2 * (maxboltsegments + 1) };
extern int jitterx[jittercount], jittery[jittercount], lastjitter;
// renews the tables when more than lnjittermillis passed since lastjitter
bool renewjitter(int clock);
// the bolt's strength for a blend of 0..255: full from 64 up
inline int boltstrength(int blend) { return blend * 4 > 255 ? 255 : blend * 4; }
// the count of segments of a bolt of that length: 2..64
int boltsegments(float length);
// the first table index of a bolt starting at o
int firstjitter(const vec3 &o);

struct boltvertex
{
    vec3 pos;
    float u, v;
};
struct boltwindow
{
    float ulow, vlow, uhigh, vhigh;
};
// the picture's window of a bolt: a quarter by the record with partrandom, else all of it
boltwindow boltwindowfor(const particlerec *p, int type);
// The quad strip of a bolt seen from camera: two vertices a cross-section,
// n + 1 sections; the count of vertices, 0 for a bolt without length.
int makebolt(const vec3 &o, const vec3 &d, float size, const vec3 &camera, const boltwindow &win, boltvertex *out);

// ---------------------------------------------------------------------------
// Lens flares

struct flarerec
{
    vec3 origin, centre; // the light, and the nearest point of the view axis
    float size;
    uint8_t colour[3];   // already scaled by the fade
    uint8_t sparkle;
};

struct flaretableentry
{
    int texture; // cell of the 4 x 4 atlas, or -1/-2/-3: a sparkle in red, green or blue only
    float position, scale;
    uint8_t alpha;
};
enum { flaretablesize = 12, flareplainentries = 9 };
extern const flaretableentry flaretable[flaretablesize];

// what the collection knows of one candidate
struct flarecandidate
{
    vec3 pos;
    uint8_t colour[3];
    bool sun, sparkle;
};

struct flarerenderer : partrenderer
{
    enum { maxflares = 64 };
    int numflares = 0, shinetime = 0;
    flarerec *flares;

    flarerenderer(const char *texname) : partrenderer(texname, typeflare, 0, 0), flares(new flarerec[maxflares]) {}

    void clearparts() override { numflares = 0; }
    particlerec *spawnpart(const vec3 &origin, const vec3 &dest, int fade, int colour, float size) override { return nullptr; }
    void draw() override;
    bool hasparts() const override;
    int partcount() const override { return numflares; }

    // the tick's reset for the frame
    void newframe(int clock)
    {
        numflares = 0;
        shinetime = clock / 10;
    }
    // Takes a candidate whose fade is (R - d) / R (ignored for a sun) if it is
    // in view, there is room and nothing blocks the camera's view of it.
    void addflare(const flarecandidate &c, float R, float d, bool distsquared);
    void collectlights();
};

// The record of a flare seen from camera c looking along unit forward f;
// false when its fade is negative.  With distsquared, d is measured here
// as the squared distance of the light from the view axis.
bool makeflare(const flarecandidate &c, const vec3 &campos, const vec3 &forward, float R, float d, bool distsquared,
               flarerec &out);

// ---------------------------------------------------------------------------
// Kinds, renderers and the shared state

struct particlekind
{
    int slot; // renderer, -1 none
    int colour;
    float size;
};
enum { particlekindcount = 37, rendererslots = 20 };
extern const particlekind particlekinds[particlekindcount];
extern partrenderer *partrenderers[rendererslots];

// the renderer slots the engine's own emitters name
enum
{
    slotblood = 0, slotbase = 3, slotball = 4, slotrisingsmoke = 5, slottape = 9, slotmeter = 11, slotmetervs = 12,
    slotfireball = 14, slotlightning = 15, slottrail = 17, slotflare = 19
};

extern int particlesize, emitmillis, maxparticles, particleglare, debugparticles, maxparticledistance, maxtrail,
    particletext, lnjittermillis, lnjitterradius;
extern int outlinemeters, flarelights, flarecutoff, flaresize;

extern bool emitnow;
extern int lastemittime;
extern shaderentry *particleshader, *particlenotextureshader;

inline flarerenderer &flares() { return *(flarerenderer *)partrenderers[slotflare]; }

// no water reflection or refraction view is being drawn
bool inmainview();
// emitters do nothing while the shadow map or a later pass of the frame is drawn
bool emissionrefused();
// the distance of a point from the camera entity (far when there is none)
float cameradistance(const vec3 &p);

// The splash core: count particles of the renderer in the sphere of radius r
// around p, moving outward from it.
void splashparticles(int slot, int colour, int radius, int count, int fade, const vec3 &p, float size);

// the timer step of the tick: emitnow and lastemittime at this game time
void stepemissiontimer(int clock);
// the line of the debugparticles listing for a renderer slot
void formatrendererline(int slot, fixedstring &line);
// the drawing state a renderer wants: its blend bits and 1 for the client arrays
int rendererstate(const partrenderer &r);
// the entity labels and sparks of edit mode
void emiteditlabels();

// Map entities of type "particles" and the regular shapes they emit.
void emitentityparticles(const mapentity &e);
void emitshape(int slot, int radius, int colour, int dir, int count, int fade, const vec3 &p, float size);
int expandcolour12(int v);

// the component an attribute's direction code 0..5 moves, and the sign
int offsetaxis(int code);
inline float offsetsign(int code) { return code > 2 ? -1.0f : 1.0f; }
