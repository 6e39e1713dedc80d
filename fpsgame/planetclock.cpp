// What the engine's statistics line reads of the shooter module: the clock of
// the last planet refresh.
#include "fpsgame/client/planetaccess.h"
#include "fpsgame/client/fpsclient.h"

void planetrefreshclock(int &clock, const igameclient *client)
{
    clock = static_cast<const fps::fpsclient *>(client)->planets.refreshclock;
}
