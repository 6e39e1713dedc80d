// Entries the shell calls in subsystems that are not built yet: the world
// renderer and lighting.  Each stand-in does the least the shell relies on and
// is weak, so the real one replaces it by being linked in; its declaration then
// moves to that subsystem's header.
#pragma once
#include "engine/net/net.h"
#include "engine/sound/sound.h"

// the map lifecycle's (engine/world/map.h)
bool createemptymap(int sizeexp, bool force, const char *name);

// world renderer and lighting
void freeworldrender();
void freelightmapgltextures();
void resetlighting();
