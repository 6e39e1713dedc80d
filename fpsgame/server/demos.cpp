// The server's demo operations as the rest of the server calls them. The
// demo store and its recording and playback streams come with demo
// recording; until then there is nothing to record, play or send.
#include "fpsgame/server/fpsserver.h"

namespace fps
{
    void fpsserver::playdemopackets() {}
    void fpsserver::setupdemorecord() {}
    void fpsserver::enddemorecord() {}
    void fpsserver::setupdemoplayback() {}
    void fpsserver::enddemoplayback() {}
    void fpsserver::listdemos(servclient &ci) {}
    void fpsserver::senddemo(servclient &ci, int n) {}
    void fpsserver::cleardemos(int n) {}
}
