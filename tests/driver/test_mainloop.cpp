// The arithmetic of one main-loop iteration: clock correction, frame cap,
// game-time step and the frame-time history.
#include <gtest/gtest.h>
#include "engine/driver/driver.h"
#include "engine/core/core.h"

struct stepcase
{
    int speed;
    bool paused, multiplayer;
    int elapsed[4];
    int steps[4];
};

TEST(mainloop, gamesteps)
{
    const stepcase cases[] = {
        { 50, false, false, { 15, 15, 15, 15 }, { 7, 8, 7, 8 } },       // the remainder is carried
        { 100, false, false, { 16, 17, 1, 0 }, { 16, 17, 1, 0 } },
        { 1000, false, false, { 30, 10, 30, 0 }, { 200, 100, 200, 0 } }, // capped at 200
        { 10, false, false, { 5, 5, 5, 5 }, { 0, 1, 0, 1 } },
        { 100, true, false, { 15, 30, 15, 15 }, { 0, 0, 0, 0 } },        // paused: no game time
        { 50, true, true, { 15, 30, 15, 15 }, { 15, 30, 15, 15 } },      // multiplayer: real time
    };
    for(const stepcase &c : cases)
    {
        int remainder = 0;
        for(int i = 0; i < 4; i++)
            EXPECT_EQ(gameframestep(c.elapsed[i], c.speed, remainder, c.paused, c.multiplayer), c.steps[i])
                << "speed " << c.speed << " frame " << i;
    }
}

TEST(mainloop, capspreadsremainder)
{
    // 1000 / 60 = 16 with 40 ms left over per second: one extra ms in 40 of 60 frames
    int remainder = 0, extra = 0, total = 0;
    for(int frame = 0; frame < 60; frame++)
    {
        int wait = framecapwait(1000, 1000, 60, remainder);
        EXPECT_TRUE(wait == 16 || wait == 17);
        extra += wait - 16;
        total += wait;
    }
    EXPECT_EQ(extra, 40);
    EXPECT_EQ(total, 1000);
}

TEST(mainloop, latecapresets)
{
    int remainder = 50;
    EXPECT_EQ(framecapwait(1000, 1030, 60, remainder), 0); // already late
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(framecapwait(1000, 1010, 60, remainder), 6); // 16 due, 10 gone
    EXPECT_EQ(remainder, 40);
    EXPECT_EQ(framecapwait(1000, 1010, 100, remainder), 0); // due exactly now: nothing to spread
    EXPECT_EQ(remainder, 40);
}

TEST(mainloop, clockcorrection)
{
    struct clockcase
    {
        int ticks, base, offset;
        bool fix;
        int error, previous, now;
    } cases[] = {
        { 5000, 0, 0, false, 1000000, 0, 5000 },
        { 5000, 1000, 300, false, 1000000, 0, 4300 },   // restarted at tick 1000 from clock 300
        { 11000, 1000, 0, true, 1010000, 0, 10100 },   // 1 % fast from the change on
        { 11000, 1000, 0, true, 990000, 0, 9900 },
        { 1999, 1000, 0, true, 990000, 0, 989 },       // truncated towards zero
        { 5000, 0, 0, false, 1000000, 6000, 6000 },    // never backwards
    };
    for(const clockcase &c : cases)
        EXPECT_EQ(correctedclock(c.ticks, c.base, c.offset, c.fix, c.error, c.previous), c.now) << c.ticks;
}

TEST(mainloop, historystartsatonems)
{
    // a start-up script may ask for the rate before any frame
    EXPECT_EQ(runscriptint("getfps 0"), 1000);
    EXPECT_EQ(runscriptint("getfps 1"), 1000);
    framehistory h;
    int fps, best, worst;
    h.stats(fps, best, worst);
    EXPECT_EQ(fps, 1000);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(worst, 0);
}

TEST(mainloop, historyring)
{
    framehistory h;
    for(int i = 0; i < 60; i++) h.record(i < 30 ? 10 : 20);
    EXPECT_EQ(h.fps(), 60000 / 900);
    int fps, best, worst;
    h.stats(fps, best, worst);
    EXPECT_EQ(best, 100 - 66);
    EXPECT_EQ(worst, 66 - 50);
    // limited to 1..1000 ms, and the oldest entry is the one replaced
    h.record(0);
    EXPECT_EQ(h.latest(), 1);
    h.record(5000);
    EXPECT_EQ(h.latest(), 1000);
    EXPECT_EQ(h.sum(), 900 - 10 + 1 - 10 + 1000);
}
