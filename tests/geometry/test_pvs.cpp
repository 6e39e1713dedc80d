// The stored PVS and its queries, the map section and its checks, the node
// template, water planes, view cells, the encoding and the commands' limits,
// on small worlds built by hand.
#include <algorithm>
#include <array>
#include "tests/geometry/pvsfixture.h"
#include <zlib.h>
#include "engine/world/map.h"

TEST(pvsunit, octantmask)
{
    const ivec3 m(8, 8, 8);
    struct
    {
        ivec3 o, e;
        int mask;
    } cases[] = {
        {{0, 0, 0}, {16, 16, 16}, 0xFF},
        {{0, 0, 0}, {8, 8, 8}, 0x01},   // the lower corner alone
        {{8, 8, 8}, {16, 16, 16}, 0x80}, // a box starting on the midpoint takes the upper side
        {{0, 0, 0}, {16, 16, 8}, 0x0F}, // lower z only
        {{0, 0, 9}, {16, 16, 16}, 0xF0},
        {{0, 8, 0}, {16, 16, 16}, 0xCC},
        {{0, 0, 0}, {8, 16, 16}, 0x55},
        {{7, 7, 7}, {9, 9, 9}, 0xFF},   // straddling every midplane
        {{3, 9, 0}, {5, 12, 16}, 0x44},
    };
    for(auto &c : cases) EXPECT_EQ(octantmask(c.o, c.e, m), c.mask) << c.o.x << " " << c.o.y << " " << c.o.z;
}

TEST_F(pvstest, boxhidden)
{
    // root: octant 0 a record (below), 1 visible, 2 hidden, 3 only lower-z
    // sub-octants hidden, the rest visible; octant 0's record: all hidden
    // but its octant 7
    bytelist cell = {0xFE, 1, 0x00, 0xFF, 0x0F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    storeonecell(cell);
    lookfrom(vec3(700, 700, 700));
    struct
    {
        ivec3 o, size;
        bool hidden;
    } cases[] = {
        {{600, 10, 10}, {20, 20, 20}, false},    // octant 1: 0x00
        {{10, 600, 10}, {20, 20, 20}, true},     // octant 2: 0xFF
        {{600, 600, 10}, {20, 20, 20}, true},    // octant 3, lower z quarter
        {{600, 600, 300}, {20, 20, 20}, false},  // octant 3, upper z quarter
        {{600, 600, 200}, {20, 20, 100}, false}, // across both quarters
        {{10, 10, 10}, {20, 20, 20}, true},      // inside octant 0's hidden child
        {{300, 300, 300}, {20, 20, 20}, false},  // octant 0's visible child
        {{10, 520, 10}, {20, 480, 20}, true},    // a box that ends on the world's side...
        {{10, 520, 10}, {20, 504, 20}, false},   // ...and one touching worldspan
        {{10, 530, 10}, {20, 0, 20}, true},      // flat, inside a hidden octant
        {{600, 512, 10}, {20, 0, 20}, false},    // flat on a midplane beside a visible side
        {{-4, 600, 10}, {8, 8, 8}, false},       // off the world
    };
    for(auto &c : cases)
        EXPECT_EQ(pvsboxhidden(c.o, c.size), c.hidden) << c.o.x << " " << c.o.y << " " << c.o.z << " size " << c.size.x
                                                        << " " << c.size.y << " " << c.size.z;
    // no view cell outside the world, and no PVS hides nothing
    lookfrom(vec3(-10, 500, 500));
    EXPECT_FALSE(pvsboxhidden(ivec3(10, 600, 10), ivec3(20, 20, 20)));
    pvs = 0;
    lookfrom(vec3(700, 700, 700));
    EXPECT_FALSE(pvsboxhidden(ivec3(10, 600, 10), ivec3(20, 20, 20)));
}

TEST_F(pvstest, watermasks)
{
    // two water bytes (9n + 2): plane 8 hidden
    bytelist cell = {0x00, 0x01};
    bytelist rec = leafrecord({0, 0, 0, 0, 0, 0, 0, 0});
    cell.insert(cell.end(), rec.begin(), rec.end());
    storeonecell(cell);
    pvswaterplanecount = 10;
    for(int i = 0; i < 10; i++) pvswaterplanes[i].height = 100 + i;
    camera.pos = vec3(10, 10, 10);
    for(int pinned = 0; pinned < 2; pinned++)
    {
        if(pinned) run("lockpvs 1");
        waterpvs = 1;
        lookfrom(camera.pos);
        EXPECT_TRUE(pvswaterhidden(108)) << pinned;
        EXPECT_FALSE(pvswaterhidden(100)) << pinned;
        EXPECT_FALSE(pvswaterhidden(55)) << pinned;
        waterpvs = 0;
        lookfrom(camera.pos);
        EXPECT_FALSE(pvswaterhidden(108)) << pinned;
    }
    EXPECT_NE(pvsprinted().find("locked view cell at 10.0, 10.0, 10.0"), std::string::npos) << pvsprinted();
}

// ---------------------------------------------------------------------------
// The section

namespace
{
    bytelist writesection()
    {
        mapwriter w;
        writepvssection(w);
        return bytelist(w.bytes.data, w.bytes.data + w.bytes.length);
    }

    pvssection *readsection(const bytelist &b, int cells, int bits = 10)
    {
        mapreader r;
        r.usememory(b.data(), b.size());
        return readpvssection(r, cells, bits, "t");
    }

    void putint(bytelist &b, size_t at, int v)
    {
        for(int i = 0; i < 4; i++) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    }
}

struct pvssectiontest : pvstest
{
    // two cells (one of two records, one with a water byte) under a tree with one
    // inner node, and the water heights 40 and the waterfall's -1
    bytelist valid;
    size_t lengthsat = 0, bytesat = 0, treeat = 0;

    void SetUp() override
    {
        pvstest::SetUp();
        bytelist a = {0xFE, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};
        bytelist b = {0x02};
        bytelist rec = leafrecord({0xFF, 0, 0, 0, 0, 0, 0, 0});
        b.insert(b.end(), rec.begin(), rec.end());
        const int leaves[8] = {0, 1, -1, -1, -1, -1, -1, -1};
        storecells({a, b}, leaves);
        cellnode *inner = new cellnode;
        inner->children[3].index = 1;
        cellroot->children[7].child = inner;
        cellroot->leafmask &= 0x7F;
        pvswaterplanecount = 2;
        pvswaterplanes[0].height = 40;
        pvswaterplanes[1].height = -1;
        valid = writesection();
        lengthsat = 4 + 4 + 8;
        bytesat = lengthsat + 4;
        treeat = bytesat + a.size() + b.size();
    }
};

TEST_F(pvssectiontest, readbackunchanged)
{
    ASSERT_EQ(valid.size(), treeat + 1 + 7 * 4 + 1 + 8 * 4);
    EXPECT_EQ(uint32_t(valid[3]) >> 7, 1u) << "water planes follow";
    bytelist cells = allbytes();
    pvssection *s = readsection(valid, 2);
    ASSERT_NE(s, nullptr) << pvsprinted();
    usepvssection(s);
    EXPECT_EQ(viewcellcount(), 2);
    EXPECT_EQ(allbytes(), cells);
    EXPECT_EQ(pvswaterplanecount, 2);
    EXPECT_EQ(pvswaterplanes[0].height, 40);
    EXPECT_EQ(pvswaterplanes[1].height, -1);
    EXPECT_EQ(writesection(), valid);
    EXPECT_EQ(lookupviewcell(vec3(600, 10, 10)), 1);
    EXPECT_EQ(lookupviewcell(vec3(800, 800, 600)), 1);
    EXPECT_EQ(lookupviewcell(vec3(600, 600, 600)), -1);
    EXPECT_EQ(pvsprinted(), "");
    // a negative height before the last is kept and written back whole
    bytelist swapped = valid;
    putint(swapped, 8, -1);
    putint(swapped, 12, 40);
    s = readsection(swapped, 2);
    ASSERT_NE(s, nullptr);
    usepvssection(s);
    EXPECT_EQ(writesection(), swapped);
}

TEST_F(pvssectiontest, everyfaultdropsthesection)
{
    struct fault
    {
        const char *what;
        size_t at;
        int value;
        bool word;
    } faults[] = {
        {"no water planes", 4, 0, true},
        {"33 water planes", 4, 33, true},
        {"lengths above the total", lengthsat, 19, false},
        {"lengths below the total", lengthsat, 9 + 0, false},
        {"five water bytes", lengthsat + 2, 14, false},
        {"a leaf index of the cell count", treeat + 1, 2, true},
        {"a leaf index below -1", treeat + 1, -2, true},
        {"an inner child at distance 0", bytesat + 1, 0, false},
        {"an inner child past the cell", bytesat + 1, 2, false},
        {"an inner node whose children are all inner", treeat + 1 + 7 * 4, 0x00, false},
    };
    for(const fault &f : faults)
    {
        bytelist b = valid;
        if(f.word) putint(b, f.at, f.value);
        else b[f.at] = uint8_t(f.value);
        pvsprinted().clear();
        EXPECT_EQ(readsection(b, 2), nullptr) << f.what;
        EXPECT_NE(pvsprinted().find("has a bad PVS section"), std::string::npos) << f.what;
    }
    // more cells than the header gives, or a tree deeper than the world
    EXPECT_EQ(readsection(valid, 3), nullptr);
    EXPECT_EQ(readsection(valid, 2, 1), nullptr);
    // every cut of the stream fails, with one warning each
    for(size_t n = 0; n < valid.size(); n++)
    {
        pvsprinted().clear();
        bytelist cut(valid.begin(), valid.begin() + long(n));
        EXPECT_EQ(readsection(cut, 2), nullptr) << n;
        EXPECT_EQ(std::count(pvsprinted().begin(), pvsprinted().end(), '\n'), 1) << n;
    }
}

// ---------------------------------------------------------------------------
// The node template, water planes and view cells

namespace
{
    // the template node at the bottom of the path to the point, with its cube
    int templateleaf(int x, int y, int z, ivec3 &o, int &s)
    {
        int n = 0;
        o = ivec3(0, 0, 0);
        s = worldspan;
        while(visnodes[n].haschildren())
        {
            s /= 2;
            int k = (x >= o.x + s) | (y >= o.y + s) << 1 | (z >= o.z + s) << 2;
            o = childorigin(o, k, s);
            n = visnodes[n].firstchild + k;
        }
        return n;
    }

    // a world of side 128 with solid ground below z 64
    void groundworld(int bits = 7)
    {
        int h = 1 << (bits - 1);
        for(int k = 0; k < 4; k++) worldtest::place((k & 1) * h, (k >> 1) * h, 0, h, cubesolidword);
    }

    // the ground with a block on it at x, y and one in the top corner, built
    void blockworld(int x, int y)
    {
        freecubearray(octroot);
        worldbits = 7;
        worldspan = 128;
        octroot = alloccubes(cubeemptyword);
        groundworld();
        worldtest::place(x, y, 64, 16, cubesolidword);
        worldtest::place(112, 112, 112, 16, cubesolidword);
        buildvertexarrays();
    }
}

TEST_F(pvstest, templatemerges)
{
    const uint32_t low3 = 0x30303030; // every edge from 0 to 3 eighths
    const uint32_t thin = 0x43434343; // from 3 to 4 eighths
    enum { merged, nobox, keeps };
    struct
    {
        const char *what;
        int solidchildren; // the children of the cube at 64, 64, 64 of twice the child size made solid
        uint32_t zedges;   // of child 0 when not 0
        int childsize, result;
        int box[6];        // the merged box in world units
    } cases[] = {
        {"eight solid", 0xFF, 0, 16, merged, {64, 64, 64, 96, 96, 96}},
        {"eight empty", 0x00, 0, 16, nobox, {}},
        {"a lower slab", 0x0F, 0, 16, merged, {64, 64, 64, 96, 96, 80}},
        {"columns that do not meet", 0x09, 0, 16, keeps, {}},
        {"an odd nibble", 0xFF, low3, 16, keeps, {}},
        {"a thin box of a 16-cube stays", 0x00, thin, 16, keeps, {}},
        {"a box below a unit of a 4-cube", 0x00, thin, 4, nobox, {}},
    };
    for(auto &c : cases)
    {
        makeworld(10, cubeemptyword);
        int s = c.childsize;
        for(int k = 0; k < 8; k++)
        {
            cube &child = place(64 + (k & 1) * s, 64 + ((k >> 1) & 1) * s, 64 + (k >> 2) * s, s,
                                (c.solidchildren >> k) & 1 ? cubesolidword : cubeemptyword);
            if(k == 0 && c.zedges)
            {
                child.setshape(cubesolidword);
                for(int i = 0; i < 4; i++) child.edgebytes[8 + i] = uint8_t(c.zedges >> (8 * i));
            }
        }
        buildvisnodetemplate();
        ivec3 o;
        int size;
        const visnode &n = visnodes[templateleaf(64, 64, 64, o, size)];
        if(c.result == keeps)
        {
            EXPECT_EQ(size, s) << c.what << ": the children stay";
            continue;
        }
        EXPECT_GT(size, s) << c.what;
        ASSERT_EQ(n.hassolid(), c.result == merged) << c.what;
        if(c.result == nobox) continue;
        pvsbox b;
        visnodesolidbox(n, o, size, b);
        for(int a = 0; a < 6; a++) EXPECT_EQ(b[a], c.box[a]) << c.what << " bound " << a;
    }
    visnodes.shrink(0);
}

TEST_F(pvstest, waterplanes)
{
    // 33 pools of different heights; the last found is dropped
    for(int i = 0; i < 33; i++)
    {
        cube &c = place(16 * i, 512, 520 + 2 * (i & 1) + 8 * (i / 2), 2, cubeemptyword);
        setmaterial(c, materialwater);
    }
    place(0, 0, 0, 512, cubesolidword);
    buildvertexarrays();
    collectwaterplanes();
    EXPECT_EQ(pvswaterplanecount, 32);
    int seen[33] = {};
    for(int i = 0; i < 32; i++)
        for(int j = 0; j < 33; j++) seen[j] += pvswaterplanes[i].height == 522 + 2 * (j & 1) + 8 * (j / 2);
    int dropped = 0;
    for(int j = 0; j < 33; j++)
    {
        EXPECT_LE(seen[j], 1);
        dropped += !seen[j];
    }
    EXPECT_EQ(dropped, 1);
    freesubtreearrays(octroot);
    rootvertexarrays.shrink(0);

    // a pool whose side shows: its height, then the waterfall's -1
    makeworld(10, cubeemptyword);
    place(0, 0, 0, 512, cubesolidword);
    setmaterial(place(600, 600, 600, 8, cubeemptyword), materialwater);
    buildvertexarrays();
    collectwaterplanes();
    ASSERT_EQ(pvswaterplanecount, 2);
    EXPECT_EQ(pvswaterplanes[0].height, 608);
    EXPECT_EQ(pvswaterplanes[1].height, -1);
    visnodes.shrink(0);
    for(pvswaterplane &p : pvswaterplanes) p.surfaces.shrink(0);
    waterfallsurfaces.shrink(0);
}

TEST_F(pvstest, clipcubesarenoviewcells)
{
    const struct
    {
        int material;
        bool viewcell;
    } cases[] = {{materialclip, false}, {materialnoclip, true}, {materialaiclip, true}, {0, true}};
    makeworld(7, cubeemptyword);
    groundworld();
    place(120, 120, 120, 8, cubesolidword); // the geometry's bounds reach the top
    for(int i = 0; i < 4; i++) setmaterial(place(32 * i, 64, 64, 32, cubeemptyword), cases[i].material);
    buildvertexarrays();
    run("genpvs 32");
    ASSERT_GT(viewcellcount(), 0) << pvsprinted();
    for(int i = 0; i < 4; i++)
        EXPECT_EQ(lookupviewcell(vec3(32 * i + 16, 80, 80)) >= 0, cases[i].viewcell) << "material " << cases[i].material;
    EXPECT_EQ(lookupviewcell(vec3(10, 10, 10)), -1) << "solid rock";
}

// ---------------------------------------------------------------------------
// Encoding and sharing

TEST_F(pvstest, onerecordcellsshareoneentry)
{
    blockworld(0, 0);
    pvsleafsize = 1024;
    std::string out = run("genpvs 0");
    // every open cube of side 32 above the ground is a view cell; each sees
    // everything at this resolution, so all share the one record
    ASSERT_NE(out.find("generated 1 unique view cells totaling 0.0 kB and averaging 9 B ("), std::string::npos) << out;
    EXPECT_EQ(records(0), leafrecord({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lookupviewcell(vec3(20, 20, 100)), 0);
    EXPECT_EQ(lookupviewcell(vec3(100, 100, 80)), 0);
    run("pvsstats");
    EXPECT_NE(pvsprinted().find("1 unique view cells totaling 0.0 kB and averaging 9 B"), std::string::npos);
}

TEST_F(pvstest, hiddenroomsleavetheframe)
{
    // a wall of rock across the world with pillars behind it, in an array of
    // their own that does not touch the world's sides
    makeworld(9, cubeemptyword);
    groundworld(9);
    for(int y = 0; y < 512; y += 32)
        for(int z = 256; z < 512; z += 32) place(64, y, z, 32, cubesolidword);
    for(int i = 0; i < 6; i++) place(160 + 16 * (i % 3), 136 + 16 * i, 256, 8, cubesolidword);
    vacubesize = 128;
    vacubemin = 1;
    buildvertexarrays();
    run("genpvs 64");
    ASSERT_GT(viewcellcount(), 0);
    camera.yaw = 90; // looking along +x, at the wall
    camera.pitch = 0;
    int drawn[2];
    for(int on = 0; on < 2; on++)
    {
        pvs = on;
        lookfrom(vec3(20, 200, 300));
        computevisibility(90, 70);
        drawn[on] = 0;
        for(vertexarray *va = visiblehead; va; va = va->nextvisible) drawn[on]++;
    }
    EXPECT_GT(drawn[1], 0);
    EXPECT_LT(drawn[1], drawn[0]) << "the arrays behind the wall are left out";
}

// ---------------------------------------------------------------------------
// The commands' limits

TEST_F(pvstest, worldstoolarge)
{
    makeworld(16, cubeemptyword);
    storeonecell(leafrecord({0, 0, 0, 0, 0, 0, 0, 0}));
    camera.pos = vec3(100, 100, 100);
    std::string out = run("genpvs 0; testpvs 0");
    EXPECT_EQ(out, "map is too large for PVS\nmap is too large for PVS\n");
    EXPECT_EQ(viewcellcount(), 1) << "the PVS stays";
    EXPECT_EQ(lockpvs, 0);
    EXPECT_EQ(pinnedpvs, nullptr);
}

// Workers that cannot start leave the jobs to the main thread.
TEST_F(pvstest, noworkersthemainthreadserves)
{
    blockworld(48, 48);
    pvsthreads = 1;
    run("genpvs 0");
    bytelist one = allbytes();
    int cells = viewcellcount();
    auto saved = pvsthreadstarter;
    pvsthreadstarter = [](int (*)(void *), void *) -> SDL_Thread * { return nullptr; };
    pvsthreads = 4;
    std::string out = run("genpvs 0");
    pvsthreadstarter = saved;
    EXPECT_NE(out.find("generated "), std::string::npos) << out;
    EXPECT_EQ(viewcellcount(), cells);
    EXPECT_EQ(allbytes().size(), one.size());
}

// ---------------------------------------------------------------------------
// Blockers and shafts, on node templates built by hand

namespace
{
    typedef std::array<int, 6> boxsix;

    visnode handleaf(bool hidden, const uint8_t solid[3] = nullptr)
    {
        visnode n;
        for(int a = 0; a < 3; a++) n.solid[a] = solid ? solid[a] : 0xFF;
        n.flags = hidden ? visnodehidden : 0;
        n.firstchild = 0;
        return n;
    }

    // A template made by hand: node 0 is the root; split gives a node eight
    // leaf children, hidden where the mask has a bit.
    struct handtree
    {
        std::vector<visnode> nodes{handleaf(false)};

        int split(int i, int hiddenmask)
        {
            int first = int(nodes.size());
            for(int k = 0; k < 8; k++) nodes.push_back(handleaf((hiddenmask >> k) & 1));
            nodes[i].firstchild = first;
            return first;
        }
        void use() const
        {
            visnodes.shrink(0);
            for(const visnode &n : nodes) visnodes.append(n);
        }
    };

    // The search of one view cell over the template, started as computeviewcell
    // starts it; the blockers it used are read back from the recent ring.
    struct cellsearch
    {
        pvsbuilder b{visnodes.length};

        explicit cellsearch(const boxsix &cell)
        {
            for(int a = 0; a < 6; a++) b.cellbox[a] = uint16_t(cell[a]);
            memcpy(b.nodes, visnodes.data, sizeof(visnode) * size_t(visnodes.length));
        }
        void remember(const boxsix &box)
        {
            for(int a = 0; a < 6; a++) b.recentblockers[b.recentnext][a] = uint16_t(box[a]);
            b.recentnext = (b.recentnext + 1) & 31;
            b.recentcount++;
        }
        std::vector<boxsix> run()
        {
            int before = b.recentcount;
            findblockers(b, b.nodes[0], ivec3(0, 0, 0), worldspan);
            std::vector<boxsix> used;
            for(int i = before; i < b.recentcount; i++)
            {
                boxsix r;
                for(int a = 0; a < 6; a++) r[a] = b.recentblockers[i][a];
                used.push_back(r);
            }
            return used;
        }
    };

    // a world of side 16: the root's children are 8-cubes, the solid ones given by hand
    handtree sixteen(const std::vector<std::pair<int, std::array<uint8_t, 3>>> &solids)
    {
        worldbits = 4;
        worldspan = 16;
        handtree t;
        int first = t.split(0, 0);
        for(const auto &s : solids) t.nodes[first + s.first] = handleaf(false, s.second.data());
        t.use();
        return t;
    }

    std::string boxtext(const boxsix &b)
    {
        std::string s;
        for(int v : b) s += std::to_string(v) + " ";
        return s;
    }
}

TEST_F(pvstest, blockersgrowandthicken)
{
    const std::array<uint8_t, 3> full = {0x80, 0x80, 0x80};
    const boxsix corner = {0, 0, 0, 4, 4, 4};
    struct
    {
        const char *what;
        std::vector<std::pair<int, std::array<uint8_t, 3>>> solids; // child index, solid box
        boxsix cell, first;
        size_t used;
    } cases[] = {
        // one unit wide on each axis in turn: still a blocker, the whole box
        {"one unit along x", {{1, {0x10, 0x80, 0x80}}}, corner, {8, 0, 0, 9, 8, 8}, 1},
        {"one unit along y", {{1, {0x80, 0x10, 0x80}}}, corner, {8, 0, 0, 16, 1, 8}, 1},
        {"one unit along z", {{1, {0x80, 0x80, 0x10}}}, corner, {8, 0, 0, 16, 8, 1}, 1},
        // thickened away from a cell whose side passes the blocker's edge...
        {"thickened", {{1, full}}, {0, 4, 0, 4, 12, 4}, {8, 0, 0, 16, 8, 8}, 1},
        // ...but one unit thick when the cell overlaps the blocker's slab (and
        // on every other face: each of the six blockers is a single layer)
        {"the cell overlaps the slab", {{1, full}}, {4, 4, 0, 12, 12, 4}, {8, 0, 0, 9, 8, 8}, 6},
        // a wall over four 8-cubes grows across them and stops at the world's sides
        {"a wall to the world's sides", {{1, {0x10, 0x80, 0x80}}, {3, {0x10, 0x80, 0x80}}, {5, {0x10, 0x80, 0x80}}, {7, {0x10, 0x80, 0x80}}},
         corner, {8, 0, 0, 9, 16, 16}, 1},
    };
    for(auto &c : cases)
    {
        sixteen(c.solids);
        cellsearch s(c.cell);
        std::vector<boxsix> used = s.run();
        ASSERT_FALSE(used.empty()) << c.what;
        EXPECT_EQ(boxtext(used[0]), boxtext(c.first)) << c.what;
        EXPECT_EQ(used.size(), c.used) << c.what;
        // no probe past the world's sides blocks: every blocker stays inside it
        for(const boxsix &b : used)
        {
            int layers = 0;
            for(int a = 0; a < 3; a++)
            {
                EXPECT_GE(b[a], 0) << c.what;
                EXPECT_LE(b[a + 3], worldspan) << c.what;
                layers += b[a + 3] - b[a] == 1;
            }
            if(c.used == 6) { EXPECT_GE(layers, 1) << c.what << ": " << boxtext(b); }
        }
    }
    visnodes.shrink(0);
}

TEST_F(pvstest, recentblockersarenotusedagain)
{
    const boxsix cell = {0, 0, 0, 4, 4, 4}, blocker = {8, 0, 0, 16, 1, 8};
    struct
    {
        const char *what;
        boxsix remembered;
        size_t used;
    } cases[] = {
        {"equal to a recent blocker", blocker, 0},
        {"inside a recent blocker", {0, 0, 0, 16, 16, 16}, 0},
        {"one unit beyond a recent blocker", {8, 0, 0, 16, 1, 7}, 1},
        {"a recent blocker elsewhere", {0, 8, 8, 4, 12, 12}, 1},
    };
    for(auto &c : cases)
    {
        sixteen({{1, {0x80, 0x10, 0x80}}});
        cellsearch s(cell);
        s.remember(c.remembered);
        std::vector<boxsix> used = s.run();
        ASSERT_EQ(used.size(), c.used) << c.what;
        if(c.used)
        {
            EXPECT_EQ(boxtext(used[0]), boxtext(blocker)) << c.what;
        }
    }
    visnodes.shrink(0);
}

TEST_F(pvstest, shaftsides)
{
    const int open = 0xFFFF;
    struct
    {
        const char *what;
        int blocker[6];
        uint16_t cell[6];
        boxsix box;
        int planes;
    } cases[] = {
        // flush on y and z: those sides give neither planes nor margins
        {"flush sides", {20, 0, 0, 21, 10, 10}, {0, 0, 0, 10, 10, 10}, {21, 0, 0, open, 10, 10}, 0},
        // wider than the cell on both sides of y: open to the world on y
        {"open on y", {20, 0, 0, 21, 100, 10}, {0, 10, 0, 10, 20, 10}, {21, 0, 0, open, open, 10}, 2},
        {"smaller than the cell", {20, 2, 2, 21, 8, 8}, {0, 0, 0, 10, 10, 10}, {21, 3, 3, open, 7, 7}, 4},
        {"off a corner", {20, 20, 2, 21, 21, 8}, {0, 0, 0, 10, 10, 10}, {21, 21, 3, open, open, 7}, 6},
        {"below the cell", {0, 0, 0, 10, 10, 2}, {0, 0, 20, 10, 10, 30}, {0, 0, 0, 10, 10, 1}, 0},
    };
    for(auto &c : cases)
    {
        cullshaft s;
        buildshaft(c.blocker, c.cell, s);
        boxsix box;
        for(int a = 0; a < 6; a++) box[a] = s.box[a];
        EXPECT_EQ(boxtext(box), boxtext(c.box)) << c.what;
        EXPECT_EQ(s.planecount, c.planes) << c.what;
        // every plane passes through an edge of the cell and an edge of the blocker
        for(int i = 0; i < s.planecount; i++)
        {
            const edgeplane &p = s.planes[i];
            int da = p.neara % 3, db = p.nearb % 3;
            bool through = false;
            for(int ci = 0; ci < 2 && !through; ci++)
                for(int cj = 0; cj < 2 && !through; cj++)
                    through = p.a * c.cell[da + 3 * ci] + p.b * c.cell[db + 3 * cj] + p.c == 0;
            EXPECT_TRUE(through) << c.what << " plane " << i;
        }
    }
}

// A shaft against a node's eight children at once gives what it gives each
// child alone: outside, or the tests the child lies across (none: inside).
TEST(pvsunit, childrenclassifiedatonce)
{
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    int seen[3] = {0, 0, 0}; // outside, across, inside
    for(int shaft = 0; shaft < 200; shaft++)
    {
        int B[6];
        uint16_t C[6];
        for(int a = 0; a < 3; a++)
        {
            int c = next(3000), b = next(3000);
            C[a] = uint16_t(c);
            C[a + 3] = uint16_t(c + 1 + next(64));
            B[a] = b;
            B[a + 3] = b + 1 + next(shaft & 1 ? 600 : 40);
            if(shaft & 2)
            {
                // the box's sides on the nodes' corners
                B[a] = next(180) * 16 + 15;
                B[a + 3] = B[a] + 2 + next(40) * 16;
            }
        }
        cullshaft s;
        buildshaft(B, C, s);
        cubeshaft t(s);
        for(int node = 0; node < 200; node++)
        {
            int size = 16 << next(7), half = size / 2, span = 4096 / size;
            ivec3 o(next(span) * size, next(span) * size, next(span) * size);
            int tests = cubeshaft::alltests, parentacross;
            if(node & 1 && t.classify(o, size, tests, parentacross) == cubeshaft::across) tests = parentacross;
            int children = node & 2 ? 0xFF : next(256), across[8];
            int out = t.classifychildren(o, half, tests, children, across);
            for(int k = 0; k < 8; k++)
            {
                if(!(children >> k & 1)) continue;
                int alone;
                int where = t.classify(childorigin(o, k, half), half, tests, alone);
                seen[where]++;
                ASSERT_EQ(where == cubeshaft::outside, (out >> k & 1) != 0) << "shaft " << shaft << " node " << node << " child " << k;
                if(where != cubeshaft::outside) ASSERT_EQ(across[k], alone) << "shaft " << shaft << " node " << node << " child " << k;
            }
        }
    }
    // the cases reach every outcome
    for(int n : seen) EXPECT_GT(n, 100);
}

// ---------------------------------------------------------------------------
// Encoding, through computeviewcell on templates with hidden parts set by hand

namespace
{
    bytelist cellbytes(int leafsize)
    {
        pvsleafsize = leafsize;
        pvsbuilder b(visnodes.length);
        computeviewcell(b, ivec3(0, 0, 0), 16);
        return bytelist(b.output.data, b.output.data + b.output.length);
    }

    bytelist ninebytes(uint8_t first, uint8_t rest) { return {first, rest, rest, rest, rest, rest, rest, rest, rest}; }

    // root children 0..3 hidden, child 4's first child with mixed leaves
    void mixedtree(handtree &t)
    {
        int first = t.split(0, 0x0F);
        t.split(t.split(first + 4, 0), 0x55);
    }
}

TEST_F(pvstest, encodings)
{
    const bytelist visible = ninebytes(0xFF, 0x00), hidden = ninebytes(0xFF, 0xFF);
    struct
    {
        const char *what;
        void (*build)(handtree &);
        int leafsize;
        bytelist bytes;
    } cases[] = {
        {"nothing hidden", [](handtree &t) { t.split(t.split(0, 0) + 3, 0); }, 1, visible},
        {"everything hidden", [](handtree &t) { t.split(0, 0xFF); }, 1, hidden},
        {"everything hidden, one level down", [](handtree &t) { t.split(t.split(0, 0x7F) + 7, 0xFF); }, 1, hidden},
        {"leaves at the world's size", mixedtree, 1024, visible},
        {"leaves at half the world", mixedtree, 512, leafrecord({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        // a node of leaves is a byte of its parent's record; above it, records
        {"two records", mixedtree, 1,
         {0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0x55, 0, 0, 0, 0, 0, 0, 0}},
    };
    for(auto &c : cases)
    {
        handtree t;
        c.build(t);
        t.use();
        EXPECT_EQ(cellbytes(c.leafsize), c.bytes) << c.what;
    }
    visnodes.shrink(0);
}

// An inner child whose record would lie 256 or more records on is stored as visible.
TEST_F(pvstest, farchildrenarestoredvisible)
{
    // root children 0..4 each hold 73 records (themselves, 8 children and 64
    // grandchildren whose children are nodes of mixed leaves); 5..7 are hidden
    handtree t;
    int first = t.split(0, 0xE0);
    for(int k = 0; k < 5; k++)
    {
        int children = t.split(first + k, 0);
        for(int j = 0; j < 8; j++)
        {
            int grandchildren = t.split(children + j, 0);
            for(int g = 0; g < 8; g++)
            {
                int below = t.split(grandchildren + g, 0);
                for(int h = 0; h < 8; h++) t.split(below + h, 0x0F);
            }
        }
    }
    t.use();
    bytelist out = cellbytes(1);
    ASSERT_EQ(out.size(), size_t(pvsrecordsize * (1 + 4 * 73)));
    EXPECT_EQ(bytelist(out.begin(), out.begin() + 9), (bytelist{0xF0, 1, 74, 147, 220, 0, 0xFF, 0xFF, 0xFF}));
    visnodes.shrink(0);
}

TEST_F(pvstest, waterbytes)
{
    // plane i's surface lies in the visible octant 0 unless the case hides it
    // in octant 7; plane 9 has a second surface, always in sight
    handtree t;
    t.split(0, 0x80);
    t.use();
    matface shown = {}, behind = {};
    shown.origin = ivec3(8, 8, 100);
    behind.origin = ivec3(520, 520, 600);
    shown.ext1 = shown.ext2 = behind.ext1 = behind.ext2 = 8;
    shown.orient = behind.orient = 5;
    shown.material = behind.material = materialwater;
    struct
    {
        std::vector<int> hidden;
        uint32_t mask;
        int bytes;
    } cases[] = {
        {{}, 0, 0}, {{0}, 0x1, 1}, {{7}, 0x80, 1}, {{8}, 0x100, 2}, {{7, 8}, 0x180, 2}, {{9}, 0, 0}, {{31}, 0x80000000u, 4},
    };
    for(auto &c : cases)
    {
        pvswaterplanecount = maxwaterplanes;
        for(int i = 0; i < maxwaterplanes; i++)
        {
            pvswaterplane &p = pvswaterplanes[i];
            p.height = 100 + i;
            p.surfaces.shrink(0);
            bool hide = std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end();
            p.surfaces.append(hide ? &behind : &shown);
            if(i == 9) p.surfaces.append(&shown);
        }
        pvsbuilder b(visnodes.length);
        computeviewcell(b, ivec3(0, 0, 0), 16);
        EXPECT_EQ(b.watermask, c.mask) << c.bytes;
        EXPECT_EQ(b.waterbytes, c.bytes) << c.mask;
    }
    for(pvswaterplane &p : pvswaterplanes) p.surfaces.shrink(0);
    pvswaterplanecount = 0;
    visnodes.shrink(0);
}
