#include <string>
#include "tests/world/worldfixture.h"
#include "engine/geometry/geometry.h"

struct remiptest : worldtest
{
    int savedmipvis = mipvis, savedminface = minface, savedmaxmerge = maxmerge;
    void TearDown() override
    {
        mipvis = savedmipvis;
        minface = savedminface;
        maxmerge = savedmaxmerge;
        worldtest::TearDown();
    }

    // the 32-unit cube at (512, 512, 512), split into 8 solid children
    static cube &solidgroup()
    {
        cube &p = place(512, 512, 512, 32, cubesolidword);
        subdividecube(p, false, false);
        return p;
    }
};

namespace
{
    // a band of columns of 4-unit cubes carved into rock as an import makes
    // them: rooms of varied floors and ceilings, walls every sixth column,
    // slopes, textures by position
    void carvecolumns(int x0, int x1)
    {
        for(int x = x0; x < x1; x++)
            for(int y = 0; y < 24; y++)
                for(int z = 0; z < 12; z++)
                {
                    cube &c = findcubeat(256 + 4 * x, 256 + 4 * y, 512 + 4 * z, 4);
                    for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(1 + (x / 3 + y + o) % 3);
                    int floor = (x / 6 + y / 6) % 3, ceil = floor + 5 + (x + y) % 2;
                    if(x % 6 == 0 || y % 6 == 0) continue;
                    if(floor <= z && z < ceil) c.setshape(cubeemptyword);
                    else if(z == floor - 1 && (x * y) % 5 == 0) c.edgebytes[8] = c.edgebytes[9] = 0x60;
                }
    }

    // shapes, face slots, materials and whether an extension with the bright surfaces is there
    void writetree(const cube &c, std::string &out)
    {
        out += c.subcubes ? 'c' : 'l';
        out.append((const char *)c.edgebytes, sizeof(c.edgebytes));
        out.append((const char *)c.facetex, sizeof(c.facetex));
        out += char(cubematerial(c));
        out += char(!c.extinfo ? 0 : (c.extinfo->lightsurfs ? 1 : 2));
        if(c.subcubes)
            for(int i = 0; i < 8; i++) writetree(c.subcubes[i], out);
    }
}

TEST_F(remiptest, aremipofwhatchangedsinceisaremipofthewhole)
{
    // two bands of columns, remipped after each; the second band splits
    // leaves the first remip folded.  Remipping only around the second band
    // gives the world a whole remip gives.
    std::string worlds[2];
    for(int whole = 0; whole < 2; whole++)
    {
        makeworld(10, cubesolidword);
        carvecolumns(0, 13);
        remiptree(false);
        carvecolumns(13, 24);
        if(whole) remiptree(false);
        else remipregion(false, ivec3(256 + 4 * 13, 256, 512), ivec3(256 + 4 * 24, 256 + 4 * 24, 512 + 4 * 12));
        for(int i = 0; i < 8; i++) writetree(octroot[i], worlds[whole]);
    }
    EXPECT_TRUE(worlds[0] == worlds[1]);
    EXPECT_GT(worlds[0].size(), 1000u);
}

TEST_F(remiptest, uniformsubdividedworldsfoldbacktotheirrootcubes)
{
    for(uint32_t shape : {cubesolidword, cubeemptyword})
    {
        makeworld(10, shape);
        int arrays = cubearrays;
        place(100, 200, 300, 4);
        place(900, 900, 900, 8);
        ASSERT_GT(cubearrays, arrays);
        remipworld(true);
        EXPECT_EQ(cubearrays, arrays);
        for(int i = 0; i < 8; i++)
        {
            EXPECT_EQ(octroot[i].subcubes, nullptr);
            EXPECT_EQ(octroot[i].edgeword(0), shape);
            for(int o = 0; o < 6; o++) EXPECT_EQ(octroot[i].facetex[o], 2 + o);
        }
    }
}

TEST_F(remiptest, groupsthatmergeandgroupsthatdonot)
{
    struct
    {
        const char *what;
        void (*build)(cube &group);
        bool merged;
    } cases[] = {
        {"8 solid children", [](cube &) {}, true},
        {"solid below, empty above", [](cube &g) { for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword); }, true},
        {"a visible face with another texture", [](cube &g) {
             for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
             g.subcubes[0].facetex[5] = 9;
         }, false},
        {"a hidden face with another texture", [](cube &g) { g.subcubes[0].facetex[1] = 9; }, true},
        {"water and air mixed", [](cube &g) { worldtest::setmaterial(g.subcubes[3], materialwater); }, false},
        {"all water", [](cube &g) { for(int i = 0; i < 8; i++) worldtest::setmaterial(g.subcubes[i], materialwater); }, true},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubesolidword);
        cube &g = solidgroup();
        t.build(g);
        remipworld(true);
        // a merged group may fold further into its solid surroundings
        int size;
        leafat(512, 512, 512, nullptr, &size);
        EXPECT_EQ(size >= 32, t.merged) << t.what;
    }
}

TEST_F(remiptest, halfsolidgroupbecomesahalfheightleaf)
{
    makeworld(10, cubesolidword);
    cube &g = solidgroup();
    for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
    for(int i = 0; i < 8; i++) setmaterial(g.subcubes[i], materialwater);
    remipworld(true);
    cube &c = findcubeat(512, 512, 512, -32);
    ASSERT_EQ(c.subcubes, nullptr);
    EXPECT_EQ(c.edgeword(0), cubesolidword);
    EXPECT_EQ(c.edgeword(1), cubesolidword);
    EXPECT_EQ(c.edgeword(2), 0x40404040u);
    EXPECT_EQ(cubematerial(c), materialwater);
    EXPECT_EQ(c.extinfo->lightsurfs, brightsurfaces);
}

TEST_F(remiptest, asubdividedslopefoldsbackintoitself)
{
    makeworld(10, cubesolidword);
    cube &c = place(512, 512, 512, 32, cubesolidword);
    c.setedgeword(2, 0x40804080u); // top falls from 8 at x = 0 to 4 at x = 8
    ASSERT_TRUE(subdividecube(c, true, true));
    EXPECT_EQ(c.subcubes[5].edgeword(2) & 0xF0F0F0F0u, 0x00400040u); // upper +x children fall from 4 to 0
    remipworld(true);
    ivec3 o;
    int size;
    cube &leaf = leafat(512, 512, 512, &o, &size);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(leaf.edgeword(2), 0x40804080u);
    EXPECT_EQ(leaf.edgeword(0), cubesolidword);
}

TEST_F(remiptest, unmergedparentisstillsolidwithtexturesfromitschildren)
{
    makeworld(10, cubesolidword);
    cube &g = solidgroup();
    for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
    g.subcubes[0].facetex[5] = 9;
    remipworld(true);
    cube &c = findcubeat(512, 512, 512, -32);
    ASSERT_NE(c.subcubes, nullptr);
    EXPECT_TRUE(c.issolid());
    EXPECT_EQ(c.facetex[5], 7); // 9 once, 7 three times: the repeated one wins
    EXPECT_EQ(c.facetex[0], 2);
}

TEST_F(remiptest, leavesabovetheblocksizesplitandstaysplit)
{
    makeworld(14, cubesolidword); // root cubes of 8192
    remipworld(true);
    for(int i = 0; i < 8; i++)
    {
        ASSERT_NE(octroot[i].subcubes, nullptr);
        for(int j = 0; j < 8; j++) EXPECT_EQ(octroot[i].subcubes[j].subcubes, nullptr);
    }
    findcubeat(100, 100, 100, 0);
    EXPECT_EQ(lastfoundsize, 4096);
}

TEST_F(remiptest, mipvisneedsallornoneofasideshown)
{
    for(int vis : {0, 1})
    {
        makeworld(10, cubesolidword);
        mipvis = vis;
        solidgroup();
        // open above two of the four upper children
        place(512, 512, 544, 16, cubeemptyword);
        place(528, 512, 544, 16, cubeemptyword);
        remipworld(true);
        cube &c = findcubeat(512, 512, 512, -32);
        EXPECT_EQ(c.subcubes == nullptr, vis == 0) << vis;
    }
}

static cube *floorcube(int x, int y) { return &findcubeat(x, y, 512, 16); }

TEST_F(remiptest, flatfloorsmergeintorectangles)
{
    struct { int across, along, maxmerge, records; mergerec rec; } cases[] = {
        // two cubes side by side along x, as the z faces' v axis
        {2, 1, 6, 1, {512 * 8, 512 * 8 + 128, 512 * 8, 512 * 8 + 256}},
        // a 4 × 4 floor filling one 64-unit cell
        {4, 4, 6, 1, {512 * 8, 512 * 8 + 512, 512 * 8, 512 * 8 + 512}},
        // merging switched off
        {2, 1, 0, 0, {0, 0, 0, 0}},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        maxmerge = t.maxmerge;
        for(int i = 0; i < t.across; i++)
            for(int j = 0; j < t.along; j++) place(512 + 16 * i, 512 + 16 * j, 512, 16, cubesolidword);
        mergeallfaces();
        int roots = 0, merged = 0;
        const mergerec *rec = nullptr;
        for(int i = 0; i < t.across; i++)
            for(int j = 0; j < t.along; j++)
            {
                cube *c = floorcube(512 + 16 * i, 512 + 16 * j);
                if(!c->extinfo) continue;
                if(c->extinfo->mergedfaces & (1 << 5)) merged++;
                if(c->extinfo->mergeroots & (1 << 5))
                {
                    roots++;
                    int index = __builtin_popcount(c->extinfo->mergeroots & 0x1F);
                    rec = &c->extinfo->mergerecs[index];
                }
            }
        EXPECT_EQ(roots, t.records) << t.across << "x" << t.along;
        EXPECT_EQ(merged, t.records ? t.across * t.along : 0);
        if(rec)
        {
            EXPECT_EQ(rec->umin, t.rec.umin);
            EXPECT_EQ(rec->umax, t.rec.umax);
            EXPECT_EQ(rec->vmin, t.rec.vmin);
            EXPECT_EQ(rec->vmax, t.rec.vmax);
        }
    }
}

TEST_F(remiptest, minfaceshrinksapartlycoveredface)
{
    // a floor cube whose top is half covered by a lower neighbour above it
    cube &c = place(512, 512, 512, 16, cubesolidword);
    cube &above = place(512, 512, 528, 16, cubesolidword);
    for(int i = 0; i < 4; i++) above.edgebytes[4 + i] = 0x40; // spans y 0..4 of 8: covers half
    for(int on : {0, 1})
    {
        minface = on;
        mergeface f;
        ivec3 normal;
        int offset;
        ASSERT_TRUE(facemergeinfo(c, 5, ivec3(512, 512, 512), 16, normal, offset, f));
        EXPECT_EQ(normal, ivec3(0, 0, 1));
        EXPECT_EQ(offset, -528 * 8);
        EXPECT_EQ(f.bounds.umin, on ? 512 * 8 + 64 : 512 * 8) << on; // u is y for z faces
        EXPECT_EQ(f.bounds.umax, 512 * 8 + 128);
        EXPECT_EQ(f.bounds.vmin, 512 * 8);
        EXPECT_EQ(f.bounds.vmax, 512 * 8 + 128);
    }
}

TEST(mergelists, verticalandhorizontaljoins)
{
    cube a, b, c;
    a.extinfo = b.extinfo = c.extinfo = nullptr;
    a.subcubes = b.subcubes = c.subcubes = nullptr;
    mergeface list[3];
    list[0] = {{0, 8, 0, 8}, &a};
    EXPECT_EQ(mergefacerecord(5, list, 1, mergeface{{0, 8, 8, 16}, &b}), 1);
    EXPECT_EQ(list[0].bounds.umin, 0);
    EXPECT_EQ(list[0].bounds.umax, 8);
    EXPECT_EQ(list[0].bounds.vmin, 0);
    EXPECT_EQ(list[0].bounds.vmax, 16);
    EXPECT_EQ(list[0].c, &b); // the face added last keeps the rectangle
    EXPECT_EQ(mergefacerecord(5, list, 1, mergeface{{8, 16, 0, 16}, &c}), 1);
    EXPECT_EQ(list[0].bounds.umin, 0);
    EXPECT_EQ(list[0].bounds.umax, 16);
    for(cube *k : {&a, &b, &c}) EXPECT_EQ(k->extinfo->mergedfaces, 1 << 5);
    // a face that touches nothing is appended
    EXPECT_EQ(mergefacerecord(5, list, 1, mergeface{{32, 40, 0, 8}, &c}), 2);
    for(cube *k : {&a, &b, &c}) freecube(*k);

    mergeface sorted[4] = {{{8, 16, 0, 8}, &a}, {{0, 8, 8, 16}, &a}, {{0, 8, 0, 8}, &a}, {{8, 16, 8, 16}, &a}};
    EXPECT_EQ(sortmergefaces(5, sorted, 4), 1);
    EXPECT_EQ(sorted[0].bounds.umax, 16);
    EXPECT_EQ(sorted[0].bounds.vmax, 16);
    freecube(a);
}

TEST(mergelevels, smallestcellholdingtheface)
{
    struct { ivec3 origin; int size; mergerec bounds; int level; } cases[] = {
        {ivec3(512, 512, 512), 16, {4096, 4096 + 128, 4096, 4096 + 128}, 4},
        {ivec3(512, 512, 512), 16, {4096, 4096 + 512, 4096, 4096 + 512}, 6},
        {ivec3(496, 512, 512), 16, {3968, 4096 + 128, 4096, 4096 + 128}, 10},
        {ivec3(0, 0, 0), 4096, {0, 32768, 0, 32768}, 12},
    };
    for(auto &t : cases)
    {
        uint16_t verts[4][3];
        for(auto &v : verts)
        {
            v[0] = t.bounds.vmin;
            v[1] = t.bounds.umin;
            v[2] = uint16_t((t.origin.z & 4095) * 8 + t.size * 8);
        }
        EXPECT_EQ(mergedfacelevel(5, t.origin, t.size, t.bounds, verts), t.level) << t.bounds.umax;
    }
}

// The import remips as it goes without merging faces: the next remip drops
// every merge, so the world after the last full remip is the same either way.
TEST_F(remiptest, mergingbeforeanotherremipchangesnothing)
{
    struct edit { int x, y, z, size; uint32_t shape; int tex; };
    struct
    {
        const char *what;
        std::vector<edit> first, then;
    } cases[] = {
        {"a floor built in two halves",
         {{0, 0, 504, 8, cubeemptyword, 0}, {8, 0, 504, 8, cubeemptyword, 0}, {0, 8, 500, 4, cubesolidword, 9}},
         {{16, 0, 504, 8, cubeemptyword, 0}, {24, 0, 504, 8, cubeemptyword, 0}, {16, 8, 500, 4, cubesolidword, 9}}},
        {"walls of two textures meeting later",
         {{256, 256, 256, 4, cubeemptyword, 0}, {260, 256, 256, 4, 0x80808080u, 11}, {256, 260, 256, 4, cubeemptyword, 0}},
         {{264, 256, 256, 4, cubeemptyword, 0}, {260, 260, 256, 4, cubeemptyword, 0}, {268, 256, 256, 4, 0x40404040u, 12}}},
    };
    for(auto &t : cases)
    {
        std::vector<treerecord> trees[2];
        for(int merging = 0; merging < 2; merging++)
        {
            makeworld(10, cubesolidword);
            auto apply = [](const std::vector<edit> &edits) {
                for(const edit &e : edits)
                {
                    cube &c = place(e.x, e.y, e.z, e.size, e.shape);
                    if(e.tex) for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(e.tex + o % 2);
                }
            };
            apply(t.first);
            if(merging) remipworld(true);
            else remiptree(true);
            apply(t.then);
            remipworld(true);
            recordtree(octroot, trees[merging]);
        }
        EXPECT_TRUE(trees[0] == trees[1]) << t.what;
        int merged = 0;
        for(const treerecord &r : trees[0]) merged += r.mergedfaces != 0;
        EXPECT_GT(merged, 0) << t.what; // the last remip did merge faces
    }
}
