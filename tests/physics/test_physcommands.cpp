// The physics settings and debugging command as scripts see them.
#include "tests/physics/physfixture.h"
#include "engine/core/script.h"

namespace
{
    struct physcommands : physicstest
    {
        // runscript returns an array that the caller must free; the tests check effects and
        // output, so the result is dropped here.
        static void run(const char *script) { delete[] runscript(script); }
    };
}

TEST_F(physcommands, settings)
{
    struct row
    {
        const char *name;
        int lo, def, hi;
        bool persistent;
    } rows[] = {
        {"dynentsize", 4, 7, 12, false},
        {"maxroll", 0, 3, 20, true},
        {"floatspeed", 10, 100, 1000, false},
        {"physinterp", 0, 1, 1, false},
    };
    for(const row &r : rows)
    {
        ident *id = findident(r.name);
        // ASSERT rather than EXPECT, since the lines below dereference id: a missing name ends the
        // test here instead of crashing it.
        ASSERT_TRUE(id && id->kind == kindint) << r.name;
        EXPECT_EQ(id->rangemin, r.lo) << r.name;
        EXPECT_EQ(id->rangemax, r.hi) << r.name;
        EXPECT_EQ(id->initialvalue.i, r.def) << r.name;
        EXPECT_EQ((id->flagbits & bitpersistent) != 0, r.persistent) << r.name;
    }
    for(const char *name : {"forward", "backward", "left", "right", "jump", "attack"})
    {
        ident *id = findident(name);
        ASSERT_TRUE(id && (id->kind == kindcommand || id->kind == kindbound)) << name;
        EXPECT_STREQ(id->signature, "D") << name;
    }
}

TEST_F(physcommands, phystestprintsthebodiestostandardoutput)
{
    // Only motionstate and airtime are set on this body, so the second line expected below also
    // pins a new dynent's defaults: floor normal (0, 0, 1), zero velocity and zero gravityvel.
    dynent cam;
    cameraent = &cam;
    player.motionstate = motionfloor;
    player.airtime = 0;
    player.velocity = vec3(1.5f, 0, -2);
    player.gravityvel = vec3(0, 0, -59);
    cam.motionstate = 200; // a state from the network outside the table
    cam.airtime = 35;
    // Capture starts just before the command and ends right after it, so the exact comparison sees
    // nothing else.
    testing::internal::CaptureStdout();
    run("phystest");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PHYS(pl): floor, air 0, floor: (0.000000, 0.000000, 1.000000), vel: (1.500000, 0.000000, -2.000000), "
                   "g: (0.000000, 0.000000, -59.000000)\n"
                   "PHYS(cam): ?, air 35, floor: (0.000000, 0.000000, 1.000000), vel: (0.000000, 0.000000, 0.000000), "
                   "g: (0.000000, 0.000000, 0.000000)\n");
    // The order is the contract: the index is the state's number, so motionfloor, printed as
    // "floor" above, is 4.
    const char *names[] = {"float", "fall", "slide", "slope", "floor", "step up", "step down", "bounce"};
    for(int i = 0; i < 8; i++) EXPECT_STREQ(motionstatename(i), names[i]);
    // The nearest values outside 0 to 7, one on each side.
    EXPECT_STREQ(motionstatename(-1), "?");
    EXPECT_STREQ(motionstatename(8), "?");
}
