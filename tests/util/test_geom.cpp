/*
 * Checks geometry helpers against hand-worked results: vector lengths and turns, quaternions,
 * affine matrices and their blends, ray and plane crossings, box faces, and headings from yaw and
 * pitch. Many tests walk a table whose rows hold inputs beside the wanted outcome, then compare
 * within a tolerance. The ray and plane tests start their output variables from marker values, so
 * a row also shows whether a call adds to them, overwrites them or leaves them alone.
 */
#include <gtest/gtest.h>
#include "util/geom.h"

namespace {

const float pi = 3.14159265358979f;
const float eps = 1e-5f;

// Each argument is copied once into a local, so a call that changes its vector, such as makeunit,
// does not run again for every component.
#define EXPECT_VEC3_NEAR(a, b) do { \
    vec3 ea_ = (a), eb_ = (b); \
    EXPECT_NEAR(ea_.x, eb_.x, eps); EXPECT_NEAR(ea_.y, eb_.y, eps); EXPECT_NEAR(ea_.z, eb_.z, eps); \
} while(0)

void expectmatrixnear(const affinematrix &m, const affinematrix &n)
{
    const vec4 *mr[3] = { &m.a, &m.b, &m.c }, *nr[3] = { &n.a, &n.b, &n.c };
    for(int r = 0; r < 3; r++) for(int i = 0; i < 4; i++)
        EXPECT_NEAR((*mr[r])[i], (*nr[r])[i], eps) << "row " << r << " column " << i;
}

affinematrix translation(const vec3 &t)
{
    return affinematrix(vec4(1, 0, 0, t.x), vec4(0, 1, 0, t.y), vec4(0, 0, 1, t.z));
}

TEST(geom, vectorlengths)
{
    EXPECT_FLOAT_EQ(vec3(3, 4, 12).length(), 13);
    EXPECT_FLOAT_EQ(vec3(1, 1, 1).distanceto(vec3(4, 5, 1)), 5);
    EXPECT_VEC3_NEAR(vec3(2, -4, 6).divideby(2), vec3(1, -2, 3));
    EXPECT_VEC3_NEAR(vec3(0, 3, -4).makeunit(), vec3(0, 0.6f, -0.8f));
    // A vector without length is expected to come out non-finite, not zero, so callers of makeunit
    // have to rule that input out themselves.
    vec3 zero;
    zero.makeunit();
    EXPECT_FALSE(isfinite(zero.x));
}

TEST(geom, perpendicular)
{
    // The wanted vectors are not unit length. They are (y, -x, 0) when |x| is strictly the
    // greatest, else (0, z, -y) when |y| beats |z|, else (-z, 0, x). For (1, 3, 2) that gives (0,
    // 2, -3), with dot product 6 - 6 = 0.
    struct { vec3 v, want; } cases[] = {
        { vec3(0, 0, 1), vec3(-1, 0, 0) },
        { vec3(1, 1, 0), vec3(0, 0, -1) },   // |x| is not greater than |y|
        { vec3(2, 1, 0), vec3(1, -2, 0) },
        { vec3(1, 3, 2), vec3(0, 2, -3) },
        { vec3(1, 2, 2), vec3(-2, 0, 1) },   // y ties z: falls to the last choice
    };
    for(auto &c : cases)
    {
        vec3 p;
        p.perpendicular(c.v);
        EXPECT_VEC3_NEAR(p, c.want);
        EXPECT_FLOAT_EQ(p.dot(c.v), 0);
    }
}

TEST(geom, rotatez)
{
    EXPECT_VEC3_NEAR(vec3(1, 0, 0).rotatez(pi / 2), vec3(0, 1, 0));
    EXPECT_VEC3_NEAR(vec3(1, 2, 5).rotatez(pi), vec3(-1, -2, 5));
}

// the vector turn, its cosine/sine form and the matrix must agree
TEST(geom, rotationsagree)
{
    vec3 diag = vec3(1, 1, 1).makeunit();
    struct { float angle; vec3 axis, p, want; } cases[] = {
        { pi / 2, vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 1, 0) },
        { pi / 2, vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1) },
        { pi / 2, vec3(0, 1, 0), vec3(0, 0, 1), vec3(1, 0, 0) },
        { 2 * pi / 3, diag, vec3(1, 0, 0), vec3(0, 1, 0) },     // cycles the axes
        { 0.7f, diag, diag * 3, diag * 3 },                     // the axis stays put
    };
    for(auto &c : cases)
    {
        EXPECT_VEC3_NEAR(vec3(c.p).rotateabout(c.angle, c.axis), c.want);
        EXPECT_VEC3_NEAR(vec3(c.p).rotateabout(cosf(c.angle), sinf(c.angle), c.axis), c.want);
        affinematrix m;
        m.setrotation(c.angle, c.axis);
        EXPECT_VEC3_NEAR(m.transform(c.p), c.want);
    }
}

TEST(geom, completew)
{
    // The wanted w is minus the square root of 1 - x*x - y*y - z*z, with a negative radicand held
    // at zero. Last row: 1 - 0.2304 - 0.36 = 0.4096, whose root is 0.64.
    struct { float x, y, z, w; } cases[] = {
        { 0, 0, 0, -1 },
        { 1, 1, 0, 0 },        // radicand below zero
        { 0.6f, 0, 0, -0.8f },
        { 0, 0.48f, -0.6f, -0.64f },
    };
    for(auto &c : cases)
        EXPECT_NEAR(quaternion(c.x, c.y, c.z, 5).completew().w, c.w, eps);
}

TEST(geom, fromdualquat)
{
    affinematrix m;
    // The move is twice the dual part times the conjugate of the real part, over the real part's
    // squared length: 2 * 1 * 2 / 4 = 1 along x.
    m.fromdualquat(dualquaternion(quaternion(0, 0, 0, 2), quaternion(1, 0, 0, 0)));
    expectmatrixnear(m, translation(vec3(1, 0, 0)));

    // quarter turn about z, then a move; scaling all eight parts changes nothing
    float h = sinf(pi / 4);
    // A quaternion holds the half angle, so a quarter turn needs sin 45 and cos 45 degrees; they
    // are equal, and h serves as both z and w.
    dualquaternion dq(quaternion(0, 0, h, h), vec3(1, 2, 3));
    affinematrix want;
    want.product(translation(vec3(1, 2, 3)), affinematrix().setrotation(pi / 2, vec3(0, 0, 1)));
    m.fromdualquat(dq);
    expectmatrixnear(m, want);
    EXPECT_VEC3_NEAR(m.transform(vec3(1, 0, 0)), vec3(1, 3, 3));
    dq *= 3;
    m.fromdualquat(dq);
    expectmatrixnear(m, want);
}

TEST(geom, productappliessecondfirst)
{
    affinematrix move = translation(vec3(1, 0, 0)), turn, m;
    turn.setrotation(pi / 2, vec3(0, 0, 1));
    m.product(move, turn);
    EXPECT_VEC3_NEAR(m.transform(vec3(1, 0, 0)), vec3(1, 1, 0));
    m.product(turn, move);
    EXPECT_VEC3_NEAR(m.transform(vec3(1, 0, 0)), vec3(0, 2, 0));

    // the result may be one of the operands
    affinematrix alias = move;
    alias.product(alias, turn);
    expectmatrixnear(alias, affinematrix().product(move, turn));
    alias = turn;
    alias.product(move, alias);
    expectmatrixnear(alias, affinematrix().product(move, turn));
}

TEST(geom, weightedblends)
{
    affinematrix m = translation(vec3(0, 0, 0));
    m.a *= 0.25f; m.b *= 0.25f; m.c *= 0.25f;
    m.addscaled(translation(vec3(4, -8, 0)), 0.75f);
    expectmatrixnear(m, translation(vec3(3, -6, 0)));

    dualquaternion d(quaternion(1, 2, 3, 4), quaternion(5, 6, 7, 8));
    d.addscaled(dualquaternion(quaternion(2, 2, 2, 2), quaternion(-2, 0, 2, 4)), 0.5f);
    EXPECT_EQ(d.real, quaternion(2, 3, 4, 5));
    EXPECT_EQ(d.dual, quaternion(4, 6, 8, 10));
}

TEST(geom, rayboxhit)
{
    vec3 box(0, 0, 0), size(1, 1, 1);
    // Faces are numbered twice the axis, plus 1 for the high side. t counts lengths of dir, not
    // units: from y = 3 with dir y = -2, the face at y = 1 is met at (1 - 3) / -2 = 1. A negative
    // t still counts as a hit.
    struct { vec3 origin, dir; bool hit; int face; float t; } cases[] = {
        { vec3(-5, 0.5f, 0.5f), vec3(1, 0, 0), true, 0, 5 },
        { vec3(5, 0.5f, 0.5f), vec3(-1, 0, 0), true, 1, 4 },
        { vec3(0.5f, -1, 2), vec3(0, 1, 0), false, 5, 0 },       // z outside
        { vec3(-5, 0, 0.5f), vec3(1, 0, 0), true, 0, 5 },        // on the edge y = 0
        { vec3(-5, 1, 1), vec3(1, 0, 0), true, 0, 5 },           // on the far corner
        { vec3(0.5f, 0.5f, 0.5f), vec3(1, 0, 0), true, 0, -0.5f }, // from inside
        { vec3(5, 0.5f, 0.5f), vec3(1, 0, 0), true, 0, -5 },     // box behind the ray
        { vec3(0.5f, 3, 0.5f), vec3(0, -2, 0), true, 3, 1 },
        { vec3(0.25f, 0.75f, -2), vec3(0, 0, 0.5f), true, 4, 4 },
        { vec3(-1, 0.5f, -1), vec3(1, 0, 1), true, 0, 1 },       // enters at x = 0, z = 0
        { vec3(0.1f, 0.5f, -2), vec3(0.25f, 0, 1), true, 4, 2 },  // x face misses, z face hits
    };
    for(auto &c : cases)
    {
        // A hit adds t to the distance already there, and a miss leaves it at 10. The face alone
        // is no sign of a hit, as the missing ray sets it too.
        float dist = 10;
        int face = -1;
        EXPECT_EQ(rayboxhit(box, size, c.origin, c.dir, dist, face), c.hit);
        EXPECT_EQ(face, c.face);
        EXPECT_NEAR(dist, 10 + c.t, eps);
    }
}

TEST(geom, segmentplanehit)
{
    vec3 point(3, -2, 0), up(0, 0, 1), unset(7, 7, 7);
    // Result 3 is a crossing within the segment, 2 one before its start and 4 one past its end; 1
    // and 0 are parallel segments in and off the plane. The point is written for 2 and 4 as well:
    // from z = 1 to z = 2, t is -1 and the hit is at z = 0.
    struct { vec3 start, end; int result; vec3 hit; } cases[] = {
        { vec3(0, 0, -1), vec3(0, 0, 1), 3, vec3(0, 0, 0) },
        { vec3(0, 0, 1), vec3(0, 0, 2), 2, vec3(0, 0, 0) },
        { vec3(0, 0, -2), vec3(0, 0, -1), 4, vec3(0, 0, 0) },
        { vec3(0, 0, 0), vec3(2, 2, 2), 3, vec3(0, 0, 0) },      // t = 0 is within
        { vec3(-2, -2, -2), vec3(0, 0, 0), 3, vec3(0, 0, 0) },   // t = 1 is within
        { vec3(1, 0, -1), vec3(3, 4, 1), 3, vec3(2, 2, 0) },
        { vec3(0, 0, 0), vec3(1, 5, 0), 1, unset },              // lying in the plane
        { vec3(0, 0, 1), vec3(1, 5, 1), 0, unset },              // parallel above
    };
    for(auto &c : cases)
    {
        vec3 hit = unset;
        EXPECT_EQ(segmentplanehit(c.start, c.end, point, up, hit), c.result);
        EXPECT_VEC3_NEAR(hit, c.hit);
    }
}

TEST(geom, raysphere)
{
    // The nearer root is taken even behind the origin: from z = 5 looking up, the crossings are at
    // -6 and -4, and -6 is added.
    struct { vec3 origin, dir; bool hit; float added; } cases[] = {
        { vec3(0, 0, -5), vec3(0, 0, 1), true, 4 },
        { vec3(0, 0, 0), vec3(0, 0, 1), true, -1 },   // from the centre: the crossing behind
        { vec3(0, 0, 5), vec3(0, 0, 1), true, -6 },   // sphere behind the ray
        { vec3(0, 2, -5), vec3(0, 0, 1), false, 0 },
    };
    for(auto &c : cases)
    {
        float dist = 1;
        EXPECT_EQ(raysphere(0, 0, 0, 1, c.origin, c.dir, dist), c.hit);
        EXPECT_NEAR(dist, 1 + c.added, eps);
    }
}

TEST(geom, faceaxes)
{
    // orient is 2 * dim + coord, and the two axes left over are u = (dim + 2) % 3 and v = (dim +
    // 1) % 3.
    struct { int orient, dim, coord, u, v; } cases[] = {
        { 0, 0, 0, 2, 1 }, { 1, 0, 1, 2, 1 },
        { 2, 1, 0, 0, 2 }, { 3, 1, 1, 0, 2 },
        { 4, 2, 0, 1, 0 }, { 5, 2, 1, 1, 0 },
    };
    for(auto &c : cases)
    {
        int d = facedim(c.orient);
        EXPECT_EQ(d, c.dim);
        EXPECT_EQ(facecoord(c.orient), c.coord);
        EXPECT_EQ(faceuaxis(d), c.u);
        EXPECT_EQ(facevaxis(d), c.v);
    }
}

TEST(headings, directionsandback)
{
    // Yaw 0 faces -y, yaw 90 faces +x, and positive strafe at yaw 0 goes to -x. Pitch shortens the
    // horizontal part of a move, but strafe keeps its full length.
    struct row
    {
        float yaw, pitch, move, strafe;
        vec3 want;
    } rows[] = {
        {270, 0, 1, 0, vec3(-1, 0, 0)},
        {0, 0, 0, 1, vec3(-1, 0, 0)},
        {90, 0, 1, 0, vec3(1, 0, 0)},
        {0, 0, 1, 0, vec3(0, -1, 0)},
        {90, 0, 0, -1, vec3(0, 1, 0)},
        {0, 90, 1, 0, vec3(0, 0, 1)}, // cos p leaves no horizontal part
        {0, 90, 0, 1, vec3(-1, 0, 0)}, // a zero move gives no z
    };
    for(const row &r : rows)
    {
        vec3 v;
        yawpitchdir(r.yaw, r.pitch, r.move, r.strafe, v);
        for(int k = 0; k < 3; k++) EXPECT_NEAR(v[k], r.want[k], 1e-5f) << r.yaw << " " << r.pitch << " axis " << k;
    }
    float yaw, pitch;
    dirtoyawpitch(vec3(0, -1, 0), yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, 0);
    EXPECT_FLOAT_EQ(pitch, 0);
    dirtoyawpitch(vec3(1, 0, 1), yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, 90);
    EXPECT_NEAR(pitch, 45, 1e-4f);
}

TEST(headings, boxesturnedbyyaw)
{
    // The wanted values come from adding 7 to the yaw, cutting to a multiple of 15 and adding 180.
    // For 727: 734 - 14 = 720, plus 180 is a half turn, so the centre's x and y change sign.
    // Angles off the quarter turns give a square round the origin that reaches the farthest
    // corner: (1 + 3, 2 + 1) = (4, 3), length 5.
    struct row
    {
        int yaw;
        vec3 centre, extents, wantcentre, wantextents;
    } rows[] = {
        {83, vec3(1, 2, 7), vec3(3, 1, 5), vec3(2, -1, 7), vec3(1, 3, 5)}, // rounds to 90, turns 270
        {40, vec3(1, 2, 7), vec3(3, 1, 5), vec3(0, 0, 7), vec3(5, 5, 5)},  // rounds to 45: the enclosing square
        {180, vec3(1, 2, 0), vec3(3, 1, 0), vec3(1, 2, 0), vec3(3, 1, 0)}, // a half turn on top of a half turn
        {0, vec3(1, 2, 0), vec3(3, 1, 0), vec3(-1, -2, 0), vec3(3, 1, 0)},
        // the remainder keeps the dividend's sign: -83 - (-8) = -75, + 180 = 105
        {-90, vec3(1, 2, 0), vec3(3, 1, 0), vec3(0, 0, 0), vec3(5, 5, 0)},
        {-8, vec3(1, 2, 0), vec3(3, 1, 0), vec3(-1, -2, 0), vec3(3, 1, 0)}, // -1 - (-1) = 0, + 180
        {727, vec3(1, 2, 0), vec3(3, 1, 0), vec3(-1, -2, 0), vec3(3, 1, 0)},
    };
    for(const row &r : rows)
    {
        vec3 c = r.centre, e = r.extents;
        rotateboxbyyaw(c, e, r.yaw);
        EXPECT_EQ(c, r.wantcentre) << "yaw " << r.yaw;
        EXPECT_EQ(e, r.wantextents) << "yaw " << r.yaw;
    }
}

}
