// What the physics files share among themselves: the neighbours' doors they
// read, the movement constants and a few helpers.  Not for other folders.
#pragma once
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"

// movement constants
const float gravity = 200, jumpvelocity = 125, stepheight = 4.1f;
const float floorz = 0.867f, slopez = 0.5f, slidez = 0.2f; // z of a unit floor normal
const int landingairtime = 800;                             // ms in the air before a landing counts
const float degtorad = 0.017453292f;

// a world coordinate truncated to an int within 0..worldspan - 1
int worldcoord(float v);
// a float truncated toward zero, kept far from the int range's ends
inline int truncated(float v)
{
    const float limit = float(1 << 28);
    if(!(v > -limit)) return -(1 << 28); // also a value that is not a number
    return v >= limit ? (1 << 28) : int(v);
}
// d against one other body o, whose height below its eye is taken extrabelow
// larger; true when free
bool bodypaircollide(dynent *d, const vec3 &dir, const dynent *o, float extrabelow);
// a body shown where it was between its last two step positions
void showinterpolated(dynent *d);
// this frame's steps of d (step() runs one and tells whether it counts), the
// last recorded for the display interpolation; whether any step counted
template<class F> bool interpolatedsteps(dynent *d, F &&step)
{
    d->pos = d->physpos;
    bool any = false;
    for(int i = 0; i < physframesteps - 1; i++) any |= step();
    d->interpdelta = d->pos;
    any |= step();
    d->physpos = d->pos;
    d->interpdelta -= d->physpos;
    showinterpolated(d);
    return any;
}
inline bool isliquid(int material)
{
    int v = material & matvolume;
    return v == materialwater || v == materiallava;
}
