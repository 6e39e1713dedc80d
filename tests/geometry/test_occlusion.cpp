/*
 * Checks the decisions that let hidden geometry be skipped, from query records to boxes tested
 * against vertex arrays. Records come from two banks that flipquerybanks swaps each frame, so one
 * frame's queries are read in the next; queryhidden then compares the sample count with the
 * threshold of the current pass. Replaced GL entry points supply ids and results, so no driver is
 * needed. The remaining tests cover the box drawn for a query, the octant mask and the walk over
 * cubes carrying arrays.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <map>
#include <vector>
#include "engine/geometry/geometryinternal.h"
#include "engine/render/view.h"
#include "engine/render/glprobe.h"
#include "tests/world/worldfixture.h"

// A made-up query driver: ids count up, results come from a table.
namespace fakequeries
{
    // Incremented before use, so ids start at 1 and 0 stays free to mean no query object.
    // usefakequeries leaves it alone, so ids do not repeat between tests.
    inline GLuint nextid = 0;
    inline int generated = 0, deleted = 0, reads = 0;
    inline std::map<GLuint, GLuint> results;

    inline void APIENTRY gen(GLsizei n, GLuint *ids)
    {
        for(GLsizei i = 0; i < n; i++) ids[i] = ++nextid;
        generated += n;
    }
    inline void APIENTRY del(GLsizei n, const GLuint *ids) { deleted += n; }
    // The same value answers whichever pname is asked for, and an id without an entry in the table
    // reads as 0 samples.
    inline void APIENTRY result(GLuint id, GLenum pname, GLuint *out)
    {
        reads++;
        *out = results[id];
    }
}

struct occlusiontest : ::testing::Test
{
    // Only the addresses matter: they stand in for two owners of query records.
    int a = 0, b = 0;

    void SetUp() override { freeworldrender(); }
    void TearDown() override
    {
        // Has to come before the pointers are cleared, because freeing the records deletes their
        // query objects through them.
        freeworldrender();
        capocclusion = false;
        pglGenQueriesARB = nullptr;
        pglDeleteQueriesARB = nullptr;
        pglGetQueryObjectuivARB = nullptr;
        inreflectpass = false;
        refractmode = 0;
    }
    void usefakequeries()
    {
        fakequeries::generated = fakequeries::deleted = fakequeries::reads = 0;
        fakequeries::results.clear();
        capocclusion = true;
        pglGenQueriesARB = fakequeries::gen;
        pglDeleteQueriesARB = fakequeries::del;
        pglGetQueryObjectuivARB = fakequeries::result;
    }
};

TEST_F(occlusiontest, recordsnametheirownerforoneframe)
{
    flipquerybanks();
    EXPECT_EQ(queriesused(), 0);
    queryrecord *q = allocquery(&a);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->queryowner, &a);
    // -1 marks a result not read yet; a real count is 0 or more.
    EXPECT_EQ(q->querysamples, -1);
    EXPECT_EQ(queriesused(), 1);

    flipquerybanks(); // the next frame reads it
    EXPECT_EQ(queriesused(), 0);
    EXPECT_EQ(q->queryowner, &a);
    queryrecord *q2 = allocquery(&b);
    EXPECT_NE(q2, q);

    flipquerybanks(); // two frames on its bank is taken again
    EXPECT_EQ(q->queryowner, nullptr);
    EXPECT_EQ(q2->queryowner, &b);
    // Slots are handed out from the start of the bank, so the first request after the bank comes
    // round gets the same record.
    EXPECT_EQ(allocquery(&b), q);

    // Clears the owners in both banks, not just the current one.
    resetqueryowners();
    EXPECT_EQ(q->queryowner, nullptr);
    EXPECT_EQ(q2->queryowner, nullptr);
}

TEST_F(occlusiontest, abankholds2048recordsaframe)
{
    flipquerybanks();
    for(int i = 0; i < 2048; i++) ASSERT_NE(allocquery(&a), nullptr) << i;
    EXPECT_EQ(allocquery(&a), nullptr);
    EXPECT_EQ(queriesused(), 2048);
    // The other bank has its own 2048 records, so a full bank does not affect the next frame.
    flipquerybanks();
    EXPECT_NE(allocquery(&a), nullptr);
    flipquerybanks();
    EXPECT_EQ(queriesused(), 0);
    EXPECT_NE(allocquery(&a), nullptr);
}

TEST_F(occlusiontest, queryobjectsaremadeonceperslot)
{
    usefakequeries();
    flipquerybanks();
    queryrecord *first[3];
    for(queryrecord *&q : first) q = allocquery(&a);
    EXPECT_EQ(fakequeries::generated, 3);
    flipquerybanks();
    allocquery(&b);
    allocquery(&b);
    EXPECT_EQ(fakequeries::generated, 5);
    flipquerybanks();
    // The third frame is back on the first bank, whose slots keep their query objects: 3 + 2 = 5
    // were made and no more are needed.
    GLuint id = first[0]->queryid;
    EXPECT_EQ(allocquery(&b)->queryid, id);
    EXPECT_EQ(fakequeries::generated, 5);

    freeworldrender();
    EXPECT_EQ(fakequeries::deleted, 5);
    EXPECT_EQ(queriesused(), 0);
    // Freeing also forgets the ids, so the same slot has to generate a new object, the sixth.
    allocquery(&a);
    EXPECT_EQ(fakequeries::generated, 6);
}

TEST_F(occlusiontest, hiddenbelowthethresholdofthepass)
{
    usefakequeries();
    int savedfrags = oqfrags, savedreflect = oqreflect;
    // Hidden means fewer samples than the threshold: 7 is hidden and 8 is not. Two different
    // thresholds show which one a pass uses, since 5 samples would be hidden under 8 but not under
    // 4.
    oqfrags = 8;
    oqreflect = 4;
    struct { GLuint samples; bool reflect; int refract; bool hidden; } cases[] = {
        {7, false, 0, true},
        {8, false, 0, false},
        {3, true, 0, true},
        {4, true, 0, false},
        {5, false, -1, false}, // the glare scene and refractions use oqreflect
        {3, false, 1, true},
        {0x80000000u, false, 0, false}, // more samples than an int holds
    };
    for(auto &c : cases)
    {
        flipquerybanks();
        queryrecord *q = allocquery(&a);
        fakequeries::results[q->queryid] = c.samples;
        inreflectpass = c.reflect;
        refractmode = c.refract;
        EXPECT_EQ(queryhidden(q), c.hidden) << c.samples;
        // 0x80000000 cast straight to int would be negative, falling below the threshold and
        // looking like the unread mark.
        EXPECT_GE(q->querysamples, 0);
    }
    // the result is read once
    int reads = fakequeries::reads;
    flipquerybanks();
    queryrecord *q = allocquery(&a);
    fakequeries::results[q->queryid] = 2;
    queryhidden(q);
    queryhidden(q);
    EXPECT_EQ(readquerysamples(q), 2);
    // Two queryhidden calls and one readquerysamples cost a single driver read, as the count is
    // kept in the record.
    EXPECT_EQ(fakequeries::reads, reads + 1);

    oqfrags = 0; // no threshold hides nothing
    // The pass has to be the plain one again, or oqreflect would apply and the 2 samples would
    // fall below its 4.
    inreflectpass = false;
    refractmode = 0;
    EXPECT_FALSE(queryhidden(q));
    oqfrags = savedfrags;
    oqreflect = savedreflect;
}

TEST_F(occlusiontest, withoutqueriesnothingishidden)
{
    flipquerybanks();
    queryrecord *q = allocquery(&a);
    // Records are still handed out without query support, but with id 0, and callers then treat
    // the owner as visible.
    EXPECT_EQ(q->queryid, 0u);
    EXPECT_FALSE(queryhidden(q));
}

TEST(querybox, facesturnedtowardtheeye)
{
    // Bit i stands for face i in the order -x, +x, -y, +y, -z, +z, so 0x15 is the three lower
    // faces and 0x2A the three upper ones. An eye strictly inside sees none.
    ivec3 o(0, 0, 0), s(10, 10, 10);
    struct { vec3 eye; int faces; } cases[] = {
        {vec3(5, 5, 5), 0},
        {vec3(0, 5, 5), 0x01},      // in the plane of -x: drawn
        {vec3(-1, -1, -1), 0x15},   // -x, -y, -z
        {vec3(10, 5, 20), 0x22},    // +x, +z
        {vec3(11, 11, 11), 0x2A},
        {vec3(5, 10.5f, -0.5f), 0x18}, // +y, -z
    };
    for(auto &c : cases) EXPECT_EQ(queryboxfaces(o, s, c.eye), c.faces) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
}

TEST(querybox, verticesrelativetotherenderoffset)
{
    // The offset is subtracted before the shift by 3: x gives (4100 - 4096) * 8 = 32, and the top
    // z gives (4116 - 4096) * 8 = 160.
    ivec3 o(4100, 4104, 4108), s(8, 8, 8), off(4096, 4096, 4096);
    // the first corner of +z is (0, 0, 1), of +x (1, 1, 1)
    EXPECT_EQ(queryboxvertex(5, 0, o, s, 3, off), vec3(32, 64, 160));
    EXPECT_EQ(queryboxvertex(1, 0, o, s, 3, off), vec3(96, 128, 160));
    EXPECT_EQ(queryboxvertex(0, 2, o, s, 0, ivec3(0, 0, 0)), vec3(4100, 4104, 4108));
    EXPECT_EQ(queryboxvertex(3, 3, o, s, 0, ivec3(0, 0, 0)), vec3(4108, 4112, 4108));
}

TEST(octants, maskofaboxagainstamidpoint)
{
    // Octant numbers take x as bit 0, y as bit 1 and z as bit 2. Upper in x and z but lower in y
    // is octant 5, so the mask is 0x20. A box's end is exclusive.
    ivec3 m(8, 8, 8);
    struct { ivec3 o, e; int mask; } cases[] = {
        {ivec3(0, 0, 0), ivec3(4, 4, 4), 0x01},
        {ivec3(9, 9, 9), ivec3(12, 12, 12), 0x80},
        {ivec3(0, 0, 0), ivec3(16, 16, 16), 0xFF},
        {ivec3(4, 0, 0), ivec3(12, 4, 4), 0x03},   // across x in the low y, z corner
        {ivec3(0, 0, 0), ivec3(8, 8, 8), 0x01},    // ends on the midpoint
        {ivec3(8, 0, 8), ivec3(12, 4, 12), 0x20},  // starts on it
    };
    for(auto &c : cases) EXPECT_EQ(octantmask(c.o, c.e, m), c.mask) << c.o.x << " " << c.e.x;
}

// Arrays hung on hand-built cubes of a 1024 world.
struct boxhiddentest : worldtest
{
    std::vector<vertexarray *> made;
    std::vector<cube *> holders;

    vertexarray *hang(int x, int y, int z, int size)
    {
        cube &c = place(x, y, z, size);
        vertexarray *va = new vertexarray;
        made.push_back(va);
        va->cellorigin = ivec3(x, y, z);
        va->cellsize = size;
        // The bounds start out filling the whole cell; a test shrinks them to separate the two.
        va->boundsmin = va->cellorigin;
        va->boundsmax = va->cellorigin + ivec3(size, size, size);
        va->frustumstate = 0;
        getcubeextension(c)->vertarray = va;
        holders.push_back(&c);
        return va;
    }
    void TearDown() override
    {
        // Arrays are detached from their cubes before they are deleted, so the world's own
        // teardown finds no dangling pointers.
        for(cube *c : holders) c->extinfo->vertarray = nullptr;
        for(vertexarray *va : made) delete va;
        worldtest::TearDown();
    }
};

TEST_F(boxhiddentest, boxinsideonearraysthatisculledoroccluded)
{
    vertexarray *va = hang(0, 0, 0, 256);
    ivec3 o(10, 10, 10), s(5, 5, 5);
    struct { int frustum, occlusion; bool hidden; } cases[] = {
        {0, 0, false}, {1, 0, false}, {2, 0, true}, {3, 0, true}, {4, 0, true}, {6, 0, true},
        {0, 1, false}, {0, 2, true}, {0, 3, true},
    };
    for(auto &c : cases)
    {
        // In either state 0 and 1 leave the box visible and the larger values listed hide it; one
        // state is enough.
        va->frustumstate = uint8_t(c.frustum);
        va->occlusionstate = uint8_t(c.occlusion);
        EXPECT_EQ(boxhiddenbyvas(o, s), c.hidden) << c.frustum << " " << c.occlusion;
    }
    // occluded, but the box lies outside what its query tested
    va->frustumstate = 0;
    va->occlusionstate = 2;
    // The cell still contains the box at 10 to 15, but the bounds now begin at 100.
    va->boundsmin = ivec3(100, 100, 100);
    EXPECT_FALSE(boxhiddenbyvas(o, s));
}

TEST_F(boxhiddentest, boxesoutsidetheworldareneverhidden)
{
    hang(0, 0, 0, 512)->frustumstate = 3;
    EXPECT_FALSE(boxhiddenbyvas(ivec3(1000, 0, 0), ivec3(100, 1, 1)));
    EXPECT_FALSE(boxhiddenbyvas(ivec3(-20, -20, -20), ivec3(5, 5, 5)));
    EXPECT_FALSE(boxhiddenbyvas(ivec3(-2000, 10, 10), ivec3(5, 5, 5)));
    // The same array does hide a box inside the world, so the results above come from the boxes'
    // positions.
    EXPECT_TRUE(boxhiddenbyvas(ivec3(10, 10, 10), ivec3(5, 5, 5)));
}

TEST_F(boxhiddentest, boxacrosscubesneedseveryonehidden)
{
    hang(0, 0, 0, 256)->frustumstate = 3;
    ivec3 o(250, 10, 10), s(10, 5, 5); // across x = 256
    EXPECT_FALSE(boxhiddenbyvas(o, s)); // the cube beyond is a leaf without an array
    // Covers x from 256 to 384. The box from 250 to 260 then lies wholly under arrays, while the
    // last one reaches 400 and touches a cube without one.
    vertexarray *beyond = hang(256, 0, 0, 128);
    EXPECT_FALSE(boxhiddenbyvas(o, s));
    beyond->frustumstate = 2;
    EXPECT_TRUE(boxhiddenbyvas(o, s));
    // a box reaching into an uncovered neighbour of that cube
    EXPECT_FALSE(boxhiddenbyvas(ivec3(250, 10, 10), ivec3(150, 5, 5)));
}
