// Weak stand-ins for subsystems that are not built yet (see standins.h).
#include "engine/shell/standins.h"

#define STANDIN __attribute__((weak))

// World renderer: nothing is drawn, so nothing is held.
STANDIN void freeworldrender() {}
STANDIN void freelightmapgltextures() {}
STANDIN void resetlighting() {}
