// The cube edge routines on tables of bytes and words, and the pieces of the
// selection drawing: box face corners with the outline's lift, the grid
// over a face and the corner marker.
#include <gtest/gtest.h>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "tests/world/worldfixture.h"

TEST(edges, pushedge)
{
    struct
    {
        uint8_t edge;
        int delta, which;
        uint8_t out;
    } cases[] = {
        {0x80, 3, 0, 0x83},  // the start moves in
        {0x42, 3, 0, 0x55},  // past the end: the end follows
        {0x42, -5, 0, 0x40}, // clamped at 0
        {0x42, -1, 0, 0x41},
        {0x80, -3, 1, 0x50}, // the end moves in
        {0x64, -3, 1, 0x33}, // below the start: the start follows
        {0x64, 5, 1, 0x84},  // clamped at 8
        {0x64, -3, 2, 0x34}, // any other which: the end alone
        {0x64, 9, 7, 0x84},
    };
    for(auto &t : cases)
    {
        uint8_t e = t.edge;
        pushedge(e, t.delta, t.which);
        EXPECT_EQ(e, t.out) << std::hex << int(t.edge) << " " << std::dec << t.delta << " " << t.which;
    }
    EXPECT_EQ(edgeclamp(-1), 0);
    EXPECT_EQ(edgeclamp(9), 8);
    EXPECT_EQ(edgeclamp(4), 4);
}

TEST(edges, words)
{
    struct
    {
        uint32_t word, flipped, pairs, halves, middle;
    } cases[] = {
        {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u},
        {0, 0, 0, 0, 0}, // an empty cube stays empty
        {0x84628040u, 0x40628084u, 0x62844080u, 0x80408462u, 0x84806240u},
        {0x00000088u, 0x88888800u, 0x00008800u, 0x00880000u, 0x00000088u},
    };
    for(auto &t : cases)
    {
        EXPECT_EQ(flipedgeword(t.word), t.flipped) << std::hex << t.word;
        EXPECT_EQ(swapedgepairs(t.word), t.pairs) << std::hex << t.word;
        EXPECT_EQ(swapedgehalves(t.word), t.halves) << std::hex << t.word;
        EXPECT_EQ(swapmiddleedges(t.word), t.middle) << std::hex << t.word;
        EXPECT_EQ(flipedgeword(flipedgeword(t.word)), t.word);
    }
}

TEST(edges, cyclefourcubes)
{
    cube c[4];
    for(int i = 0; i < 4; i++) c[i] = makecube(0x80808080u, uint32_t(i), 0x80808080u);
    cyclefourcubes(c[0], c[1], c[2], c[3]);
    const uint32_t expected[4] = {1, 2, 3, 0};
    for(int i = 0; i < 4; i++) EXPECT_EQ(c[i].edgeword(1), expected[i]) << i;
}

TEST(edges, mirrorcorner)
{
    struct
    {
        int d, corner;
        ivec3 before, after;
    } cases[] = {
        // dimension x: the row axis is y
        {0, 0, ivec3(2, 3, 1), ivec3(2, 5, 1)},
        {0, 7, ivec3(6, 7, 8), ivec3(6, 1, 8)},
        // dimension z: the row axis is x
        {2, 5, ivec3(8, 0, 6), ivec3(0, 0, 6)},
    };
    for(auto &t : cases)
    {
        cube c = makecube(0x80808080u, 0x80808080u, 0x80808080u);
        int b1 = t.corner & 1, b2 = (t.corner >> 1) & 1, bd = (t.corner >> 2) & 1;
        setcubecorner(c, t.d, b1, b2, bd, t.before);
        ivec3 neighbour, p;
        getcubecorner(c, t.d, b1 ^ 1, b2, bd, neighbour);
        mirrorcorner(c, t.d, t.corner);
        getcubecorner(c, t.d, b1, b2, bd, p);
        EXPECT_EQ(p, t.after) << t.d << " " << t.corner;
        // the corner beside it along the row axis is untouched
        getcubecorner(c, t.d, b1 ^ 1, b2, bd, p);
        EXPECT_EQ(p, neighbour) << t.d << " " << t.corner;
    }
}

TEST(seldraw, boxfacecornerswithandwithouttheoutline)
{
    int saved = outline;
    struct
    {
        int orient, outline;
        vec3 corners[4];
    } cases[] = {
        {0, 0, {vec3(10, 20, 30), vec3(10, 22, 30), vec3(10, 22, 33), vec3(10, 20, 33)}},
        {1, 0, {vec3(11, 20, 30), vec3(11, 22, 30), vec3(11, 22, 33), vec3(11, 20, 33)}},
        {1, 0xFF, {vec3(11.2f, 20, 30), vec3(11.2f, 22, 30), vec3(11.2f, 22, 33), vec3(11.2f, 20, 33)}},
        {4, 0xFF, {vec3(10, 20, 29.8f), vec3(11, 20, 29.8f), vec3(11, 22, 29.8f), vec3(10, 22, 29.8f)}},
        {3, 0, {vec3(10, 22, 30), vec3(10, 22, 33), vec3(11, 22, 33), vec3(11, 22, 30)}},
    };
    for(auto &t : cases)
    {
        outline = t.outline;
        vec3 v[4];
        boxfacecorners(t.orient, vec3(10, 20, 30), vec3(1, 2, 3), v);
        for(int k = 0; k < 4; k++)
            EXPECT_LT(v[k].distanceto(t.corners[k]), 1e-5f) << t.orient << " " << k;
    }
    outline = saved;
}

TEST(seldraw, gridoveraface)
{
    int saved = outline;
    outline = 0;
    dynarray<vec3> points;
    // one cell: the grid is its two far edges
    selgridsegments(5, vec3(0, 0, 0), vec3(1, 1, 1), 8, points);
    ASSERT_EQ(points.length, 4);
    EXPECT_EQ(points[0], vec3(8, 0, 8)); // along y at the far x
    EXPECT_EQ(points[1], vec3(8, 8, 8));
    EXPECT_EQ(points[2], vec3(0, 8, 8)); // along x at the far y
    EXPECT_EQ(points[3], vec3(8, 8, 8));
    // 3 x 2 cells on a -x face: rows along y, columns along z, on the near plane
    points.shrink(0);
    selgridsegments(0, vec3(16, 0, 0), vec3(4, 3, 2), 4, points);
    ASSERT_EQ(points.length, 2 * (3 + 2));
    for(const vec3 &p : points) EXPECT_EQ(p.x, 16);
    EXPECT_EQ(points[4], vec3(16, 12, 0));
    EXPECT_EQ(points[5], vec3(16, 12, 8));
    EXPECT_EQ(points[8], vec3(16, 0, 8));
    EXPECT_EQ(points[9], vec3(16, 12, 8));
    outline = saved;
}

TEST(seldraw, cornermarker)
{
    struct
    {
        int grid;
        float edge;
    } cases[] = {{1, 0.25f}, {2, 0.5f}, {4, 1}, {8, 2}, {64, 2}};
    for(auto &t : cases) EXPECT_EQ(cornermarkeredge(t.grid), t.edge) << t.grid;
}
