// The world's data: the octree of cubes with their extensions, faces, clip
// planes and lightmap surface records, the drawing rule of the material byte,
// remipping and face merging, the world entities with their octree lists and
// trigger flags, the map header and the bytes of a map stream.  It may call
// util, core, shell, net, sound and render; the floors that hang their own
// data on cubes listen to the octree's two freeing events.  Other folders
// include only this header.
#pragma once
#include "engine/world/octree.h"
#include "engine/world/map.h"
