// The volume and pan arithmetic of a channel.
#include <gtest/gtest.h>
#include <math.h>
#include "engine/sound/sound.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
    // One row of the distance table: the two volume settings, the distance from the camera and the
    // mixer volume they should give.
    struct volumecase
    {
        const char *what;
        int soundvol, slotvolume;
        float dist;
        int expected;
    };

    TEST(soundmix, distancevolume)
    {
        // The expected values are slot volume * 128 * what is left of soundvol / 65025, where
        // 65025 is 255 * 255. At the camera that is 100 * 128 * 255 / 65025 = 50. At 170, half of
        // 340, 127 of the 255 are lost and 128 remain. The distance of 1e20 is far beyond what an
        // int can hold, so it must give 0 without being converted unchecked.
        const volumecase cases[] = {
            { "at the camera", 255, 100, 0, 50 },
            { "170 units away", 255, 100, 170, 100 * 128 * 128 / 65025 },
            { "half soundvol halves the falloff too", 128, 100, 170, 100 * 128 * (128 - 64) / 65025 },
            { "beyond 340 units", 255, 255, 341, 0 },
            { "very far, no overflow", 255, 255, 1e20f, 0 },
        };
        for(const volumecase &c : cases)
            EXPECT_EQ(distancevolume(c.soundvol, c.slotvolume, c.dist), c.expected) << c.what;
        // The second case again as a plain number, so that the table's formula is itself checked:
        // 1638400 / 65025 is 25.2, cut to 25.
        EXPECT_EQ(distancevolume(255, 100, 170), 25);
    }

    TEST(soundmix, plainvolume)
    {
        // 100 * 128 / 255 is 50.2, cut to 50. Both settings at 255 give exactly 128, the mixer's
        // full volume.
        EXPECT_EQ(plainvolume(255, 100), 50);
        EXPECT_EQ(plainvolume(0, 100), 0);
        EXPECT_EQ(plainvolume(255, 255), 128);
    }

    struct entitycase
    {
        const char *what;
        float dist;
        int radius, size;
        int expected; // for soundvol 255, slot volume 100
    };

    TEST(soundmix, entityvolume)
    {
        // Full volume holds up to the inner size and falls to 0 at the radius. In the first case
        // (30 - 20) / (100 - 20) is an eighth, and an eighth of 255 is 31 after the cut, so 224
        // remain and the volume is 44. Where the inner size reaches the radius there is no slope
        // to divide by: the sound is either full or silent.
        const entitycase cases[] = {
            { "radius 100, size 20, 30 away", 30, 100, 20, 100 * 128 * (255 - 31) / 65025 },
            { "inside the inner size", 10, 100, 20, 50 },
            { "no inner size, halfway", 50, 100, 0, 100 * 128 * (255 - 127) / 65025 },
            { "at the radius", 100, 100, 0, 0 },
            { "past the radius", 150, 100, 0, 0 },
            { "inner size equal to the radius, inside", 10, 20, 20, 50 },
            { "inner size equal to the radius, outside", 30, 20, 20, 0 },
            { "inner size past the radius, inside", 10, 20, 30, 50 },
            { "zero radius at the entity", 0, 0, 0, 50 },
        };
        for(const entitycase &c : cases)
            EXPECT_EQ(entityvolume(255, 100, c.dist, c.radius, c.size), c.expected) << c.what;
    }

    struct pancase
    {
        const char *what;
        // Passed by address to computechannelmix, where a null pointer means a sound without a
        // position.
        vec3 sound; // the camera stands at the origin
        float yaw;
        bool stereo;
        int left, right;
    };

    TEST(soundmix, pan)
    {
        // Left and right add up to 255 in each case, so the centre is 128 and 127 and not two
        // equal halves. A sound straight above has no sideways direction, and the yaw must not
        // invent one. Turning the camera by 180 swaps the sides, and at yaw 90 the -x axis lies
        // neither left nor right.
        const pancase cases[] = {
            { "straight above, yaw 0", vec3(0, 0, 50), 0, true, 128, 127 },
            { "straight above, yaw 90", vec3(0, 0, 50), 90, true, 128, 127 },
            { "straight above, yaw 217", vec3(0, 0, 50), 217, true, 128, 127 },
            { "at -x, yaw 0", vec3(-50, 0, 0), 0, true, 255, 0 },
            { "at +x, yaw 0", vec3(50, 0, 0), 0, true, 0, 255 },
            { "at -y, yaw 0", vec3(0, -50, 0), 0, true, 128, 127 },
            { "at -x, yaw 90", vec3(-50, 0, 0), 90, true, 128, 127 },
            { "at -x, yaw 180", vec3(-50, 0, 0), 180, true, 0, 255 },
            { "stereo off", vec3(-50, 0, 0), 0, false, 128, 127 },
        };
        soundview camera;
        for(const pancase &c : cases)
        {
            // Only the yaw changes between cases; the camera's position stays as soundview sets it
            // up.
            camera.yaw = c.yaw;
            channelmix m = computechannelmix(255, 100, &c.sound, nullptr, camera, c.stereo);
            EXPECT_EQ(m.left, c.left) << c.what;
            EXPECT_EQ(m.right, c.right) << c.what;
        }
    }

    TEST(soundmix, mixwithoutposition)
    {
        soundview camera;
        // A yaw off the axes, so that a pan worked out from the camera by mistake would show in
        // left and right.
        camera.yaw = 45;
        channelmix m = computechannelmix(255, 100, nullptr, nullptr, camera, true);
        EXPECT_EQ(m.volume, 50);
        EXPECT_EQ(m.left, 128);
        EXPECT_EQ(m.right, 127);
        // a loud slot is capped at the mixer's full volume
        EXPECT_EQ(computechannelmix(255, 300, nullptr, nullptr, camera, true).volume, 128);
    }

    TEST(soundmix, entitymix)
    {
        mapentity e;
        e.entkind = entsound;
        // Attribute 1 is the radius and attribute 2 the inner size, the same 100 and 20 as in the
        // first entity case above, so the volume must agree with it.
        e.entattrs[1] = 100;
        e.entattrs[2] = 20;
        soundview camera;
        vec3 at(-30, 0, 0);
        channelmix m = computechannelmix(255, 100, &at, &e, camera, true);
        EXPECT_EQ(m.volume, 100 * 128 * (255 - 31) / 65025);
        EXPECT_EQ(m.left, 255);

        // inside the inner size the distance left over is not above 0: centred
        at = vec3(-10, 0, 0);
        // The mix is computed anew from the same variable, now 10 away and within the inner size
        // of 20: 10 - 20 is negative.
        m = computechannelmix(255, 100, &at, &e, camera, true);
        EXPECT_EQ(m.volume, 50);
        EXPECT_EQ(m.left, 128);
        EXPECT_EQ(m.right, 127);

        // an inner size as large as the radius gives a number, not NaN
        e.entattrs[2] = 100;
        // Distance and radius both equal the inner size here, so the plain fraction would be 0 /
        // 0. The sound counts as inside and stays at full volume, 50, while an entity without an
        // inner size is silent at its radius.
        at = vec3(-100, 0, 0);
        m = computechannelmix(255, 100, &at, &e, camera, true);
        EXPECT_EQ(m.volume, 50);
    }
}
