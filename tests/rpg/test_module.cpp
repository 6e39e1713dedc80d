// The role-playing module as the engine finds it: registered while the
// program's static objects are built, its null behaviour at the seam, the
// engine's entity kinds and its own file names in the saved configuration.
#include <gtest/gtest.h>
#include <string>
#include "engine/shell/gamemodule.h"
#include "tests/driver/configfixture.h"
#include "tests/shell/modulekinds.h"

namespace
{
    // Clears the four pointers that starting a module fills in, so no later test runs against the
    // role-playing game by accident. The registry keeps its entry, and the module can be started
    // again by name.
    void forgetmodule()
    {
        gameclient = nullptr;
        gameclientcom = nullptr;
        gameentities = nullptr;
        gameserver = nullptr;
    }
}

// The test makes no registering call of its own: finding the name proves that static construction
// alone put the module in the registry.
TEST(rpgmodule, registeredbeforemain)
{
    ASSERT_NE(gamemodules, nullptr);
    EXPECT_NE(gamemodules->lookup("rpg"), nullptr);
}

TEST(rpgmodule, answerswithitsnullbehaviour)
{
    startgamemodule("rpg");
    ASSERT_NE(gameclient, nullptr);
    ASSERT_NE(gameclientcom, nullptr);
    ASSERT_NE(gameentities, nullptr);
    ASSERT_NE(gameserver, nullptr);
    EXPECT_STREQ(gameclient->modulename(), "rpg");
    EXPECT_STREQ(gameclient->configfile(), "rpg_config.cfg");
    EXPECT_STREQ(gameclient->autoexecfile(), "rpg_autoexec.cfg");
    EXPECT_EQ(gameclient->serverlistfile(), nullptr);
    unsigned char space[5000];
    bytebuffer p(space, sizeof(space));
    bool reliable = false;
    // The answer -1 means there is nothing to send, and the buffer must then still be empty.
    EXPECT_EQ(gameclientcom->buildpacket(p, reliable, nullptr), -1);
    EXPECT_EQ(p.length(), 0);
    EXPECT_TRUE(gameclientcom->edittoggleallowed());
    EXPECT_EQ(gameclientcom->channelcount(), 1);
    EXPECT_STREQ(gameserver->serveridentity(), "foo");
    EXPECT_EQ(gameserver->writewelcome(p, 0, nullptr), -1);
    EXPECT_EQ(gameserver->gameport(), 0);
    EXPECT_EQ(gameserver->newclientdata(), nullptr);
    EXPECT_FALSE(gameserver->flushpackets());
    forgetmodule();
}

TEST(rpgmodule, namestheenginesentitykinds)
{
    // the role-playing game goes on with its spawns (8)
    expectenginekinds("rpg", "rpg_config.cfg", "rpg_01", 9, "spawn");
    forgetmodule();
}

TEST_F(configtest, usesthegamemodulesnames)
{
    startgamemodule("rpg");
    ASSERT_NE(gameclient, nullptr);
    // The names are copied into strings while the client pointer is still set; the expected lines
    // below need them after it is cleared.
    std::string defaults = gameclient->defaultsfile(), autoexec = gameclient->autoexecfile();
    run("writecfg");
    // Cleared before the checks, because a failing ASSERT leaves the test at once and would leave
    // the module running.
    gameclient = nullptr;
    gameclientcom = nullptr;
    gameentities = nullptr;
    gameserver = nullptr;
    EXPECT_FALSE(pathexists(path("config.cfg").c_str()));
    textlines file = splitlines(readfile(path("rpg_config.cfg")));
    // Guards the reads of the second and third lines below against a short file.
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[1], "// delete this file to have " + defaults + " overwrite these settings");
    EXPECT_EQ(file[2], "// modify settings in game, or put settings in " + autoexec + " to override anything");
}

