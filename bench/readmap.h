// Reading a map file into a staged map, without putting it in place: what the
// benchmarks do that time the reader alone or install the octree by hand.
#pragma once
#include <zlib.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"

// the reader's status (mapread when the whole map was read), maprefused when
// the file cannot be opened; read as the game reads a map it loads
inline int readmapfile(const char *path, stagedmap &s)
{
    gzFile f = gzopen(path, "rb9");
    if(!f) return maprefused;
    gzbuffer(f, 1 << 17);
    int status;
    {
        mapreader r;
        r.usefileahead(f);
        status = readmapstream(r, s, path);
    }
    gzclose(f);
    return status;
}
