// Ray casts on small octrees: entering the world, cubes by box, size, shape and
// material, the first cube skipped, the crossing normal and its tie rule, the
// wrappers, entities by their pick boxes, and the shadow walker.  Every step
// ends 0.1 past the boundary it crosses, so a distance is the way to the last
// boundary plus 0.1.
#include <math.h>
#include "tests/physics/physfixture.h"
#include "engine/world/world.h"

namespace
{
    struct raycasts : physicstest
    {
        int oldentselradius = entselradius;

        void SetUp() override
        {
            physicstest::SetUp();
            ground();
            entselradius = 2;
            rayhitnormal = vec3(0, 0, 0);
        }
        void TearDown() override
        {
            entselradius = oldentselradius;
            physicstest::TearDown();
        }

        // An entity listed in the octree as the geometry's links list a small
        // box: in the cube that holds it, a leaf or one of 128, the least leaf
        // size of the links.  Its index.
        int addentity(int kind, const vec3 &pos)
        {
            mapentity *e = new mapentity;
            e->entkind = uint8_t(kind);
            e->entpos = pos;
            entities.ents.append(e);
            int i = entities.ents.length - 1;
            ivec3 p(pos), o(0, 0, 0);
            cube *arr = octroot;
            for(int size = worldspan / 2;; size /= 2)
            {
                int k = ((p.x / size) & 1) | ((p.y / size) & 1) << 1 | ((p.z / size) & 1) << 2;
                o = childorigin(o, k, size);
                cube &c = arr[k];
                if(c.subcubes && size > 128)
                {
                    arr = c.subcubes;
                    continue;
                }
                cubeextension *ext = getcubeextension(c);
                if(!ext->entlists)
                {
                    ext->entlists = new cubeentlists;
                    ext->entlists->listorigin = o;
                    ext->entlists->listsize = size;
                    ext->entlists->resetbox();
                }
                ext->entlists->otherents.append(i);
                break;
            }
            e->entlinked = 1;
            return i;
        }
        // the first entity lists on the way down to a point, without subdividing
        static cubeentlists *listsat(const ivec3 &p)
        {
            cube *c = octroot;
            for(int bit = worldbits - 1; bit >= 0; bit--)
            {
                cube &at = c[((p.x >> bit) & 1) | ((p.y >> bit) & 1) << 1 | ((p.z >> bit) & 1) << 2];
                if(at.extinfo && at.extinfo->entlists) return at.extinfo->entlists;
                if(!at.subcubes) break;
                c = at.subcubes;
            }
            return nullptr;
        }
        // a 16-cube over the ground whose top is at eighth h
        static cube &slab(int x, int y, int z, int h)
        {
            cube &c = place(x, y, z, 16, cubesolidword);
            for(int i = 0; i < 4; i++) c.edgebytes[8 + i] = uint8_t(h << 4);
            return c;
        }
    };

    const vec3 down(0, 0, -1), east(1, 0, 0);
}

TEST_F(raycasts, cubesbytheirboxshapesizeandmaterial)
{
    slab(512, 512, 512, 2); // its shape: 512..516 of the cube 512..528
    setmaterial(place(592, 512, 512, 16, cubeemptyword), materialglass);
    setmaterial(place(640, 512, 512, 16, cubeemptyword), materialwater);
    struct
    {
        vec3 o, dir;
        float maxdist;
        int mode, size;
        float expect;
    } cases[] = {
        {vec3(500, 500, 600), vec3(0, 0, 0), 0, 0, 0, 0},          // no direction
        {vec3(300, 300, 600), down, 0, 0, 0, 88.1f},               // onto the ground, 0.1 past its top
        {vec3(300, 300, 480), down, 0, 0, 0, 0},                   // inside solid rock
        {vec3(300, 300, 480), vec3(0, 0, 1), 0, rayskipfirst, 0, 544.1f}, // out of the rock and the world
        {vec3(520, 520, 524), down, 0, 0, 0, 8.1f},                // onto the slab's shape
        {vec3(520, 520, 524), down, 0, rayskipfirst, 0, 8.1f},     // a shape hit ahead still counts
        {vec3(520, 520, 514), down, 0, rayskipfirst, 0, 2.1f},     // in the shape: only the rock below
        {vec3(500, 520, 520), east, 0, 0, 0, 524.1f},              // over the slab and out of the world
        {vec3(500, 520, 520), east, 0, 0, 16, 12.1f},              // a cube of that size by its box
        {vec3(500, 520, 520), east, 0, rayshapesized, 16, 524.1f}, // the shape decides
        {vec3(500, 520, 520), east, 50, 0, 0, 76.1f},              // the step that passes the maximum
        {vec3(580, 520, 520), east, 0, rayglass, 0, 12.1f},        // glass
        {vec3(580, 520, 520), east, 0, raymaterials, 0, 12.1f},    // any material: the glass first
        {vec3(620, 520, 520), east, 0, raymaterials, 0, 20.1f},    // then the water
        {vec3(620, 520, 520), east, 0, rayglass, 0, 404.1f},       // water is no glass
    };
    for(auto &c : cases)
        EXPECT_NEAR(raycast(c.o, c.dir, c.maxdist, c.mode, c.size, nullptr), c.expect, 1e-3f)
            << c.o.x << "," << c.o.z << " mode " << c.mode << " size " << c.size;
}

TEST_F(raycasts, fromoutsidetheworld)
{
    struct
    {
        vec3 o, dir;
        float maxdist, expect;
    } cases[] = {
        {vec3(-10, 300, 600), vec3(-1, 0, 0), 0, -1},    // pointing away
        {vec3(-10, 300, 600), vec3(-1, 0, 0), 50, 50},
        {vec3(-10, 300, 2000), vec3(1, 0, 0), 0, -1},    // passing above it
        {vec3(-10, 300, 2000), vec3(1, 0, 0), 50, 50},
        {vec3(300, 300, 1100), down, 0, 588.1f},         // entered 0.1 inside, then down to the ground
        {vec3(-10, 300, 600), east, 0, 1034.1f},         // across the world and out
    };
    for(auto &c : cases)
        EXPECT_NEAR(raycast(c.o, c.dir, c.maxdist, 0, 0, nullptr), c.expect, 1e-2f) << c.o.x << "," << c.o.z;
}

TEST_F(raycasts, thenormalofthecrossingandthetierule)
{
    // a cube crossed into gives the face it entered by
    raycast(vec3(300, 300, 600), down, 0, 0, 0, nullptr);
    EXPECT_EQ(rayhitnormal, vec3(0, 0, 1));
    raycast(vec3(200, 300, 500), east, 0, 0, 0, nullptr);
    EXPECT_EQ(rayhitnormal, vec3(-1, 0, 0));
    // a hit in the first cube leaves the normal of the cast before
    rayhitnormal = vec3(7, 7, 7);
    EXPECT_EQ(raycast(vec3(300, 300, 480), down, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(rayhitnormal, vec3(7, 7, 7));
    // through a corner the crossing counts on x before y, and on either before z
    solidbox(ivec3(16, 16, 16), ivec3(32, 32, 32), 16);
    struct
    {
        vec3 o, dir, normal;
    } cases[] = {
        {vec3(8, 8, 24), vec3(1, 1, 0), vec3(-1, 0, 0)},
        {vec3(24, 8, 8), vec3(0, 1, 1), vec3(0, -1, 0)},
        {vec3(8, 24, 8), vec3(1, 0, 1), vec3(-1, 0, 0)},
    };
    for(auto &c : cases)
    {
        vec3 dir = c.dir;
        dir.makeunit();
        EXPECT_NEAR(raycast(c.o, dir, 0, 0, 0, nullptr), 8 * sqrtf(2) + 0.1f, 1e-3f);
        EXPECT_EQ(rayhitnormal, c.normal) << c.o.x << "," << c.o.y << "," << c.o.z;
    }
}

// A ray from a point on a cube's face that leaves it by a component too small
// to carry the point across in floats (a yaw of 180 gives x -8.7e-8) still
// crosses and walks on to what it meets.
TEST_F(raycasts, afaintcomponentfromaboundarystillcrosses)
{
    struct
    {
        vec3 o, dir;
        float expect;
    } cases[] = {
        {vec3(512, 200, 526), vec3(-8.74e-8f, 1, 0), 824.1f}, // out of the world along y
        {vec3(512, 200, 526), vec3(-2e-5f, 1, 0), 824.1f},
        {vec3(512, 200, 526), vec3(8.74e-8f, 1, 0), 824.1f},
        {vec3(300, 512, 600), vec3(0, -8.74e-8f, -1), 88.1f}, // down onto the ground
        {vec3(512, 512, 600), vec3(-8.74e-8f, -8.74e-8f, -1), 88.1f},
    };
    for(auto &c : cases)
        EXPECT_NEAR(raycast(c.o, c.dir, 0, 0x30, 0, nullptr), c.expect, 1e-2f) << c.o.x << "," << c.o.y << " " << c.dir.x;
}

TEST_F(raycasts, floorsandlineofsight)
{
    vec3 n(5, 5, 5);
    EXPECT_EQ(floordistance(vec3(300, 300, 0), n, 0, 0), -1);
    EXPECT_EQ(floordistance(vec3(300, 300, -3), n, 0, 0), -1);
    EXPECT_EQ(n, vec3(5, 5, 5));
    // the first cube is a hit: the preset upward normal comes out
    rayhitnormal = vec3(1, 0, 0);
    EXPECT_EQ(floordistance(vec3(300, 300, 480), n, 0, 0), 0);
    EXPECT_EQ(n, vec3(0, 0, 1));
    // a floor beyond the maximum leaves the normal alone
    n = vec3(5, 5, 5);
    EXPECT_NEAR(floordistance(vec3(300, 300, 600), n, 0, 50), 88.1f, 1e-3f);
    EXPECT_EQ(n, vec3(5, 5, 5));

    vec3 hit;
    EXPECT_NEAR(raycasthit(vec3(300, 300, 600), down, hit, 0, 0, 0), 88.1f, 1e-3f);
    EXPECT_NEAR(hit.z, 511.9f, 1e-3f);
    // clear: the ray reaches at least the target
    EXPECT_TRUE(lineofsight(vec3(300, 300, 600), vec3(700, 700, 530), hit));
    EXPECT_GE(vec3(300, 300, 600).distanceto(hit), vec3(300, 300, 600).distanceto(vec3(700, 700, 530)) - 1e-3f);
    // through the rock: the hit is on its top
    EXPECT_FALSE(lineofsight(vec3(300, 300, 600), vec3(300, 300, 400), hit));
    EXPECT_NEAR(hit.z, 511.9f, 1e-3f);
    // glass blocks the view
    setmaterial(place(400, 288, 512, 16, cubeemptyword), materialglass);
    EXPECT_FALSE(lineofsight(vec3(380, 296, 520), vec3(440, 296, 520), hit));
    EXPECT_NEAR(hit.x, 400.1f, 1e-3f);
    // one point seen from itself
    EXPECT_TRUE(lineofsight(vec3(300, 300, 600), vec3(300, 300, 600), hit));
    EXPECT_EQ(hit, vec3(300, 300, 600));
}

TEST_F(raycasts, pickboxesandthenearerentity)
{
    const int picks = rayents | raypickboxes;
    // listed far one first in the 128-cube above the ground
    int far = addentity(entparticles, vec3(650, 500, 600));
    int nearer = addentity(entparticles, vec3(600, 500, 600));
    ASSERT_TRUE(listsat(ivec3(600, 500, 600)));
    cubeentlists &l = *listsat(ivec3(600, 500, 600));
    ASSERT_EQ(l.otherents.length, 2);
    EXPECT_EQ(l.otherents[0], far);
    vec3 from(400, 500, 600), hit;
    int face = -1, index = -1;
    EXPECT_NEAR(raycastpick(from, east, hit, 0, picks, 0, face, index), 198, 1e-3f);
    EXPECT_EQ(index, nearer);
    EXPECT_EQ(face, 0);
    EXPECT_NEAR(hit.x, 598, 1e-3f);
    // without the entity bits the boxes are not there
    EXPECT_NEAR(raycastpick(from, east, hit, 0, raypickboxes, 0, face, index), 624.1f, 1e-3f);
    EXPECT_EQ(index, -1);
    // skipped, unlinked and listed past the module's list: not tested, never read
    EXPECT_NEAR(raycast(from, east, 0, picks, 0, entities.ents[nearer]), 248, 1e-3f);
    entities.ents[far]->entlinked = 0;
    l.otherents.append(99);
    l.otherents.append(-1);
    EXPECT_NEAR(raycast(from, east, 0, picks, 0, entities.ents[nearer]), 624.1f, 1e-3f);
    l.otherents.shrink(2);
    entities.ents[far]->entlinked = 1;
    // a shadow ray stops at the first node with a hit, where it entered it
    EXPECT_NEAR(raycast(from, east, 0, picks | rayshadow, 0, nullptr), 112.1f, 1e-3f);
}

TEST_F(raycasts, amapmodelbeforeandbehindawall)
{
    const int picks = rayents | raymodels | raypickboxes;
    solidbox(ivec3(608, 496, 592), ivec3(624, 512, 608), 16);
    int model = addentity(entmapmodel, vec3(600, 500, 600)); // no model loads: picked by its box
    vec3 from(400, 500, 600), hit;
    int face = -1, index = -1;
    EXPECT_NEAR(raycastpick(from, east, hit, 0, picks, 0, face, index), 198, 1e-3f);
    EXPECT_EQ(index, model);
    // a wall ahead of it wins, and the entity recorded further on is not the result
    solidbox(ivec3(576, 496, 592), ivec3(592, 512, 608), 16);
    EXPECT_NEAR(raycastpick(from, east, hit, 0, picks, 0, face, index), 176.1f, 1e-3f);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(rayentdist, 198);
}

TEST_F(raycasts, shadowrays)
{
    slab(512, 512, 512, 2);
    const float escape = 1e16f;
    struct
    {
        vec3 o, dir;
        float maxdist;
        int mode;
        float expect;
    } cases[] = {
        {vec3(300, 300, 600), down, escape, 128, 88.1f},    // the rock
        {vec3(300, 300, 480), down, escape, 128, 0},        // from inside it
        {vec3(520, 520, 524), down, escape, 131, 8.1f},     // the slab's shape
        {vec3(300, 300, 600), vec3(0, 0, 1), escape, 131, escape}, // up into the sky
        {vec3(300, 300, 600), down, 50, 131, 88.1f},        // the step past the maximum
        {vec3(-10, 300, 600), vec3(-1, 0, 0), 50, 128, 50}, // away from the world
        {vec3(-10, 300, 600), vec3(-1, 0, 0), 0, 128, -1},
        {vec3(300, 300, 600), vec3(0, 0, 0), 50, 128, 0},
    };
    for(auto &c : cases)
        EXPECT_NEAR(shadowraycast(c.o, c.dir, c.maxdist, c.mode, nullptr), c.expect, 1e-3f) << c.o.z << " " << c.mode;
    // the walker writes none of the recorded results
    rayhitnormal = vec3(7, 7, 7);
    rayentindex = 5;
    shadowraycast(vec3(520, 520, 524), down, escape, 131, nullptr);
    EXPECT_EQ(rayhitnormal, vec3(7, 7, 7));
    EXPECT_EQ(rayentindex, 5);
    // a map model slot without a model casts no shadow
    addentity(entmapmodel, vec3(300, 300, 560));
    EXPECT_NEAR(shadowraycast(vec3(300, 300, 600), down, escape, 131, nullptr), 88.1f, 1e-3f);
}
