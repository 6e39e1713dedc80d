// libFuzzer target of the PVS section: the rest of the map stream is fixed
// (an empty map of side 1024 without lightmaps), the input's first two bytes
// give the header's view-cell count and the rest is the section.  A section
// the reader takes must answer every query without a fault, and written out
// again it must read back to the same bytes.
// Built with -DPVSSEEDS it is a program instead that writes the kept cases:
// the sections of the map files it is given.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stddef.h>
#include <unistd.h>
#include <zlib.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/core/console.h"
#include "util/util.h"

namespace
{
    dynarray<uint8_t> prefix;

    void quiet(int, const char *) {}

    void setup()
    {
        consolecapture = quiet;
        // away from data/: the new map sets up no texture slots
        // (and back, where libFuzzer finds its inputs)
        static char dir[] = "/tmp/tmfuzzpvsXXXXXX";
        char here[4096];
        if(!getcwd(here, sizeof(here)) || !mkdtemp(dir) || chdir(dir)) abort();
        createemptymap(10, true, "");
        if(chdir(here) || rmdir(dir)) abort();
        mapwriter w;
        writemapstream(w, false);
        prefix.appendn(w.bytes.data, w.bytes.length);
    }

    void queryeverywhere()
    {
        for(int i = 0; i < 64; i++)
        {
            vec3 p((i * 37) % 1024 + 0.5f, (i * 101) % 1024 + 0.5f, (i * 53) % 1024 + 0.5f);
            pickviewcell(p);
            for(int s = 1; s <= 1024; s *= 4)
            {
                ivec3 o((i * 211) % 1024, (i * 17) % 1024, (i * 389) % 1024);
                pvsboxhidden(o, ivec3(s, s, s));
                pvsboxhidden(o, ivec3(s, 0, s));
            }
            pvswaterhidden(i * 8);
        }
    }
}

#ifndef PVSSEEDS
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    (void)ready;
    if(size < 2) return 0;
    int cells = 1 + ((data[0] | data[1] << 8) & 0x3FFF);
    dynarray<uint8_t> stream;
    stream.appendn(prefix.data, prefix.length);
    int32_t count = cells;
    memcpy(&stream[offsetof(mapheader, pvscount)], &count, 4);
    stream.appendn(data + 2, int(size - 2));
    mapreader r;
    r.usememory(stream.data, size_t(stream.length));
    stagedmap s;
    if(readmapstream(r, s, "fuzz") != mapread) abort(); // the rest of the stream is sound
    if(!s.pvs) return 0;
    usepvssection(s.pvs);
    s.pvs = nullptr;
    if(viewcellcount() != cells) abort();
    queryeverywhere();
    mapwriter w;
    writepvssection(w);
    mapreader again;
    again.usememory(w.bytes.data, size_t(w.bytes.length));
    pvssection *back = readpvssection(again, cells, 10, "again");
    if(!back) abort();
    usepvssection(back);
    mapwriter w2;
    writepvssection(w2);
    if(w2.bytes.length != w.bytes.length || memcmp(w2.bytes.data, w.bytes.data, size_t(w.bytes.length))) abort();
    clearpvs();
    return 0;
}
#else
// pvsseeds DIR MAP.ogz ...: each map's section, behind its cell count
int main(int argc, char **argv)
{
    consolecapture = quiet;
    for(int i = 2; i < argc; i++)
    {
        gzFile f = gzopen(argv[i], "rb");
        if(!f) return 1;
        stagedmap s;
        {
            mapreader r;
            r.usefile(f);
            if(readmapstream(r, s, argv[i]) != mapread || !s.pvs) return 1;
        }
        gzclose(f);
        int cells = s.hdr.pvscount;
        usepvssection(s.pvs);
        s.pvs = nullptr;
        mapwriter w;
        w.putu16(cells - 1);
        writepvssection(w);
        const char *base = strrchr(argv[i], '/');
        fixedstring path;
        formatfixed(path, "%s/%s", argv[1], base ? base + 1 : argv[i]);
        FILE *out = fopen(path, "wb");
        if(!out || fwrite(w.bytes.data, 1, size_t(w.bytes.length), out) != size_t(w.bytes.length) || fclose(out)) return 1;
    }
    return 0;
}
#endif
