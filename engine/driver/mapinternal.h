// What the map files of the driver share among themselves.  Not for other
// folders.
#pragma once
#include "engine/driver/driver.h"

// the map code's own helpers shared by its files
void replaceoctree(cube *root);                    // frees the old tree with its lists
void setvarquietly(const char *name, int value);   // no change hook; a setting not linked in is skipped
