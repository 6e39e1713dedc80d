#include <algorithm>
#include <string>
#include <vector>
#include "tests/geometry/buildfixture.h"
#include "engine/world/map.h"

struct subdividetest : buildtest
{
};

// two holes in a solid 1024 world; every array made is a root array
TEST_F(subdividetest, whichcellsbecomearrays)
{
    struct
    {
        const char *what;
        int mincount, minsize;
        ivec3 holes[2], arrays[2];
        int arraysize;
    } cases[] = {
        {"defaults: only the root cubes of size 512", 128, 128, {{100, 100, 100}, {600, 600, 600}},
         {{0, 0, 0}, {512, 512, 512}}, 512},
        {"no count threshold: every cell of size 128 with geometry", 0, 128, {{16, 16, 16}, {160, 16, 16}},
         {{0, 0, 0}, {128, 0, 0}}, 128},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubesolidword);
        vacubemin = t.mincount;
        vacubesize = t.minsize;
        for(const ivec3 &h : t.holes) place(h.x, h.y, h.z, 16, cubeemptyword);
        buildvertexarrays();
        EXPECT_EQ(vertexarrays.length, 2) << t.what;
        for(const ivec3 &a : t.arrays) EXPECT_NE(arrayat(a.x, a.y, a.z, t.arraysize), nullptr) << t.what;
        EXPECT_EQ(rootvertexarrays.length, 2) << t.what;
        for(vertexarray *va : vertexarrays) EXPECT_EQ(va->parent, nullptr) << t.what;
        freesubtreearrays(octroot);
    }
}

TEST_F(subdividetest, smallcellsbecomearraysonlyabovethecountlimit)
{
    makeworld(10, cubesolidword);
    vacubemin = 0;
    vacubesize = 128;
    vacubemax = 64;
    // 512 leaves in the 64-cell at the origin, one of them hollow
    for(int x = 0; x < 64; x += 8)
        for(int y = 0; y < 64; y += 8)
            for(int z = 0; z < 64; z += 8) place(x, y, z, 8);
    place(8, 8, 8, 8, cubeemptyword);
    // a few leaves and a hole in the 64-cell beside it: below the limit
    place(96, 96, 96, 8, cubeemptyword);
    buildvertexarrays();
    vertexarray *small = arrayat(0, 0, 0, 64), *big = arrayat(0, 0, 0, 128);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(small->parent, big);
    EXPECT_EQ(big->children.length, 1);
    EXPECT_EQ(arrayat(64, 64, 64, 64), nullptr);
    EXPECT_EQ(rootvertexarrays.find(big) >= 0, true);
    EXPECT_EQ(rootvertexarrays.find(small), -1);
}

TEST_F(subdividetest, cellswithoutgeometrymakenoarrayandcountnothing)
{
    makeworld(10, cubesolidword);
    place(0, 0, 0, 16);
    // 7 solid leaves at each of the sizes 256, 128, 64 and 32, and 8 of size 16
    EXPECT_EQ(subdividearrays(octroot[0].subcubes, 0, 0, 0, 256, 7), 36);
    vacubemin = 0;
    vacubesize = 32;
    EXPECT_EQ(subdividearrays(octroot[0].subcubes, 0, 0, 0, 256, 7), 0);
    EXPECT_EQ(vertexarrays.length, 0);
    EXPECT_EQ(rootvertexarrays.length, 0);
}

TEST_F(subdividetest, emptyleavescountonlywithanopenborderface)
{
    struct
    {
        const char *what;
        uint32_t child0, child7;
        int count;
    } cases[] = {
        {"all empty: children 0..6 touch the border, 7 does not", cubeemptyword, cubeemptyword, 7},
        {"a solid border child counts once too", cubesolidword, cubeemptyword, 7},
        {"a solid inner child counts", cubeemptyword, cubesolidword, 8},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        subdividecube(octroot[0], false, false);
        octroot[0].subcubes[0].setshape(t.child0);
        octroot[0].subcubes[7].setshape(t.child7);
        EXPECT_EQ(subdividearrays(octroot[0].subcubes, 0, 0, 0, 256, 7), t.count) << t.what;
    }
}

TEST_F(subdividetest, parentofeightsolidleaveskeepsitsfacemasks)
{
    const int childsides[8] = {0x15, 0x16, 0x19, 0x1a, 0x25, 0x26, 0x29, 0x2a};
    struct
    {
        const char *what;
        bool skybottom;
        int closed, visible;
    } cases[] = {
        {"every face textured", false, 0x3f, 0x3f},
        {"bottom faces are sky", true, 0x2f, 0x2f},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        cube &p = place(480, 480, 480, 32, cubesolidword);
        subdividecube(p, false, false);
        if(t.skybottom)
            for(int i = 0; i < 4; i++) p.subcubes[i].facetex[4] = 0;
        buildvertexarrays();
        const uint8_t *masks = cubefacemasks(p);
        EXPECT_EQ(masks[0], t.closed) << t.what;
        EXPECT_EQ(masks[1], t.visible) << t.what;
        for(int i = 0; i < 8; i++)
        {
            int expected = childsides[i] & (t.skybottom && i < 4 ? ~0x10 : 0x3f);
            EXPECT_EQ(masks[2 + i], expected) << t.what << " child " << i;
        }
        freesubtreearrays(octroot);
    }
}

// The face masks of the cubes outside every array come with the subdivision,
// or before it for subtrees that hold nothing; they equal what one walk over
// the tree after the build finds, also where a large cell was built into no
// array (vacubemin 0) and where an empty region is subdivided far below the
// array size, with and without the t-joint pass.
TEST_F(subdividetest, masksoutsidearraysequalawalkafterthebuild)
{
    for(int mincount : {128, 0})
        for(bool whole : {false, true})
    {
        // a world of 4 x 4 x 4 cubes of 8192, the lower half solid: the inner
        // ones touch no border and most hold nothing
        makeworld(15, cubeemptyword);
        vacubemin = mincount;
        for(int i = 0; i < 4; i++) place((i & 1) * 16384, (i >> 1) * 16384, 0, 16384, cubesolidword);
        place(9216, 9216, 12288, 1024, cubeemptyword);        // a room in the solid half
        place(17408, 8704, 8704, 256, cubesolidword);         // buried: a solid subtree with no faces
        place(20480, 20480, 20480, 512, cubesolidword);       // a block floating in the empty half
        place(10240, 18432, 18432, 1024, cubeemptyword);      // an empty half subdivided below the array size
        place(18432, 10240, 10240, 1024, cubesolidword);      // and a solid one
        if(whole) rebuildworldgeometry(false);
        else buildvertexarrays();
        std::vector<int> built, walked;
        writefaceentries(octroot, built);
        for(int i = 0; i < 8; i++)
        {
            uint8_t V, K;
            if(!octroot[i].extinfo || !octroot[i].extinfo->vertarray) computefacemasks(octroot[i], V, K);
        }
        writefaceentries(octroot, walked);
        EXPECT_GT(vertexarrays.length, 2) << mincount;
        EXPECT_EQ(built, walked) << "vacubemin " << mincount << (whole ? ", whole rebuild" : "");
        freesubtreearrays(octroot);
    }
}

// What a build made, array by array in the order made: the records' fields,
// batches, family, and the vertices and indices read back from the buffers.
struct builtarray
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices, sky;
    std::vector<int> fields;
};

static int arrayindex(const vertexarray *va) { return va ? vertexarrays.find(const_cast<vertexarray *>(va)) : -1; }

static void recordarrays(std::vector<builtarray> &out, std::vector<uint32_t> &names)
{
    for(vertexarray *va : vertexarrays)
    {
        builtarray r;
        r.fields = {va->cellorigin.x, va->cellorigin.y, va->cellorigin.z, va->cellsize, va->vertexcount, va->trianglecount,
                    va->vertexbase, va->lowvertex, va->highvertex, va->batchcount, va->borderskycount,
                    va->explicitskycount};
        for(int b = 0; b < va->batchcount; b++)
        {
            const texbatch &t = va->batches[b];
            r.fields.insert(r.fields.end(), {t.slotindex, t.lightmapid, t.envmapid});
            for(int j = 0; j < 6; j++) r.fields.insert(r.fields.end(), {t.listends[j], t.listlow[j], t.listhigh[j]});
        }
        uint16_t *idx = nullptr;
        uint8_t *verts = nullptr;
        if(readvertexarray(va, idx, verts))
        {
            r.vertices = builtvertexbytes(verts, va->vertexcount);
            r.indices.assign(idx, idx + va->trianglecount * 3);
        }
        delete[] idx;
        delete[] verts;
        const uint16_t *sky = (const uint16_t *)va->skyindexdata;
        if(va->skyindexbuffer) r.sky.assign(sky, sky + va->borderskycount + va->explicitskycount);
        out.push_back(r);
        if(va->vertexbufferobject) names.push_back(va->vertexbufferobject);
    }
}

// solid cubes of many sizes in most blocks of a world of 16384
static void scatteredblocks(uint32_t seed, int count)
{
    for(int k = 0; k < count; k++)
    {
        seed = seed * 1103515245u + 12345u;
        int size = 16 << ((seed >> 8) % 5), span = 16384 / size;
        int x = int((seed >> 12) % uint32_t(span)), y = int((seed >> 3) % uint32_t(span)), z = int((seed >> 20) % uint32_t(span));
        worldtest::place(x * size, y * size, z * size, size, cubesolidword);
    }
}

// Arrays of many blocks share GL buffers, each block's arrays keeping a range
// (a vertex pointer) of their own: the world built so has the same arrays,
// vertex by vertex and index by index, as with buffers for each range alone,
// in far fewer buffers.
TEST_F(subdividetest, sharedbuffersholdthesamearraysasbuffersperrange)
{
    int savedvbosize = vbosize;
    auto build = [](int batchbytes, std::vector<builtarray> &out, int &buffers) {
        setvbobatchbytes(batchbytes);
        freesubtreearrays(octroot);
        buildvertexarrays();
        std::vector<uint32_t> names;
        recordarrays(out, names);
        std::sort(names.begin(), names.end());
        buffers = int(std::unique(names.begin(), names.end()) - names.begin());
        setvbobatchbytes(1 << 20);
    };
    // solid cubes of many sizes in most blocks of a large world, in small
    // arrays whose ranges fill up within a block too
    makeworld(14, cubeemptyword);
    scatteredblocks(5, 1500);
    vacubemin = 0;
    vacubesize = 256;
    vbosize = 200;
    std::vector<builtarray> alone, shared;
    int alonebuffers = 0, sharedbuffers = 0;
    build(0, alone, alonebuffers);
    build(1 << 20, shared, sharedbuffers);
    vbosize = savedvbosize;
    ASSERT_GT(alone.size(), 200u);
    ASSERT_EQ(alone.size(), shared.size());
    for(size_t i = 0; i < alone.size(); i++)
    {
        EXPECT_EQ(alone[i].fields, shared[i].fields) << "array " << i;
        EXPECT_EQ(alone[i].vertices, shared[i].vertices) << "array " << i;
        EXPECT_EQ(alone[i].indices, shared[i].indices) << "array " << i;
        EXPECT_EQ(alone[i].sky, shared[i].sky) << "array " << i;
    }
    EXPECT_GT(alonebuffers, 100);
    EXPECT_LT(sharedbuffers * 20, alonebuffers);
}

// In an empty world of 2^scale, solid blocks (above 1024) and rooms with
// water in its corner 1024-cell, faces of two textures and sky, merged
static void mixedcontent(int scale)
{
    if(scale > 10) scatteredblocks(11, 1200);
    uint32_t seed = 3;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for(int k = 0; k < 400; k++)
    {
        int size = 8 << next(4), span = 1024 / size;
        cube &c = worldtest::place(next(span) * size, next(span) * size, next(span) * size, size,
                                   next(3) ? cubesolidword : cubeemptyword);
        if(!next(6)) worldtest::setmaterial(c, materialwater);
    }
    auto texture = [&](cube *c, auto &self) -> void {
        for(int i = 0; i < 8; i++)
        {
            if(c[i].subcubes) self(c[i].subcubes, self);
            else for(int f = 0; f < 6; f++) c[i].facetex[f] = uint16_t(next(3) ? 1 + (i & 1) : 0);
        }
    };
    texture(octroot, texture);
    maxmerge = 8;
    mergeallfaces();
}

// the arrays as recordarrays has them, with each one's family and extras, and the root arrays
static void recordbuild(std::vector<builtarray> &built, std::vector<int> &family)
{
    std::vector<uint32_t> names;
    recordarrays(built, names);
    for(vertexarray *va : vertexarrays)
    {
        family.push_back(arrayindex(va->parent));
        for(vertexarray *child : va->children) family.push_back(arrayindex(child));
        family.insert(family.end(), {va->matsurfcount, va->grassfaces ? va->grassfaces->length : 0, va->buildflags,
                                     va->skyfacemask, va->skyfloor, va->geometrymin.x, va->geometrymax.z,
                                     va->receivermin.y, va->receivermax.x, va->volumemin.z, va->volumemax.y});
    }
    for(vertexarray *va : rootvertexarrays) family.push_back(arrayindex(va));
}

static uint64_t builddigest()
{
    std::vector<builtarray> built;
    std::vector<int> family;
    recordbuild(built, family);
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const void *p, size_t n) {
        for(size_t i = 0; i < n; i++) h = (h ^ ((const uint8_t *)p)[i]) * 1099511628211ull;
    };
    for(const builtarray &r : built)
    {
        add(r.fields.data(), r.fields.size() * sizeof(int));
        add(r.vertices.data(), r.vertices.size());
        add(r.indices.data(), r.indices.size() * 2);
        add(r.sky.data(), r.sky.size() * 2);
    }
    add(family.data(), family.size() * sizeof(int));
    return h;
}

// A cell of buried leaves large enough to be tried as an array of its own
// makes none, and the build of the array round it takes the masks that
// cell's walk left: the arrays and face masks are those of a build where
// only the walk of the array round it goes through the cell.
TEST_F(subdividetest, acelltriedinvainasanarraybuildswhattheonerounditwould)
{
    for(bool whole : {false, true})
    {
        std::vector<int> masks[2];
        uint64_t digests[2];
        for(int tried = 0; tried < 2; tried++)
        {
            makeworld(10, cubesolidword);
            // 4096 buried leaves in the 128-cell at the origin, and a hollow
            // cell in the 512-cell round them
            for(int x = 0; x < 128; x += 8)
                for(int y = 0; y < 128; y += 8)
                    for(int z = 0; z < 128; z += 8) place(x, y, z, 8);
            place(256, 256, 256, 16, cubeemptyword);
            vacubesize = 128;
            vacubemin = tried ? 128 : 65536;
            vacubemax = 65536;
            if(whole) rebuildworldgeometry(false);
            else buildvertexarrays();
            EXPECT_EQ(vertexarrays.length, 1);
            EXPECT_NE(arrayat(0, 0, 0, 512), nullptr);
            writefaceentries(octroot, masks[tried]);
            digests[tried] = builddigest();
            freesubtreearrays(octroot);
        }
        EXPECT_EQ(masks[0], masks[1]) << (whole ? "whole rebuild" : "build");
        EXPECT_EQ(digests[0], digests[1]) << (whole ? "whole rebuild" : "build");
    }
}

// The arrays of fixed worlds, their buffers and family, as the builder has
// always made them (the digests of the build before its parts ran on threads,
// since the fixed path's vertices are shared only by faces of one slot and
// orientation).
TEST_F(subdividetest, fixedworldsbuildthearraystheyalwaysdid)
{
    int savedmerge = maxmerge;
    struct
    {
        int scale, mincount, minsize;
        bool whole;
        uint64_t digest;
    } cases[] = {
        {10, 0, 32, false, 0x88667b44620ef469ull},
        {14, 0, 64, true, 0xc54f64cf73e97b0aull},
        {14, 128, 128, true, 0x3d576ef4f9c2d320ull},
    };
    for(auto &t : cases)
    {
        makeworld(t.scale, cubeemptyword);
        mixedcontent(t.scale);
        vacubemin = t.mincount;
        vacubesize = t.minsize;
        if(t.whole) rebuildworldgeometry(false);
        else buildvertexarrays();
        EXPECT_EQ(builddigest(), t.digest) << "world " << t.scale << ", vacubemin " << t.mincount << ", vacubesize " << t.minsize;
        freesubtreearrays(octroot);
    }
    maxmerge = savedmerge;
}

// A large world is subdivided on threads below its upper levels, in the
// rebuild after the t-joint pass: the arrays, their order, family and buffers
// equal one walk's, array by array, where arrays are made inside the parts
// and only above them, with merged faces waiting for arrays above the parts,
// materials, border sky, t-joints and the quiet subtrees the rebuild skips;
// so too with the finer parts a huge world takes, deeper down.
TEST_F(subdividetest, subdivisiononthreadsmakesthearraysofonewalk)
{
    int savedvbosize = vbosize, savedmerge = maxmerge;
    vbosize = 4000;
    for(int scale : {14, 10})
    {
        makeworld(scale, cubeemptyword);
        mixedcontent(scale);
        struct
        {
            const char *what;
            int mincount, minsize;
        } cases[] = {
            {"arrays inside the parts", 0, 32},
            {"arrays above the parts only", 128, 2048},
            {"the default sizes", 128, 128},
        };
        for(auto &t : cases)
        {
            vacubemin = t.mincount;
            vacubesize = t.minsize;
            // one walk, then threads with parts as the world's size gives them and deeper
            struct
            {
                int threads, depth;
            } runs[] = {{1, 0}, {4, 0}, {4, 3}, {4, 5}};
            std::vector<builtarray> built[4];
            std::vector<int> family[4];
            for(int r = 0; r < 4; r++)
            {
                setsubdivisionthreads(runs[r].threads, 0, runs[r].depth);
                rebuildworldgeometry(false);
                recordbuild(built[r], family[r]);
                for(auto &level : mergelevels) EXPECT_TRUE(level.empty()) << t.what;
            }
            setsubdivisionthreads(0, 4096);
            ASSERT_GE(built[0].size(), 8u) << t.what << ", world " << scale;
            for(int r = 1; r < 4; r++)
            {
                std::string run = std::string(t.what) + ", world " + std::to_string(scale) + ", part depth " +
                                  std::to_string(runs[r].depth);
                ASSERT_EQ(built[0].size(), built[r].size()) << run;
                for(size_t i = 0; i < built[0].size(); i++)
                {
                    EXPECT_EQ(built[0][i].fields, built[r][i].fields) << run << ", array " << i;
                    EXPECT_EQ(built[0][i].vertices, built[r][i].vertices) << run << ", array " << i;
                    EXPECT_EQ(built[0][i].indices, built[r][i].indices) << run << ", array " << i;
                    EXPECT_EQ(built[0][i].sky, built[r][i].sky) << run << ", array " << i;
                }
                EXPECT_EQ(family[0], family[r]) << run;
            }
        }
        freesubtreearrays(octroot);
    }
    vbosize = savedvbosize;
    maxmerge = savedmerge;
}
