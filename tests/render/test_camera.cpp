// The camera's state without GL: the field of view's hook and the debug
// commands of the player's position.
#include <gtest/gtest.h>
#include "tests/render/camerafixture.h"

TEST_F(camera, fovhooksetsthefieldofviewatonce)
{
    run("fov 90");
    EXPECT_FLOAT_EQ(fovnow, 90);
}

TEST_F(camera, debugcommandsprinttheplayersposition)
{
    player.pos = vec3(1.5f, 2, -3);
    run("getpos");
    EXPECT_STREQ(takelines(), "x:1.5 y:2 z:-3 ");
    run("moveme 2.5 2 -1");
    EXPECT_STREQ(takelines(), "A x:2.5 y:2 z:-1 d(x:10 y:0 z:20) |B x:2.5 y:2 z:-1 ");
    EXPECT_EQ(player.velocity, vec3(10, 0, 20));
    EXPECT_TRUE(player.inmotion);
    // the next physics frame starts from the new place, not from the last step's end
    EXPECT_EQ(player.physpos, vec3(2.5f, 2, -1));
    player.interpdelta = vec3(1, 1, 1);
    run("moveme 2.5 2 -1");
    EXPECT_TRUE(player.interpdelta.iszero());
    EXPECT_TRUE(player.velocity.iszero());
}
