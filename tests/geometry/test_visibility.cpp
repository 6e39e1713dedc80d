/*
 * Builds small sets of vertex arrays by hand and checks which ones the frustum and visibility code
 * keeps, in what order, and with which states. A test hangs arrays under rootvertexarrays or under
 * each other, runs computevisibility or buildreflectedlist, then walks the linked list from its
 * head and compares pointers. The code under test works on globals such as the frustum planes, fog
 * and list heads, so the fixture saves settings before each test and unhooks and frees the arrays
 * afterwards. A changed fog or camera takes effect in the planes only after another setviewfrustum
 * call.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <vector>
#include "engine/geometry/geometryinternal.h"
#include "engine/physics/physics.h"
#include "engine/fx/fx.h"
#include "engine/render/camera.h"
#include "engine/render/view.h"
#include "engine/render/fog.h"
#include "engine/render/glprobe.h"
#include "engine/world/world.h"

// Hand-made vertex arrays seen from a camera at (600, 1900, 600) looking along
// -y (yaw 0) with a 90 degree field of view both ways.
struct visibilitytest : ::testing::Test
{
    dynent camera;
    dynent *savedcamera = nullptr;
    int savedfog = 0, savedbits = 0, savedspan = 0;
    float savedwater = 0;
    std::vector<vertexarray *> made;

    void SetUp() override
    {
        savedcamera = cameraent;
        savedfog = fog;
        savedbits = worldbits;
        savedspan = worldspan;
        savedwater = reflectz;
        camera.pos = vec3(600, 1900, 600);
        camera.yaw = 0;
        camera.pitch = 0;
        cameraent = &camera;
        // Far beyond the largest distance used here, 1500, so an array is not fogged unless a test
        // asks for it.
        fog = 100000;
        worldbits = 10;
        worldspan = 1024;
        halffovx = halffovy = float(M_PI / 4);
        // Limits of plus and minus pi are wider than the half angles set above, so the field of
        // view alone places the side planes.
        setviewfrustum(0, 0, camera.pos, -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
    }
    void TearDown() override
    {
        // The roots and list heads must let go of the arrays in the same teardown that deletes
        // them, or the next test would start with dangling pointers.
        rootvertexarrays.shrink(0);
        for(vertexarray *va : made) delete va;
        visiblehead = reflectedhead = nullptr;
        cameraent = savedcamera;
        fog = savedfog;
        worldbits = savedbits;
        worldspan = savedspan;
        reflectz = savedwater;
    }

    // a 16-unit cell straight ahead; its bounds are the cell unless given
    vertexarray *makeva(int y, int x = 592, int z = 592)
    {
        vertexarray *va = new vertexarray;
        // Children are recorded here as well as roots, so TearDown frees each array once whatever
        // tree a test builds.
        made.push_back(va);
        // The default x and z centre the cell on the camera, 592 + 8 = 600, which leaves only a
        // gap along y: a cell at y 1800 ends at 1816 and is 1900 - 1816 = 84 away.
        va->cellorigin = ivec3(x, y, z);
        va->cellsize = 16;
        va->geometrymin = va->boundsmin = va->cellorigin;
        va->geometrymax = va->boundsmax = va->cellorigin + ivec3(16, 16, 16);
        // An array with no batches counts as having nothing to draw; tests that want one set this
        // back to 0.
        va->batchcount = 1;
        return va;
    }
    // The order of these calls is the order in which the roots are walked, which matters where
    // distances tie.
    vertexarray *rootva(int y)
    {
        vertexarray *va = makeva(y);
        rootvertexarrays.append(va);
        return va;
    }

    static std::vector<vertexarray *> visiblelist()
    {
        std::vector<vertexarray *> out;
        for(vertexarray *va = visiblehead; va; va = va->nextvisible) out.push_back(va);
        return out;
    }
    static std::vector<vertexarray *> reflectedlist()
    {
        std::vector<vertexarray *> out;
        for(vertexarray *va = reflectedhead; va; va = va->nextreflected) out.push_back(va);
        return out;
    }
};

static void expectnear(const vec3 &a, const vec3 &b)
{
    // The limit is on the squared length, so the vectors may differ by up to 1e-5.
    EXPECT_LT((a - b).squaredlength(), 1e-10f) << a.x << " " << a.y << " " << a.z;
}

TEST_F(visibilitytest, frustumplanesfromyawpitchandlimits)
{
    const float r = 0.70710678f;
    setviewfrustum(0, 0, vec3(10, 20, 30), -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
    expectnear(frustumplanes[0].normal, vec3(r, -r, 0));
    expectnear(frustumplanes[1].normal, vec3(-r, -r, 0));
    expectnear(frustumplanes[2].normal, vec3(0, -r, r));
    expectnear(frustumplanes[3].normal, vec3(0, -r, -r));
    expectnear(frustumplanes[4].normal, vec3(0, -1, 0));
    // A plane's offset is minus the normal's dot product with the eye: -(0, -1, 0) . (10, 20, 30)
    // = 20.
    EXPECT_NEAR(frustumplanes[4].offset, 20, 1e-4f);
    EXPECT_NEAR(frustumplanes[0].offset, -(10 * r - 20 * r), 1e-4f);
    // The near offset equals the sum of the normal's negative components and the far offset the
    // sum of its positive ones, the extremes a unit cube reaches along the normal. The forward
    // normal (0, -1, 0) therefore gives -1 and 0.
    EXPECT_NEAR(boxnearoffset[0], -r, 1e-5f);
    EXPECT_NEAR(boxfaroffset[0], r, 1e-5f);
    EXPECT_NEAR(boxnearoffset[2], -r, 1e-5f);
    EXPECT_NEAR(boxfaroffset[2], r, 1e-5f);
    EXPECT_NEAR(boxnearoffset[4], -1, 1e-5f);
    EXPECT_NEAR(boxfaroffset[4], 0, 1e-5f);
    EXPECT_EQ(frustumfog, 100000.0f);

    // Forward is (sin yaw, -cos yaw) scaled by cos pitch, with sin pitch as z. Looking straight up
    // or down the yaw drops out, which is why 270 has no effect in the last row.
    struct { float yaw, pitch; vec3 forward; } views[] = {
        {90, 0, vec3(1, 0, 0)}, {180, 0, vec3(0, 1, 0)}, {0, 90, vec3(0, 0, 1)}, {270, -90, vec3(0, 0, -1)},
    };
    for(auto &v : views)
    {
        setviewfrustum(v.yaw, v.pitch, vec3(0, 0, 0), -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
        expectnear(frustumplanes[4].normal, v.forward);
    }

    // a narrower right limit turns only the right plane
    setviewfrustum(0, 0, vec3(0, 0, 0), -float(M_PI), 0.1f, -float(M_PI), float(M_PI));
    // The inward normal of the right plane lies a quarter turn from the view's right edge. With
    // the full half angle this would be pi/4 - pi/2 = -pi/4, giving the (-r, -r, 0) checked
    // earlier; the 0.1 limit replaces pi/4.
    float b = -float(M_PI / 2) + 0.1f;
    expectnear(frustumplanes[1].normal, vec3(sinf(b), -cosf(b), 0));
    expectnear(frustumplanes[0].normal, vec3(r, -r, 0));
}

TEST_F(visibilitytest, cubesandspheresagainstthefrustum)
{
    // Has to come before setviewfrustum, which copies the fog distance into frustumfog.
    fog = 1000;
    setviewfrustum(0, 0, vec3(0, 0, 0), -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
    // States are 0 wholly inside, 1 partly inside, 2 fogged and 3 outside. The left plane keeps x
    // - y >= 0: the second cube spans -16 to 16 there and is cut, while the third reaches only
    // -24.
    struct { ivec3 o; int state; } cubes[] = {
        {ivec3(-8, -100, -8), 0},
        {ivec3(-60, -60, -8), 1},   // across the left plane
        {ivec3(-100, -60, -8), 3},  // wholly beyond it
        {ivec3(-8, 50, -8), 3},     // behind the eye
        {ivec3(-8, -1100, -8), 2},  // wholly in fog
        {ivec3(-8, -1008, -8), 1},  // its far side in fog
    };
    for(auto &c : cubes)
    {
        EXPECT_EQ(cubefrustumstate(c.o, 16), c.state) << c.o.x << " " << c.o.y;
        // Fog plays no part in this check, so the cube in state 2 is not outside the planes.
        EXPECT_EQ(cubeoutsideplanes(c.o, 16), c.state == 3);
    }

    // The fourth sphere's centre is 20 * 0.707 = 14 inside the left plane, less than its radius of
    // 50, yet its nearest depth of 1150 - 50 = 1100 is past the fog at 1000. The fifth is 283
    // beyond that plane, more than its radius.
    struct { vec3 centre; float radius; int state; } spheres[] = {
        {vec3(0, -100, 0), 10, 0},
        {vec3(0, 50, 0), 10, 3},
        {vec3(0, -1100, 0), 10, 2},
        {vec3(-1130, -1150, 0), 50, 2},  // fogged although it touches the left plane
        {vec3(-1500, -1100, 0), 10, 3},  // behind the left plane beats fogged
        {vec3(0, -1000, 0), 10, 1},      // across the fog distance
        {vec3(-100, -100, 0), 10, 1},    // across the left plane
    };
    for(auto &s : spheres)
        EXPECT_EQ(spherevisibility(s.radius, s.centre), s.state) << s.centre.x << " " << s.centre.y;
}

TEST_F(visibilitytest, emptyworldgivesanemptylist)
{
    visiblehead = makeva(1000); // stale from an earlier frame
    computevisibility(90, 90);
    EXPECT_EQ(visiblehead, nullptr);
}

TEST_F(visibilitytest, visiblelistrunsnearesttofar)
{
    // distances 884, 84, 484
    vertexarray *a = rootva(1000), *b = rootva(1800), *c = rootva(1400);
    // Occupies y 1950 to 1966, past the eye at 1900. It still receives a state but must not be
    // linked into the list.
    vertexarray *behind = rootva(1950);
    computevisibility(90, 90);
    EXPECT_EQ(visiblelist(), (std::vector<vertexarray *>{b, c, a}));
    EXPECT_EQ(b->viewdistance, 84);
    EXPECT_EQ(a->viewdistance, 884);
    EXPECT_EQ(behind->frustumstate, 3);
    EXPECT_EQ(b->frustumstate, 0);
}

// A later array goes behind an earlier one of equal distance. The reflected list does the
// opposite, so the two insertions cannot be swapped for each other.
TEST_F(visibilitytest, equaldistanceskeepthewalkorder)
{
    vertexarray *first = rootva(1800), *second = rootva(1800), *third = rootva(1800);
    first->boundsmax.x = 590; // x gap 10: distance 84.59, still 84 once truncated
    computevisibility(90, 90);
    EXPECT_EQ(first->viewdistance, second->viewdistance);
    EXPECT_EQ(visiblelist(), (std::vector<vertexarray *>{first, second, third}));
}

// Bands 16 units wide fit these figures: 1000 / 16 is 62 and 1010 / 16 is 63, while 1200 and 1500
// would run past 63 and are held there. The farthest is walked first, so the last band must sort
// by distance and not merely append.
TEST_F(visibilitytest, farawayarrayssharebandsixtythreeinorder)
{
    // distances 1500, 1010, 1200 (band 63) and 1000 (band 62)
    vertexarray *d1500 = rootva(384), *d1010 = rootva(874), *d1200 = rootva(684), *d1000 = rootva(884);
    computevisibility(90, 90);
    EXPECT_EQ(visiblelist(), (std::vector<vertexarray *>{d1000, d1010, d1200, d1500}));
}

TEST_F(visibilitytest, arraysenteringtheviewresettheirocclusion)
{
    vertexarray *parent = rootva(1800);
    vertexarray *empty = makeva(1700), *drawn = makeva(1600);
    parent->children.append(empty);
    parent->children.append(drawn);
    empty->batchcount = 0;
    // Lives on the test's stack; the array only points at it, and the test looks at whether that
    // pointer is dropped or kept.
    queryrecord stale = {drawn, 0, -1};
    empty->occlusionstate = 0;
    drawn->occlusionstate = 2;
    drawn->occlusionquery = &stale;
    drawn->frustumstate = 0; // stale state of its own: the parent was outside
    computevisibility(90, 90);
    // With no batches there is nothing to test for occlusion, so the reset gives 1 here and 0 to
    // the array that does draw.
    EXPECT_EQ(empty->occlusionstate, 1);
    EXPECT_EQ(drawn->occlusionstate, 0);
    EXPECT_EQ(drawn->occlusionquery, nullptr);
    // The array without batches is listed too, in its place by distance: 84, 184, 284.
    EXPECT_EQ(visiblelist(), (std::vector<vertexarray *>{parent, empty, drawn}));

    // in view last frame: the states are the query rules' business
    drawn->occlusionstate = 2;
    drawn->occlusionquery = &stale;
    // The first call left parent and children inside the view, so this one finds nothing entering
    // and must leave state and query alone.
    computevisibility(90, 90);
    EXPECT_EQ(drawn->occlusionstate, 2);
    EXPECT_EQ(drawn->occlusionquery, &stale);
}

TEST_F(visibilitytest, childrenofanoutsidearrayarenotvisited)
{
    vertexarray *parent = rootva(1950);
    vertexarray *child = makeva(1950);
    parent->children.append(child);
    // The child is behind the eye as well, so a visit would turn this 1 into 3. That it survives
    // shows a state below an outside parent can be out of date.
    child->frustumstate = 1;
    computevisibility(90, 90);
    EXPECT_EQ(parent->frustumstate, 3);
    EXPECT_EQ(child->frustumstate, 1);
    EXPECT_EQ(visiblehead, nullptr);
}

TEST_F(visibilitytest, reflectedlistorderandskips)
{
    reflectz = 0;
    // Lies between the 484 and the 5000 of the rows below, so only the last row is too far.
    reflectdist = 2000;
    capocclusion = false;
    struct { int y, state, occlusion, distance; } rows[] = {
        {1800, 0, 0, 100},  // 0 listed
        {1800, 1, 0, 100},  // 1 listed, before 0: same distance, inserted later
        {1800, 2, 0, 100},  // fogged
        {1800, 4, 0, 100},  // hidden by the PVS
        {1800, 0, 2, 100},  // occluded in the main view
        {1400, 3, 0, 5},    // 5 outside the main view: distance measured again (484)
        {1800, 0, 0, 5000}, // beyond reflectdist without queries
    };
    queryrecord old = {nullptr, 0, -1};
    std::vector<vertexarray *> vas;
    for(auto &r : rows)
    {
        vertexarray *va = rootva(r.y);
        va->frustumstate = uint8_t(r.state);
        va->occlusionstate = uint8_t(r.occlusion);
        va->viewdistance = r.distance;
        // All rows share one query. Listed arrays lose theirs, while the fogged one is passed over
        // before that happens.
        va->reflectionquery = &old;
        vas.push_back(va);
    }
    vertexarray *underwater = rootva(1800);
    // Moves the top to -100 + 16 = -84, below the water plane at 0, so the array has nothing above
    // the surface to reflect.
    underwater->cellorigin.z = -100; // top at -84
    buildreflectedlist(rootvertexarrays, 1);
    // Sorted by 100, 100 and 484. Had the stale distance of 5 been trusted, the last array would
    // have come first.
    EXPECT_EQ(reflectedlist(), (std::vector<vertexarray *>{vas[1], vas[0], vas[5]}));
    EXPECT_EQ(vas[5]->viewdistance, 484);
    EXPECT_EQ(vas[0]->reflectionquery, nullptr);
    EXPECT_NE(vas[2]->reflectionquery, nullptr);
}

TEST_F(visibilitytest, reflectedlistforcesthestateofhiddensubtrees)
{
    reflectz = 0;
    vertexarray *parent = rootva(1800);
    parent->frustumstate = 3;
    vertexarray *child = makeva(1800);
    parent->children.append(child);
    child->frustumstate = 0;
    child->occlusionstate = 2; // stale
    buildreflectedlist(rootvertexarrays, 1);
    // The walk of the main view stops at an outside parent, so the child's 0 and 2 are leftovers.
    // Forcing 3 makes the distance be measured afresh and keeps the old occlusion from hiding the
    // child.
    EXPECT_EQ(child->frustumstate, 3);
    EXPECT_EQ(child->viewdistance, 84);
    EXPECT_EQ(reflectedlist(), (std::vector<vertexarray *>{child, parent}));
}

TEST_F(visibilitytest, clipfrustummirrorsandrestores)
{
    camera.pitch = 30;
    setviewfrustum(camera.yaw, camera.pitch, camera.pos, -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
    plane before[5];
    float nearbefore[5];
    for(int i = 0; i < 5; i++)
    {
        before[i] = frustumplanes[i];
        nearbefore[i] = boxnearoffset[i];
    }
    setclipfrustum(100, -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
    // pitch mirrored, eye mirrored in z = 100
    EXPECT_NEAR(frustumplanes[4].normal.z, -0.5f, 1e-5f);
    vec3 eye(600, 1900, 200 - 600);
    EXPECT_NEAR(frustumplanes[4].offset, -frustumplanes[4].normal.dot(eye), 1e-2f);
    restoreviewfrustum();
    // Compared exactly, without a tolerance: the main view's planes must return unchanged after a
    // reflection pass.
    for(int i = 0; i < 5; i++)
    {
        EXPECT_EQ(frustumplanes[i], before[i]);
        EXPECT_EQ(boxnearoffset[i], nearbefore[i]);
    }
    // a refraction keeps the camera as it is
    setclipfrustum(-1, -float(M_PI), float(M_PI), -float(M_PI), float(M_PI));
    // A negative height selects refraction; with limits this wide nothing narrows the planes
    // either.
    for(int i = 0; i < 5; i++) EXPECT_EQ(frustumplanes[i], before[i]);
    restoreviewfrustum();
}

// ---------------------------------------------------------------------------
// The geometry-only passes' choice of arrays

TEST_F(visibilitytest, passesskipwhattheydonotdraw)
{
    vertexarray *va = makeva(0, 0, 0);
    EXPECT_FALSE(wireoutlineskips(va));
    va->occlusionstate = 1;
    EXPECT_TRUE(wireoutlineskips(va));
    va->occlusionstate = 0;
    va->batchcount = 0;
    EXPECT_TRUE(wireoutlineskips(va));
    EXPECT_TRUE(shadowreceiverskips(va));
    va->batchcount = 1;
    // This value stays set for the cells below, where the first three are still accepted, so
    // depthfxskips does not reject fogged arrays.
    va->frustumstate = 2;
    EXPECT_TRUE(shadowreceiverskips(va));

    // Touching counts as overlap: a 16-unit cell at -16 ends on 0 and is kept, one at -17 ends at
    // -1 and is skipped.
    struct { ivec3 o; int occlusion; bool skipped; } cells[] = {
        {ivec3(50, 50, 50), 0, false},
        {ivec3(100, 0, 0), 0, false},  // touches the box's max face
        {ivec3(-16, 0, 0), 0, false},  // touches its min face
        {ivec3(101, 0, 0), 0, true},
        {ivec3(0, -17, 0), 0, true},
        {ivec3(50, 50, 50), 2, true},  // occluded
    };
    for(auto &c : cells)
    {
        // Only the cell moves while the bounds stay at 0 to 16, so the answers depend on the
        // cell's own position.
        va->cellorigin = c.o;
        va->occlusionstate = uint8_t(c.occlusion);
        EXPECT_EQ(depthfxskips(va, vec3(0, 0, 0), vec3(100, 100, 100)), c.skipped) << c.o.x << " " << c.o.y;
    }
}

TEST(depthfx, scalesandoffsets)
{
    float scale[4], offset[4];
    // A negative count spreads depth over that many components, each scaled 256 times the one
    // before: 1/2, 128, 32768, and 0 for the unused fourth.
    depthfxparams(2, nullptr, -3, scale, offset);
    EXPECT_FLOAT_EQ(scale[0], 0.5f);
    EXPECT_FLOAT_EQ(scale[1], 128.0f);
    EXPECT_FLOAT_EQ(scale[2], 32768.0f);
    EXPECT_EQ(scale[3], 0.0f);
    for(float f : offset) EXPECT_EQ(f, 0.0f);

    // A count of zero puts the same 1/4 in all four components.
    depthfxparams(4, nullptr, 0, scale, offset);
    for(int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(scale[i], 0.25f);

    const float depths[2] = {3, 5};
    // A positive count gives each depth its own component, with scale 1/2 and offset -depth/2:
    // -3/2 = -1.5 and -5/2 = -2.5.
    depthfxparams(2, depths, 2, scale, offset);
    EXPECT_FLOAT_EQ(scale[1], 0.5f);
    EXPECT_EQ(scale[2], 0.0f);
    EXPECT_FLOAT_EQ(offset[0], -1.5f);
    EXPECT_FLOAT_EQ(offset[1], -2.5f);
    EXPECT_EQ(offset[2], 0.0f);

    // more ranges than the four parameters hold
    const float many[6] = {1, 2, 3, 4, 5, 6};
    depthfxparams(1, many, 6, scale, offset);
    EXPECT_FLOAT_EQ(offset[3], -4.0f);
    // Nine components are cut to four as well, so the last scale is 256 cubed.
    depthfxparams(1, nullptr, -9, scale, offset);
    EXPECT_FLOAT_EQ(scale[3], 16777216.0f);
}

TEST_F(visibilitytest, passesthatdrawnothingtouchnothing)
{
    vertexarray *va = makeva(1800);
    // Visible and unoccluded, so only the settings below can account for a draw count of zero.
    va->frustumstate = va->occlusionstate = 0;
    visiblehead = va;
    int savedoutline = outline;
    bool savedminmax = capblendminmax;
    drawcallcount = 0;
    outline = 0; // black is no outline
    drawwireoutline();
    capblendminmax = false;
    drawshadowreceivers();
    EXPECT_EQ(drawcallcount, 0);
    // The fixture does not save these two settings, so the test puts them back itself.
    outline = savedoutline;
    capblendminmax = savedminmax;
}
