// The least of the effects not built yet (grass): it draws nothing.
#include "engine/fx/fx.h"

// nothing to draw yet
void drawgrass() {}
