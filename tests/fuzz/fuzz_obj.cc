// libFuzzer target of the obj reader: the input is a whole obj file.  Any
// text must end as read or refused, and every mesh it makes must name only
// its own vertices with triangles that 16 bits reach.
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include "engine/models/modelsinternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > (1 << 24)) return 0;
    obj::objmeshgroup g;
    if(!parseobj((const char *)data, int(size), g, "fuzz.obj")) return 0;
    if(g.frames != 1) abort();
    for(modelmesh *mesh : g.meshlist)
    {
        vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(mesh);
        if(m.vertcount < 0 || m.vertcount > maxmeshvertices || m.tricount < 0) abort();
        for(int i = 0; i < m.tricount; i++)
            for(uint16_t v : m.triangles[i].vert) if(v >= m.vertcount) abort();
    }
    return 0;
}
