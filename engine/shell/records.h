// The records the module seam hands around: the engine's part of every world
// entity, with the engine's entity kinds and its stored form, and the list of
// them the game module keeps; the dynamic entity, with what model drawing keeps
// in it; and the GUI's window interfaces a module's windows are written to.
#pragma once
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"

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

dynarray<mapentity *> &mapentities(); // the module's entity vector (an empty one without module)

struct queryrecord;
struct gltexture;

// one resolved animation, kept in a dynent's blend records
struct animsel
{
    int word = 0;
    int firstframe = 0, range = 0;
    int starttime = 0;
    float speed = 0; // ms per frame
    int seed = 0;
};

// A dynent's record of one animation slot, written only by model drawing.  The
// owner is the part that wrote it last, compared by identity alone.
struct animblendrecord
{
    animsel previous, current;
    int switchtime = -1;
    const void *ownerpart = nullptr;
};

// the cached lighting of a drawn model
struct lightinfo
{
    vec3 colour = vec3(1, 1, 1);
    vec3 direction = vec3(0, 0, 1);
    float directshare = 1; // of the colour from the direction; the rest from every side
    int updatetime = -1;
};

// motion states, life states, kinds and collision shapes of a dynamic entity
enum { motionfloat = 0, motionfall = 1, motionslide = 2, motionslope = 3, motionfloor = 4, motionstepup = 5,
       motionstepdown = 6, motionbounce = 7 };
enum { lifealive = 0, lifedead = 1, lifelagged = 3, lifeediting = 4, lifespectator = 5 };
enum { dynplayer = 0, dynai = 1, dyninanimate = 2, dyncamera = 3, dynbouncer = 4 };
enum { shapebox = 0, shapeellipse = 1 };

// A dynamic entity: player, monster, platform, bouncer or the third-person
// camera.  Game records extend it; physics never allocates one.
struct dynent
{
    vec3 pos;                  // eye position; the body spans pos.z - heightbelow .. pos.z + heightabove
    vec3 velocity, gravityvel; // units per second; a step moves by their sum
    vec3 interpdelta;          // display interpolation: the position before the last step minus physpos
    vec3 physpos;              // where the last physics step ended
    float yaw = 270, pitch = 0, roll = 0; // degrees
    float topspeed = 100;
    int airtime = 0;           // ms falling, 0 while supported
    float hradius = 4.1f, heightbelow = 14, heightabove = 1;
    float xextent = 4.1f, yextent = 4.1f;
    float vmargin = 0;         // vertical tolerance while lowered for a floor probe
    vec3 floornormal = vec3(0, 0, 1);
    int liquidmat = 0;         // 1 water, 2 lava, 0 none
    bool wantjump = false, wasblocked = false, inmotion = true;
    dynent *standingon = nullptr;
    int lastmovetime = 0, laststeptime = 0;
    int pusherlist = 0, riderlist = 0; // scratch links of the platform code
    int8_t fwdmove = 0, sidemove = 0;  // 1 forward or left, -1 backward or right
    uint8_t motionstate = motionfall, lifestate = lifealive, preeditstate = 0, kind = dynplayer;
    uint8_t boxshape = shapeellipse;

    bool keyleft = false, keyright = false, keyforward = false, keyback = false;
    float aimyaw = 0, turnrate = 0; // an AI body turns toward aimyaw at turnrate degrees per second

    // what model drawing keeps in the entity
    ::lightinfo lightinfo;
    animblendrecord animblend[2];
    queryrecord *occlusionquery = nullptr;
    int occludedcount = 0;
    int lastdrawtime = 0; // game time of the last draw

    // stops every movement and intent; position, orientation and box stay
    void resetmotion()
    {
        liquidmat = 0;
        airtime = 0;
        motionstate = motionfall;
        gravityvel = velocity = vec3(0, 0, 0);
        floornormal = vec3(0, 0, 1);
        wantjump = false;
        keyleft = keyright = keyforward = keyback = false;
        fwdmove = sidemove = 0;
        aimyaw = turnrate = 0;
    }
};

// The window a callback describes its content to.  Sizes are in font pixels:
// a line is the font's line height, a cell its default character width.
struct g3d_gui
{
    virtual ~g3d_gui() {}
    // opentime is a realclock value (the window zooms open for 300 ms); the
    // selected-tab number may be null for a window without tabs
    virtual void beginwindow(int opentime, float scale, int *selectedtab, bool takesinput) = 0;
    virtual void endwindow() = 0;
    virtual int addtext(const char *text, int colour, const char *icon) = 0;
    virtual int addbutton(const char *text, int colour, const char *icon) = 0;
    // levels > 0: the size of the list that many levels out
    virtual void fillbox(int colour, int widthlevels, int heightlevels) = 0;
    virtual void openlist() {}
    virtual void closelist() {}
    virtual void setautotab(bool allowed) = 0;
    // the current tab's column holds guiautotab lines
    virtual bool columnfull() { return false; }
    // colour 0 keeps the current tab colour
    virtual void addtab(const char *name, int colour) = 0;
    virtual int addtitle(const char *text, int colour, const char *icon) = 0;
    virtual int addimage(gltexture *picture, float size, bool overlaid) = 0;
    virtual int addslotpreview(gltexture *picture, float size, int rotation, int xoffset, int yoffset, gltexture *glow,
                               const vec3 &glowcolour) = 0;
    // writes a dragged value back
    virtual void addslider(int &value, int minvalue, int maxvalue, int colour, const char *label) = 0;
    virtual void addseparator() = 0;
    virtual void addmeter(float fraction) = 0;
    virtual void minacross(int cells) = 0;
    virtual void gap(int cells) = 0;
    // the committed text or null; it belongs to the editor, so copy it at once
    virtual const char *addfield(const char *name, int colour, int length, int height, const char *initial, int mode) = 0;
    virtual void sharehits(bool on) = 0;

    // printf into 260 characters, then addtext / addbutton
    int formattedtext(const char *format, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
    int formattedbutton(const char *format, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
};

// A window's content: buildgui runs twice a frame, sizing first, and must
// call beginwindow, add the same items in the same order, then endwindow.
struct g3d_callback
{
    virtual ~g3d_callback() {}
    virtual void buildgui(g3d_gui *window, bool sizingpass) = 0;
};

