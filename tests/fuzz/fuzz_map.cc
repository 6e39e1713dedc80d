// libFuzzer target of the map reader: the input is an uncompressed map
// stream.  Whatever the bytes, the reader must end with read, refused or
// garbage, and every staged record must be freed again.
#include <stdint.h>
#include <stddef.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mapreader r;
    r.usememory(data, size);
    stagedmap s;
    readmapstream(r, s, "fuzz");
    return 0;
}
