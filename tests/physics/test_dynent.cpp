// The dynamic-entity record's geometry and the cell cache: segment hits,
// pushing out, and which bodies the cells list.
#include "tests/physics/physfixture.h"

TEST(dynentrecord, defaultsandresetmotion)
{
    dynent d;
    EXPECT_EQ(d.yaw, 270);
    EXPECT_EQ(d.motionstate, motionfall);
    EXPECT_EQ(d.boxshape, shapeellipse);
    EXPECT_FLOAT_EQ(d.hradius, 4.1f);
    EXPECT_EQ(d.floornormal, vec3(0, 0, 1));
    EXPECT_TRUE(d.inmotion);
    EXPECT_EQ(d.lightinfo.updatetime, -1);
    EXPECT_EQ(d.animblend[1].switchtime, -1);
    d.pos = vec3(1, 2, 3);
    d.yaw = 45;
    d.velocity = d.gravityvel = vec3(5, 5, 5);
    d.airtime = 300;
    d.motionstate = motionfloor;
    d.floornormal = vec3(0, 1, 0);
    d.liquidmat = 1;
    d.wantjump = d.keyforward = d.keyleft = true;
    d.fwdmove = d.sidemove = 1;
    d.aimyaw = d.turnrate = 90;
    d.resetmotion();
    EXPECT_EQ(d.pos, vec3(1, 2, 3));
    EXPECT_EQ(d.yaw, 45);
    EXPECT_TRUE(d.velocity.iszero() && d.gravityvel.iszero());
    EXPECT_EQ(d.airtime, 0);
    EXPECT_EQ(d.motionstate, motionfall);
    EXPECT_EQ(d.floornormal, vec3(0, 0, 1));
    EXPECT_EQ(d.liquidmat, 0);
    EXPECT_FALSE(d.wantjump || d.keyforward || d.keyleft || d.fwdmove || d.sidemove || d.aimyaw || d.turnrate);
    EXPECT_EQ(overheadpos(&d), vec3(1, 2, 3 + 1 + 4));
}

TEST(dynentrecord, segmenthitsandpushingout)
{
    dynent d;
    d.pos = vec3(100, 100, 100); // box x, y 95.9..104.1, z 86..101
    EXPECT_TRUE(segmenthitsent(&d, vec3(90, 100, 100), vec3(110, 100, 100)));
    EXPECT_FALSE(segmenthitsent(&d, vec3(90, 110, 100), vec3(110, 110, 100)));
    // cuts the corner of the box, but its point nearest the eye lies outside it
    EXPECT_FALSE(segmenthitsent(&d, vec3(103, 93, 100), vec3(107, 97, 100)));
    // a segment ending short of the box
    EXPECT_FALSE(segmenthitsent(&d, vec3(80, 100, 100), vec3(95, 100, 100)));

    dynent other;
    other.pos = vec3(100, 100, 100);
    d.pos = vec3(103, 100, 100);
    pushoutofentity(&d, vec3(0, 0, 0), &other, 0);
    EXPECT_EQ(d.pos, vec3(103, 100, 100));
    pushoutofentity(&d, vec3(1, 0, 0), &other, 0.5f);
    EXPECT_NEAR(d.pos.x, 100 + 8.2f + 0.5f, 1e-4f);
    // already outside: nothing moves
    d.pos = vec3(120, 100, 100);
    pushoutofentity(&d, vec3(-1, 0, 0), &other, 0);
    EXPECT_EQ(d.pos, vec3(120, 100, 100));
    // upward out of the grown box: other's top plus d's height below
    d.pos = vec3(100, 100, 105);
    pushoutofentity(&d, vec3(0, 0, 2), &other, 0);
    EXPECT_NEAR(d.pos.z, 100 + 1 + 14, 1e-4f);
}

// ---------------------------------------------------------------------------
// The cell cache

namespace
{
    bool listed(const dynarray<dynent *> &cell, const dynent *d)
    {
        for(const dynent *e : cell) if(e == d) return true;
        return false;
    }
}

TEST_F(physicstest, cellslistlivebodiesonly)
{
    dynent a, dead, lagged, editing, spectator;
    dead.lifestate = lifedead;
    lagged.lifestate = lifelagged;
    editing.lifestate = lifeediting;
    spectator.lifestate = lifespectator;
    for(dynent *d : {&a, &dead, &lagged, &editing, &spectator})
    {
        d->pos = vec3(200, 200, 600);
        client.bodies.push_back(d);
    }
    invalidatedynentcache();
    const dynarray<dynent *> &cell = dynentcell(200 >> 7, 200 >> 7);
    ASSERT_EQ(cell.length, 1);
    EXPECT_EQ(cell[0], &a);
    for(dynent *d : {&dead, &lagged, &editing, &spectator}) adddynenttocache(d);
    EXPECT_EQ(cell.length, 1);
    EXPECT_TRUE(dynentnear(vec3(210, 200, 600), 10));  // 10 - 4.1 < 10
    EXPECT_FALSE(dynentnear(vec3(230, 200, 600), 20)); // 30 - 4.1
}

TEST_F(physicstest, cellsatthebordersandedges)
{
    dynent a, b;
    a.pos = vec3(0, 300, 600); // x from -4.1 clamped to 0
    b.pos = vec3(256 - b.hradius, 300, 600); // ends exactly on the edge of cell 2
    ASSERT_EQ(b.pos.x + b.hradius, 256);
    client.bodies = {&a, &b};
    invalidatedynentcache();
    int cy = 300 >> 7;
    EXPECT_TRUE(listed(dynentcell(0, cy), &a));
    EXPECT_FALSE(listed(dynentcell(1, cy), &a));
    EXPECT_TRUE(listed(dynentcell(1, cy), &b));
    // a filled cell does not take a box that only touches it ...
    EXPECT_FALSE(listed(dynentcell(2, cy), &b));
    // ... but entering the body by its clamped integer box reaches it while the cell is current
    adddynenttocache(&b);
    EXPECT_TRUE(listed(dynentcell(2, cy), &b));
    adddynenttocache(&b);
    EXPECT_EQ(dynentcell(2, cy).length, 1);
    // past the world's edge the coordinates clamp to its last cell
    a.pos = vec3(1030, 300, 600);
    invalidatedynentcache();
    dynentcell(7, cy);
    adddynenttocache(&a);
    EXPECT_TRUE(listed(dynentcell(7, cy), &a));
}

TEST_F(physicstest, cellssharingaslotrefilleachother)
{
    dynent a, b;
    a.pos = vec3(128 + 64, 64, 600); // cell (1, 0)
    b.pos = vec3(64, 128 + 64, 600); // cell (0, 1)
    client.bodies = {&a, &b};
    invalidatedynentcache();
    ASSERT_EQ(&dynentcell(1, 0), &dynentcell(0, 1)); // h = 1 for both: one slot
    for(int round = 0; round < 2; round++)
    {
        const dynarray<dynent *> &one = dynentcell(1, 0);
        EXPECT_TRUE(one.length == 1 && one[0] == &a);
        const dynarray<dynent *> &two = dynentcell(0, 1);
        EXPECT_TRUE(two.length == 1 && two[0] == &b);
    }
}

TEST_F(physicstest, versionwrapleaveseverycellstale)
{
    dynent a;
    a.pos = vec3(64, 64, 600);
    client.bodies = {&a};
    dynentcacheversion = 0xFFFFFFFEu;
    invalidatedynentcache();
    EXPECT_EQ(dynentcell(0, 0).length, 1);
    EXPECT_EQ(dynentcells[0].cellversion, 0xFFFFFFFFu);
    // the body leaves, but the current cell still lists it
    a.pos = vec3(500, 500, 600);
    EXPECT_EQ(dynentcell(0, 0).length, 1);
    EXPECT_EQ(invalidatedynentcache(), 1u);
    EXPECT_EQ(dynentcacheversion, 1u);
    for(const entcell &c : dynentcells) EXPECT_EQ(c.cellversion, 0u);
    EXPECT_EQ(dynentcell(0, 0).length, 0);
    // setting the cell size makes every cell stale at once, through its change hook
    uint32_t before = dynentcacheversion;
    setintvar("dynentsize", 5, true);
    EXPECT_EQ(dynentcacheversion, before + 1);
    EXPECT_EQ(dynentsize, 5);
}
