#include <string>
#include "tests/world/remipfixture.h"
#include "engine/geometry/geometry.h"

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
        remiptree();
        carvecolumns(13, 24);
        if(whole) remiptree();
        else remipregion(ivec3(256 + 4 * 13, 256, 512), ivec3(256 + 4 * 24, 256 + 4 * 24, 512 + 4 * 12));
        for(int i = 0; i < 8; i++) writetree(octroot[i], worlds[whole]);
    }
    EXPECT_TRUE(worlds[0] == worlds[1]);
    EXPECT_GT(worlds[0].size(), 1000u);
}

// the merge state of every cube: whether it has an extension, the merged
// faces, the roots and their records
static void writemerges(const cube &c, std::string &out)
{
    const cubeextension *e = c.extinfo;
    out += char(e ? 1 : 0);
    if(e)
    {
        out += char(e->mergedfaces);
        out += char(e->mergeroots);
        out.append((const char *)e->mergerecs, __builtin_popcount(e->mergeroots & 0x3F) * sizeof(mergerec));
    }
    if(c.subcubes)
        for(int i = 0; i < 8; i++) writemerges(c.subcubes[i], out);
}

static int countmerged(const cube &c)
{
    int n = c.extinfo ? __builtin_popcount(c.extinfo->mergedfaces) : 0;
    if(c.subcubes)
        for(int i = 0; i < 8; i++) n += countmerged(c.subcubes[i]);
    return n;
}

TEST_F(remiptest, mergingthecellsonthreadsgivesthemergeofonecellafteranother)
{
    // the carved band, and a group of leaves without extensions whose floors
    // merge all the same: merged on threads, and cell after cell on this one;
    // two leaves too large to merge whose tops a lower neighbour half covers,
    // one with an extension and one without, keep their shrunk tops
    std::string merges[2];
    for(int threaded = 0; threaded < 2; threaded++)
    {
        makeworld(10, cubesolidword);
        carvecolumns(0, 24);
        remiptree();
        cube &g = place(608, 608, 512, 32, cubesolidword);
        subdividecube(g, false, false);
        for(int i = 4; i < 8; i++) g.subcubes[i].setshape(cubeemptyword);
        cube *large[2];
        for(int k = 0; k < 2; k++)
        {
            large[k] = &place(768, 768 + 128 * k, 512, 64, cubesolidword);
            cube &above = place(768, 768 + 128 * k, 576, 64, cubesolidword);
            for(int i = 0; i < 4; i++) above.edgebytes[4 + i] = 0x40;
        }
        setbrightsurfaces(*large[0]);
        freecube(*large[1]); // a leaf's extension goes with it
        ASSERT_EQ(large[1]->extinfo, nullptr);
        if(threaded) mergeallfaces();
        else mergefaces(octroot, ivec3(0, 0, 0), worldspan >> 1);
        for(int i = 0; i < 4; i++)
        {
            ASSERT_NE(g.subcubes[i].extinfo, nullptr) << threaded;
            EXPECT_TRUE(g.subcubes[i].extinfo->mergedfaces & (1 << 5)) << threaded;
        }
        for(cube *c : large)
        {
            ASSERT_NE(c->extinfo, nullptr) << threaded;
            EXPECT_EQ(c->extinfo->mergeroots, 1 << 5) << threaded;
        }
        int merged = 0;
        for(int i = 0; i < 8; i++)
        {
            writemerges(octroot[i], merges[threaded]);
            merged += countmerged(octroot[i]);
        }
        EXPECT_GT(merged, 100);
    }
    EXPECT_TRUE(merges[0] == merges[1]);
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
