// The collision test on small octrees: materials against the kinds of body,
// the faces the geometry builder exposes, the overlap a falling body may have,
// slanted shapes through their clip planes, the ring of plane records, map
// model triggers and boxes, other bodies, and bodies beyond the world's edge.
#include "tests/physics/physfixture.h"

namespace
{
    const vec3 nodir(0, 0, 0), down(0, 0, -1);

    // a wedge-like cube whose top rises from 4 (at low x) to 16 units
    cube &slopecube(int x, int y, int z)
    {
        cube &c = worldtest::place(x, y, z, 16, cubesolidword);
        for(int i = 0; i < 4; i++) c.edgebytes[8 + i] = uint8_t((i & 1 ? 8 : 2) << 4);
        return c;
    }
}

TEST_F(physicstest, clipmaterialsbykind)
{
    struct row
    {
        int material;
        uint32_t shape;
        bool blocked[5]; // player, AI, inanimate, camera, bouncer
    } rows[] = {
        {materialclip, cubeemptyword, {true, true, true, false, false}},
        {materialaiclip, cubeemptyword, {false, true, false, false, false}},
        {materialglass | materialclip, cubeemptyword, {true, true, true, true, true}},
        {materialnoclip, cubesolidword, {false, false, false, false, false}},
        {materialair, cubeemptyword, {false, false, false, false, false}},
        {materialwater, cubeemptyword, {false, false, false, false, false}},
        {materialdeath, cubesolidword, {true, true, true, true, true}}, // the solid shape, not the death bit
    };
    for(const row &r : rows)
    {
        cube &c = place(256, 256, 512, 16, r.shape);
        setmaterial(c, r.material);
        c.extinfo->facevis = 0x3F;
        for(int kind = 0; kind < 5; kind++)
        {
            dynent d;
            d.kind = uint8_t(kind);
            standat(d, 264, 264, 512);
            EXPECT_EQ(!collisioncheck(&d, nodir, 0, false), r.blocked[kind]) << "material " << r.material << " kind " << kind;
        }
    }
}

TEST_F(physicstest, solidcubesblockthroughtheirexposedfacesonly)
{
    cube &c = place(256, 256, 448, 64, cubesolidword); // top at 512
    dynent d;
    // no extension: no face is exposed and nothing blocks
    standat(d, 288, 288, 511);
    EXPECT_TRUE(collisioncheck(&d, down, 0, false));
    struct row
    {
        int facevis;
        vec3 pos, dir;
        bool blocked;
    } rows[] = {
        {0, vec3(288, 288, 511 + 14), down, false},
        {32, vec3(288, 288, 511 + 14), down, true},              // falling onto the top
        {32, vec3(256 - 3.6f, 288, 490), vec3(1, 0, 0), false},   // into the side
        {0x3F, vec3(256 - 3.6f, 288, 490), vec3(1, 0, 0), true},
        {0x3F, vec3(256 - 3.6f, 288, 490), vec3(-1, 0, 0), false}, // moving out of it
    };
    for(const row &r : rows)
    {
        getcubeextension(c)->facevis = uint8_t(r.facevis);
        d.pos = r.pos;
        EXPECT_EQ(!collisioncheck(&d, r.dir, 0, false), r.blocked) << "facevis " << r.facevis << " x " << r.pos.x;
    }
    EXPECT_TRUE(collidewall.iszero()); // the last row passed: no wall
}

TEST_F(physicstest, howdeepafallingbodymaysinkintoatop)
{
    cube &c = place(256, 256, 448, 64, cubesolidword);
    getcubeextension(c)->facevis = 0x3F;
    struct row
    {
        float sink; // how far the feet are below the top
        vec3 dir;
        int kind;
        bool blocked, inside;
    } rows[] = {
        {4.9f, down, dynplayer, true, false}, // less than a third of the body's 15
        {5.5f, down, dynplayer, false, true}, // deeper: through the top
        {5.5f, down, dyninanimate, true, false}, // boxes have no such depth
        {10, nodir, dynplayer, true, false},  // a zero probe meets the nearest face however deep
        {1, vec3(0, 0, 1), dynplayer, false, true}, // moving up, out of the top
    };
    for(const row &r : rows)
    {
        dynent d;
        d.kind = uint8_t(r.kind);
        standat(d, 288, 288, 512 - r.sink);
        bool blocked = !collisioncheck(&d, r.dir, 0, false);
        EXPECT_EQ(blocked, r.blocked) << "sink " << r.sink;
        EXPECT_EQ(collideinside, r.inside) << "sink " << r.sink;
        if(blocked)
        {
            EXPECT_EQ(collidewall, vec3(0, 0, 1)) << "sink " << r.sink;
            EXPECT_NEAR(collidedepth, -r.sink, 1e-4f) << "sink " << r.sink;
        }
    }
}

TEST_F(physicstest, slantedshapesblockthroughtheirplanes)
{
    cube &c = slopecube(256, 256, 496); // the top rises 12 over 16: normal (-0.6, 0, 0.8)
    getcubeextension(c)->facevis = 0;
    dynent d;
    // the surface lies at 503 above x 260
    standat(d, 260, 264, 506);
    EXPECT_TRUE(collisioncheck(&d, down, 0, false));
    EXPECT_FALSE(collideinside);
    standat(d, 260, 264, 502);
    ASSERT_FALSE(collisioncheck(&d, down, 0, false));
    EXPECT_NEAR(collidewall.x, -0.6f, 1e-4f);
    EXPECT_NEAR(collidewall.y, 0, 1e-4f);
    EXPECT_NEAR(collidewall.z, 0.8f, 1e-4f);
    // a probe that does not face the plane steeply enough drops it
    EXPECT_TRUE(collisioncheck(&d, down, 0.9f, false));
    // far into the shape the plane no longer counts: inside, not blocked
    standat(d, 260, 264, 496);
    EXPECT_TRUE(collisioncheck(&d, down, 0, false));
    EXPECT_TRUE(collideinside);
    // the ring record names its cube
    ASSERT_TRUE(c.extinfo->clipdata);
    EXPECT_EQ(c.extinfo->clipdata->clipowner, &c);
    EXPECT_TRUE(pointinclipplanes(*c.extinfo->clipdata, vec3(268, 260, 500)));
    EXPECT_FALSE(pointinclipplanes(*c.extinfo->clipdata, vec3(258, 260, 510)));
}

TEST_F(physicstest, theringhandsoutitsrecordsinturn)
{
    std::vector<cube *> cubes;
    for(int i = 0; i < clipringsize + 1; i++)
    {
        int x = (i % 32) * 16, y = (i / 32) * 16;
        cube &c = slopecube(x, y, 256);
        cubes.push_back(&c);
    }
    std::vector<clipplanes *> records;
    for(int i = 0; i < clipringsize + 1; i++)
    {
        int x = (i % 32) * 16, y = (i / 32) * 16;
        records.push_back(&cachedclipplanes(*cubes[i], x, y, 256, 16));
    }
    // the 1025th cube took the first cube's record; the first cube's pointer is stale
    EXPECT_EQ(records[clipringsize], records[0]);
    EXPECT_EQ(records[0]->clipowner, cubes[clipringsize]);
    EXPECT_EQ(cubes[0]->extinfo->clipdata, records[0]);
    // asking for the first again fills the next record in turn with its own planes
    clipplanes &again = cachedclipplanes(*cubes[0], 0, 0, 256, 16);
    EXPECT_EQ(&again, records[1]);
    EXPECT_EQ(again.clipowner, cubes[0]);
    EXPECT_FLOAT_EQ(again.o.x, 8);
    // a record still owned is handed back as it is
    EXPECT_EQ(&cachedclipplanes(*cubes[clipringsize], 0, 0, 256, 16), records[0]);
    releaseclipplanes(*cubes[clipringsize]);
    EXPECT_EQ(records[0]->clipowner, nullptr);
    EXPECT_EQ(cubes[clipringsize]->extinfo->clipdata, nullptr);
    // releasing a cube whose record went elsewhere leaves the new owner alone
    releaseclipplanes(*cubes[1]);
    EXPECT_EQ(records[1]->clipowner, cubes[0]);
}

TEST_F(physicstest, raysagainstarecord)
{
    cube &c = slopecube(256, 256, 496);
    clipplanes &p = cachedclipplanes(c, 256, 256, 496, 16);
    float t = -1;
    // straight down onto the slope above x 260 (surface 503)
    ASSERT_TRUE(rayclipplanes(p, vec3(260, 264, 520), down, t));
    EXPECT_NEAR(t, 17.1f, 1e-3f);
    rayhitnormal = vec3(0, 0, 0);
    ASSERT_TRUE(rayclipplanesnormal(p, vec3(260, 264, 520), down, t));
    EXPECT_NEAR(t, 17.1f, 1e-3f);
    EXPECT_NEAR(rayhitnormal.z, 0.8f, 1e-4f);
    // from the side the box face is entered first
    ASSERT_TRUE(rayclipplanesnormal(p, vec3(200, 264, 498), vec3(1, 0, 0), t));
    EXPECT_NEAR(t, 56.1f, 1e-3f);
    EXPECT_EQ(rayhitnormal, vec3(-1, 0, 0));
    // above the shape, and pointing away from it
    EXPECT_FALSE(rayclipplanes(p, vec3(200, 264, 515), vec3(1, 0, 0), t));
    EXPECT_FALSE(rayclipplanesnormal(p, vec3(260, 264, 520), vec3(0, 0, 1), t));
}

TEST_F(physicstest, modeltriggerslettheirbodiesthrough)
{
    mapentity e;
    struct row
    {
        int type, state, age;
        bool passes;
    } rows[] = {
        {0, 0, 0, false},   // no trigger: the model stands
        {15, 0, 0, false},
        {2, 0, 0, true},    // flags 32: never blocks
        {9, 0, 0, false},   // flags 35: blocks while idle
        {9, 1, 499, false}, // ... and while it has just started
        {9, 1, 500, true},
        {9, 2, 0, true},
        {9, 4, 0, true},
        {9, 3, 0, false},
    };
    for(const row &r : rows)
    {
        e.entattrs[2] = int16_t(r.type);
        e.enttrigstate = uint8_t(r.state);
        e.enttrigmillis = 1000;
        EXPECT_EQ(triggerpasses(e, 1000 + r.age), r.passes) << "type " << r.type << " state " << r.state;
    }
}

TEST_F(physicstest, modelboxesandcylinders)
{
    mapentity e;
    e.entpos = vec3(300, 300, 512);
    modelcollision m;
    m.collide = true;
    m.centre = vec3(0, 0, 5);
    m.halfextents = vec3(10, 2, 5);
    dynent d;
    d.boxshape = shapebox;
    standat(d, 300, 306.5f, 505); // beside the long side
    e.entattrs[0] = 180; // snapped and turned: 0, the box as it is
    EXPECT_TRUE(modelentitycollide(&d, nodir, e, m));
    e.entattrs[0] = 90; // 270 in all: the long side now runs along y
    EXPECT_FALSE(modelentitycollide(&d, nodir, e, m));
    // a collision radius replaces the box's width; a height its vertical size
    e.entattrs[0] = 180;
    m.radius = 6;
    EXPECT_FALSE(modelentitycollide(&d, nodir, e, m));
    m.height = 4;
    standat(d, 300, 306.5f, 516.5f);
    EXPECT_TRUE(modelentitycollide(&d, down, e, m));
    standat(d, 300, 306.5f, 515.5f);
    EXPECT_FALSE(modelentitycollide(&d, down, e, m));
    m.collide = false;
    EXPECT_TRUE(modelentitycollide(&d, down, e, m));
    // an ellipse body against an elliptic model: at yaw 0 the cylinder's long axis runs along y
    m = modelcollision();
    m.collide = m.ellipse = true;
    m.halfextents = vec3(10, 2, 5);
    d.boxshape = shapeellipse;
    e.entattrs[0] = 0;
    standat(d, 300, 300 + 13, 510);
    EXPECT_FALSE(modelentitycollide(&d, nodir, e, m));
    EXPECT_EQ(collidewall, vec3(0, 1, 0));
    standat(d, 300, 300 + 14.5f, 510);
    EXPECT_TRUE(modelentitycollide(&d, nodir, e, m));
    standat(d, 300 + 7, 300, 510);
    EXPECT_TRUE(modelentitycollide(&d, nodir, e, m)); // 7 > 4.1 + 2
}

TEST_F(physicstest, amapmodelwithoutamodelneverblocks)
{
    mapentity *e = new mapentity;
    e->entkind = entmapmodel;
    e->entpos = vec3(300, 300, 520);
    entities.ents.append(e);
    cube &c = place(256, 256, 512, 64);
    cubeextension *x = getcubeextension(c);
    x->entlists = new cubeentlists;
    x->entlists->mapmodelents.append(0);
    x->entlists->mapmodelents.append(7); // an index past the list is skipped
    dynent d;
    standat(d, 300, 300, 515);
    EXPECT_TRUE(collisioncheck(&d, nodir, 0, false));
    EXPECT_TRUE(mapmodelcollide(&d, nodir, x->entlists->mapmodelents));
    delete x->entlists;
    x->entlists = nullptr;
}

TEST_F(physicstest, otherbodies)
{
    dynent a, b, ghost;
    a.kind = dynai;
    standat(a, 300, 300, 600);
    standat(b, 300, 300, 600 - 13); // b's top is 2 into a's feet
    ghost.lifestate = lifedead;
    standat(ghost, 300, 300, 600);
    client.bodies = {&a, &b, &ghost};
    invalidatedynentcache();
    // the vertical overlap (2) is less than the horizontal (8.2): a stands on b
    EXPECT_FALSE(collisioncheck(&a, nodir, 0, true));
    EXPECT_EQ(collidedynent, &b);
    EXPECT_EQ(collidewall, vec3(0, 0, 1));
    EXPECT_EQ(a.standingon, &b);
    EXPECT_TRUE(collisioncheck(&a, nodir, 0, false));
    // same centre, overlapping deeper than wide: blocked with no wall to slide along
    standat(b, 300, 300, 600);
    EXPECT_FALSE(ellipsecollide(&a, nodir, b.pos, b.yaw, b.xextent, b.yextent, b.heightabove, b.heightbelow));
    EXPECT_TRUE(collidewall.iszero());
    // side by side: the wall points from b to a
    standat(b, 305, 300, 600);
    invalidatedynentcache();
    EXPECT_FALSE(collisioncheck(&a, vec3(1, 0, 0), 0, true));
    EXPECT_NEAR(collidewall.x, -1, 1e-5f);
    EXPECT_TRUE(collisioncheck(&a, vec3(-1, 0, 0), 0, true)); // moving apart
    // a box body against an ellipse takes the other's hradius square
    a.boxshape = shapebox;
    b.xextent = b.yextent = 1;
    EXPECT_FALSE(collisioncheck(&a, nodir, 0, true));
    // cameras and bodies that are not alive meet nobody
    a.kind = dyncamera;
    EXPECT_TRUE(collisioncheck(&a, nodir, 0, true));
    a.kind = dynai;
    a.lifestate = lifeediting;
    EXPECT_TRUE(collisioncheck(&a, nodir, 0, true));
}

TEST_F(physicstest, bodiesbeyondtheworldsedge)
{
    solidbox(ivec3(0, 0, 512), ivec3(16, 16, 528), 16);
    solidbox(ivec3(1008, 496, 512), ivec3(1024, 512, 528), 16);
    dynent d;
    struct row
    {
        vec3 pos;
        bool blocked;
    } rows[] = {
        {vec3(-2, 8, 526), true},    // the part inside overlaps the corner cube
        {vec3(-5, 8, 526), false},   // the part inside is empty
        {vec3(-100, -100, 526), false},
        {vec3(8, 8, 2000), false},   // above the world
        {vec3(1022, 504, 526), true}, // across the far edge
        {vec3(1030, 504, 526), false},
        {vec3(8, 8, -1e9f), false},
        {vec3(1e30f, 8, 526), false},
    };
    for(const row &r : rows)
    {
        d.pos = r.pos;
        EXPECT_EQ(!collisioncheck(&d, nodir, 0, true), r.blocked) << r.pos.x << " " << r.pos.y << " " << r.pos.z;
    }
}
