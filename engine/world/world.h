// The world's data: the octree of cubes with their extensions, faces, clip
// planes and lightmap surface records, the drawing rule of the material byte,
// remipping and face merging, the world entities with their octree lists and
// trigger flags, the map header and the bytes of a map stream, and how the
// map's liquids look.  It may call
// util, core, shell, net, sound and render; the floors that hang their own
// data on cubes listen to the octree's two freeing events.  Other folders
// include only this header.
#pragma once
#include "engine/world/octree.h"
#include "engine/world/map.h"

// ---------------------------------------------------------------------------
// Liquids (liquids.cpp): the map's water and lava colours and how far one sees
// below each surface

void watertint(unsigned char &r, unsigned char &g, unsigned char &b);
void lavatint(unsigned char &r, unsigned char &g, unsigned char &b);
// the map's waterfall colour, else the water colour
void waterfalltint(unsigned char &r, unsigned char &g, unsigned char &b);
extern int waterfog, lavafog;
