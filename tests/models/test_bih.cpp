// The collision tree without GL: building over triangle lists (nothing, one
// triangle, splits, the limit), rays along the axes and from behind, the
// no-collision meshes, the alpha mask, the first-found rule, and modelrayhit
// on a map-model entity with its yaw snapped as it is drawn.
#include <gtest/gtest.h>
#include <math.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/script.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "meshmodel.h"

namespace
{
    bihtriangle tri(const vec3 &a, const vec3 &b, const vec3 &c, gltexture *tex = nullptr)
    {
        bihtriangle t;
        t.a = a;
        t.b = b;
        t.c = c;
        // u along b - a, v along c - a
        const float tc[6] = { 0, 0, 1, 0, 0, 1 };
        for(int i = 0; i < 6; i++) t.tc[i] = tc[i];
        t.tex = tex;
        return t;
    }

    // a unit-ish triangle facing +z at height z, around (x, y)
    bihtriangle flat(float x, float y, float z, float size = 1)
    {
        return tri(vec3(x - size, y - size, z), vec3(x + size, y - size, z), vec3(x - size, y + size, z));
    }

    struct ray
    {
        vec3 o, d;
        int mode;
        bool hit;
        float dist;
    };

    void checkrays(const bih &b, const ray *rays, int n)
    {
        for(int i = 0; i < n; i++)
        {
            const ray &r = rays[i];
            vec3 d = r.d;
            d.makeunit();
            float dist = -1;
            bool hit = b.traverse(r.o, d, 1e16f, r.mode, dist);
            EXPECT_EQ(hit, r.hit) << "ray " << i;
            if(hit && r.hit)
            {
                EXPECT_NEAR(dist, r.dist, 1e-3f) << "ray " << i;
            }
        }
    }

    // every node's children name nodes and triangles that exist
    void checkshape(const bih &b)
    {
        for(int i = 0; i < b.nodecount; i++)
            for(int side = 0; side < 2; side++)
            {
                int child = b.nodes[i].childindex(side);
                if(b.nodes[i].isleaf(side)) EXPECT_LT(child, b.tricount);
                else
                {
                    EXPECT_LT(child, b.nodecount);
                    EXPECT_GT(child, i);
                }
            }
    }
}

TEST(bih, emptyandlonetriangles)
{
    dynarray<bihtriangle> none, one;
    bih empty(none, none);
    EXPECT_EQ(empty.nodecount, 0);
    float dist = -1;
    EXPECT_FALSE(empty.traverse(vec3(0, 0, 10), vec3(0, 0, -1), 1e16f, 0x80, dist));

    // a single triangle still makes a root whose both sides are that leaf
    one.append(flat(0, 0, 0));
    bih lone(one, none);
    ASSERT_EQ(lone.nodecount, 1);
    checkshape(lone);
    const ray rays[] = {
        { vec3(-0.5f, -0.5f, 5), vec3(0, 0, -1), 0, true, 5 },
        { vec3(0.9f, 0.9f, 5), vec3(0, 0, -1), 0, false, 0 }, // beyond the hypotenuse
        { vec3(-0.5f, -0.5f, -3), vec3(0, 0, 1), 0, true, 3 }, // its back face
        { vec3(-0.5f, -0.5f, 5), vec3(0, 0, 1), 0, false, 0 }, // pointing away
    };
    checkrays(lone, rays, 4);
    // the edges are stored, not the corners
    EXPECT_EQ(lone.tris[0].b, vec3(2, 0, 0));
    EXPECT_EQ(lone.tris[0].c, vec3(0, 2, 0));
}

TEST(bih, raysalongtheaxes)
{
    // a row of triangles facing each axis, spread along x so the tree splits them
    dynarray<bihtriangle> list, none;
    for(int i = 0; i < 16; i++)
    {
        float x = i * 10.0f;
        list.append(flat(x, 0, 0));                                                        // facing z
        list.append(tri(vec3(x, 20, -1), vec3(x, 22, -1), vec3(x, 20, 1)));                 // facing x
        list.append(tri(vec3(x - 1, 40, -1), vec3(x + 1, 40, -1), vec3(x - 1, 40, 1)));     // facing y
    }
    bih b(list, none);
    checkshape(b);
    EXPECT_EQ(b.nodecount, list.length - 1);
    EXPECT_EQ(b.bbmin, vec3(-1, -1, -1));
    EXPECT_EQ(b.bbmax, vec3(151, 40, 1));
    const ray rays[] = {
        { vec3(70.5f, -0.5f, 30), vec3(0, 0, -1), 0, true, 30 },   // down onto the eighth flat one
        { vec3(70.5f, -0.5f, -30), vec3(0, 0, 1), 0, true, 30 },   // up from below
        { vec3(-50, 20.5f, -0.5f), vec3(1, 0, 0), 0, true, 50 },   // along +x: the first upright one
        { vec3(500, 20.5f, -0.5f), vec3(-1, 0, 0), 0, true, 350 }, // along -x: the last
        { vec3(30.5f, 100, -0.5f), vec3(0, -1, 0), 0, true, 60 },  // along -y
        { vec3(30.5f, -100, -0.5f), vec3(0, 1, 0), 0, true, 140 }, // along +y, under the flat one
        { vec3(35, -100, -0.5f), vec3(0, 1, 0), 0, false, 0 },     // between the columns
        { vec3(70.5f, -0.5f, 30), vec3(0, 1, 0), 0, false, 0 },    // above everything
    };
    checkrays(b, rays, 8);
}

TEST(bih, nocollisionmeshesstoponlyshadowrays)
{
    dynarray<bihtriangle> solid, ghost;
    solid.append(flat(0, 0, 0));
    ghost.append(flat(0, 0, 5));
    bih b(solid, ghost);
    EXPECT_EQ(b.nocollidestart, b.tris + 1);
    const ray rays[] = {
        { vec3(-0.5f, -0.5f, 10), vec3(0, 0, -1), 0, true, 10 },   // through the ghost to the solid one
        { vec3(-0.5f, -0.5f, 10), vec3(0, 0, -1), 0x80, true, 5 }, // a shadow ray stops at the ghost
        { vec3(-0.5f, -0.5f, 10), vec3(0, 0, -1), 0x83, true, 5 },
    };
    checkrays(b, rays, 3);
}

TEST(bih, transparenttexelspassonlyalphatestedrays)
{
    // a 16 x 16 picture whose left half has alpha
    gltexture skin;
    skin.texbpp = 32;
    skin.imagew = skin.imageh = 16;
    skin.texalphamask = new unsigned char[2 * 16];
    for(int y = 0; y < 16; y++)
    {
        skin.texalphamask[2 * y] = 0xFF;
        skin.texalphamask[2 * y + 1] = 0;
    }
    dynarray<bihtriangle> list, none;
    list.append(tri(vec3(0, 0, 0), vec3(16, 0, 0), vec3(0, 16, 0), &skin));
    bih b(list, none);
    const ray rays[] = {
        { vec3(3, 3, 4), vec3(0, 0, -1), 7, true, 4 },    // u 0.19: opaque
        { vec3(11, 2, 4), vec3(0, 0, -1), 7, false, 0 },  // u 0.69: clear, passed
        { vec3(11, 2, 4), vec3(0, 0, -1), 3, true, 4 },   // other rays hit it anyway
        { vec3(11, 2, 4), vec3(0, 0, -1), 0x87, false, 0 },
    };
    checkrays(b, rays, 4);
    delete[] skin.texalphamask;
    skin.texalphamask = nullptr;
}

TEST(bih, firstfoundnotnearest)
{
    // two flat upright triangles on one ray, split along x: the low one is
    // visited first although the ray meets the other one sooner
    dynarray<bihtriangle> list, none;
    list.append(tri(vec3(-10, 5, -1), vec3(0.2f, 5, -1), vec3(0.2f, 5, 1)));
    list.append(tri(vec3(-0.2f, 2, -1), vec3(10, 2, -1), vec3(-0.2f, 2, 1)));
    bih b(list, none);
    ASSERT_EQ(b.nodecount, 1);
    EXPECT_EQ(b.nodes[0].axis(), 0);
    EXPECT_EQ(b.nodes[0].split[0], 1);
    EXPECT_EQ(b.nodes[0].split[1], -1);
    vec3 d(0.001f, 1, 0);
    d.makeunit();
    float dist = 0;
    ASSERT_TRUE(b.traverse(vec3(0, -10, -0.5f), d, 1e16f, 0, dist));
    EXPECT_NEAR(dist, 15, 0.01f);
}

TEST(bih, splitsstayinsixteenbits)
{
    dynarray<bihtriangle> list, none;
    list.append(flat(-40000, 0, 0));
    list.append(flat(40000, 0, 0));
    list.append(flat(-20, 0, 0));
    list.append(flat(20, 0, 0));
    bih b(list, none);
    checkshape(b);
    for(int i = 0; i < b.nodecount; i++)
    {
        EXPECT_GE(b.nodes[i].split[0], -32768);
        EXPECT_LE(b.nodes[i].split[1], 32767);
    }
    // the splits never wrap, so rays still reach triangles past the 16-bit range
    const ray rays[] = {
        { vec3(-40000.5f, -0.5f, 5), vec3(0, 0, -1), 0, true, 5 },
        { vec3(39999.5f, -0.5f, 5), vec3(0, 0, -1), 0, true, 5 },
        { vec3(-20.5f, -0.5f, 5), vec3(0, 0, -1), 0, true, 5 },
        { vec3(19.5f, -0.5f, 5), vec3(0, 0, -1), 0, true, 5 },
        { vec3(0, 0, 5), vec3(0, 0, -1), 0, false, 0 },
    };
    checkrays(b, rays, 5);
}

// ---------------------------------------------------------------------------
// Trees of models and ray hits on map-model entities

namespace
{
    // a horizontal strip along +x from 10 to 20, one unit wide
    std::vector<vec3> strip()
    {
        return { vec3(10, -0.5f, 0), vec3(20, -0.5f, 0), vec3(20, 0.5f, 0),
                 vec3(10, -0.5f, 0), vec3(20, 0.5f, 0), vec3(10, 0.5f, 0) };
    }
}

TEST(bih, modeltrees)
{
    meshmodel partless("bihpartless");
    bih *t = partless.collisiontree();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nodecount, 0);
    EXPECT_EQ(partless.collisiontree(), t); // kept

    meshmodel two("bihtwo");
    two.addmesh(strip());
    two.addmesh({ vec3(0, 0, 5), vec3(1, 0, 5), vec3(0, 1, 5) }, {}, true);
    t = two.collisiontree();
    EXPECT_EQ(t->tricount, 3);
    EXPECT_EQ(t->nocollidestart, t->tris + 2);
}

TEST(bih, toomanytrianglesgivenohits)
{
    meshmodel big("bihbig");
    std::vector<vec3> corners;
    for(int i = 0; i <= bihmaxtriangles; i++)
    {
        vec3 base(float(i % 128), float(i / 128), 0);
        corners.push_back(base);
        corners.push_back(base + vec3(1, 0, 0));
        corners.push_back(base + vec3(0, 1, 0));
    }
    // 16385 triangles need 49155 vertices: split into meshes of 16-bit indices
    for(size_t from = 0; from < corners.size(); from += 30000)
        big.addmesh(std::vector<vec3>(corners.begin() + from, corners.begin() + std::min(corners.size(), from + 30000)));
    bih *t = big.collisiontree();
    EXPECT_EQ(t->nodecount, 0);
    float dist;
    EXPECT_FALSE(t->traverse(vec3(0.2f, 0.2f, 5), vec3(0, 0, -1), 1e16f, 0x80, dist));
}

TEST(bih, modelrayhitonmapmodels)
{
    meshmodel *m = new meshmodel("bihstrip");
    m->addmesh(strip());
    asmapmodelslot(m);

    mapentity e;
    e.entkind = entmapmodel;
    e.entpos = vec3(100, 100, 50);
    e.entattrs[1] = 0;
    // a ray straight down onto the strip's middle (15 along +x in model space) turned by a yaw
    auto down = [&](int drawnyaw, int mode, float &dist) {
        float a = float(drawnyaw + 180) * 0.017453292f;
        vec3 at(15 * cosf(a), 15 * sinf(a), 0);
        return modelrayhit(e, e.entpos + at + vec3(0, 0, 20), vec3(0, 0, -1), 0, mode, dist);
    };
    float dist = 0;
    struct yawcase
    {
        int yaw, drawnas;
        bool hit;
    } yaws[] = {
        { 0, 0, true }, { 100, 105, true }, { 100, 100, false }, { 352, 345, true }, { -10, 0, true },
    };
    for(const yawcase &y : yaws)
    {
        e.entattrs[0] = int16_t(y.yaw);
        EXPECT_EQ(down(y.drawnas, 0, dist), y.hit) << y.yaw << " drawn as " << y.drawnas;
        if(y.hit)
        {
            EXPECT_NEAR(dist, 20, 1e-3f);
        }
    }

    // the flags of the model and of the entity's trigger type
    e.entattrs[0] = 0;
    struct flagcase
    {
        bool collides, shadows;
        int trigger, mode;
        bool hit;
    } flags[] = {
        { true, true, 0, 0x80, true }, { true, false, 0, 0x80, false }, { true, true, 9, 0x80, false },
        { true, true, 12, 0x80, false }, { true, true, 2, 0x80, true }, { false, true, 0, 0, false },
        { false, true, 0, 9, true }, { false, true, 0, 0x80, true }, { true, true, 9, 0, true },
    };
    for(const flagcase &f : flags)
    {
        m->collides = f.collides;
        m->castsshadow = f.shadows;
        e.entattrs[2] = int16_t(f.trigger);
        EXPECT_EQ(down(0, f.mode, dist), f.hit) << f.collides << f.shadows << " type " << f.trigger << " mode " << f.mode;
    }
    // no slot, no hit
    e.entattrs[1] = 3;
    EXPECT_FALSE(down(0, 0, dist));
    runscript("mapmodelreset; clearmodel bihstrip");
}
