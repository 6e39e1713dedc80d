/*
 * Checks the octree: allocating, splitting and freeing arrays of eight cubes, finding cubes by
 * position, validating leaves and reading materials. findcubeat is the centre of most tests; it
 * returns a cube and leaves that cube's origin and size in lastfoundpos and lastfoundsize, which
 * must be read before the next lookup. A positive size may split cubes on the way down, while zero
 * or a negative size leaves the tree as it is. Array leaks are caught by comparing the global
 * cubearrays before and after. Trees built in two ways are compared as lists from recordtree,
 * since their addresses differ.
 */
#include <string>
#include <vector>
#include <regex>
#include "tests/world/worldfixture.h"
#include "engine/geometry/geometry.h"
#include "engine/core/console.h"

using octree = worldtest;

TEST_F(octree, alloccubesmakesemptycubeswithdefaulttexturesandcounts)
{
    // The fixture's world already holds arrays, so the test compares against this count and not
    // against zero.
    int before = cubearrays;
    cube *c = alloccubes(cubeemptyword);
    EXPECT_EQ(cubearrays, before + 1);
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(c[i].isempty());
        EXPECT_EQ(c[i].edgeword(1), 0u);
        EXPECT_EQ(c[i].subcubes, nullptr);
        EXPECT_EQ(c[i].extinfo, nullptr);
        for(int o = 0; o < 6; o++) EXPECT_EQ(c[i].facetex[o], 2 + o);
    }
    freecubearray(c);
    EXPECT_EQ(cubearrays, before);
}

// the split as one array at a time, depth first
static void splitonebyone(cube *c, int size)
{
    if(size <= maxleafsize) return;
    for(int i = 0; i < 8; i++)
    {
        // Existing children are kept and merely descended into. New ones take solid or empty from
        // the parent's x word.
        if(!c[i].subcubes) c[i].subcubes = alloccubes(c[i].edgeword(0) != 0 ? cubesolidword : cubeemptyword);
        splitonebyone(c[i].subcubes, size / 2);
    }
}

TEST_F(octree, alargeworldsplitonthreadsequalsonesplitarraybyarray)
{
    // Put back at the end, so that the much larger world built here does not outlast the test.
    mapheader savedheader = curmapheader;
    // a new world, and one enlarged around a world already split with some cubes of its own
    for(bool enlarged : {false, true})
    {
        int before = cubearrays;
        cube *trees[2];
        for(cube *&root : trees)
        {
            root = newworldroot(18);
            if(enlarged)
            {
                cube *inner = alloccubes(cubeemptyword);
                // inner becomes the children of a root cube, so its cubes measure a quarter of the
                // world and not half.
                splitonebyone(inner, worldspan / 4);
                // These two cubes differ from what a fresh split would make. A split that replaced
                // existing children would lose the solid shape or the texture 9.
                inner[3].subcubes[5].setshape(cubesolidword);
                inner[6].subcubes[1].subcubes[2].facetex[4] = 9;
                root[0].subcubes = inner;
            }
        }
        // Root cubes of 131072 units are halved five times, down to 4096, where the split stops.
        splitonebyone(trees[0], worldspan / 2);
        splitlargecubes(trees[1], worldspan / 2);
        std::vector<treerecord> plain, threaded;
        // The two trees have different addresses, so they are flattened into records and compared
        // by content.
        recordtree(trees[0], plain);
        recordtree(trees[1], threaded);
        // the root and 8 × (1 + 8 + 64 + 512 + 4096) arrays
        if(!enlarged)
        {
            EXPECT_EQ(plain.size(), 8u * 37449);
        }
        EXPECT_TRUE(plain == threaded) << enlarged;
        // each tree's arrays counted once: 8 records an array
        EXPECT_EQ(cubearrays - before, int(plain.size() + threaded.size()) / 8) << enlarged;
        freecubearray(trees[0]);
        freecubearray(trees[1]);
        EXPECT_EQ(cubearrays, before);
    }
    curmapheader = savedheader;
}

TEST_F(octree, freecubereleasesdescendantsandextension)
{
    makeworld(10, cubesolidword);
    int before = cubearrays;
    place(512, 512, 512, 16);
    EXPECT_GT(cubearrays, before);
    // Child 7 has its x, y and z bits set, so it is the 512-unit cube at (512, 512, 512), the one
    // that place split.
    EXPECT_EQ(countcubes(octroot[7]), 1 + 8 * 5); // 512 -> 256 ... -> 16, one array per level
    freecube(octroot[7]);
    EXPECT_EQ(cubearrays, before);
    EXPECT_EQ(octroot[7].subcubes, nullptr);
    EXPECT_TRUE(octroot[7].issolid()); // the cube itself stays
}

TEST_F(octree, newextensionisblankwithnoslot)
{
    cube c = makecube(0, 0, 0);
    cubeextension *e = getcubeextension(c);
    EXPECT_EQ(e->vaslot, -1);
    EXPECT_EQ(e->matid, 0);
    EXPECT_EQ(e->lightsurfs, nullptr);
    // The extension is made on the first call and returned again on the second. It belongs to the
    // cube, and freecube releases it and clears the pointer.
    EXPECT_EQ(getcubeextension(c), e);
    freecube(c);
    EXPECT_EQ(c.extinfo, nullptr);
}

TEST_F(octree, lookupsatandbeyondtheworldsedgeendinboundarycubes)
{
    struct { int x, y, z; ivec3 pos; } cases[] = {
        {1024, 0, 0, ivec3(512, 0, 0)},       // root child 1, touching +x
        {5000, -3, 2000, ivec3(512, 0, 512)}, // far outside on two axes
        {-1, -1, -1, ivec3(0, 0, 0)},
    };
    for(auto &t : cases)
    {
        cube &c = findcubeat(t.x, t.y, t.z, 0);
        // Coordinates outside the world are moved to the nearest boundary cube. (5000, -3, 2000)
        // ends at (512, 0, 512), which is child 1 + 0 + 4 = 5.
        int child = (t.pos.x ? 1 : 0) + (t.pos.y ? 2 : 0) + (t.pos.z ? 4 : 0);
        EXPECT_EQ(&c, &octroot[child]);
        EXPECT_EQ(lastfoundpos, t.pos);
        EXPECT_EQ(lastfoundsize, 512);
    }
}

TEST_F(octree, lookupsreusingthelastpathfindwhatlookupsfromtherootfind)
{
    // a 64-unit world split unevenly down to unit cubes; each walk of points
    // (neighbours, jumps, and points past the edges) is looked up once from
    // the root and once reusing the previous path, with each lookup size and
    // with sizes changing from one lookup to the next
    struct
    {
        const char *what;
        // 0 finds the leaf and a negative value stops at a cube of at most that size. The 1 is not
        // a size but a mark for taking the sizes from the mixed list.
        int size;
    } cases[] = {{"leaves", 0}, {"unit", -1}, {"at most 4", -4}, {"at most 16", -16}, {"at most the world", -64},
                 {"mixed", 1}};
    const int mixed[] = {0, -32, -1, -64, -8, -2, 0};
    makeworld(6, cubesolidword);
    const int deep[][4] = {{0, 0, 0, 1}, {9, 33, 2, 1}, {40, 40, 40, 2}, {63, 63, 63, 1}, {17, 50, 31, 4}, {32, 0, 60, 8}};
    for(auto &d : deep) place(d[0], d[1], d[2], d[3]);
    std::vector<ivec3> walk;
    unsigned r = 12345;
    for(int i = 0; i < 3000; i++)
    {
        r = r * 1103515245u + 12345u;
        int step = int(r >> 16) % 7;
        ivec3 p = walk.empty() ? ivec3(0, 0, 0) : walk.back();
        // Steps 0 to 2 move one unit along that axis, so about three in seven points are
        // neighbours of the last. The others jump to coordinates from -4 to 67, which reach past
        // both edges of the 64-unit world.
        if(step < 3) p[step] += (r >> 8) & 1 ? 1 : -1; // a neighbour
        else p = ivec3(int(r >> 4) % 72 - 4, int(r >> 11) % 72 - 4, int(r >> 18) % 72 - 4);
        walk.push_back(p);
    }
    for(auto &t : cases)
    {
        std::vector<const cube *> fromroot;
        std::vector<ivec3> pos;
        std::vector<int> size;
        // No size handed out here is positive, so the lookups do not split the tree. That keeps
        // the pointers collected in the first pass valid for the second.
        auto lookupsize = [&](size_t i) { return t.size == 1 ? mixed[i % 7] : t.size; };
        for(size_t i = 0; i < walk.size(); i++)
        {
            const ivec3 &p = walk[i];
            fromroot.push_back(&findcubeat(p.x, p.y, p.z, lookupsize(i)));
            pos.push_back(lastfoundpos);
            size.push_back(lastfoundsize);
        }
        // The path is kept while this object lives. It is declared after the first pass so that
        // those lookups start from the root.
        cubelookupreuse reuse;
        for(size_t i = 0; i < walk.size(); i++)
        {
            const ivec3 &p = walk[i];
            ASSERT_EQ(&findcubeat(p.x, p.y, p.z, lookupsize(i)), fromroot[i]) << t.what << " " << i;
            ASSERT_EQ(lastfoundpos, pos[i]) << t.what << " " << i;
            ASSERT_EQ(lastfoundsize, size[i]) << t.what << " " << i;
        }
    }
}

TEST_F(octree, sizedlookupsubdividescarryingtexturesandmaterial)
{
    makeworld(11, cubesolidword); // root cubes of 1024
    for(int o = 0; o < 6; o++) octroot[0].facetex[o] = uint16_t(20 + o);
    setmaterial(octroot[0], materialwater);
    // The 1024-unit root cube is split four times to reach 64. The origin is the point rounded
    // down to multiples of 64: 100 gives 64, 200 gives 192 and 300 gives 256.
    cube &c = findcubeat(100, 200, 300, 64);
    EXPECT_EQ(lastfoundsize, 64);
    EXPECT_EQ(lastfoundpos, ivec3(64, 192, 256));
    EXPECT_TRUE(c.issolid());
    EXPECT_EQ(c.subcubes, nullptr);
    for(int o = 0; o < 6; o++) EXPECT_EQ(c.facetex[o], 20 + o);
    EXPECT_EQ(cubematerial(c), materialwater);
    // new solid children render bright until lit
    ASSERT_NE(c.extinfo, nullptr);
    EXPECT_EQ(c.extinfo->lightsurfs, brightsurfaces);
    // Orientation 1 is +x, so the neighbour of the cube at x = 64 is the one at 64 + 64 = 128.
    EXPECT_EQ(&adjacentcube(64, 192, 256, 64, 64, 1), &findcubeat(128, 192, 256, 64));
}

TEST_F(octree, subdivisionreproducesshapes)
{
    struct
    {
        uint32_t x, y, z;
        bool exact;
        // In 0x84848484 the x edges run from 4 to 8. The children with x bit 0 cover 0 to 4 and
        // hold nothing, while those with x bit 1 cover 4 to 8 and are full.
        uint32_t lowx, highx; // x words of the children with x bit 0 and 1
    } cases[] = {
        {cubesolidword, cubesolidword, cubesolidword, true, cubesolidword, cubesolidword},
        {cubeemptyword, cubeemptyword, cubeemptyword, true, cubeemptyword, cubeemptyword},
        // -x face pushed in by half: the low half empties, the high half stays whole
        {0x84848484u, cubesolidword, cubesolidword, true, cubeemptyword, cubesolidword},
    };
    for(auto &t : cases)
    {
        cube c = makecube(t.x, t.y, t.z);
        // The return value tells whether the children reproduce the parent's shape exactly.
        EXPECT_EQ(subdividecube(c, true, false), t.exact);
        ASSERT_NE(c.subcubes, nullptr);
        for(int i = 0; i < 8; i++)
        {
            EXPECT_EQ(c.subcubes[i].edgeword(0), (i & 1) ? t.highx : t.lowx) << i;
            EXPECT_TRUE(c.subcubes[i].isempty() || c.subcubes[i].issolid()) << i;
        }
        EXPECT_TRUE(subdividecube(c, true, false)); // already split
        freecube(c);
    }
}

TEST(edgemiddepth, exactnessfollowsthesixteenthgrid)
{
    // The depth along d is taken where the edge passes 8 on axis a. From 4 to 8 over 16 the rise
    // is 2, giving 6. From 4 to 7 it is 1.5, so 5.5 is cut to 5 and reported as inexact. The t in
    // the notes is that rise in 256ths, 2 * 256 = 512. An edge that ends before the middle gives
    // the depth at its nearer end.
    struct { ivec3 p, q; int a, d, result; bool exact; } cases[] = {
        {ivec3(0, 0, 4), ivec3(16, 0, 8), 0, 2, 6, true},   // t = 512
        {ivec3(0, 0, 4), ivec3(16, 0, 7), 0, 2, 5, false},  // t = 384
        {ivec3(0, 0, 4), ivec3(16, 0, 9), 0, 2, 8, false},  // straddles and crosses, t = 640
        {ivec3(0, 0, 6), ivec3(16, 0, 6), 0, 2, 6, true},   // level edge
        {ivec3(4, 0, 2), ivec3(4, 0, 9), 0, 2, 2, false},   // no extent along the edge
        {ivec3(0, 0, 3), ivec3(8, 0, 5), 0, 2, 5, true},    // both ends at or below the middle
        {ivec3(8, 0, 3), ivec3(16, 0, 5), 0, 2, 3, true},   // both at or above
        {ivec3(0, 0, 0), ivec3(16, 0, 16), 0, 2, 8, true},  // straddles through the exact middle
    };
    for(auto &t : cases)
    {
        // Set afresh for each case, so that an inexact result does not carry over into the next.
        bool exact = true;
        EXPECT_EQ(edgemiddepth(t.p, t.q, t.a, t.d, exact), t.result) << t.q.z;
        EXPECT_EQ(exact, t.exact) << t.q.z;
    }
}

TEST_F(octree, validationemptiesbrokenleavesandcapsunitcubes)
{
    // A byte of -1 changes nothing more and -4 writes the value to the four y edges. 0x90 ends at
    // 9, and 0x35 starts at 5 but ends at 3.
    struct { int byte; uint8_t value; bool empty; } cases[] = {
        {-1, 0, false},   // a valid deformed leaf stays
        {-4, 0x11, true}, // all four y edges collapsed
        {3, 0x90, true},  // end above 8
        {7, 0x35, true},  // end below start
    };
    for(auto &t : cases)
    {
        cube *arr = alloccubes(cubesolidword);
        // Each case starts from a leaf that is deformed but valid, so emptying it must come from
        // the second change.
        arr[2].edgebytes[0] = 0x84;
        if(t.byte >= 0) arr[2].edgebytes[t.byte] = t.value;
        else if(t.byte == -4) for(int i = 4; i < 8; i++) arr[2].edgebytes[i] = t.value;
        validatecubes(arr, 64);
        EXPECT_EQ(arr[2].isempty(), t.empty) << t.byte;
        EXPECT_TRUE(!t.empty || arr[2].edgeword(2) == 0u);
        freecubearray(arr);
    }
    cube *arr = alloccubes(cubeemptyword);
    subdividecube(arr[0], false, false);
    // A unit cube cannot be split further, so its children are dropped. The cube becomes solid
    // although it was empty before.
    validatecubes(arr, 1);
    EXPECT_EQ(arr[0].subcubes, nullptr);
    EXPECT_TRUE(arr[0].issolid());
    freecubearray(arr);
}

TEST_F(octree, materialattruncatesandstaysinsidetheworld)
{
    cube &c = place(0, 0, 0, 8);
    setmaterial(c, materialwater);
    setmaterial(place(1016, 1016, 1016, 8), materiallava | 0xC0); // stray high bits never show
    // Coordinates are cut towards zero, so -0.5 becomes 0 and falls in the first cube, while -1.5
    // becomes -1 and is outside. 1023.9 is still in the last cube and 1024 is not. For 1e30 and
    // NaN C++ defines no conversion to int, and the expected answer is air, 0.
    struct { vec3 p; int mat; } cases[] = {
        {vec3(-0.5f, 3, 3), materialwater},
        {vec3(-1.5f, 3, 3), 0},
        {vec3(7.9f, 7.9f, 7.9f), materialwater},
        {vec3(8, 3, 3), 0},
        {vec3(1023.9f, 1023.9f, 1023.9f), materiallava},
        {vec3(1024, 1020, 1020), 0},
        {vec3(1e30f, 3, 3), 0},
        {vec3(NAN, 3, 3), 0},
    };
    for(auto &t : cases) EXPECT_EQ(materialat(t.p), t.mat) << t.p.x;
}

// Kept at file scope because consolecapture takes a plain function, which has no state of its own.
static std::vector<std::string> captured;
static void capture(int category, const char *text)
{
    // Lines of other categories are dropped, so that the count of four below covers the debug
    // output alone.
    if(category == linedebug) captured.push_back(text);
}

TEST_F(octree, printcubeprintsthefoundleaf)
{
    place(16, 0, 8, 8, cubesolidword);
    place(40, 0, 8, 8, cubeemptyword);
    struct { ivec3 at; const char *first, *x; } cases[] = {
        {ivec3(16, 0, 8), "= PTR = (16, 0, 8) @ 8", " x  80808080"},
        {ivec3(40, 0, 8), "= PTR = (40, 0, 8) @ 8", " x  00000000"},
    };
    consolecapture = capture;
    for(auto &t : cases)
    {
        captured.clear();
        // printcube takes no argument and prints the cube found last, so this lookup must come
        // directly before it.
        findcubeat(t.at.x, t.at.y, t.at.z, 8);
        printcube();
        ASSERT_EQ(captured.size(), 4u);
        // The cube's address changes from run to run, so it is replaced by a fixed word before the
        // comparison.
        EXPECT_EQ(std::regex_replace(captured[0], std::regex("= [^ ]+ ="), "= PTR ="), t.first);
        EXPECT_EQ(captured[1], t.x);
        EXPECT_EQ(captured[2].substr(0, 4), " y  ");
        EXPECT_EQ(captured[3].substr(0, 4), " z  ");
    }
    // Without this reset, console lines from later tests would still go to capture.
    consolecapture = nullptr;
}

TEST_F(octree, mergerecordsfollowonlythesixfacebits)
{
    cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
    // Records are added in the order 3, 1, 5 but stored by face number. A record's place is the
    // count of mergeroots bits set below its face, so face 5 comes after 1 and 3 at index 2.
    addmergerec(c, 3, mergerec{3, 3, 3, 3});
    c.extinfo->mergeroots |= 0xC0; // bits no face owns
    addmergerec(c, 1, mergerec{1, 1, 1, 1});
    addmergerec(c, 5, mergerec{5, 5, 5, 5});
    // The two stray bits are gone after the later additions, leaving exactly the faces that have a
    // record.
    EXPECT_EQ(c.extinfo->mergeroots, (1 << 1) | (1 << 3) | (1 << 5));
    for(int i = 0; i < 3; i++) EXPECT_EQ(c.extinfo->mergerecs[i].umin, 1 + 2 * i);
    freecube(c);
}

// Sized lookups that subdivide give the same cubes and the same tree with a kept path as from the root.
TEST_F(octree, akeptpathservessubdividinglookupsasawalkfromtheroot)
{
    struct lookup { int x, y, z, size; };
    struct
    {
        const char *what;
        std::vector<lookup> lookups;
    } cases[] = {
        {"a column upwards", {{100, 200, 0, 4}, {100, 200, 4, 4}, {100, 200, 8, 4}, {100, 200, 12, 4}, {100, 200, 16, 4}}},
        {"across an array's edge", {{124, 124, 124, 4}, {128, 128, 128, 4}, {124, 128, 124, 8}, {127, 127, 127, 1}}},
        {"finer, then coarser, then finer", {{300, 300, 300, 2}, {256, 256, 256, 64}, {300, 300, 300, 1}, {320, 300, 300, 16}}},
        {"beyond the world and back", {{2000, 10, 10, 8}, {1020, 10, 10, 4}, {-5, 10, 10, 4}, {0, 10, 10, 2}}},
        {"mixed with unsized lookups", {{500, 500, 500, 4}, {504, 500, 500, 0}, {504, 500, 500, -4}, {508, 500, 500, 4}}},
    };
    for(auto &t : cases)
    {
        std::vector<treerecord> trees[2];
        std::vector<ivec3> found[2];
        for(int kept = 0; kept < 2; kept++)
        {
            makeworld(10, cubesolidword);
            // Made after makeworld, as the kept path leads through the current tree, and deleted
            // before the next world is built. The first round runs without it and gives the
            // reference result.
            cubelookupreuse *reuse = kept ? new cubelookupreuse : nullptr;
            for(const lookup &l : t.lookups)
            {
                cube &c = findcubeat(l.x, l.y, l.z, l.size);
                found[kept].push_back(lastfoundpos);
                // The size is stored as a vector so that one list holds both the origin and the
                // size of each cube found.
                found[kept].push_back(ivec3(lastfoundsize, 0, 0));
                // half height: a shape change on the way moves no array, and the next split reproduces it
                if(l.size > 1) c.setedgeword(2, 0x40404040u);
            }
            delete reuse;
            // Recorded before the next round replaces the world, so the two trees can be compared
            // after the loop.
            recordtree(octroot, trees[kept]);
        }
        EXPECT_EQ(found[0], found[1]) << t.what;
        EXPECT_TRUE(trees[0] == trees[1]) << t.what;
    }
}
