// libFuzzer target of a whole map load: the input is an uncompressed map
// stream, written where the game looks for a map and loaded as the game loads
// it, so every map the reader accepts goes on through the world reset, the
// lighting reset and the geometry build (client copies, no GL, so no
// texture slot is loaded).
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/shell/leastmodule.h"
#include "engine/core/console.h"
#include "util/util.h"

namespace
{
    leastmodule::engineentities entities;
    leastmodule::leastclient client("fps", "metl4", "config.cfg", "data/defaults.cfg", "autoexec.cfg");
    fixedstring mappath;

    void setup()
    {
        static char home[] = "/tmp/tmfuzzbuildXXXXXX";
        if(!mkdtemp(home)) abort();
        fixedstring dir;
        formatfixed(dir, "%s/packages", home);
        mkdir(dir, 0755);
        formatfixed(dir, "%s/packages/base", home);
        mkdir(dir, 0755);
        formatfixed(mappath, "%s/fuzz.ogz", dir);
        formatfixed(dir, "%s/", home);
        sethomepath(dir);
        // there is no GL context: run where no data/ gives texture slots to upload
        if(chdir(home)) abort();
        gameclient = &client;
        gameentities = &entities;
        savebak = 0;
        createemptymap(10, true, "");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    (void)ready;
    // only streams the reader takes go on to the world: a load refuses the
    // rest as the reader does, and the file need not be written for them
    {
        mapreader r;
        r.usememory(data, size);
        stagedmap s;
        if(readmapstream(r, s, "fuzz") != mapread) return 0;
    }
    FILE *f = fopen(mappath, "wb");
    if(!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    loadmap("fuzz", nullptr);
    // nothing of the map outlives the input, so a leak shows as one
    clearworldstate();
    return 0;
}
