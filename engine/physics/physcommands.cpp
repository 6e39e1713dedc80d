// The physics settings and the movement commands that key bindings drive.
// The commands only set the local player's intent; the next physics step
// moves it.  Registered in this order: dynentsize, phystest, maxroll,
// floatspeed, physinterp, then the six command objects.
#include <stdio.h>
#include "engine/physics/physicsinternal.h"
#include "engine/core/ident.h"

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

// Pressing the opposite key takes over; releasing it gives the way back to the key still held.
static int8_t keyintent(bool mine, bool other, int8_t sign) { return mine ? sign : (other ? int8_t(-sign) : 0); }

struct cmd_backward : ident
{
    cmd_backward() : ident(kindcommand, "backward", run, "D") { registerident("backward", this); }
    static void run(int *down)
    {
        if(!playerent) return;
        playerent->keyback = *down != 0;
        playerent->fwdmove = keyintent(playerent->keyback, playerent->keyforward, -1);
    }
};

struct cmd_forward : ident
{
    cmd_forward() : ident(kindcommand, "forward", run, "D") { registerident("forward", this); }
    static void run(int *down)
    {
        if(!playerent) return;
        playerent->keyforward = *down != 0;
        playerent->fwdmove = keyintent(playerent->keyforward, playerent->keyback, 1);
    }
};

struct cmd_left : ident
{
    cmd_left() : ident(kindcommand, "left", run, "D") { registerident("left", this); }
    static void run(int *down)
    {
        if(!playerent) return;
        playerent->keyleft = *down != 0;
        playerent->sidemove = keyintent(playerent->keyleft, playerent->keyright, 1);
    }
};

struct cmd_right : ident
{
    cmd_right() : ident(kindcommand, "right", run, "D") { registerident("right", this); }
    static void run(int *down)
    {
        if(!playerent) return;
        playerent->keyright = *down != 0;
        playerent->sidemove = keyintent(playerent->keyright, playerent->keyleft, -1);
    }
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
