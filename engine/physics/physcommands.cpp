// The physics settings and the movement commands that key bindings drive.
// The commands only set the local player's intent; the next physics step
// moves it.  Registered in this order: dynentsize, phystest, maxroll,
// floatspeed, physinterp, then the six command objects.
#include <stdio.h>
#include "engine/physics/physicsinternal.h"
#include "engine/core/core.h"

INTVARF(dynentsize, 4, 7, 12, 0);
void var_dynentsize() { invalidatedynentcache(); }

const char *motionstatename(int state)
{
    static const char *const names[] = {"float", "fall", "slide", "slope", "floor", "step up", "step down", "bounce"};
    // the shooter sets remote players' states from the network
    return state >= 0 && state < int(sizeof(names) / sizeof(names[0])) ? names[state] : "?";
}

static void printphysics(const char *who, const dynent &d)
{
    printf("PHYS(%s): %s, air %d, floor: (%f, %f, %f), vel: (%f, %f, %f), g: (%f, %f, %f)\n", who,
           motionstatename(d.motionstate), d.airtime, d.floornormal.x, d.floornormal.y, d.floornormal.z, d.velocity.x,
           d.velocity.y, d.velocity.z, d.gravityvel.x, d.gravityvel.y, d.gravityvel.z);
}

// standard output, not the console: the lines are for whoever runs the program
static void phystest()
{
    if(playerent) printphysics("pl", *playerent);
    if(cameraent) printphysics("cam", *cameraent);
    fflush(stdout);
}
SCRIPTCOMMAND(phystest, "");

INTVAR(maxroll, 0, 3, 20, bitpersistent);
INTVAR(floatspeed, 10, 100, 1000, 0);
INTVAR(physinterp, 0, 1, 1, 0);

// A movement key of the player: its state, and the intent on its axis, where
// pressing the opposite key takes over and releasing it gives the way back to
// the key still held.
static void movementkey(bool dynent::*key, bool dynent::*opposite, int8_t dynent::*intent, int8_t sign, int down)
{
    if(!playerent) return;
    dynent &p = *playerent;
    p.*key = down != 0;
    p.*intent = p.*key ? sign : (p.*opposite ? int8_t(-sign) : 0);
}

struct cmd_backward : ident
{
    cmd_backward() : ident(kindcommand, "backward", run, "D") { registerident("backward", this); }
    static void run(int *down) { movementkey(&dynent::keyback, &dynent::keyforward, &dynent::fwdmove, -1, *down); }
};

struct cmd_forward : ident
{
    cmd_forward() : ident(kindcommand, "forward", run, "D") { registerident("forward", this); }
    static void run(int *down) { movementkey(&dynent::keyforward, &dynent::keyback, &dynent::fwdmove, 1, *down); }
};

struct cmd_left : ident
{
    cmd_left() : ident(kindcommand, "left", run, "D") { registerident("left", this); }
    static void run(int *down) { movementkey(&dynent::keyleft, &dynent::keyright, &dynent::sidemove, 1, *down); }
};

struct cmd_right : ident
{
    cmd_right() : ident(kindcommand, "right", run, "D") { registerident("right", this); }
    static void run(int *down) { movementkey(&dynent::keyright, &dynent::keyleft, &dynent::sidemove, -1, *down); }
};

// typed in the console the key state is 0, so only a held key jumps
struct cmd_jump : ident
{
    cmd_jump() : ident(kindcommand, "jump", run, "D") { registerident("jump", this); }
    static void run(int *down)
    {
        if(playerent && gameclient && gameclient->jumpallowed()) playerent->wantjump = *down != 0;
    }
};

struct cmd_attack : ident
{
    cmd_attack() : ident(kindcommand, "attack", run, "D") { registerident("attack", this); }
    static void run(int *down)
    {
        if(gameclient) gameclient->setattacking(*down != 0);
    }
};

static cmd_backward backwardcommand;
static cmd_forward forwardcommand;
static cmd_left leftcommand;
static cmd_right rightcommand;
static cmd_jump jumpcommand;
static cmd_attack attackcommand;
