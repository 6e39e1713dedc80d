// libFuzzer target of the md2 reader: the input is a whole md2 file.  Any
// bytes must end as read, silently not ours, or refused as corrupt, reading
// nothing outside the input; a read file's triangles and frames must only
// name vertices that exist.
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include "engine/models/modelsinternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > (1 << 24)) return 0;
    md2data d;
    if(parsemd2(data, int(size), d) != md2ok) return 0;
    int verts = d.texcoords.length;
    for(const vertmodel::meshtri &t : d.tris)
        for(uint16_t v : t.vert) if(v >= verts) abort();
    if(d.frameverts.length != d.frames * verts || d.md2index.length != verts) abort();
    for(uint16_t i : d.md2index) if(i >= d.vertsperframe) abort();
    return 0;
}
