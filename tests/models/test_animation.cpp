// Resolving the frames a part draws: table entries and their variants, the
// standard md2 ranges, holds and reverse, blending through the dynent's
// records over animationinterpolationtime with the half-time rule, and the
// cases where a part draws nothing.
#include <gtest/gtest.h>
#include "engine/models/modelsinternal.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"

namespace
{
    struct framegroup : vertmodel::vertmeshgroup
    {
        explicit framegroup(int n) { frames = n; }
    };

    struct animfixture : ::testing::Test
    {
        framegroup group{ 200 };
        md2::md2part part;
        dynarray<animdef> table[animnumbers];
        dynent d;

        void SetUp() override
        {
            gameclock = 10000;
            animationinterpolationtime = 150;
            part.geometry = &group;
            part.animtables[0] = nullptr;
            d.topspeed = 55; // running at 5500 / 55 = 100 ms a frame
        }
        void TearDown() override
        {
            part.geometry = nullptr;
            part.animtables[0] = nullptr;
        }
        void usetable() { part.animtables[0] = table; }
        void define(int anim, int frame, int range, float speed, int priority = 0)
        {
            table[anim].append({ frame, range, speed, priority });
        }
        // draws at the clock; the model marks the dynent drawn
        animframes at(int clock, int word, int basetime = 0, dynent *who = nullptr)
        {
            gameclock = clock;
            animframes a;
            EXPECT_TRUE(part.resolveframes(0, word, 0, basetime, who ? who : &d, a)) << word;
            (who ? who : &d)->lastdrawtime = clock;
            return a;
        }
    };
}

TEST_F(animfixture, standardrangesandloops)
{
    // idle loops over frames 0..39 at 100 ms a frame
    animframes a = at(10000 + 4150, 2 | animloop, 10000);
    EXPECT_EQ(a.frame1, 1);
    EXPECT_EQ(a.frame2, 2);
    EXPECT_FLOAT_EQ(a.frac, 0.5f);
    a = at(10000 + 3950, 2 | animloop, 10000);
    EXPECT_EQ(a.frame1, 39);
    EXPECT_EQ(a.frame2, 0);
    // without the loop it holds its last frame
    a = at(10000 + 3950, 2, 10000);
    EXPECT_EQ(a.frame1, 39);
    EXPECT_EQ(a.frame2, 39);
    // reverse mirrors inside the range; holdlast shows only the last frame
    a = at(10000 + 4150, 2 | animloop | animreverse, 10000);
    EXPECT_EQ(a.frame1, 38);
    a = at(10000 + 4150, 9 | animholdlast, 10000);
    EXPECT_EQ(a.frame1, 57);
    EXPECT_EQ(a.frame2, 57);
    // 255 plays every frame of the group
    a = at(10000 + 12345, animallframes | animloop, 10000);
    EXPECT_EQ(a.frame1, 123);
}

TEST_F(animfixture, drawsnothingpastthegroup)
{
    framegroup small(40);
    part.geometry = &small;
    animframes a;
    // the edit frame 162 of the standard table lies beyond 40 frames
    EXPECT_FALSE(part.resolveframes(0, 13, 0, 0, &d, a));
    EXPECT_TRUE(part.resolveframes(0, 2, 0, 0, &d, a));
    // a range running past the end is cut there: run 40..45 on 42 frames
    framegroup cut(42);
    part.geometry = &cut;
    a = at(10000 + 350, 3 | animloop, 10000);
    EXPECT_EQ(a.frame1, 41);
    EXPECT_EQ(a.frame2, 40);
    part.geometry = &group;
}

TEST_F(animfixture, speedsandstarts)
{
    usetable();
    define(2, 10, 20, 10); // 10 frames a second: 100 ms
    animframes a = at(10000 + 250, 2 | animloop, 10000);
    EXPECT_EQ(a.frame1, 12);
    // a start later than the clock counts as no time gone
    a = at(10000, 2 | animloop, 10500);
    EXPECT_EQ(a.frame1, 10);
    EXPECT_EQ(a.frac, 0);
    // running without a top speed still animates at 100 ms a frame
    d.topspeed = 0;
    a = at(10000 + 250, 3 | animloop, 10000);
    EXPECT_EQ(a.frame1, 42);
    d.topspeed = 55; // 5500 / 55 = 100 ms as well
    a = at(10000 + 250, 3 | animloop, 10000);
    EXPECT_EQ(a.frame1, 42);
    d.topspeed = 110;
    a = at(10000 + 250, 3 | animloop, 10000);
    EXPECT_EQ(a.frame1, 45);
}

TEST_F(animfixture, variantsandsecondaries)
{
    usetable();
    define(8, 100, 1, 0, 1);
    define(8, 101, 1, 0, 1);
    define(2, 50, 1, 0, 5);
    // the seed picks among variants: dynent address plus the start time
    unsigned int seed = (unsigned int)(uintptr_t)&d;
    animframes a = at(10000, 8, 0);
    EXPECT_EQ(a.frame1, 100 + int(seed % 2));
    a = at(10000, 8, 1);
    EXPECT_EQ(a.frame1, 100 + int((seed + 1) % 2));
    // a secondary of higher priority replaces the primary
    a = at(10000, 8 | (2 << animsecondaryshift), 0);
    EXPECT_EQ(a.frame1, 50);
    table[2][0].priority = 1;
    a = at(10000, 8 | (2 << animsecondaryshift), 0);
    EXPECT_NE(a.frame1, 50);
}

TEST_F(animfixture, changesblendover150ms)
{
    animframes a = at(10000, 2 | animloop, 0);
    EXPECT_EQ(a.blend, 1);
    a = at(10100, 2 | animloop, 0);
    EXPECT_EQ(a.blend, 1);
    // idle to run at 10200: blended from idle's frames
    a = at(10200, 3 | animloop, 10200);
    EXPECT_EQ(a.blend, 0);
    a = at(10275, 3 | animloop, 10200);
    EXPECT_FLOAT_EQ(a.blend, 0.5f);
    EXPECT_EQ(a.prevframe1, 22); // idle 10275 ms after 0: frame 102 % 40
    EXPECT_EQ(a.frame1, 40);
    a = at(10350, 3 | animloop, 10200);
    EXPECT_EQ(a.blend, 1);
}

TEST_F(animfixture, halftimerule)
{
    at(10000, 2 | animloop, 0);
    at(10100, 3 | animloop, 10100);
    // a second change within 75 ms keeps blending from idle
    animframes a = at(10150, 9, 10150);
    EXPECT_EQ(d.animblend[0].previous.firstframe, 0);
    EXPECT_EQ(a.blend, 0);
    // one after that takes the animation shown before it
    at(10300, 9, 10150);
    at(10400, 2 | animloop, 10400);
    EXPECT_EQ(d.animblend[0].previous.firstframe, 54);
}

TEST_F(animfixture, whatcountsasachange)
{
    animsel base;
    base.firstframe = 4;
    base.range = 6;
    base.speed = 100;
    base.starttime = 50;
    base.word = animloop;
    struct { const char *what; void (*change)(animsel &); bool changed; } cases[] = {
        { "nothing", [](animsel &) {}, false },
        { "speed", [](animsel &s) { s.speed = 101; }, true },
        { "start", [](animsel &s) { s.starttime = 60; }, true },
        { "loop flag", [](animsel &s) { s.word &= ~animloop; }, true },
        { "reverse flag", [](animsel &s) { s.word |= animreverse; }, true },
        { "range", [](animsel &s) { s.range = 5; }, true },
        { "a flag drawing adds", [](animsel &s) { s.word |= animenvmapped; }, false },
        { "the seed", [](animsel &s) { s.seed = 9; }, false },
    };
    for(auto &c : cases)
    {
        animsel s = base;
        c.change(s);
        EXPECT_EQ(animchanged(base, s), c.changed) << c.what;
    }
    // with absolute time a new start only updates the record
    animsel abs = base;
    abs.word |= animabsolutetime;
    animsel later = abs;
    later.starttime = 900;
    EXPECT_FALSE(animchanged(abs, later));
    at(10000, 2 | animloop | animabsolutetime, 100);
    at(10050, 2 | animloop | animabsolutetime, 150);
    EXPECT_EQ(d.animblend[0].current.starttime, 150);
    EXPECT_LT(d.animblend[0].switchtime, 10000);
}

TEST_F(animfixture, restartswithoutblending)
{
    at(10000, 2 | animloop, 0);
    // not drawn for longer than the blend time: no blend from what was shown long ago
    animframes a = at(10500, 3 | animloop, 10500);
    EXPECT_EQ(a.blend, 1);
    // another part writing the slot takes it over without a blend
    md2::md2part other;
    other.geometry = &group;
    gameclock = 10550;
    animframes b;
    ASSERT_TRUE(other.resolveframes(0, 9, 0, 10550, &d, b));
    EXPECT_EQ(b.blend, 1);
    EXPECT_EQ(d.animblend[0].ownerpart, &other);
    other.geometry = nullptr;
    // past the two slots there is no record at all
    part.animslot = 2;
    at(10600, 2 | animloop, 0);
    a = at(10610, 3 | animloop, 10610);
    EXPECT_EQ(a.blend, 1);
    EXPECT_EQ(d.animblend[0].ownerpart, &other);
    part.animslot = 0;
}
