/*
 * Builds small cube worlds or hand-made samples and checks the normals that smooth lighting across
 * edges. Two halves are covered: the shared table, filled by buildnormals or addnormal and read by
 * averagednormal, and the row interpolation that beginnormallerp sets up and lerpnormalat steps
 * through. The table and the lerp settings are global, so a test sets lerpangle before
 * buildnormals and empties the table before it counts again.
 */
#include "tests/world/worldfixture.h"
#include "engine/geometry/geometry.h"

struct normalstest : worldtest
{
    // Member initialisers run before the test body, so these hold the settings as they were before
    // the test changed them.
    int savedangle = lerpangle, savedsubdiv = lerpsubdiv, savedsize = lerpsubdivsize;

    void TearDown() override
    {
        clearnormalhash();
        lerpangle = savedangle;
        lerpsubdiv = savedsubdiv;
        lerpsubdivsize = savedsize;
        worldtest::TearDown();
    }

    // how many samples the table holds: the next one's index
    static int samplecount()
    {
        // Counting adds a sample of its own, so a second call without clearnormalhash in between
        // would return one more.
        uint16_t far[3] = {1, 1, 1};
        return addnormal(ivec3(0, 0, 0), far, vec3(0, 0, 1));
    }

    static void corner(int x, int y, int z, uint16_t out[3])
    {
        // Position inside a 4096 block in eighths of a unit: 528 gives 4224, and the largest, 4095
        // * 8 = 32760, fits 16 bits.
        out[0] = uint16_t((x & 4095) * 8);
        out[1] = uint16_t((y & 4095) * 8);
        out[2] = uint16_t((z & 4095) * 8);
    }

    static vec3 averaged(int x, int y, int z, const vec3 &facenormal)
    {
        uint16_t c[3];
        corner(x, y, z, c);
        vec3 out;
        averagednormal(ivec3(x, y, z), c, facenormal, out);
        return out;
    }
};

static void expectnear(const vec3 &a, const vec3 &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

TEST_F(normalstest, smoothedgesaverageandsharpedgeskeeptheirnormals)
{
    // a flat top beside a gentle slope (26.6 degrees down toward +x)
    place(512, 512, 512, 16, cubesolidword);
    // The top edges at the far x end stop at 4 eighths instead of 8, a drop of 8 units over 16,
    // hence the normal (1, 0, 2).
    place(528, 512, 512, 16, cubesolidword).setedgeword(2, 0x40804080u);
    vec3 up(0, 0, 1), slope = vec3(1, 0, 2).makeunit(), side(0, -1, 0);
    struct { int angle; vec3 smooth, sharp; } cases[] = {
        {44, (up + slope).makeunit(), up},
        // at 90 degrees the side faces there count as well
        {90, (up + slope + side + side).makeunit(), vec3(-1, -1, 1).makeunit()},
        {0, up, up},
    };
    for(auto &t : cases)
    {
        clearnormalhash();
        lerpangle = t.angle;
        buildnormals();
        // Both cubes show a -y face at this corner, which is why side is summed twice in the 90
        // degree case.
        expectnear(averaged(528, 512, 528, up), t.smooth);   // the top meets the slope
        expectnear(averaged(512, 512, 528, up), t.sharp);    // the top meets two side faces
        // The top and the -x face are 90 degrees from this side, beyond 44, so its normal stays
        // alone.
        if(t.angle == 44) expectnear(averaged(512, 512, 528, side), side);
    }
    EXPECT_EQ(samplecount(), 0); // lerpangle 0 added nothing
}

TEST_F(normalstest, onematchingsampleisreturnedunchanged)
{
    lerpangle = 44;
    buildnormals(); // sets the threshold; the empty world adds nothing
    uint16_t c[3] = {100, 200, 300};
    // About 5.7 degrees from straight up, well within 44. The exact comparison below demands the
    // stored sample itself, with no rounding from an average.
    vec3 tilted = vec3(0.1f, 0, 1).makeunit(), result;
    addnormal(ivec3(0, 0, 0), c, tilted);
    addnormal(ivec3(0, 0, 0), c, vec3(1, 0, 0)); // too far off to count
    averagednormal(ivec3(0, 0, 0), c, vec3(0, 0, 1), result);
    EXPECT_EQ(result, tilted);
    // No sample has this key, so the face normal passed in comes back.
    uint16_t none[3] = {7, 7, 7};
    averagednormal(ivec3(0, 0, 0), none, vec3(0, 1, 0), result);
    EXPECT_EQ(result, vec3(0, 1, 0));
}

TEST_F(normalstest, cornersofdifferentblocksdonotmix)
{
    lerpangle = 44;
    buildnormals();
    uint16_t c[3] = {8, 8, 8};
    addnormal(ivec3(0, 0, 0), c, vec3(1, 0, 0));
    addnormal(ivec3(4096, 0, 0), c, vec3(0, 1, 0));
    vec3 result;
    averagednormal(ivec3(100, 0, 0), c, vec3(1, 0, 0), result);
    EXPECT_EQ(result, vec3(1, 0, 0));
    // Both blocks use the same corner key. A leak from block 0 would show here: its (1, 0, 0) is
    // only 6.3 degrees off and would bend the result, while this block's own (0, 1, 0) is 83.7
    // degrees away.
    averagednormal(ivec3(5000, 0, 0), c, vec3(0.9f, 0.1f, 0).makeunit(), result);
    EXPECT_EQ(result, vec3(0.9f, 0.1f, 0).makeunit()); // no sample there within the angle
}

TEST_F(normalstest, edgesubdivisionbycubesize)
{
    lerpangle = 44;
    lerpsubdiv = 2;
    // A 16 edge is cut into 4 pieces of 4 units, an 8 edge into 2, and a 4 edge stays whole,
    // giving 96, 48 and 24 samples.
    lerpsubdivsize = 4;
    // an isolated cube: 6 faces × 4 edges, each a corner sample plus its extra points
    struct { int size, samples; } cases[] = {{16, 6 * 4 * 4}, {8, 6 * 4 * 2}, {4, 6 * 4 * 1}};
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        clearnormalhash();
        place(512, 512, 512, t.size, cubesolidword);
        buildnormals();
        EXPECT_EQ(samplecount(), t.samples) << t.size;
    }
}

TEST_F(normalstest, collapsededgesanduntexturedfacesaddnothing)
{
    lerpangle = 44;
    // Without subdivision each edge gives one sample, so the wedge has three quads and two
    // triangles: 3 * 4 + 2 * 3 = 18.
    lerpsubdiv = 0;
    struct { uint32_t z; int untextured, samples; const char *what; } cases[] = {
        {cubesolidword, -1, 24, "whole cube"},
        {cubesolidword, 5, 20, "top with slot 0"},
        // x = 0 side pulled down to the floor: -x collapses, -y and +y become triangles
        {0x80008000u, -1, 18, "wedge"},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        clearnormalhash();
        cube &c = place(512, 512, 512, 16, cubesolidword);
        c.setedgeword(2, t.z);
        if(t.untextured >= 0) c.facetex[t.untextured] = 0;
        buildnormals();
        EXPECT_EQ(samplecount(), t.samples) << t.what;
    }
}

TEST(normallerp, projectpolygondropsrepeats)
{
    // The last point repeats the first, as on a collapsed edge; count goes in as 4 and comes back
    // as 3.
    vec3 pos[4] = {vec3(0, 0, 0), vec3(4, 0, 0), vec3(4, 4, 0), vec3(0, 0, 0)};
    vec3 n[4] = {vec3(0, 0, 1), vec3(0, 0, 1), vec3(0, 0, 1), vec3(0, 0, 1)};
    lumelvertex out[4];
    int count = 4;
    projectpolygon(vec3(0, 0, 0), pos, n, vec3(2, 0, 0), vec3(0, 2, 0), out, count);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(out[1].u, 2); // axes of length 2: positions in half units
    EXPECT_FLOAT_EQ(out[2].v, 2);
}

TEST(normallerp, rowsacrossasquareandanarrowrow)
{
    vec3 l = vec3(-1, 0, 2), r = vec3(1, 0, 2);
    lumelvertex square[4] = {{l, 0, 0}, {r, 4, 0}, {r, 4, 4}, {l, 0, 4}};
    lumeledge left, right;
    beginnormallerp(square, 4, left, right);
    vec3 normal, gradient;
    lerpnormalat(0, square, 4, left, right, normal, gradient);
    expectnear(normal, vec3(l).makeunit());
    // The gradient is the change of the unit normal per step in u, and the row is 4 wide.
    expectnear(gradient, (vec3(r).makeunit() - vec3(l).makeunit()) / 4);
    lerpnormalat(1, square, 4, left, right, normal, gradient);
    expectnear(normal, vec3(l).makeunit());

    lumelvertex thin[3] = {{l, 0, 0}, {r, 0.5f, 0}, {r, 0.25f, 4}};
    // The edges carry state from row to row, so a new polygon has to start them again.
    beginnormallerp(thin, 3, left, right);
    lerpnormalat(0, thin, 3, left, right, normal, gradient);
    // The row at v = 0 is only half a unit wide: it gets no gradient and the middle normal, (-1,
    // 0, 2) + (1, 0, 2) = (0, 0, 4), which is straight up.
    EXPECT_EQ(gradient, vec3(0, 0, 0));
    expectnear(normal, vec3(0, 0, 1));
}
