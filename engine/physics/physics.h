// Physics: the dynamic entities' cell cache (their record is the shell's), the collision test
// against the world's clip planes, fixed-step movement with its commands and
// settings, spawn spots, the ray casts with the entities' pick boxes and the
// map-model triggers.  Everything here runs on the main
// thread: the collision outputs are globals that a caller reads right after
// its own call, so none of it is re-entrant.
#pragma once
#include <stdint.h>
#include "util/geom.h"
#include "util/containers.h"
#include "engine/shell/shell.h"
#include "engine/models/models.h"

struct cube;
struct clipplanes;
struct mapentity;
struct queryrecord;

// ---------------------------------------------------------------------------
// Dynamic entities


// where floating text above the head starts
inline vec3 overheadpos(const dynent *d) { return vec3(d->pos.x, d->pos.y, d->pos.z + d->heightabove + 4); }

// whether the segment passes through the body's hradius box
bool segmenthitsent(const dynent *d, const vec3 &from, const vec3 &to);
// moves d along dir out of other's box grown by d's size and the margin
void pushoutofentity(dynent *d, const vec3 &dir, const dynent *other, float margin);

// The cell cache: the horizontal plane in squares of 2^dynentsize units,
// 1024 slots filled on demand from the game's list.  A cell is current when
// both its coordinates and its version match.
struct entcell
{
    int cellx = 0, celly = 0;
    uint32_t cellversion = 0; // 0: never filled
    dynarray<dynent *> cellents;
};
enum { dynentcellslots = 1024 };
extern entcell dynentcells[dynentcellslots];
extern uint32_t dynentcacheversion;
extern int dynentsize;

// makes every cell stale; returns the new version, which is never 0
uint32_t invalidatedynentcache();
// the live dynents overlapping cell (x, y)
const dynarray<dynent *> &dynentcell(int x, int y);
// enters d into the current cells its square box touches
void adddynenttocache(dynent *d);
// some live dynent's eye lies nearer than dist to p, less its hradius
bool dynentnear(const vec3 &p, float dist);

// ---------------------------------------------------------------------------
// Collision: true when the body is free, false when it is blocked.  The
// outputs describe the last call only.

extern vec3 collidewall;      // outward normal of what stopped the body; zero when none
extern float collidedepth;    // negative overlap on the blocking axis of the last box test, -1e10 when none
extern bool collideinside;    // passed although inside a box or shape without a face toward the body
extern dynent *collidedynent; // the dynent that stopped the body

// d at its pos against the world: dir is the probe direction (only surfaces
// moved into count), cutoff drops planes not facing against dir steeply enough
bool collisioncheck(dynent *d, const vec3 &dir, float cutoff, bool testdynents);
// one leaf cube of the given origin and size; solid makes it a full box
bool cubecollide(dynent *d, const vec3 &dir, float cutoff, cube &c, int x, int y, int z, int size, bool solid);
// facemask bits in orientation order -x, +x, -y, +y, -z, +z; with boxonly the
// box alone decides, otherwise false means an overlap the caller's planes judge
bool boxcollide(dynent *d, const vec3 &dir, const vec3 &centre, float xr, float yr, float above, float below,
                int facemask, bool boxonly);
// an ellipse body against an upright elliptic cylinder turned by yaw degrees
bool ellipsecollide(dynent *d, const vec3 &dir, const vec3 &centre, float yaw, float xr, float yr, float above,
                    float below);
// the map models of one cube's list (entity indices)
bool mapmodelcollide(dynent *d, const vec3 &dir, const dynarray<int> &ents);
// the other live dynents near d
bool dynentcollide(dynent *d, const vec3 &dir);

// What collision reads of a map model: its flags, the collision box set by
// the model commands (0 when unset) and its frame-0 bounds.
struct modelcollision
{
    bool collide = false, ellipse = false;
    float radius = 0, height = 0;
    vec3 centre, halfextents;
};
// whether a map model's trigger lets bodies through now
bool triggerpasses(const mapentity &e, int now);
// one map model entity with that model; false when blocked
bool modelentitycollide(dynent *d, const vec3 &dir, const mapentity &e, const modelcollision &m);

// ---------------------------------------------------------------------------
// Movement in fixed steps of physframetime ms (gamespeed / 20, 1..5)

extern int physclock, physframetime, physframesteps;
extern int gamespeed; // percent of real time; held at 100 in multiplayer
extern int maxroll, floatspeed, physinterp;

// once a frame, before the game moves anything
void beginphysicsframe();
// this frame's steps for d, moveres collision substeps each; a local d is
// shown interpolated between its last two step positions
void moveentityframe(dynent *d, int moveres, bool local);
// one step of ms milliseconds; false only when a camera was blocked
bool moveentitystep(dynent *d, int moveres, bool local, int ms);
// the parts of a step
void updatevelocity(dynent *d, bool local, bool inliquid, bool floating, int ms);
void applygravity(dynent *d, bool inliquid, int ms);
bool trymove(dynent *d, vec3 &disp);
bool findfloor(dynent *d, bool collided, const vec3 &obstacle, bool &slide, vec3 &floor);
bool trystepup(dynent *d, vec3 &disp, float height);
void slideonfloor(dynent *d, vec3 &disp, const vec3 &n);
void slidealongwall(dynent *d, vec3 &disp, const vec3 &wall, bool horizontal);

// ---------------------------------------------------------------------------
// Bouncers, platforms, spawn spots and dropping

// one step of s seconds of a flying body (elasticity e, liquid friction f):
// true while a new bouncer cannot move at all, then when it hit a dynent
bool bouncestep(dynent *d, float s, float e, float f);
// this frame's steps of a bouncer, shown interpolated; true when any step was
bool bounceframe(dynent *d, float e, float f);
// moves platform p and what rides on it; false when p or a rider going up is blocked
bool shiftplatform(dynent *p, const vec3 &offset);
// puts d into the map at its position raised by heightbelow, trying random
// offsets that grow; another dynent in the way fails a try whatever the flag
bool findspawnspot(dynent *d, bool avoidothers);
// the floor state of a body placed from outside physics (a remote player)
void refreshphysstate(dynent *d);
// lowers the point until a body of that radius and height below it stops;
// false, the point unchanged, outside the world or with no floor under it
bool dropposition(vec3 &point, float radius, float height);
// a map entity onto the floor, its module's drop offset above it
void dropmapentity(mapentity &e);

// the name phystest prints for a motion state, "?" outside the table
const char *motionstatename(int state);

// ---------------------------------------------------------------------------
// Ray casts through the octree.  Distances count in lengths of the direction.
// Neither walker may be re-entered: both keep static level stacks and share
// the clip-plane ring and the recorded results below.

enum
{
    rayents = 0x01,       // entities at all
    raymodels = 0x02,     // with rayents: map models through their own geometry
    rayalpha = 0x04,      // model triangles honour their texture's alpha
    raypickboxes = 0x08,  // with rayents: every entity by its pick box
    rayglass = 0x10,      // glass cubes stop the ray
    rayskipfirst = 0x20,  // the cube the ray starts in does not stop it by its box
    raymaterials = 0x40,  // any cube with a material stops the ray
    rayshadow = 0x80,     // stop at the first node whose entities were hit
    rayshapesized = 0x100 // a cube of the given size is judged by its shape too
};

extern float rayentdist; // nearest entity hit so far, its index and the pick-box face entered
extern int rayentindex, rayentface;

// distance to the first hit; without one the distance travelled when the
// maximum (> 0) was reached, or when the world was left the maximum when given,
// else the distance travelled; -1 (or the maximum) when the world is out of reach
float raycast(const vec3 &o, const vec3 &ray, float maxdist, int mode, int size, const mapentity *skip);
// straight down; -1 at or below z 0; the normal only for a hit within the maximum
float floordistance(const vec3 &o, vec3 &floor, int mode, float maxdist);
// the distance, and the point it reaches (also without a hit)
float raycasthit(const vec3 &o, const vec3 &ray, vec3 &hit, float maxdist, int mode, int size);
// nothing between the points (cubes, glass and colliding map models block);
// hit is where the ray stopped
bool lineofsight(const vec3 &a, const vec3 &b, vec3 &hit);
// the editor's pick: also the pick-box face entered and the entity whose hit
// is the result, -1 when something else is
float raycastpick(const vec3 &o, const vec3 &ray, vec3 &hit, float maxdist, int mode, int size, int &face,
                  int &entindex);
// distance to the first occluder of a light ray, the maximum when none;
// mode 128 the world only, 131 with map models, 135 with their alpha
float shadowraycast(const vec3 &o, const vec3 &ray, float maxdist, int mode, const mapentity *skip);
// the box a ray picks an entity by
void entpickbox(const mapentity &e, vec3 &bmin, vec3 &bsize);

// ---------------------------------------------------------------------------
// Map-model triggers

extern int triggerstate;

// what one trigger update sees of the world around the models
struct triggersense
{
    vec3 feet;        // the player's feet
    float radius = 0; // its horizontal radius
    bool alive = true;
    int now = 0;      // the game clock
    bool (*anyonenear)(const vec3 &p, float dist) = nullptr; // live dynents near a point
};

void updatemodeltriggers();                      // the local player, now
void updatemodeltriggers(const triggersense &s); // the same for a given view of the world
void resetmodeltriggers();
void settriggers(int tag, int from, int to);
void settriggers(int tag, int from, int to, const triggersense &s);
void runleveltrigger(int tag, int state);
