// Writers of map streams in the older formats (versions 7..26) and of broken
// streams, for the test fixtures.  Every old file holds the same small world
// so a test can tell each version's conversions apart.
#pragma once
#include <math.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace oldmaps
{
    // raw entity kinds stored in every old fixture, before any conversion
    const int entitycount = 18;
    // the raw lightmap ids of the four lit faces of the deformed cube
    const int rawlmids[4] = {0, 1, 2, 3};
    const mergerec rawmerge = {0x2001, 0x2003, 0x4000, 0x4002};
    // a PVS section of one view cell: two water planes (the second the
    // waterfall entry), a cell of one water byte and one record, and a root
    // whose children 1 and 4 hold no view cell
    const uint8_t pvscellbytes[10] = {0x02, 0xFF, 0x00, 0xFF, 0x0F, 0x00, 0x00, 0x00, 0xF0, 0x00};
    const int pvsheights[2] = {500, -1};
    const int pvsleaves[8] = {0, -1, 0, 0, -1, 0, 0, 0};

    inline void putheader(mapwriter &w, int version, int ents, int lightmaps, int pvs)
    {
        mapheader h;
        memset(&h, 0, sizeof(h));
        memcpy(h.mapsig, "OCTA", 4);
        h.formatver = version;
        h.headerbytes = mapheadersize;
        h.worldspan = 1024;
        h.mapentcount = ents;
        h.pvscount = pvs;
        h.lightmapcount = lightmaps;
        h.lightlod = 1;
        h.lodsize = 32;
        h.watercolour[0] = 20;
        copybounded(h.titletext, "Old Fixture", sizeof(h.titletext));
        fromlittleendian(&h.formatver, 4, 9);
        w.put(&h, mapheadersize);
    }

    inline void puttex(mapwriter &w, int version, int first)
    {
        for(int o = 0; o < 6; o++)
        {
            if(version >= 14) w.putu16(first + o);
            else w.put((first + o) & 0xFF);
        }
    }

    inline void putleaf(mapwriter &w, int version, int type, int mat)
    {
        w.put(type);
        if(type == 3)
        {
            // a ramp rising along x
            for(int i = 0; i < 8; i++) w.put(0x80);
            w.put(0x40); w.put(0x80); w.put(0x40); w.put(0x80);
        }
        puttex(w, version, 1);
        if(version <= 6)
        {
            w.put(0); w.put(0); w.put(0);
            return;
        }
        w.put(mat >= 0 ? 0x80 : 0);
        if(mat >= 0) w.put(mat);
    }

    inline void putoctree(mapwriter &w, int version)
    {
        // root 0 holds the interesting children
        w.put(0);
        putleaf(w, version, 2, 5);  // solid, old material 5
        putleaf(w, version, 1, 1);  // water
        // deformed cube with four lit faces
        w.put(3);
        for(int i = 0; i < 8; i++) w.put(0x80);
        w.put(0x40); w.put(0x80); w.put(0x40); w.put(0x80);
        puttex(w, version, 1);
        if(version >= 7)
        {
            w.put(0x0F);
            for(int o = 0; o < 4; o++)
            {
                for(int k = 0; k < 8; k++) w.put(0);
                w.put(4); w.put(4);
                w.putu16(8 * o); w.putu16(16);
                w.putu16(rawlmids[o]);
            }
        }
        else { w.put(0); w.put(0); w.put(0); }
        // solid cube with a merge record
        w.put(version >= 20 ? 2 | 0x80 : 2);
        puttex(w, version, 1);
        if(version >= 7) w.put(0);
        else { w.put(0); w.put(0); w.put(0); }
        if(version >= 20)
        {
            w.put(0x01 | 0x80);
            w.put(0x01);
            w.putu16(rawmerge.umin); w.putu16(rawmerge.umax);
            w.putu16(rawmerge.vmin); w.putu16(rawmerge.vmax);
        }
        for(int i = 4; i < 8; i++) putleaf(w, version, 1, -1);
        for(int i = 1; i < 4; i++) putleaf(w, version, 2, -1);
        for(int i = 4; i < 8; i++) putleaf(w, version, 1, -1);
    }

    // entity i has raw kind i, except the last, which is raw kind 16
    inline int rawkind(int i) { return i == entitycount - 1 ? 16 : i; }

    inline void putentities(mapwriter &w)
    {
        for(int i = 0; i < entitycount; i++)
        {
            mapentity e;
            e.entpos = vec3(100 + 10 * i, 100, 520);
            e.entattrs[0] = int16_t(i);
            e.entattrs[1] = 0;
            e.entattrs[2] = int16_t(rawkind(i) == 16 ? 16 : 0);
            e.entattrs[3] = int16_t(rawkind(i) == 16 ? 5 : 0);
            e.entkind = uint8_t(rawkind(i));
            uint8_t raw[storedentitysize];
            e.storebytes(raw);
            w.put(raw, storedentitysize);
        }
    }

    inline void putlightmaps(mapwriter &w, int version, int pages)
    {
        for(int p = 0; p < pages; p++)
        {
            if(version >= 20) { w.put(1 | 0x80); w.putu16(3); w.putu16(4); }
            else if(version >= 17) w.put(1);
            for(int i = 0; i < lmpagebytes; i++) w.put((i / 3) & 0x3F);
        }
    }

    inline void putint32(mapwriter &w, int v)
    {
        for(int i = 0; i < 4; i++) w.put((uint32_t(v) >> (8 * i)) & 0xFF);
    }

    inline void putpvs(mapwriter &w)
    {
        putint32(w, int(sizeof(pvscellbytes) | 0x80000000u));
        putint32(w, 2);
        for(int h : pvsheights) putint32(w, h);
        w.putu16(sizeof(pvscellbytes));
        w.put(pvscellbytes, sizeof(pvscellbytes));
        w.put(0xFF);
        for(int leaf : pvsleaves) putint32(w, leaf);
    }

    // the whole old-format stream of one version (7..26), uncompressed
    inline void writeold(mapwriter &w, int version, const char *game = "fps")
    {
        int pages = version >= 7 ? 2 : 0, pvs = version >= 25 ? 1 : 0;
        putheader(w, version, entitycount, pages, pvs);
        if(version >= 16)
        {
            int n = (int)strlen(game);
            w.put(n);
            w.put(game, n + 1);
            w.putu16(0);
            w.putu16(0);
        }
        if(version >= 14)
        {
            w.putu16(2);
            w.putu16(5);
            w.putu16(9);
        }
        else for(int i = 0; i < 256; i++) w.put(i & 0xFF);
        putentities(w);
        putoctree(w, version);
        putlightmaps(w, version, pages);
        if(pvs) putpvs(w);
    }
}
