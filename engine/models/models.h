// Models: every drawable model is found by its folder name under
// "packages/models/", loaded once and kept in one registry.  This door holds
// the interface other folders hold and call (`model`), the animation word
// (the records a dynent keeps for its model are the shell's), what a draw asks of a model (its
// flags, a character's pose, the light share), the map-model slots, the
// loading entry and the model settings.
#pragma once
#include "util/geom.h"
#include "util/text.h"
#include "util/containers.h"
#include "engine/shell/shell.h"

struct dynent;
struct gltexture;
struct shaderentry;
struct bih;
struct mapentity;

// ---------------------------------------------------------------------------
// The animation word: the low byte an animation number (255 all frames of the
// group), flag bits above it, and a secondary animation with its own flags.

enum
{
    animallframes = 255,
    animloop = 1 << 8,
    animholdfirst = 1 << 9,
    animholdlast = 1 << 10,
    animreverse = 1 << 11,
    animsecondaryshift = 12,
    animgeomonly = 1 << 24,
    animenvmapped = 1 << 25,
    animtranslucent = 1 << 26,
    animshadowblend = 1 << 27,
    animabsolutetime = 1 << 28,
    animfullbright = 1 << 29,
    animreusestate = 1 << 30,
    animcarriedbits = 0x7F000000, // bits 24..30 travel into every resolved animation
    animnumbers = 25
};

struct model;

// an attached model; a null name ends the array
struct modelattachment
{
    const char *name = nullptr;
    const char *tag = nullptr;
    int anim = 0;
    int basetime = 0;
    ::model *model = nullptr; // filled once the named model is loaded
};

// ---------------------------------------------------------------------------
// The model interface.  Fields are set by the model scripts while a model
// loads and read by drawing, physics and the game modules.

struct model
{
    float spinspeed = 0, baseyaw = 0, basepitch = 0;
    bool collides = true, ellipsecollision = false, cullbackfaces = true, castsshadow = true;
    float scalefactor = 1;
    vec3 translation;
    bih *boundtree = nullptr;
    vec3 boundcentre, boundhalfsize; // frame 0, all zero until computed
    float eyefraction = 0.9f, boxradius = 0, boxheight = 0;
    int batchslot = -1;

    virtual ~model();
    virtual void computebounds(int frame, vec3 &centre, vec3 &halfsize) = 0;
    virtual void extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a) {}
    virtual void draw(int anim, float speed, int basetime, const vec3 &pos, float yaw, float pitch, dynent *d,
                      modelattachment *a, const vec3 &lightcolour, const vec3 &lightdir) = 0;
    virtual bool loadfiles() = 0;
    virtual const char *dirname() const = 0;
    virtual int formatid() const = 0;
    virtual bih *collisiontree() { return nullptr; }
    virtual bool usesenvmap() const { return false; }
    virtual void assignshader(shaderentry *s) {}
    virtual void assignenvmap(float reflectmin, float reflectmax, gltexture *cube) {}
    virtual void assignspec(float v) {}
    virtual void assignambient(float v) {}
    virtual void assignglow(float v) {}
    virtual void assignglare(float specfactor, float glowfactor) {}
    virtual void assignalphatest(float v) {}
    virtual void assignalphablend(bool on) {}
    virtual void assigntranslucency(float v) {}
    virtual void assignfullbright(float v) {}
    virtual void releasegl() {}
    virtual void beginrender() {}
    virtual void finishrender() {}

    // the box of a frame (frame 0 cached) grown by the attachments; its half diagonal
    float boundingsphere(int frame, vec3 &centre, modelattachment *a = nullptr);
    void boundingbox(int frame, vec3 &centre, vec3 &halfsize, modelattachment *a = nullptr);

private:
    void framebox(int frame, vec3 &centre, vec3 &halfsize, modelattachment *a);
};

enum { formatmd2 = 1, formatmd3 = 2, formatmd5 = 3, formatobj = 4 };

// ---------------------------------------------------------------------------
// What a draw asks of a model.  The road to the screen (drawmodel and its
// batches) is in engine/geometry; it takes these flags, the pose a character
// gets from its body, and sets the light share before each model::draw.

// the cull and render flags of drawmodel
enum
{
    cullview = 1 << 0,        // the view frustum, water planes, the shadow map's volume
    culldistance = 1 << 1,    // farther than maxmodelradiusdistance bounding radii
    culloccluded = 1 << 2,    // in PVS-hidden or occluded octree regions
    cullquery = 1 << 3,       // an occlusion query per dynent
    shadowbylight = 1 << 4,   // a planar shadow along the model's own light
    shadowbyscene = 1 << 5,   // a planar shadow along the scene's shadow direction
    updatelight = 1 << 6,     // the light record recomputed once a game millisecond
    dynamiclight = 1 << 7,    // the dynamic lights added on every draw
    drawtranslucent = 1 << 8, // blended, after the opaque models of a batch
    drawfullbright = 1 << 9   // lit at least at fullbrightmodels percent
};

// what drawcharacter hands drawmodel; false when the body is not drawn at all
struct characterdraw
{
    int anim = 0, flags = 0, basetime = 0;
    vec3 pos;
    float yaw = 0, pitch = 0;
};
// A player's or monster's animation chosen from its life state, movement and
// last actions (an attack animation below 0 always plays after an action; a
// monster's plays only then).
bool characterpose(const dynent &d, int attack, int attackdelay, int lastaction, int lastpain, float sink, characterdraw &out);

// the share of the next draw's light colour that comes from its direction
void setmodellightshare(float share);

// the body's collision box and heights from the model's frame-0 box (and its mdlbb settings)
void entityboxfrommodel(dynent *d, const char *name);
// raises a position by the top of the model's frame-0 box
void raisetomodeltop(vec3 &pos, const char *name);

// ---------------------------------------------------------------------------
// Registry and map-model slots

// The model of a name (null: of the slot), loaded on first use; null when no
// format loads it or the name is unsafe.  A slot index below 0 means none.
model *fetchmodel(const char *name, int slot = -1, bool progress = false);
extern model *modelbeingloaded;

struct mapmodelentry
{
    fixedstring name;
    ::model *model = nullptr; // a cached copy of the registry's pointer
};
mapmodelentry *mapmodelslot(int index);
const char *mapmodelslotname(int index); // null past the slots
int mapmodelslotcount();

// the map loader's and the entity code's view of a slot's model
bool preloadmapmodel(int slot); // with the progress text
bool mapmodelbox(int slot, vec3 &centre, vec3 &radius); // frame 0; false when it does not load
bool mapmodelcollision(int slot, float &radius, float &height, bool &collide);

// A ray against the model of a map-model entity (its slot's model, turned by
// the entity's yaw): the distance from o on a hit.  Shadow rays (mode 0x80)
// need a shadow-casting model; other rays a colliding one unless picking
// (mode & 9 = 9); mode 7 honours the skins' alpha; maxdist 0 is unlimited.  No
// model, no hit.  It casts no rays through the world.
bool modelrayhit(const mapentity &e, const vec3 &o, const vec3 &ray, float maxdist, int mode, float &dist);

// the default skin and masks of a model folder, else of the parent folder
void findmodelskin(const char *name, const char *parent, gltexture *&skin, gltexture *&masks);

void freeallmodels();   // at exit
void releasemodelsgl(); // resetgl: the models rebuild their GL objects when next drawn

// settings
extern int oqdynent, animationinterpolationtime, lightmodels, envmapmodels, glowmodels, bumpmodels;
extern int fullbrightmodels, gpuskel, matskel, showboundingbox, bounddynshadows, dynshadow;
extern int maxmodelradiusdistance, animoverride, testanims, testpitch;

// the md2 format's table of 162 unit normals (the model generator writes with it)
enum { md2normalcount = 162 };
const vec3 &md2normal(int index);
