// libFuzzer target of the md3 reader: the input is a whole md3 file.  Any
// bytes must end as read or refused, reading nothing outside the input; a
// read file's triangles must only name vertices of their surface, and its
// frames and tags must be as many as the header says.
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include "engine/models/modelsinternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > (1 << 24)) return 0;
    md3::md3meshgroup g;
    if(!parsemd3(data, int(size), g)) return 0;
    if(g.frames < 1 || g.tagsperframe < 0 || (g.tagsperframe && !g.frametags)) abort();
    for(modelmesh *mesh : g.meshlist)
    {
        vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(mesh);
        if(m.vertcount < 0 || m.vertcount > maxmeshvertices || m.tricount < 0) abort();
        for(int i = 0; i < m.tricount; i++)
            for(uint16_t v : m.triangles[i].vert) if(v >= m.vertcount) abort();
        // every position of every frame was written
        volatile float sum = 0;
        for(int64_t i = 0; i < int64_t(g.frames) * m.vertcount; i++) sum += m.frameverts[i].pos.x;
    }
    return 0;
}
