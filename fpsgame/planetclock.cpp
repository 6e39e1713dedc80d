// What the engine's HUD reads of the shooter module directly: the clock of
// the last planet refresh.  There are no planets in the module yet.
#include "engine/shell/gamemodule.h"

void planetrefreshclock(int &clock, igameclient *client) { clock = 0; }
