// The animation word, start time, flags and place that drawcharacter hands
// drawmodel, for bodies in every life state: dying, dead and sinking, pain,
// attacks with the monster rule, swimming and sinking in liquid, running and
// jumping, and the override and test settings.
#include <gtest/gtest.h>
#include "engine/models/modelsinternal.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

namespace
{
    // Checks what characterpose writes into a characterdraw for a body set up by hand. Cases fill
    // a dynent, the attack and the two times, go through the fixture's pose helper, and compare
    // the animation word, flags, base time, angles or height. The fixture pins gameclock at 50000,
    // so a stored time is read as its distance from that. Clock, local player, override and test
    // view are globals, which is why TearDown clears what the tests change. The constant below is
    // the looping animation 2 moved into the secondary part of the word.
    const int idlesecond = (2 | animloop) << animsecondaryshift;

    // One table row. The setup lambdas capture nothing, so they convert to plain function
    // pointers, and they change the body and the three inputs through references.
    struct charactercase
    {
        const char *what;
        void (*setup)(dynent &d, int &attack, int &lastaction, int &lastpain);
        int anim, flags, basetime;
    };

    struct charactertest : ::testing::Test
    {
        // With the clock at 50000, a lastpain of 49800 means pain 200 ms ago, and a lastaction of
        // 48000 an attack 2000 ms ago.
        void SetUp() override { gameclock = 50000; }
        void TearDown() override
        {
            // playerent may still point at a dynent local to the finished test, so it has to be
            // cleared before another test poses a body.
            playerent = nullptr;
            animoverride = testanims = testpitch = 0;
        }
        // The third argument of characterpose stays at 1000: attack 8 shows when lastaction is 500
        // ms old and has given way to idle at 2000 ms. A false result means the body isn't drawn.
        static bool pose(const dynent &d, characterdraw &c, int attack = 0, int lastaction = 0, int lastpain = 0,
                         float sink = 0)
        {
            return characterpose(d, attack, 1000, lastaction, lastpain, sink, c);
        }
    };
}

// Attack 8 on a monster stays idle even 1 ms after the action, while -7 plays animation 7 although
// the action is 10000 ms old. In the pain-while-running row the shift binds before the or, so pain
// 9 is primary and running moves to the secondary part.
TEST_F(charactertest, wordsandflags)
{
    // an other player: 0x24D, a monster 0x4F; the living cast shadows by the scene
    const charactercase cases[] = {
        { "idle", [](dynent &, int &, int &, int &) {}, 0x102 | idlesecond, 0x24D | shadowbyscene, 0 },
        { "running", [](dynent &d, int &, int &, int &) { d.fwdmove = 1; }, 0x103 | idlesecond, 0x26D, 0 },
        { "strafing right", [](dynent &d, int &, int &, int &) { d.sidemove = -1; }, 0x106 | idlesecond, 0x26D, 0 },
        { "backing", [](dynent &d, int &, int &, int &) { d.fwdmove = -1; }, 0x104 | idlesecond, 0x26D, 0 },
        { "in pain", [](dynent &, int &, int &, int &lastpain) { lastpain = 49800; }, 9 | idlesecond, 0x26D, 49800 },
        { "in pain running",
          [](dynent &d, int &, int &, int &lastpain) { d.fwdmove = 1; lastpain = 49800; },
          9 | 0x103 << animsecondaryshift, 0x26D, 49800 },
        { "shooting",
          [](dynent &, int &attack, int &lastaction, int &) { attack = 8; lastaction = 49500; },
          8 | idlesecond, 0x26D, 49500 },
        { "shot long ago",
          [](dynent &, int &attack, int &lastaction, int &) { attack = 8; lastaction = 48000; },
          0x102 | idlesecond, 0x26D, 0 },
        { "monster never by the delay",
          [](dynent &d, int &attack, int &lastaction, int &) { d.kind = dynai; attack = 8; lastaction = 49999; },
          0x102 | idlesecond, 0x4F | shadowbyscene, 0 },
        { "monster asked to attack",
          [](dynent &d, int &attack, int &lastaction, int &) { d.kind = dynai; attack = -7; lastaction = 40000; },
          7 | idlesecond, 0x6F, 40000 },
        { "jumping", [](dynent &d, int &, int &, int &) { d.airtime = 101; }, (10 | animholdlast) | idlesecond, 0x26D, 0 },
        { "swimming",
          [](dynent &d, int &, int &, int &) { d.liquidmat = 1; d.motionstate = motionfloat; d.sidemove = 1; },
          0x10C | idlesecond, 0x26D, 0 },
        { "rising in water",
          [](dynent &d, int &, int &, int &) { d.liquidmat = 1; d.motionstate = motionfall; d.velocity.z = 5; },
          0x10C | idlesecond, 0x26D, 0 },
        { "sinking", [](dynent &d, int &, int &, int &) { d.liquidmat = 1; d.motionstate = motionfloat; },
          0x10B | idlesecond, 0x26D, 0 },
        { "standing in water", [](dynent &d, int &, int &, int &) { d.liquidmat = 1; d.motionstate = motionfloor; },
          0x102 | idlesecond, 0x26D, 0 },
        { "editing", [](dynent &d, int &, int &, int &lastpain) { d.lifestate = lifeediting; lastpain = 49900; },
          0x10D | idlesecond, 0x26D, 0 },
        { "spectating", [](dynent &d, int &, int &, int &) { d.lifestate = lifespectator; }, 0x10D | idlesecond, 0x26D, 0 },
        { "lagged", [](dynent &d, int &, int &, int &) { d.lifestate = lifelagged; }, 0x10E | idlesecond,
          0x24D | drawtranslucent, 0 },
        { "dying", [](dynent &d, int &, int &, int &lastpain) { d.lifestate = lifedead; lastpain = 49500; },
          1 | idlesecond, 0x26D, 49500 },
        { "dead", [](dynent &d, int &, int &, int &lastpain) { d.lifestate = lifedead; lastpain = 48500; },
          0x100 | idlesecond, 0x24D, 48500 },
    };
    for(const charactercase &c : cases)
    {
        // A fresh body for each row keeps one setup from leaking into the next. The pitch of 20
        // makes it visible that dead bodies are levelled to 0.
        dynent d;
        d.pitch = 20;
        int attack = 0, lastaction = 0, lastpain = 0;
        c.setup(d, attack, lastaction, lastpain);
        characterdraw out;
        ASSERT_TRUE(pose(d, out, attack, lastaction, lastpain)) << c.what;
        EXPECT_EQ(out.anim, c.anim) << c.what << std::hex << " 0x" << out.anim;
        EXPECT_EQ(out.flags, c.flags) << c.what << std::hex << " 0x" << out.flags;
        EXPECT_EQ(out.basetime, c.basetime) << c.what;
        EXPECT_EQ(out.yaw, d.yaw + 90) << c.what;
        EXPECT_EQ(out.pitch, d.lifestate == lifedead ? 0 : 20) << c.what;
    }
}

TEST_F(charactertest, thelocalplayer)
{
    dynent me, monster;
    monster.kind = dynai;
    playerent = &me;
    characterdraw c;
    ASSERT_TRUE(pose(me, c));
    // Being the local player drops the bits 0x0D: 0x24D becomes 0x240, and for a monster 0x4F
    // becomes 0x42.
    EXPECT_EQ(c.flags, 0x240 | shadowbyscene);
    playerent = &monster;
    ASSERT_TRUE(pose(monster, c));
    EXPECT_EQ(c.flags, 0x42 | shadowbyscene);
    // the test view: yaw 0 and the chosen pitch, for the local player alone
    testanims = 1;
    testpitch = -30;
    ASSERT_TRUE(pose(monster, c));
    EXPECT_EQ(c.yaw, 0);
    EXPECT_EQ(c.pitch, -30);
    // The monster is still playerent here, so the other body keeps its own yaw plus 90 and its own
    // pitch.
    ASSERT_TRUE(pose(me, c));
    EXPECT_EQ(c.yaw, me.yaw + 90);
    EXPECT_EQ(c.pitch, 0);
}

TEST_F(charactertest, deadbodiessinkandgo)
{
    dynent d;
    d.lifestate = lifedead;
    d.pos = vec3(0, 0, 100);
    d.heightbelow = 14;
    // Heights start at 100 - 14 = 86. The listed drops follow 0.00625 times the cube of the
    // seconds past 1600 ms: 1 s gives 0.00625, 18.4 s about 38.93. Past 20000 ms, or with a death
    // time ahead of the clock, nothing is drawn.
    struct { int sincedeath; bool drawn; float z; } cases[] = {
        { 1000, true, 86 }, { 1600, true, 86 }, { 2600, true, 86 - 0.00625f }, { 19999, true, 86 - 38.93f },
        { 20000, true, 86 - 38.94f }, { 20001, false, 0 }, { -1, false, 0 },
    };
    for(auto &c : cases)
    {
        characterdraw out;
        EXPECT_EQ(pose(d, out, 0, 0, gameclock - c.sincedeath, 2), c.drawn) << c.sincedeath;
        if(c.drawn)
        {
            // The sink of 2 passed to pose comes off on top of the tabled height.
            EXPECT_NEAR(out.pos.z, c.z - 2, 0.01f) << c.sincedeath;
        }
    }
    // a body sinking below -1000 is gone
    d.pos.z = -980;
    characterdraw out;
    EXPECT_TRUE(pose(d, out, 0, 0, gameclock - 1700));
    // The base is -980 - 14 = -994. At 1700 ms the drop is next to nothing; at 12000 ms it is
    // 0.00625 * 10.4 cubed, about 7.03, which gives -1001.03 and crosses the limit.
    EXPECT_FALSE(pose(d, out, 0, 0, gameclock - 12000));
}

TEST_F(charactertest, animoverride)
{
    dynent d;
    d.lifestate = lifedead;
    characterdraw c;
    animoverride = 8;
    // Dead for 30000 ms, this body would be past the 20000 ms limit, yet the override still draws
    // it and sets the base time to 0.
    ASSERT_TRUE(pose(d, c, 0, 0, gameclock - 30000));
    EXPECT_EQ(c.anim, 8 | animloop | idlesecond);
    EXPECT_EQ(c.basetime, 0);
    animoverride = -1;
    ASSERT_TRUE(pose(d, c, 0, 0, 40000));
    EXPECT_EQ(c.anim, animallframes | animloop | idlesecond);
}
