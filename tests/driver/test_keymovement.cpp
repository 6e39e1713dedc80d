// The movement commands through real key bindings: the key map hands each
// press and release to the physics commands.
#include "tests/physics/physfixture.h"
#include "engine/core/script.h"
#include "engine/driver/driver.h"
#include "engine/editor/editor.h"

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
