// Physics: collision, movement and ray casts.  Until the physics lands this
// holds the entries the world and the camera call, and the dynamic entity's
// physical part; physicsleast.cpp does the least for the ones not built yet.
#pragma once
#include <stdint.h>
#include "util/geom.h"
#include "engine/models/models.h"

struct cube;
struct clipplanes;
struct mapentity;

// motion states and kinds of a dynamic entity
enum { motionfloat = 0, motionfall = 1, motionslide = 2, motionslope = 3, motionfloor = 4, motionstepup = 5,
       motionstepdown = 6, motionbounce = 7 };
enum { lifealive = 0, lifedead = 1, lifelagged = 3, lifeediting = 4, lifespectator = 5 };
enum { dynplayer = 0, dynai = 1, dyninanimate = 2, dyncamera = 3, dynbouncer = 4 };

// A dynamic entity: player, monster, platform, bouncer or the third-person
// camera.  Game records extend it; physics never allocates one.
struct dynent
{
    vec3 pos;                 // eye position
    vec3 velocity, gravityvel; // units per second
    vec3 interpdelta, physpos;
    float yaw = 270, pitch = 0, roll = 0; // degrees
    float topspeed = 100;
    int airtime = 0;          // ms falling, 0 while supported
    float hradius = 4.1f, heightbelow = 14, heightabove = 1;
    float xextent = 4.1f, yextent = 4.1f;
    float vmargin = 0;
    vec3 floornormal = vec3(0, 0, 1);
    int liquidmat = 0;
    bool wantjump = false, wasblocked = false, inmotion = true;
    dynent *standingon = nullptr;
    int lastmovetime = 0, laststeptime = 0;
    int pusherlist = 0, riderlist = 0;
    int8_t fwdmove = 0, sidemove = 0;
    uint8_t motionstate = motionfall, lifestate = lifealive, preeditstate = 0, kind = dynplayer;
    uint8_t boxshape = 1; // 0 box, 1 ellipse

    // what model drawing keeps in the entity
    ::lightinfo lightinfo;
    animblendrecord animblend[2];
    int lastdrawtime = 0; // game time of the last draw

    // a body at rest and falling, with no intent to move: spawns and teleports start from here
    void resetmotion()
    {
        airtime = 0;
        liquidmat = 0;
        fwdmove = sidemove = 0;
        wantjump = false;
        motionstate = motionfall;
        velocity = gravityvel = vec3(0, 0, 0);
        floornormal = vec3(0, 0, 1);
    }
};

// detaches the cube's cached collision planes
void releaseclipplanes(cube &c);
// inside the box (bounds included) and no plane more than 0.001 in front
bool pointinclipplanes(const clipplanes &p, const vec3 &v);

// the direction of a heading and pitch (degrees) scaled by forward and
// sideways amounts; not normalised
void yawpitchdir(float yaw, float pitch, float move, float strafe, vec3 &out);
void dirtoyawpitch(const vec3 &dir, float &yaw, float &pitch);

// Distance to the first hit along the ray, writing origin + dir * distance; -1
// when nothing is hit.  Mode 0x10 counts clip materials, 0x20 skips the first cube.
float raycasthit(const vec3 &origin, const vec3 &dir, vec3 &hit, float maxdist, int mode, int size);
// Distance along the ray to the first leaf with geometry (mode 16: or a clip
// volume), the radius when there is none within it.
float raycast(const vec3 &o, const vec3 &ray, float radius, int mode, int size, dynent *t);
// Distance to the first occluder of a shadow ray, beyond maxdist when nothing
// blocks; mode 128 world only, 131 with map models, 135 with their alpha.
float shadowraycast(const vec3 &origin, const vec3 &dir, float maxdist, int mode, const mapentity *skip);
// One collision-checked step; false when a camera got stuck.
bool moveentitystep(dynent *d, int substeps, bool local, int steptime);

// ---------------------------------------------------------------------------
// What the world's map life and entity editing ask of the physics

// a free place for the entity near where it stands; false when none was found
bool findspawnspot(dynent *d, bool avoidothers);
// a live dynamic entity within dist of the point
bool dynentnear(const vec3 &p, float dist);
// lets the entity fall to the floor below it
void dropmapentity(mapentity &e);
// a model box (centre and half extents) turned about z by the entity's yaw
void rotateboxbyyaw(vec3 &centre, vec3 &radius, int yaw);
