// The HUD's bookkeeping without GL: damage tint and compass, crosshair slots
// in the saved configuration, and the statistics' refresh.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include "tests/core/scriptfixture.h"
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"

namespace
{
    // Fixture that gives the HUD code a camera of its own and fixed damage settings, which the
    // expected numbers below rely on. These are globals, so TearDown clears the pointers and
    // levels that would otherwise reach into the next test.
    struct hud : scripttest
    {
        dynent cam;

        void SetUp() override
        {
            scripttest::SetUp();
            cameraent = &cam;
            damageblend = 1;
            damageblendfactor = 300;
            damagecompass = 1;
            damagecompassfade = 1000;
            damagecompassmin = 25;
            damagecompassmax = 200;
            damageblendlevel = 0;
            for(float &d : damagecompassdirs) d = 0;
        }
        void TearDown() override
        {
            cameraent = nullptr;
            damageblendlevel = 0;
            for(float &d : damagecompassdirs) d = 0;
            // Tests put addresses of their local textures in these slots, and those are gone once
            // the test body returns.
            for(gltexture *&t : crosshairs) t = nullptr;
            scripttest::TearDown();
        }
    };
}

TEST_F(hud, damagetintfadesbyafactorpermillisecond)
{
    adddamageblend(50);
    fadedamageblend(75);
    EXPECT_FLOAT_EQ(damageblendlevel, 25); // a third per millisecond
    // Takes about 24.67 off 25, leaving a third, which the next millisecond uses up but for
    // rounding.
    fadedamageblend(74);
    EXPECT_GT(damageblendlevel, 0);
    fadedamageblend(1);
    EXPECT_NEAR(damageblendlevel, 0, 1e-4);
    fadedamageblend(1);
    EXPECT_EQ(damageblendlevel, 0); // never below
    damageblend = 0;
    adddamageblend(50);
    EXPECT_EQ(damageblendlevel, 0);
}

TEST_F(hud, compassarrowbyrelativeyaw)
{
    // Each arrow covers 90 degrees centred on its direction, lower bound included: 45 already
    // belongs to arrow 1, and 315 wraps round to arrow 0.
    struct row
    {
        float yaw;
        int arrow;
    } rows[] = { { 0, 0 }, { 44.9f, 0 }, { 45, 1 }, { 134.9f, 1 }, { 180, 2 }, { 270, 3 }, { 314.9f, 3 }, { 315, 0 }, { 359.9f, 0 } };
    for(const row &r : rows) EXPECT_EQ(damagecompassarrow(r.yaw), r.arrow) << r.yaw;
}

TEST_F(hud, compasshitsfromaroundthecamera)
{
    cam.pos = vec3(100, 100, 50);
    cam.yaw = 0; // looking toward -y
    adddamagecompass(10, vec3(100, 150, 50)); // behind
    // The damage of 10 is raised to 25 and divided by damagecompassmax, giving 0.125.
    EXPECT_FLOAT_EQ(damagecompassdirs[2], 25.0f / 200); // at least damagecompassmin counts
    adddamagecompass(100, vec3(100, 50, 50)); // ahead
    EXPECT_FLOAT_EQ(damagecompassdirs[0], 0.5f);
    adddamagecompass(500, vec3(101, 101, 50)); // too near for a direction: ahead
    // Slot 0 already held 0.5, and 500 / 200 would add 2.5 more.
    EXPECT_FLOAT_EQ(damagecompassdirs[0], 1); // capped
    // Switched off, a hit adds nothing: slot 2 keeps its 0.125 instead of gaining 0.5.
    damagecompass = 0;
    adddamagecompass(100, vec3(100, 150, 50));
    EXPECT_FLOAT_EQ(damagecompassdirs[2], 25.0f / 200);
}

TEST_F(hud, compassarrowsfadeonalogarithmicscale)
{
    damagecompassdirs[0] = 1;
    damagecompassdirs[1] = 0.1f; // p = ln 4.1 / ln 32, about 0.407
    // With a fade of 1000 ms, the weaker arrow lasts about 407 ms: it is still lit at 400 and gone
    // at 410. The full one is lit at 999 and gone at 1001.
    fadedamagecompass(400);
    EXPECT_GT(damagecompassdirs[0], 0);
    EXPECT_GT(damagecompassdirs[1], 0);
    fadedamagecompass(10);
    EXPECT_EQ(damagecompassdirs[1], 0);
    fadedamagecompass(589);
    EXPECT_GT(damagecompassdirs[0], 0);
    fadedamagecompass(2);
    EXPECT_EQ(damagecompassdirs[0], 0);
}

TEST_F(hud, crosshairslotsinthesavedconfiguration)
{
    // Only slot 1 is written. A quote or newline in a name would end the string early and let the
    // rest run as commands when the configuration is executed, so those slots are skipped, as is
    // the placeholder texture.
    gltexture plain, quoted, newline;
    plain.texname = (char *)"data/crosshair.png";
    quoted.texname = (char *)"data/x\"; quit; \".png";
    newline.texname = (char *)"data/x\nquit";
    crosshairs[0] = &quoted;
    crosshairs[1] = &plain;
    crosshairs[2] = &newline;
    crosshairs[3] = placeholdertex;
    FILE *f = tmpfile();
    ASSERT_TRUE(f);
    savecrosshairs(f);
    rewind(f);
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "loadcrosshair \"data/crosshair.png\" 1\n\n");
}

TEST_F(hud, loadcrosshairoutsidetheslotsdoesnothing)
{
    // 4 and -1 are the indices just outside the slots. Both are ignored without a console message.
    run("loadcrosshair data/crosshair.png 4; loadcrosshair data/crosshair.png -1");
    for(gltexture *t : crosshairs) EXPECT_EQ(t, nullptr);
    EXPECT_STREQ(takelines(), "");
}

TEST_F(hud, shownstatisticschangeatmostoncearefresh)
{
    statrate = 200;
    laststatupdate = 0;
    for(int i = 0; i < hudstatcount; i++) statsshown[i] = statssnapshot[i] = 0;
    int current[hudstatcount] = { 5 };
    realclock = 1010;
    refreshhudstats(current);
    EXPECT_EQ(statsshown[0], 5);
    // 1010 is rounded down to a multiple of 200. Had 1010 itself been stored, the refresh at 1200
    // would come only 190 ms later and be refused.
    EXPECT_EQ(laststatupdate, 1000); // on the statrate grid
    current[0] = 7;
    realclock = 1150;
    refreshhudstats(current);
    // Only 150 ms after 1000, so the old value stays and the 7 is never shown.
    EXPECT_EQ(statsshown[0], 5);
    realclock = 1200;
    current[0] = 9;
    refreshhudstats(current);
    EXPECT_EQ(statsshown[0], 9);
    // a rate of 0 refreshes every frame
    statrate = 0;
    current[0] = 11;
    refreshhudstats(current);
    EXPECT_EQ(statsshown[0], 11);
    // SetUp does not reset the rate or the clock, so they are put back here for later tests.
    statrate = 200;
    realclock = 0;
}

TEST_F(hud, drawingtheconsolewithoutafontusesnoheight)
{
    // Gives the console a line to show, so the zero height comes from the lack of a font and not
    // from an empty console.
    consoleinfo("no font yet");
    EXPECT_EQ(drawconsole(640, 480), 0);
}
