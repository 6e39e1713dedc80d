// What the entity and map files of the world share among themselves.  Not for
// other folders: what they call of the neighbours comes from those doors.
#pragma once
#include "engine/world/map.h"

// the map code's own helpers shared by its files
void replaceoctree(cube *root);                    // frees the old tree with its lists
void setvarquietly(const char *name, int value);   // no change hook; a setting not linked in is skipped
