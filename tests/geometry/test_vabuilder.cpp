/*
 * Feeds vertices, faces and border sky to the vertex array builder and checks counts, batches and
 * stored data. Faces gather in the global vabuild, and makearray turns them into a vertexarray
 * whose batches each hold six triangle lists, leaving the builder empty for the next one. Build
 * positions are eighths of a world unit, so 128 means 16 units. Settings such as renderpath and
 * shadowdir must be set before emitting, which already updates the receiver box. Tests that look
 * at stored vertices or indices call flushpendingvbos first.
 */
#include "tests/geometry/vafixture.h"

using vabuilders = vatest;

// the indices of list j of a batch, as stored (client copy)
static const uint16_t *batchlist(const vertexarray *va, int b, int j, int &count)
{
    // Batches follow one another in the index data, and listends[5] is a batch's total because the
    // ends run on through the six lists. With ends 12, 12, 24, list 1 is empty and list 2 covers
    // 12 to 23.
    int first = 0;
    for(int i = 0; i < b; i++) first += va->batches[i].listends[5];
    int start = j ? va->batches[b].listends[j - 1] : 0;
    count = va->batches[b].listends[j] - start;
    return (const uint16_t *)va->indexdata + first + start;
}

TEST_F(vabuilders, verticesaresharedonlywhenequal)
{
    buildvertex a = {8, 16, 24, 100, 200, {128, 128, 128}};
    buildvertex samepos = a, otheru = a, othernormal = a;
    otheru.u = 101;
    othernormal.n[2] = 127;
    int ia = addbuildvertex(a);
    EXPECT_EQ(addbuildvertex(samepos), ia);
    EXPECT_NE(addbuildvertex(otheru), ia);
    EXPECT_NE(addbuildvertex(othernormal), ia);
    EXPECT_EQ(vabuild.vertices.length, 3);

    // two squares side by side share the corners of their common edge
    resetbuilder();
    emitsquare(4, 0, 0, 0, 64, 3);
    emitsquare(4, 64, 0, 0, 64, 3);
    EXPECT_EQ(vabuild.vertices.length, 6);
    EXPECT_EQ(vabuild.trianglecount, 4);
}

TEST_F(vabuilders, afullvertexlistdropsthefaceonly)
{
    // Splitting i into a low and a high byte makes each position unique, so nothing is merged and
    // the returned index equals i.
    for(int i = 0; i < 65535; i++)
    {
        buildvertex v = {uint16_t(i & 255), uint16_t(i >> 8), 7, 0, 0, {128, 128, 128}};
        ASSERT_EQ(addbuildvertex(v), i);
    }
    buildvertex known = {3, 2, 7, 0, 0, {128, 128, 128}}, fresh = {3, 2, 8, 0, 0, {128, 128, 128}};
    // A full list still finds a vertex it holds: x = 3, y = 2 went in at i = 515. A new one gets
    // -1.
    EXPECT_EQ(addbuildvertex(known), 2 * 256 + 3);
    EXPECT_EQ(addbuildvertex(fresh), -1);
    emitsquare(4, 1000, 1000, 1000, 8, 3);
    EXPECT_EQ(vabuild.trianglecount, 0);
    EXPECT_EQ(vabuild.vertices.length, 65535);
}

TEST_F(vabuilders, degeneratetrianglesareskipped)
{
    renderpath = pathglsl;
    shadowdir = vec3(0, 0, 1);
    // Quads are split along corners 0 and 2. Here these coincide, so both triangles have no area
    // and no facing can be derived.
    facecorners4 collapsed = {{0, 0, 0}, {64, 0, 0}, {0, 0, 0}, {0, 64, 0}};
    EXPECT_EQ(shadowfacing(collapsed), 0);
    // corner 1 on corner 0: the first triangle goes, the second stays
    facecorners4 c = {{0, 0, 0}, {0, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    emitface(5, c, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(vabuild.trianglecount, 1);
    vertexarray *va = makearray(0, 0, 0, 16);
    ASSERT_EQ(va->batchcount, 1);
    EXPECT_EQ(va->batches[0].listends[5], 3);
}

// a batch's list ends are 16-bit counts: a batch never stores more than they hold
TEST_F(vabuilders, abatchstopsatwhatitscountshold)
{
    // Three axes of 64 x 63 squares with six indices each give 72576 indices. Shared corners keep
    // the vertex count far below its own limit, so the index limit is the one reached.
    for(int o = 0; o < 6; o += 2)
        for(int i = 0; i < 64; i++)
            for(int j = 0; j < 63; j++)
            {
                int p[3] = {0, 0, 0};
                p[(o / 2 + 1) % 3] = 8 * i;
                p[(o / 2 + 2) % 3] = 8 * j;
                emitsquare(o, p[0], p[1], p[2], 8, 3);
            }
    ASSERT_GT(vabuild.trianglecount * 3, 65535);
    vertexarray *va = makearray(0, 0, 0, 512);
    flushpendingvbos(-1);
    ASSERT_EQ(va->batchcount, 1);
    const texbatch &b = va->batches[0];
    for(int j = 1; j < 6; j++) EXPECT_GE(b.listends[j], b.listends[j - 1]) << j;
    // 65535 is divisible by three, so the cut falls between triangles. The x and y lists take
    // 48384 indices, leaving room for 17151 of the z list's 24192.
    EXPECT_EQ(b.listends[5], 65535);
    EXPECT_EQ(va->trianglecount * 3, 65535);
    uint16_t *idx;
    uint8_t *verts;
    ASSERT_TRUE(readvertexarray(va, idx, verts));
    // the last index stored is the last of the z list that was cut short
    EXPECT_GE(idx[65534], b.listlow[4]);
    EXPECT_LE(idx[65534], b.listhigh[4]);
    delete[] idx;
    delete[] verts;
}

TEST_F(vabuilders, skyfacesgotothesky)
{
    emitsquare(5, 0, 0, 80, 64, 0);
    emitsquare(5, 64, 0, 160, 64, 0);
    // Slot 0 makes a face sky. Its direction is cleared from 0x3F, here bit 5, and its indices go
    // to a separate list that does not count as triangles.
    EXPECT_EQ(vabuild.skyfacemask, 0x1F);
    EXPECT_EQ(vabuild.explicitskyindices.length, 12);
    EXPECT_EQ(vabuild.trianglecount, 0);
    vertexarray *va = makearray(0, 0, 4096, 32);
    EXPECT_EQ(va->batchcount, 0);
    EXPECT_EQ(va->explicitskycount, 12);
    EXPECT_EQ(va->skyfloor, 4096 + 10);
    EXPECT_EQ(va->trianglecount, 0);
}

TEST_F(vabuilders, facesgotothelistsoftheiraxisandfacing)
{
    // fixed function: the first list of each axis
    for(int o = 0; o < 6; o++) emitsquare(o, 0, 0, 0, 64, 3);
    vertexarray *va = makearray(0, 0, 0, 16);
    ASSERT_EQ(va->batchcount, 1);
    // Both directions of an axis share one list, 2 * 6 indices. The second list of each pair is
    // empty: it repeats the previous end and keeps the inverted range 0xFFFF to 0.
    const uint16_t ends[6] = {12, 12, 24, 24, 36, 36};
    for(int j = 0; j < 6; j++) EXPECT_EQ(va->batches[0].listends[j], ends[j]) << j;
    EXPECT_EQ(va->batches[0].listlow[1], 0xFFFF);
    EXPECT_EQ(va->batches[0].listhigh[1], 0);

    // with shaders a face lit by the shadow light goes to the facing list and
    // widens the receiver box
    renderpath = pathglsl;
    shadowdir = vec3(0, 0, 1);
    emitsquare(5, 8, 16, 24, 64, 3);
    facecorners4 away; // wound the other way round: turned away
    square(4, 0, 0, 0, 64, away);
    std::swap(away[1], away[3]);
    emitface(4, away, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(receivermin[0], 8);
    EXPECT_EQ(receivermax[1], 16 + 64);
    // The face turned away lies at z = 0; had it widened the box, this would be 0.
    EXPECT_EQ(receivermin[2], 24);
    EXPECT_EQ(receivermax[2], 24);
    va = makearray(0, 0, 0, 16);
    ASSERT_EQ(va->batchcount, 1);
    const uint16_t shaded[6] = {0, 0, 0, 0, 6, 12};
    for(int j = 0; j < 6; j++) EXPECT_EQ(va->batches[0].listends[j], shaded[j]) << j;
}

TEST_F(vabuilders, batchesfollowslotandlightmaporder)
{
    emitsquare(4, 0, 0, 0, 8, 7);
    emitsquare(4, 16, 0, 0, 8, 3);
    emitsquare(4, 32, 0, 0, 8, 5);
    lightsurface bright = {{0}, 0, 0, 0, 0, lmidbright};
    emitsquare(4, 48, 0, 0, 8, 3, &bright);
    vertexarray *va = makearray(0, 0, 0, 16);
    flushpendingvbos(-1);
    ASSERT_EQ(va->batchcount, 4);
    const int slots[4] = {3, 3, 5, 7}, lightmaps[4] = {0, lmidbright, 0, 0};
    int total = 0;
    for(int i = 0; i < 4; i++)
    {
        EXPECT_EQ(va->batches[i].slotindex, slots[i]);
        EXPECT_EQ(va->batches[i].lightmapid, lightmaps[i]);
        total += va->batches[i].listends[5];
    }
    EXPECT_EQ(total, va->trianglecount * 3);
    int n;
    // Sorting moves batches, not vertices: slot 5 was the third square emitted, so its vertices
    // are still 8 to 11.
    const uint16_t *list = batchlist(va, 2, 4, n);
    ASSERT_EQ(n, 6);
    for(int i = 0; i < n; i++) EXPECT_TRUE(list[i] >= 8 && list[i] < 12);
    EXPECT_EQ(va->batches[2].listlow[4], 8);
    EXPECT_EQ(va->batches[2].listhigh[4], 11);
}

// a baked page of 512 x 512 in texture 6, whose ambient lumel is at (3, 0) or missing
struct ambientworld
{
    // Filling up to six entries puts the new texture at index 6, the number lmtex refers to. The
    // list must not be longer than six beforehand, which is why the destructor empties it.
    ambientworld(int ambientx)
    {
        while(lightmapgltextures.length < 6) lightmapgltextures.appendnew();
        lightmapgltexture &t = lightmapgltextures.appendnew();
        t.texw = t.texh = 512;
        t.ambientx = ambientx;
        t.ambienty = ambientx < 0 ? -1 : 0;
        lmpage *p = new lmpage;
        p->lmtex = 6;
        p->lmoffsetx = p->lmoffsety = 0;
        lmpages.append(p);
    }
    ~ambientworld()
    {
        for(lmpage *p : lmpages) delete p;
        lmpages.shrink(0);
        lightmapgltextures.shrink(0);
    }
};

// Reads the lightmap coordinates of the array's i-th vertex. vertexdata starts at the shared
// range, hence vertexbase; offset 8 holds for short positions.
static void vertexuv(const vertexarray *va, int i, int16_t uv[2])
{
    memcpy(uv, va->vertexdata + (va->vertexbase + i) * vertexformatsize() + 8, 4);
}

TEST_F(vabuilders, ambientfacesjoinalightmappedbatch)
{
    for(int withlumel = 0; withlumel < 2; withlumel++)
    {
        ambientworld world(withlumel ? 3 : -1);
        lightsurface lit = {{0}, 4, 4, 10, 20, lmidreserved};
        emitsquare(4, 0, 0, 0, 64, 5, &lit);
        emitsquare(4, 128, 0, 0, 64, 5); // no surface: ambient
        vertexarray *va = makearray(0, 0, 0, 16);
        flushpendingvbos(-1);
        int16_t uv[2];
        vertexuv(va, 0, uv);
        EXPECT_EQ(uv[0], 672); // ceil(10.5 * 32767 / 512)
        EXPECT_EQ(uv[1], 1312);
        if(withlumel)
        {
            // The ambient face takes the lumel's coordinates and so can use the lit face's
            // texture, saving a batch. Without a lumel it keeps lightmap 0, which sorts before 6.
            ASSERT_EQ(va->batchcount, 1);
            EXPECT_EQ(va->batches[0].lightmapid, 6);
            EXPECT_EQ(va->batches[0].listends[5], 12);
            vertexuv(va, 4, uv);
            EXPECT_EQ(uv[0], 224); // the lumel centre (3.5, 0.5)
            EXPECT_EQ(uv[1], 32);
        }
        else
        {
            ASSERT_EQ(va->batchcount, 2);
            EXPECT_EQ(va->batches[0].lightmapid, 0);
            EXPECT_EQ(va->batches[1].lightmapid, 6);
            vertexuv(va, 4, uv);
            EXPECT_EQ(uv[0], 0);
        }
        while(!vertexarrays.empty()) freevertexarray(vertexarrays.last(), false);
    }
}

TEST_F(vabuilders, alightmapwithoutpagegivesambient)
{
    ambientworld world(3);
    lightsurface missing = {{0}, 4, 4, 10, 20, lmidreserved + 5};
    emitsquare(4, 0, 0, 0, 64, 5, &missing);
    lmpages[0]->lmkind = 1; // a colour page without its direction page
    lightsurface unpaired = {{0}, 4, 4, 10, 20, lmidreserved};
    emitsquare(4, 64, 0, 0, 64, 6, &unpaired);
    // Neither id leads to a usable page, so both faces get zero coordinates and lightmap 0. The
    // lumel stays unused, as there is no lightmapped batch to join; the differing slots keep two
    // batches.
    for(const buildvertex &v : vabuild.vertices) EXPECT_TRUE(v.u == 0 && v.v == 0);
    vertexarray *va = makearray(0, 0, 0, 16);
    ASSERT_EQ(va->batchcount, 2);
    EXPECT_EQ(va->batches[0].lightmapid, 0);
    EXPECT_EQ(va->batches[1].lightmapid, 0);
}

TEST_F(vabuilders, tjointsfanthetriangle)
{
    // one t-joint halfway along edge 0 (corner 0 to corner 1) of a -z face
    tjoint j = {-1, 32, 4 * 4 + 0};
    // The -1 ends the chain, and the last field is face * 4 + edge, here 16. emitface takes the
    // index of the chain's first entry, or -1 for none.
    tjoints.append(j);
    facecorners4 c;
    square(4, 0, 0, 0, 64, c);
    emitface(4, c, 3, nullptr, nullptr, 0, 0);
    ASSERT_EQ(vabuild.vertices.length, 5);
    const buildvertex &q = vabuild.vertices[4];
    EXPECT_EQ(q.x, 32);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(vabuild.trianglecount, 3);
    vertexarray *va = makearray(0, 0, 0, 16);
    flushpendingvbos(-1);
    int n;
    const uint16_t *list = batchlist(va, 0, 4, n);
    // Triangle 0-1-2 becomes 2-0-4 and 4-1-2, both meeting in corner 2 with the winding kept.
    // Triangle 2-3-0 does not touch edge 0 and stays whole.
    const uint16_t expected[9] = {2, 0, 4, 4, 1, 2, 2, 3, 0};
    ASSERT_EQ(n, 9);
    for(int i = 0; i < 9; i++) EXPECT_EQ(list[i], expected[i]) << i;
}

TEST(borderfaces, openfacesontheworldborder)
{
    // A face is open when it lies on the world border and the cube does not fill it. The empty
    // cube at the origin touches three borders; at x = 1008 with size 16 it ends at 1024 and opens
    // face 1. Entries of out beyond n are not set, so out[0] is read when n is nonzero.
    worldspan = 1024;
    cube empty = makecube(cubeemptyword, cubeemptyword, cubeemptyword);
    cube solid = makecube(cubesolidword, cubesolidword, cubesolidword);
    cube halfx = makecube(0x40404040u, cubesolidword, cubesolidword); // +x pushed in
    struct { const cube *c; ivec3 o; int size; int n, first; } cases[] = {
        {&empty, ivec3(0, 0, 0), 16, 3, 0},
        {&empty, ivec3(1008, 16, 16), 16, 1, 1},
        {&empty, ivec3(16, 16, 16), 16, 0, -1},
        {&solid, ivec3(0, 0, 0), 16, 0, -1},
        {&halfx, ivec3(0, 16, 16), 16, 0, -1},  // full and flat at x = 0
        {&halfx, ivec3(1008, 16, 16), 16, 1, 1},
    };
    for(auto &t : cases)
    {
        int out[6];
        int n = openborderfaces(*t.c, t.o.x, t.o.y, t.o.z, t.size, out);
        EXPECT_EQ(n, t.n) << t.o.x;
        if(n)
        {
            EXPECT_EQ(out[0], t.first);
        }
    }
    EXPECT_TRUE(isfullboundaryface(halfx, 0));
    EXPECT_FALSE(isfullboundaryface(halfx, 1));
    EXPECT_FALSE(isfullboundaryface(empty, 0));
}

TEST_F(vabuilders, openborderrectanglesmergeintoonequad)
{
    cube empty = makecube(cubeemptyword, cubeemptyword, cubeemptyword);
    collectborderskyfaces(empty, ivec3(0, 16, 16), 16);
    collectborderskyfaces(empty, ivec3(0, 32, 16), 16);
    EXPECT_EQ(borderskyarea, 512);
    emitborderskyfaces(ivec3(0, 0, 0), 64);
    // The rectangles touch at y = 32 and have the same z range, so one quad from y 16 to 48 covers
    // both. Unmerged they would take 12 indices.
    EXPECT_EQ(vabuild.borderskyindices.length, 6);
    ASSERT_EQ(vabuild.vertices.length, 4);
    for(const buildvertex &v : vabuild.vertices)
    {
        EXPECT_EQ(v.x, 0);
        EXPECT_TRUE(v.y == 128 || v.y == 384) << v.y;
        EXPECT_TRUE(v.z == 128 || v.z == 256) << v.z;
    }
    // Sky on the border at x = 0 faces inward, towards +x, so bit 1 is the one cleared.
    EXPECT_EQ(vabuild.skyfacemask, 0x3D);
    EXPECT_EQ(vabuild.skyfloor, 16);
    // the rectangles were used up
    emitborderskyfaces(ivec3(0, 0, 0), 64);
    EXPECT_EQ(vabuild.borderskyindices.length, 6);
}

TEST_F(vabuilders, borderskyleavesoutthecoveredpart)
{
    // solid on x 0..8: the -x face closes the border, -y and -z are half open
    cube halfx = makecube(0x40404040u, cubesolidword, cubesolidword);
    collectborderskyfaces(halfx, ivec3(0, 0, 0), 16);
    // Each half open side leaves 8 * 16 = 128 square units. The solid part ends at x = 8, which is
    // 64 in the vertices checked below.
    EXPECT_EQ(borderskyarea, 256);
    emitborderskyfaces(ivec3(0, 0, 0), 16);
    EXPECT_EQ(vabuild.borderskyindices.length, 12);
    for(const buildvertex &v : vabuild.vertices) EXPECT_GE(v.x, 64);
    vertexarray *va = makearray(0, 0, 0, 16);
    EXPECT_EQ(va->borderskycount, 12);
    EXPECT_EQ(va->borderskyarea, 256);
    EXPECT_EQ(va->batchcount, 0);
    EXPECT_EQ(va->skyfloor, 0);
}
