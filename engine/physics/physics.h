// Physics: collision, movement and ray casts.  Until the physics lands this
// holds the entries the world calls.
#pragma once

struct cube;
struct clipplanes;
struct vec3;

// detaches the cube's cached collision planes
void releaseclipplanes(cube &c);
// inside the box (bounds included) and no plane more than 0.001 in front
bool pointinclipplanes(const clipplanes &p, const vec3 &v);
