// The world: the octree of cubes and its faces, materials and normals, world
// entities and their editing, the map's life and its files, and the material
// surfaces.  Other folders include only this header.
#pragma once
#include "engine/world/octree.h"
#include "engine/world/map.h"
