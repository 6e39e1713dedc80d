// libFuzzer target of demo playback. The input is written as a demo file in a
// home of its own and played by a server in the demo mode through its
// playback setup and its updates, the clock jumping to each next record, to
// a local client whose host records what it receives. zlib reads plain bytes
// as they are, so the input may be a gzip stream or the file's bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "engine/shell/leastmodule.h"
#include "tests/fpsgame/serverslots.h"
#include "util/files.h"

namespace
{
struct recordinghost : leastmodule::leastcom
{
    size_t bytes = 0;
    void readpacket(int channel, bytebuffer &p) override
    {
        if(p.pos > p.limit || channel < 0 || channel > 2) abort();
        bytes += p.limit - p.pos;
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static recordinghost host;
    static char home[64] = "";
    if(!home[0])
    {
        snprintf(home, sizeof(home), "/tmp/tmfuzzdemo%d", (int)getpid());
        makedirectory(home);
        sethomepath(home);
    }
    fixedstring path;
    formatfixed(path, "%s/fuzz.dmo", home);
    FILE *f = fopen(path, "wb");
    if(!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    fps::fpsserver server;
    servertest::serverslots slots;
    slots.server = &server;
    gameserver = &server;
    gameclientcom = &host;
    attachlocalclient();
    server.currentmode = -3;
    copyfixed(server.servermapname, "fuzz");
    server.setupdemoplayback();
    int clock = 1000;
    // every update plays at least one record or ends the playback
    for(int i = 0; i < 20000 && server.demoplayer; i++)
    {
        if(server.nextdemopacket > server.matchtime) server.matchtime = server.nextdemopacket;
        clock += 1;
        server.tick(clock, clock);
    }
    server.enddemoplayback();
    if(server.demoplayer) abort();

    detachlocalclient();
    slots.clear();
    gameserver = nullptr;
    gameclientcom = nullptr;
    unlink(path);
    return 0;
}
