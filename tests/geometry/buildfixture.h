// Hand-built worlds for the geometry build tests: the builder settings are
// restored and every vertex array is freed after each test.
#pragma once
#include <vector>
#include "tests/world/worldfixture.h"
#include "engine/geometry/geometryinternal.h"

// the bytes of each vertex the build makes, without the coordinates a draw fills in
inline std::vector<uint8_t> builtvertexbytes(const uint8_t *verts, int count)
{
    std::vector<uint8_t> out;
    int size = vertexformatsize(), kept = vertexbuiltsize();
    for(int i = 0; i < count; i++) out.insert(out.end(), verts + i * size, verts + i * size + kept);
    return out;
}

// one vertex array as the builder left it: its fields and batches, its
// vertices and indices read back, its sky indices; vertex numbers count from
// the array's first vertex, and where that lies in its range is kept only
// when asked (a commit places rebuilt arrays in ranges of their own)
struct arrayrecord
{
    std::vector<uint8_t> vertices;
    std::vector<int> indices, sky;
    std::vector<int> fields;

    explicit arrayrecord(vertexarray *va, bool withrange = true)
    {
        int base = va->vertexbase;
        fields = {va->cellorigin.x, va->cellorigin.y, va->cellorigin.z, va->cellsize, va->vertexcount, va->trianglecount,
                  va->lowvertex - base, va->highvertex - base, va->batchcount, va->borderskycount, va->explicitskycount};
        if(withrange) fields.push_back(base);
        for(int b = 0; b < va->batchcount; b++)
        {
            const texbatch &t = va->batches[b];
            fields.insert(fields.end(), {t.slotindex, t.lightmapid, t.envmapid});
            for(int j = 0, end = 0; j < 6; end = t.listends[j++])
            {
                bool empty = t.listends[j] == end;
                fields.insert(fields.end(), {t.listends[j], empty ? -1 : t.listlow[j] - base, empty ? -1 : t.listhigh[j] - base});
            }
        }
        uint16_t *idx = nullptr;
        uint8_t *verts = nullptr;
        if(readvertexarray(va, idx, verts))
        {
            vertices = builtvertexbytes(verts, va->vertexcount);
            for(int i = 0; i < va->trianglecount * 3; i++) indices.push_back(idx[i] - base);
        }
        delete[] idx;
        delete[] verts;
        const uint16_t *s = (const uint16_t *)va->skyindexdata;
        if(va->skyindexbuffer)
            for(int i = 0; i < va->borderskycount + va->explicitskycount; i++) sky.push_back(s[i] - base);
    }
    bool operator==(const arrayrecord &o) const
    {
        return fields == o.fields && vertices == o.vertices && indices == o.indices && sky == o.sky;
    }
    bool operator<(const arrayrecord &o) const { return fields < o.fields; }
};

// the six face entries of every cube, leaves and parents, in tree order: the
// slots of leaves and the face masks the build keeps in parents
inline void writefaceentries(const cube *c, std::vector<int> &out)
{
    for(int i = 0; i < 8; i++)
    {
        for(int o = 0; o < 6; o++) out.push_back(c[i].facetex[o]);
        if(c[i].subcubes) writefaceentries(c[i].subcubes, out);
    }
}

struct buildtest : worldtest
{
    int saved[4] = {vacubemax, vacubesize, vacubemin, filltjoints};

    void TearDown() override
    {
        freesubtreearrays(octroot);
        rootvertexarrays.shrink(0);
        tjoints.shrink(0);
        vacubemax = saved[0];
        vacubesize = saved[1];
        vacubemin = saved[2];
        filltjoints = saved[3];
        worldtest::TearDown();
    }

    static vertexarray *arrayat(int x, int y, int z, int size)
    {
        for(vertexarray *va : vertexarrays)
            if(va->cellorigin == ivec3(x, y, z) && va->cellsize == size) return va;
        return nullptr;
    }

    // A solid world with a hollow 32-cell at the origin: its lower four 16-cubes
    // stay solid (their tops at z = 16 are the floor), the upper four are empty.
    static void hollowcell()
    {
        for(int i = 4; i < 8; i++) place(16 * (i & 1), 16 * ((i >> 1) & 1), 16, 16, cubeemptyword);
    }
};
