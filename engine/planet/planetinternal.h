// What the planet renderer's files share and nobody else needs: the time
// stamp of log entries and the few questions it asks the rest of the engine.
#pragma once
#include "engine/planet/planet.h"

// "YYYY-MM-DD HH:MM:SS" (19 characters and the terminator) of a moment given
// as seconds since 2000-01-01 00:00:00 UTC
void planettimestamp(long long seconds, char out[20]);
// seconds since 2000-01-01 00:00:00 UTC now
long long planetclock();

// Whether the name occurs as a whole word in the GL extension string of the
// current context (planetengine.cpp; the renderer core answers).
bool planethasglext(const char *name);
// the GL vendor text, "" without a context
const char *planetglvendor();
// the located path of a file the renderer reads (home, package directories,
// working directory); a shared buffer
const char *planetfilepath(const char *name);
// a file the renderer writes, in the home directory when there is one
const char *planetwritepath(const char *name);
// the camera of the frame in world space: the point under the crosshair, the
// forward and the up vector
void planetcameravectors(float aim[3], float forward[3], float up[3]);
