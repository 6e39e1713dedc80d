// What the engine's HUD reads of the shooter module directly: the clock of
// the last planet refresh.
#include "engine/shell/gamemodule.h"
#include "fpsgame/planet/planetset.h"

void planetrefreshclock(int &clock, igameclient *client) { clock = planetsetrefreshclock(client); }
