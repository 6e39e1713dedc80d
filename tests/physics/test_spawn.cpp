// Spawn spots, dropping points onto the floor and the floor state of bodies
// placed from outside, over the fixture's ground (solid below z 512).
#include <string>
#include <vector>
#include "tests/physics/physfixture.h"
#include "engine/core/core.h"

namespace
{
    std::vector<std::string> warnings;

    struct spawning : physicstest
    {
        void SetUp() override
        {
            physicstest::SetUp();
            ground();
            warnings.clear();
            consolecapture = [](int category, const char *text) {
                if(category == linewarning) warnings.push_back(text);
            };
        }
        void TearDown() override
        {
            consolecapture = nullptr;
            physicstest::TearDown();
        }
    };
}

TEST_F(spawning, afreespotistakenatonce)
{
    randomseed(7);
    unsigned int next = randomnumber();
    randomseed(7);
    player.pos = vec3(300, 300, 512);
    player.interpdelta = vec3(1, 2, 3);
    EXPECT_TRUE(findspawnspot(&player, false));
    EXPECT_EQ(player.pos, vec3(300, 300, 512 + player.heightbelow));
    EXPECT_EQ(player.physpos, player.pos);
    EXPECT_EQ(player.interpdelta, vec3(0, 0, 0));
    EXPECT_EQ(randomnumber(), next); // nothing drawn
    EXPECT_TRUE(warnings.empty());
}

TEST_F(spawning, aroomtoosmallwarnsafterahundredtries)
{
    // one empty 8-unit cell in a 64-unit block of 8-unit rock, deep in rock
    // that reaches past every try
    solidbox(ivec3(256, 256, 128), ivec3(768, 768, 448), 64);
    solidbox(ivec3(256, 256, 512), ivec3(768, 768, 704), 64);
    solidbox(ivec3(512, 512, 384), ivec3(576, 576, 448), 8);
    place(536, 536, 408, 8, cubeemptyword);
    randomseed(11);
    std::vector<unsigned int> sequence;
    for(int i = 0; i < 298; i++) sequence.push_back(randomnumber());
    randomseed(11);
    player.pos = vec3(540, 540, 400);
    EXPECT_FALSE(findspawnspot(&player, false));
    EXPECT_EQ(player.pos, vec3(540, 540, 414));
    EXPECT_EQ(player.physpos, player.pos);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "can't find entity spawn spot! (540.0, 540.0, 414.0)");
    // one draw per axis for each of the 99 tries after a failure
    EXPECT_EQ(randomnumber(), sequence[297]);
}

TEST_F(spawning, anotherbodyinthewayfailsatry)
{
    dynent other;
    other.pos = vec3(300, 300, 526);
    client.bodies.push_back(&other);
    invalidatedynentcache();
    randomseed(3);
    player.pos = vec3(300, 300, 512);
    bool placed = findspawnspot(&player, false);
    EXPECT_TRUE(placed);
    EXPECT_NE(player.pos, vec3(300, 300, 526));
    EXPECT_TRUE(collisioncheck(&player, vec3(0, 0, 0), 0, true));
}

TEST_F(spawning, droppingapointontothefloor)
{
    struct
    {
        vec3 from;
        float radius, height;
        bool dropped;
        float lowest, highest; // of the point afterwards
    } cases[] = {
        {vec3(300, 300, 542), 1, 0, true, 512, 513},   // 30 above the floor
        {vec3(300, 300, 542), 1, 4, true, 516, 517},   // an entity's drop offset
        {vec3(300, 300, 512.5f), 1, 4, true, 512.5f, 512.5f}, // already lower: it stays
        {vec3(100, 100, 542), 1, 0, false, 542, 542},  // no floor in the world below
        {vec3(300, 300, -1), 1, 0, false, -1, -1},     // outside the world
        {vec3(300, 1024, 600), 1, 0, false, 600, 600},
    };
    for(auto &c : cases)
    {
        vec3 p = c.from;
        EXPECT_EQ(dropposition(p, c.radius, c.height), c.dropped) << c.from.y << "," << c.from.z << " " << c.height;
        EXPECT_GE(p.z, c.lowest) << c.from.z;
        EXPECT_LE(p.z, c.highest) << c.from.z;
        EXPECT_NEAR(p.x, c.from.x, 0.01f);
    }
    // an entity drops by its module's offset (none here)
    mapentity e;
    e.entpos = vec3(300, 300, 542);
    dropmapentity(e);
    EXPECT_GE(e.entpos.z, 512);
    EXPECT_LE(e.entpos.z, 513);
}

TEST_F(spawning, thefloorstateofabodyplacedfromoutside)
{
    struct
    {
        int state;
        float feet;       // above the ground's top
        vec3 normal;      // before
        int airtime;      // after
        vec3 expect;      // the normal after
    } cases[] = {
        {motionfall, 0, vec3(0.6f, 0, 0.8f), 123, vec3(0.6f, 0, 0.8f)}, // nothing at all
        {motionfloor, 0.05f, vec3(0.6f, 0, 0.8f), 0, vec3(0, 0, 1)},    // the floor found
        {motionslope, 2, vec3(0.6f, 0, 0.8f), 0, vec3(0, 0, 1)},        // found a radius further down
        {motionfloor, 2, vec3(0, 0, -1), 0, vec3(0, 0, 1)},             // none: at least upward
        {motionfloor, 2, vec3(0.6f, 0, 0.8f), 0, vec3(0.6f, 0, 0.8f)},  // none: the old one stays
        {motionstepup, 4, vec3(0, 1, 0), 0, vec3(0, 0, 1)},
        {motionslide, 2, vec3(0.6f, 0, 0.8f), 0, vec3(0.6f, 0, 0.8f)},  // a level floor is no slide
        {motionfloat, 50, vec3(0, 0, 0), 0, vec3(0, 0, 0)},
    };
    for(auto &c : cases)
    {
        standat(player, 300, 300, 512 + c.feet);
        vec3 at = player.pos;
        player.motionstate = uint8_t(c.state);
        player.floornormal = c.normal;
        player.airtime = 123;
        refreshphysstate(&player);
        EXPECT_EQ(player.pos, at);
        EXPECT_EQ(player.airtime, c.airtime) << c.state;
        EXPECT_EQ(player.floornormal, c.expect) << c.state << " " << c.feet;
        EXPECT_EQ(player.motionstate, c.state);
    }
}
