// The shooter's module as the engine finds it: registered while the program's
// static objects are built, replaced by a registration under its name, the
// engine's entity kinds, and a start-up that stops when its client half is
// missing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include "engine/shell/gamemodule.h"
#include "engine/driver/driver.h"
#include "tests/shell/modulekinds.h"

namespace
{
    struct emptygame : igame
    {
        igameclient *createclient() override { return nullptr; }
        igameserver *createserver() override { return nullptr; }
    };
}

TEST(fpsmodule, registeredbeforemain)
{
    ASSERT_NE(gamemodules, nullptr);
    EXPECT_NE(gamemodules->lookup("fps"), nullptr);
}

TEST(fpsmodule, registeringanameagainreplacesitsobject)
{
    igame *original = *gamemodules->lookup("fps");
    int count = gamemodules->entrycount;
    emptygame replacement;
    registergamemodule("fps", &replacement);
    EXPECT_EQ(gamemodules->entrycount, count);
    EXPECT_EQ(*gamemodules->lookup("fps"), &replacement);
    registergamemodule("fps", original);
}

TEST(fpsmodule, namestheenginesentitykinds)
{
    // the shooter goes on with its own kinds up to the planets (31)
    expectenginekinds("fps", "config.cfg", "metl4", 32, "planet");
}

namespace
{
    // a module that can only serve: the shooter's server without its client
    struct serveronlygame : igame
    {
        igameclient *createclient() override { return nullptr; }
        igameserver *createserver() override { return (*gamemodules->lookup("fps"))->createserver(); }
    };
}

// the game needs a client half: without one start-up stops with the module's name
static void startserveronly()
{
    dup2(2, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static serveronlygame game;
    registergamemodule("tmserveronly", &game);
    char name[] = "tormaquelin", module[] = "-gtmserveronly";
    char *argv[] = { name, module, nullptr };
    shellmain(2, argv);
}

TEST(startupdeath, modulewithoutclientisfatal)
{
    EXPECT_EXIT(startserveronly(), ::testing::ExitedWithCode(1), "cannot start game module: tmserveronly\n");
}
