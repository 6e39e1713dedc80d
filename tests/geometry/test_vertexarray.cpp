/*
 * Follows vertex arrays from the stored vertex format through shared buffers and readback to
 * bounding boxes and the parent and child tree. makearray leaves its data pending,
 * flushpendingvbos puts what is pending into common buffers, and each freed array gives back one
 * use of them. Arrays in the same 4096 block share a vertex range, in which vertexbase marks where
 * each begins. Freeing must keep vertexarrays, rootvertexarrays, the tree links and the count in
 * worldstatcounters in step.
 */
#include <string>
#include <vector>
#include "tests/geometry/vafixture.h"
#include "engine/core/console.h"
#include "engine/world/map.h"
#include "engine/driver/mapinternal.h"

using vertexarrays_ = vatest;

static std::vector<std::string> capturedlines;
static void capturedebug(int category, const char *text)
{
    if(category == linedebug) capturedlines.push_back(text);
}

TEST_F(vertexarrays_, shortpositionsarecentredontheblock)
{
    nolights = 1;
    buildvertex v[3] = {{0, 0, 0, 0, 0, {128, 128, 128}},
                        {32767, 32767, 32767, 0, 0, {128, 128, 128}},
                        {32768, 32768, 32768, 0, 0, {128, 128, 128}}};
    // convertvertices writes with this stride, so it has to match the rows of out, and further
    // down those of f.
    ASSERT_EQ(vertexformatsize(), 16);
    int16_t out[3][8];
    convertvertices(v, 3, (uint8_t *)out, vec3(32768, 0, 0));
    // Shorts hold the position minus 32768, which fits 0 to 65535 into the signed range. The
    // origin passed in plays no part; floats have it added, in eighths.
    const int16_t expected[3] = {-32768, -1, 0};
    for(int i = 0; i < 3; i++)
    {
        for(int a = 0; a < 3; a++) EXPECT_EQ(out[i][a], expected[i]) << i;
        EXPECT_EQ(out[i][3], 0);
    }
    // floats are absolute eighths
    floatvtx = 1;
    ASSERT_EQ(vertexformatsize(), 20);
    float f[3][5];
    convertvertices(v, 3, (uint8_t *)f, vec3(32768, 0, 0));
    EXPECT_EQ(f[1][0], 32768.0f + 32767.0f);
    EXPECT_EQ(f[2][1], 32768.0f);
}

// Positions take 12 bytes as floats or 8 as shorts, lightmap coordinates and normal 4 each,
// diffuse coordinates 8. The fixed path with floats and lights thus needs 12 + 4 + 8 = 24.
// nolights removes the lightmap coordinates from the fixed path but not from the shader path. An
// offset of -1 means the format lacks that part.
TEST_F(vertexarrays_, formatscarryonlywhatthepathdraws)
{
    // the fixed path's diffuse coordinates are left zero for the first draw to fill
    struct { int path, nolights, floatvtx, size, lightoffset, normaloffset, coordoffset; } cases[] = {
        {pathglsl, 0, 1, 20, 12, 16, -1}, {pathglsl, 1, 0, 16, 8, 12, -1}, {pathfixed, 0, 1, 24, 12, -1, 16},
        {pathfixed, 0, 0, 20, 8, -1, 12}, {pathfixed, 1, 1, 20, -1, -1, 12}, {pathfixed, 1, 0, 16, -1, -1, 8},
    };
    buildvertex v = {8, 16, 24, 300, -5, {1, 2, 3}};
    for(auto &t : cases)
    {
        renderpath = t.path;
        nolights = t.nolights;
        floatvtx = t.floatvtx;
        ASSERT_EQ(vertexformatsize(), t.size);
        uint8_t out[24];
        // The fill exposes bytes left unwritten and acts as a guard behind the vertex. A 24-byte
        // vertex uses the whole buffer and has no guard byte to check.
        memset(out, 0xEE, sizeof(out));
        convertvertices(&v, 1, out, vec3(0, 0, 0));
        if(t.lightoffset >= 0)
        {
            int16_t uv[2];
            memcpy(uv, out + t.lightoffset, 4);
            EXPECT_EQ(uv[0], 300);
            EXPECT_EQ(uv[1], -5);
        }
        if(t.normaloffset >= 0)
        {
            const uint8_t n[4] = {1, 2, 3, 0};
            EXPECT_EQ(memcmp(out + t.normaloffset, n, 4), 0);
        }
        if(t.coordoffset >= 0)
        {
            EXPECT_EQ(diffusecoordoffset(), t.coordoffset);
            const uint8_t zero[8] = {};
            EXPECT_EQ(memcmp(out + t.coordoffset, zero, 8), 0);
        }
        if(t.size < 24)
        {
            EXPECT_EQ(out[t.size], 0xEE) << "wrote past the vertex";
        }
    }
}

TEST_F(vertexarrays_, arrayssharebuffersandablocksharesitsrangeuntilthelastisfreed)
{
    printvbo = 1;
    capturedlines.clear();
    consolecapture = capturedebug;
    emitsquare(4, 0, 0, 0, 128, 3);
    vertexarray *a = makearray(0, 0, 0, 16);
    emitsquare(4, 128, 0, 0, 128, 3);
    vertexarray *b = makearray(16, 0, 0, 16);
    // another 4096 block starts a range of its own in the same buffers
    emitsquare(4, 0, 0, 0, 128, 3);
    vertexarray *c = makearray(4096, 0, 0, 16);
    flushpendingvbos(-1);
    // Removed before the first ASSERT, which leaves the test on failure and would keep the hook
    // installed.
    consolecapture = nullptr;

    ASSERT_EQ(capturedlines.size(), 2u);
    char line[100];
    // a and b touch at x = 128, but corners are not shared between arrays, so three squares make
    // twelve vertices.
    snprintf(line, sizeof(line), "vbo %d: type 0, size %d, 3 uses", int(a->vertexbufferobject), 12 * vertexformatsize());
    EXPECT_EQ(capturedlines[0], line);
    snprintf(line, sizeof(line), "vbo %d: type 1, size 36, 3 uses", int(a->indexbuffer));
    EXPECT_EQ(capturedlines[1], line);

    EXPECT_EQ(a->vertexbuffer, b->vertexbuffer);
    EXPECT_NE(c->vertexbuffer, a->vertexbuffer);
    EXPECT_NE(c->vertexbuffer, 0u);
    EXPECT_EQ(c->vertexbufferobject, a->vertexbufferobject);
    EXPECT_EQ(c->indexbuffer, a->indexbuffer);
    EXPECT_EQ(a->vertexdata, b->vertexdata);
    EXPECT_EQ(c->vertexdata - a->vertexdata, 8 * vertexformatsize()); // after the eight vertices of a and b
    // b's vertices follow a's in the common range, and its low and high vertex include that base.
    // c counts from 0 again because its range is its own.
    EXPECT_EQ(b->vertexbase, 4);
    EXPECT_EQ(b->lowvertex, 4);
    EXPECT_EQ(b->highvertex, 7);
    EXPECT_EQ(c->vertexbase, 0);
    EXPECT_EQ(c->lowvertex, 0);
    EXPECT_EQ(b->indexdata - a->indexdata, 12); // six indices after a's
    EXPECT_EQ(c->indexdata - b->indexdata, 12);
    EXPECT_EQ(((const uint16_t *)b->indexdata)[0] >= 4, true);
    EXPECT_EQ(((const uint16_t *)c->indexdata)[0] < 4, true); // from its own range's start

    uint32_t shared = a->vertexbufferobject;
    ASSERT_EQ(vbousecount(shared), 3);
    freevertexarray(a, false);
    EXPECT_EQ(vbousecount(shared), 2);
    uint16_t *idx;
    uint8_t *verts;
    // b stays readable although a is gone, since the buffers last until their final use is
    // dropped. The vertices returned start at b's own first one while the indices keep the base,
    // so index 4 means entry 0 of verts. On success the caller must delete[] both.
    ASSERT_TRUE(readvertexarray(b, idx, verts));
    EXPECT_EQ(idx[0], 4); // stored indices include the base
    EXPECT_EQ(((int16_t *)verts)[0], 128 - 32768);
    delete[] idx;
    delete[] verts;
    ASSERT_TRUE(readvertexarray(c, idx, verts));
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(((int16_t *)verts)[0], -32768);
    delete[] idx;
    delete[] verts;
    freevertexarray(b, false);
    EXPECT_EQ(vbousecount(shared), 1);
    freevertexarray(c, false);
    EXPECT_EQ(vbousecount(shared), 0);
    dropvbo(shared); // gone already: nothing happens
    dropvbo(123456);
}

TEST_F(vertexarrays_, readbackneedstexturedgeometry)
{
    emitsquare(5, 0, 0, 64, 128, 0); // sky only
    vertexarray *sky = makearray(0, 0, 0, 16);
    flushpendingvbos(-1);
    EXPECT_NE(sky->vertexbuffer, 0u);
    EXPECT_NE(sky->vertexbufferobject, 0u);
    EXPECT_NE(sky->skyindexbuffer, 0u);
    uint16_t *idx = nullptr;
    uint8_t *verts = nullptr;
    // The sky has buffers, but readback refuses an array without textured triangles and leaves the
    // pointers as they were, so there is nothing to delete.
    EXPECT_FALSE(readvertexarray(sky, idx, verts));
    EXPECT_EQ(idx, nullptr);
    EXPECT_EQ(verts, nullptr);
}

TEST_F(vertexarrays_, theobjexportdecodesworldpositions)
{
    for(int fv = 0; fv < 2; fv++)
    {
        floatvtx = fv;
        emitsquare(4, 0, 0, 0, 8, 3);
        // Takes vertices 0 to 3 of the block, so the array under test starts at 4 and a forgotten
        // vertexbase would show.
        makearray(4096 + 16, 0, 0, 16);
        emitsquare(4, 8, 16, 4, 12, 3);
        vertexarray *va = makearray(4096 + 32, 0, 0, 16);
        flushpendingvbos(-1);
        dynarray<vec3> pos;
        dynarray<uint16_t> idx;
        int first = -1;
        ASSERT_TRUE(objvertexarray(vertexarrays.find(va), pos, idx, first));
        EXPECT_EQ(first, 4);
        ASSERT_EQ(pos.length, 4);
        // Positions count from the 4096 block, not from the array's corner at 4128: 8 eighths give
        // 4096 + 1. Corner 2 is 12 eighths further, at 20 / 8 = 2.5.
        EXPECT_EQ(pos[0], vec3(4097, 2, 0.5f)) << fv;
        EXPECT_EQ(pos[2], vec3(4098.5f, 3.5f, 0.5f)) << fv;
        ASSERT_EQ(idx.length, 6);
        for(uint16_t i : idx) EXPECT_TRUE(i >= 4 && i < 8);
        EXPECT_FALSE(objvertexarray(vertexarrays.length, pos, idx, first));
        while(!vertexarrays.empty()) freevertexarray(vertexarrays.last(), false);
    }
}

TEST_F(vertexarrays_, boundsarekeptuntilforced)
{
    vertexarray parent, child;
    parent.cellorigin = ivec3(0, 0, 0);
    parent.cellsize = 64;
    parent.geometrymin = ivec3(8, 8, 8);
    parent.geometrymax = ivec3(16, 16, 16);
    parent.volumemin = ivec3(64, 4, 64);
    parent.volumemax = ivec3(0, 20, 0); // an empty volume box widens nothing
    child.geometrymin = ivec3(32, 32, 0);
    child.geometrymax = ivec3(48, 40, 8);
    child.volumemin = ivec3(64, 64, 64);
    parent.children.append(&child);
    child.parent = &parent;

    refreshvabounds(&parent, false);
    // Boxes are merged axis by axis. In x and z the volume box is inverted and changes nothing,
    // while its y minimum supplies the 4; the child supplies z = 0.
    EXPECT_EQ(parent.boundsmin, ivec3(8, 4, 0));
    EXPECT_EQ(parent.boundsmax, ivec3(48, 40, 16));
    EXPECT_EQ(child.boundsmin, ivec3(32, 32, 0));

    child.geometrymax = ivec3(60, 40, 8);
    // Bounds already computed are kept, so the child's new 60 goes unnoticed. A forced refresh
    // also recomputes the children, whose boxes the parent needs.
    refreshvabounds(&parent, false);
    EXPECT_EQ(parent.boundsmax, ivec3(48, 40, 16));
    EXPECT_EQ(child.boundsmax, ivec3(48, 40, 8));
    refreshvabounds(&parent, true);
    EXPECT_EQ(child.boundsmax, ivec3(60, 40, 8));
    EXPECT_EQ(parent.boundsmax, ivec3(60, 40, 16));

    // map models widen the box; the entity links mark it stale
    cubeentlists l;
    l.mmbbmin = ivec3(2, 2, 2);
    l.mmbbmax = ivec3(70, 3, 3);
    // A set added twice is held once: one removal below empties the list and leaves modellists
    // null, and a second does nothing. Adding does not mark the array stale, so vamarkstale must
    // come before the unforced refresh.
    vaaddmodelset(&parent, &l);
    vaaddmodelset(&parent, &l);
    EXPECT_FALSE(vaisstale(&parent));
    vamarkstale(&parent);
    EXPECT_TRUE(vaisstale(&parent));
    refreshvabounds(&parent, false);
    EXPECT_EQ(parent.boundsmin, ivec3(2, 2, 0));
    EXPECT_EQ(parent.boundsmax, ivec3(70, 40, 16));
    varemovemodelset(&parent, &l);
    EXPECT_EQ(parent.modellists, nullptr);
    varemovemodelset(&parent, &l);
}

// bit 7: the sky surfaces of the array stay inside its box on every side they show
TEST(vertexarraybounds, skybitsevenmarksskyinsidethebox)
{
    // The cell spans 0 to 64. For mask 0x01 the box must start at x = 0 and cover y and z fully;
    // reaching x = 10 is then enough and 0x80 is added, giving 0x81. A y maximum of 63 leaves a
    // gap and the bit stays off. Without border sky the box does not matter, and an empty mask
    // stays 0.
    struct { int mask, bordersky; ivec3 bmin, bmax; int expected; } cases[] = {
        {0, 6, ivec3(0, 0, 0), ivec3(64, 64, 64), 0},
        {0x3E, 0, ivec3(10, 10, 10), ivec3(20, 20, 20), 0xBE}, // explicit sky only
        {0x01, 6, ivec3(0, 0, 0), ivec3(10, 64, 64), 0x81},    // -x needs the low x side only
        {0x01, 6, ivec3(1, 0, 0), ivec3(64, 64, 64), 0x01},
        {0x01, 6, ivec3(0, 0, 0), ivec3(64, 63, 64), 0x01},    // y not covered
        {0x02, 6, ivec3(0, 0, 0), ivec3(63, 64, 64), 0x02},
        {0x30, 6, ivec3(0, 0, 0), ivec3(64, 64, 64), 0xB0},
        {0x34, 6, ivec3(0, 0, 1), ivec3(64, 64, 64), 0x34},   // y passes, z fails
    };
    for(auto &t : cases)
    {
        vertexarray va;
        va.cellorigin = ivec3(0, 0, 0);
        va.cellsize = 64;
        va.geometrymin = t.bmin;
        va.geometrymax = t.bmax;
        // Inverted on each axis, so the geometry alone decides the box.
        va.volumemin = ivec3(64, 64, 64);
        va.volumemax = ivec3(0, 0, 0);
        va.skyfacemask = t.mask;
        va.borderskycount = t.bordersky;
        refreshvabounds(&va, true);
        EXPECT_EQ(va.skyfacemask, t.expected) << std::hex << t.mask;
    }
}

TEST_F(vertexarrays_, freeingpassesthechildrenon)
{
    vertexarray *top = makearray(0, 0, 0, 64), *mid = makearray(0, 0, 0, 32), *sib = makearray(32, 0, 0, 32),
                *low = makearray(0, 0, 0, 16);
    rootvertexarrays.append(top);
    adopt(top, mid);
    adopt(top, sib);
    adopt(mid, low);
    int count = worldstatcounters.vacount;

    freevertexarray(mid, true);
    EXPECT_EQ(low->parent, top);
    ASSERT_EQ(top->children.length, 2);
    // low is appended after mid has been taken out, so sib moves to the front.
    EXPECT_EQ(top->children[0], sib);
    EXPECT_EQ(top->children[1], low);
    EXPECT_EQ(vertexarrays.find(mid), -1);
    EXPECT_EQ(worldstatcounters.vacount, count - 1);

    // a freed root leaves its children without a parent, outside the roots
    freevertexarray(top, true);
    EXPECT_EQ(low->parent, nullptr);
    EXPECT_EQ(sib->parent, nullptr);
    EXPECT_TRUE(rootvertexarrays.empty());

    // without reparenting no child keeps a pointer to the freed array
    sib->children.append(low);
    low->parent = sib;
    freevertexarray(sib, false);
    EXPECT_EQ(low->parent, nullptr);
}

// Freeing a subtree takes all its arrays out at once: the others keep their
// order in both lists, a surviving parent loses just those children, and no
// cube points at a freed array.
TEST_F(vertexarrays_, freeingasubtreefreesitsarraysatonce)
{
    cube &root0 = octroot[0];
    subdividecube(root0, false, false);
    // Size 128 is two levels below the 512 root, so d gets a cube of its own beneath the one that
    // holds b.
    cube &low = findcubeat(0, 0, 0, 128);
    auto own = [](cube &c, vertexarray *va) { getcubeextension(c)->vertarray = va; };
    vertexarray *a = makearray(0, 0, 0, 512), *b = makearray(0, 0, 0, 256), *d = makearray(0, 0, 0, 128),
                *c = makearray(256, 0, 0, 256), *e = makearray(512, 0, 0, 512);
    own(root0, a);
    own(root0.subcubes[0], b);
    own(low, d);
    own(root0.subcubes[1], c);
    own(octroot[1], e);
    rootvertexarrays.append(a);
    rootvertexarrays.append(e);
    adopt(a, b);
    adopt(a, c);
    adopt(b, d);
    int count = worldstatcounters.vacount;

    // Passing the subcubes spares a, which belongs to root0 itself. b, c and d go; a has to lose b
    // and c, while d's parent is freed along with it.
    freesubtreearrays(root0.subcubes);
    ASSERT_EQ(vertexarrays.length, 2);
    EXPECT_EQ(vertexarrays[0], a);
    EXPECT_EQ(vertexarrays[1], e);
    ASSERT_EQ(rootvertexarrays.length, 2);
    EXPECT_EQ(rootvertexarrays[0], a);
    EXPECT_EQ(rootvertexarrays[1], e);
    EXPECT_TRUE(a->children.empty());
    EXPECT_EQ(worldstatcounters.vacount, count - 3);
    EXPECT_EQ(root0.subcubes[0].extinfo->vertarray, nullptr);
    EXPECT_EQ(root0.subcubes[1].extinfo->vertarray, nullptr);
    EXPECT_EQ(low.extinfo->vertarray, nullptr);
    EXPECT_EQ(root0.extinfo->vertarray, a);

    // a whole world goes the same way when its cubes are freed
    freecubearray(octroot);
    // octroot still points at the freed cubes, so a fresh set must replace them before anything
    // walks the world again.
    octroot = alloccubes(cubeemptyword);
    EXPECT_TRUE(vertexarrays.empty());
    EXPECT_TRUE(rootvertexarrays.empty());
    EXPECT_EQ(worldstatcounters.vacount, count - 5);
}
