// The world: the octree of cubes and its faces, materials and normals, world
// entities and their editing, the map's life and its files, the material
// surfaces and how the map's liquids look.  Other folders include only this header.
#pragma once
#include "engine/world/octree.h"
#include "engine/world/map.h"
#include "engine/world/entedit.h"
#include "engine/world/matsurfaces.h"

// ---------------------------------------------------------------------------
// Liquids (liquids.cpp): the map's water and lava colours and how far one sees
// below each surface

void watertint(unsigned char &r, unsigned char &g, unsigned char &b);
void lavatint(unsigned char &r, unsigned char &g, unsigned char &b);
// the map's waterfall colour, else the water colour
void waterfalltint(unsigned char &r, unsigned char &g, unsigned char &b);
extern int waterfog, lavafog;
