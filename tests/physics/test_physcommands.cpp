// The movement commands through real key bindings, and the physics settings
// and debugging command as scripts see them.
#include "tests/physics/physfixture.h"
#include "engine/core/script.h"
#include "engine/shell/keys.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

namespace
{
    struct physcommands : physicstest
    {
        void SetUp() override
        {
            physicstest::SetUp();
            releasekeymap();
            ineditmode = false;
            run("keymap 119 W; keymap 115 S; keymap 97 A; keymap 100 D; keymap 32 SPACE; keymap -1 MOUSE1; "
                      "bind W forward; bind S backward; bind A left; bind D right; bind SPACE jump; bind MOUSE1 attack");
        }
        void TearDown() override
        {
            releasekeymap();
            physicstest::TearDown();
        }
        static void run(const char *script) { delete[] runscript(script); }
        static void press(int code) { dispatchkey(code, true, 0); }
        static void release(int code) { dispatchkey(code, false, 0); }
    };
}

TEST_F(physcommands, oppositekeystakeoverandgivebackthedirection)
{
    struct row
    {
        int key;
        bool down;
        int fwd, side;
    } rows[] = {
        {'w', true, 1, 0},
        {'s', true, -1, 0},  // the opposite key takes over
        {'s', false, 1, 0},  // and gives the way back to the key still held
        {'s', true, -1, 0},
        {'w', false, -1, 0}, // releasing forward while backward is held
        {'s', false, 0, 0},
        {'a', true, 0, 1},
        {'d', true, 0, -1},
        {'a', false, 0, -1},
        {'d', false, 0, 0},
    };
    for(const row &r : rows)
    {
        if(r.down) press(r.key);
        else release(r.key);
        EXPECT_EQ(player.fwdmove, r.fwd) << char(r.key) << (r.down ? " down" : " up");
        EXPECT_EQ(player.sidemove, r.side) << char(r.key) << (r.down ? " down" : " up");
    }
    EXPECT_FALSE(player.keyforward || player.keyback || player.keyleft || player.keyright);
}

TEST_F(physcommands, onlyaheldkeyjumps)
{
    press(' ');
    EXPECT_TRUE(player.wantjump);
    release(' ');
    EXPECT_FALSE(player.wantjump);
    player.wantjump = true;
    run("jump"); // typed: the key state is 0
    EXPECT_FALSE(player.wantjump);
    // a game that refuses jumping leaves the wish as it was
    client.jumping = false;
    player.wantjump = true;
    release(' ');
    EXPECT_TRUE(player.wantjump);
    player.wantjump = false;
    press(' ');
    EXPECT_FALSE(player.wantjump);
    release(' ');
    // attacking goes to the game with the key state
    press(-1);
    EXPECT_TRUE(client.attacking);
    release(-1);
    EXPECT_FALSE(client.attacking);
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
    dynent cam;
    cameraent = &cam;
    player.motionstate = motionfloor;
    player.airtime = 0;
    player.velocity = vec3(1.5f, 0, -2);
    player.gravityvel = vec3(0, 0, -59);
    cam.motionstate = 200; // a state from the network outside the table
    cam.airtime = 35;
    testing::internal::CaptureStdout();
    run("phystest");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PHYS(pl): floor, air 0, floor: (0.000000, 0.000000, 1.000000), vel: (1.500000, 0.000000, -2.000000), "
                   "g: (0.000000, 0.000000, -59.000000)\n"
                   "PHYS(cam): ?, air 35, floor: (0.000000, 0.000000, 1.000000), vel: (0.000000, 0.000000, 0.000000), "
                   "g: (0.000000, 0.000000, 0.000000)\n");
    const char *names[] = {"float", "fall", "slide", "slope", "floor", "step up", "step down", "bounce"};
    for(int i = 0; i < 8; i++) EXPECT_STREQ(motionstatename(i), names[i]);
    EXPECT_STREQ(motionstatename(-1), "?");
    EXPECT_STREQ(motionstatename(8), "?");
}
