// Placing the camera without GL: zoom blends, mouse look, the third-person
// choice and the aim point.
#include <gtest/gtest.h>
#include "tests/render/camerafixture.h"
#include "engine/driver/driver.h"
#include "engine/world/world.h"

namespace
{
    struct cameraplace : camera
    {
        // the camera backed away from the eye, level, against its own heading
        static void expectbehind(const dynent &cam, const vec3 &eye)
        {
            // back runs from the eye to the camera and ahead is the level direction of the
            // camera's yaw. Divided by its length, their dot product is -1 exactly when the camera
            // stands straight behind the eye.
            vec3 back = cam.pos - eye, ahead;
            yawpitchdir(cam.yaw, 0, 1, 0, ahead);
            EXPECT_FLOAT_EQ(back.z, 0);
            EXPECT_GT(back.length(), 10);
            EXPECT_NEAR(back.dot(ahead) / back.length(), -1, 1e-4);
        }
        // One frame at a chosen time: the zoom blend reads the clock set here, so the expected
        // values do not depend on how fast the test runs.
        void frameat(int clock)
        {
            realclock = clock;
            updatezoom();
        }
    };
}

// The zoom started at 1000 and takes 250 to complete: at 1125 half is done, at 1200 four fifths,
// which gives 20 + 28 = 48 degrees. At 1300 the time is over and the view stays at the last
// blended 48.
TEST_F(cameraplace, zoominblendsandkeepsitslastvaluewhenthetimeisup)
{
    run("zoom 1"); // at 1000
    EXPECT_EQ(zoomstart, 1000);
    frameat(1125);
    EXPECT_FLOAT_EQ(fovnow, 67.5f); // halfway between 100 and 35
    EXPECT_FLOAT_EQ(hudgunfovnow, 45);
    frameat(1200);
    EXPECT_FLOAT_EQ(fovnow, 0.2f * 100 + 0.8f * 35);
    frameat(1300);
    EXPECT_FLOAT_EQ(fovnow, 0.2f * 100 + 0.8f * 35); // not snapped to 35
    EXPECT_EQ(zoom, 1);
}

// The view is already at the full 100 degrees, so there is nothing to blend and the first frame
// puts zoom back to 0.
TEST_F(cameraplace, zoomoutfromfullviewendsatonce)
{
    run("zoom -1");
    frameat(1010);
    EXPECT_EQ(zoom, 0);
    EXPECT_FLOAT_EQ(fovnow, 100);
    EXPECT_FLOAT_EQ(hudgunfovnow, 65);
}

TEST_F(cameraplace, zoomoutblendsbackandreturnstozero)
{
    // Starts as if zoomed in. Zooming out takes 100, so 1050 is halfway, and at 1100 the time is
    // up and zoom returns to 0.
    fovnow = 35;
    run("zoom -1");
    frameat(1050);
    EXPECT_FLOAT_EQ(fovnow, 0.5f * 35 + 0.5f * 100);
    EXPECT_EQ(zoom, -1);
    frameat(1100);
    EXPECT_EQ(zoom, 0);
}

TEST_F(cameraplace, immediatezoomjumpsbutleavesanearlyreachedtarget)
{
    zoominvel = 0;
    run("zoom 1");
    frameat(1001);
    EXPECT_FLOAT_EQ(fovnow, 35);
    EXPECT_FLOAT_EQ(hudgunfovnow, 25);

    // The view is 0.4 degrees from its target and is left alone. The gun's view is 5 away from 25
    // and stays as well, so nearness is judged by fovnow for both.
    fovnow = 35.4f;
    hudgunfovnow = 30;
    frameat(1002);
    EXPECT_FLOAT_EQ(fovnow, 35.4f);
    EXPECT_FLOAT_EQ(hudgunfovnow, 30);
    EXPECT_EQ(zoom, 1);
}

TEST_F(cameraplace, pitchstopsatninetyandyawwraps)
{
    player.pitch = 85;
    player.yaw = 359;
    // One count turns one degree here: 359 + 3 = 362 wraps to 2, and 85 + 40 stops at 90.
    applymouselook(3, -40); // up is a negative motion
    EXPECT_FLOAT_EQ(player.pitch, 90);
    EXPECT_FLOAT_EQ(player.yaw, 2);
    // Now the other ends: 2 - 5 = -3 wraps to 357, and 90 - 400 stops at -90.
    applymouselook(-5, 400);
    EXPECT_FLOAT_EQ(player.pitch, -90);
    EXPECT_FLOAT_EQ(player.yaw, 357);
    invmouse = 1;
    applymouselook(0, 10);
    EXPECT_FLOAT_EQ(player.pitch, -80);
}

// Thirty-three counts turn the player by the effective sensitivity in degrees. Zoomed with
// autosens that is sensitivity x 35 / 100, without it zoomsens, which the third row sets to 7 to
// tell it from the plain 3. Zooming out, at -1, still counts as zoomed: 33 x 0.35 = 11.55.
TEST_F(cameraplace, zoomedsensitivity)
{
    struct row
    {
        int zoom, autosens, sensitivity, zoomsens;
        float degrees; // for 33 counts sideways
    } rows[] = {
        { 0, 1, 3, 1, 3 },
        { 1, 1, 3, 1, 1.05f }, // 3 x 35 = 105, then / 100
        { 1, 0, 3, 7, 7 },
        { -1, 1, 33, 1, 11.55f },
    };
    for(const row &r : rows)
    {
        zoom = r.zoom;
        zoomautosens = r.autosens;
        sensitivity = r.sensitivity;
        zoomsens = r.zoomsens;
        player.yaw = 100;
        applymouselook(33, 0);
        EXPECT_NEAR(player.yaw, 100 + r.degrees, 1e-4) << "zoom " << r.zoom << " autosens " << r.autosens;
    }
}

// With thirdperson 1 the mouse turns the player and the camera copies the player's angles in
// setupcamera; with 2 the mouse turns the camera alone. The steps build on each other's yaw: 10 +
// 5 = 15 for the player, then 15 + 5 = 20 for the free camera.
TEST_F(cameraplace, thirdpersonturnstheplayerfreelookdoesnot)
{
    player.yaw = 10;
    player.pos = vec3(100, 200, 300);
    thirdperson = 1;
    setupcamera();
    ASSERT_EQ(cameraent, &thirdpersoncamera());
    EXPECT_FALSE(camerafreelook);
    expectbehind(*cameraent, player.pos);
    EXPECT_EQ(cameraent->kind, dyncamera);
    EXPECT_EQ(cameraent->fwdmove, -1);
    EXPECT_FLOAT_EQ(cameraent->heightbelow, 2);
    EXPECT_TRUE(isviewthirdperson());
    applymouselook(5, 0);
    EXPECT_FLOAT_EQ(player.yaw, 15);

    thirdperson = 2;
    setupcamera();
    EXPECT_TRUE(camerafreelook);
    applymouselook(5, 0);
    EXPECT_FLOAT_EQ(cameraent->yaw, 20);
    EXPECT_FLOAT_EQ(player.yaw, 15);

    // the free camera keeps its own angles and follows the player's position only
    player.pos = vec3(1, 2, 3);
    setupcamera();
    expectbehind(*cameraent, player.pos);
    EXPECT_FLOAT_EQ(cameraent->yaw, 20);

    // back to 1: the whole player is copied again
    thirdperson = 1;
    setupcamera();
    EXPECT_FALSE(camerafreelook);
    EXPECT_FLOAT_EQ(cameraent->yaw, 15);

    thirdperson = 0;
    setupcamera();
    EXPECT_EQ(cameraent, &player);
    EXPECT_FALSE(isviewthirdperson());
}

TEST_F(cameraplace, aimwithouthitliestwicetheworldsizeahead)
{
    int oldspan = worldspan;
    // The aim point lies 2 x 1024 = 2048 ahead. Yaw 0 looks along negative y, so from y = -20 it
    // ends at -2068 while x and z stay. The old span is put back before the checks, as it is
    // shared with other tests.
    worldspan = 1024;
    // outside the world and looking away from it the ray meets nothing at all
    player.pos = vec3(10, -20, 30);
    player.yaw = 0;
    player.pitch = 0;
    updatecameraaim();
    worldspan = oldspan;
    EXPECT_NEAR(viewforward.x, 0, 1e-6);
    EXPECT_NEAR(viewforward.y, -1, 1e-6);
    EXPECT_NEAR(viewside.x, 1, 1e-6); // a strafe of -1 at yaw 0
    EXPECT_NEAR(viewup.z, 1, 1e-6);
    EXPECT_NEAR(aimpoint.y, -20 - 2048, 1e-3);
    EXPECT_NEAR(aimpoint.x, 10, 1e-3);
    EXPECT_NEAR(aimpoint.z, 30, 1e-3);
}
