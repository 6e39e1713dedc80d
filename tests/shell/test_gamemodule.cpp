// The game-module registry, the start of a module and the two modules that
// are registered while the program's static objects are built.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"
#include "engine/core/console.h"

namespace
{
    std::vector<std::string> errors;
    void captureerrors(int category, const char *text)
    {
        if(category == lineerror) errors.push_back(text);
    }

    // what a module's objects were asked, in order
    std::vector<std::string> calls;

    struct fakeclient : leastmodule::leastclient
    {
        leastmodule::leastcom com;
        leastmodule::leastentities entities;
        fakeclient() : leastclient("fake") {}
        icliententities *entityinterface() override { calls.push_back("entityinterface"); return &entities; }
        iclientcom *cominterface() override { calls.push_back("cominterface"); return &com; }
        bool handleoption(const char *option) override
        {
            calls.push_back(std::string("client ") + option);
            return !strcmp(option, "-Xmine");
        }
        void setup() override { calls.push_back("setup"); }
    };

    struct fakeserver : leastmodule::leastserver
    {
        fakeserver()
        {
            identity = "fake";
            master = "localhost/masterserver/";
            gport = 2;
            iport = 1;
        }
        bool handleoption(char *option) override
        {
            calls.push_back(std::string("server ") + option);
            return !strcmp(option, "-Xserver");
        }
    };

    struct fakegame : igame
    {
        bool withclient;
        explicit fakegame(bool withclient) : withclient(withclient) {}
        igameclient *createclient() override
        {
            calls.push_back("createclient");
            return withclient ? new fakeclient : nullptr;
        }
        igameserver *createserver() override
        {
            calls.push_back("createserver");
            return new fakeserver;
        }
    };

    struct gamemodule : testing::Test
    {
        dynarray<char *> savedoptions;
        void SetUp() override
        {
            calls.clear();
            errors.clear();
            consolecapture = captureerrors;
            savedoptions = pendingoptions;
            pendingoptions.shrink(0);
        }
        void TearDown() override
        {
            consolecapture = nullptr;
            pendingoptions = savedoptions;
        }
        void setoptions(std::vector<const char *> options)
        {
            pendingoptions.shrink(0);
            for(const char *o : options) pendingoptions.append(const_cast<char *>(o));
        }
    };
}

TEST_F(gamemodule, bothmodulesareregisteredbeforemain)
{
    ASSERT_NE(gamemodules, nullptr);
    EXPECT_NE(gamemodules->lookup("fps"), nullptr);
    EXPECT_NE(gamemodules->lookup("rpg"), nullptr);
}

TEST_F(gamemodule, registeringanameagainreplacesitsobject)
{
    igame *original = *gamemodules->lookup("fps");
    int count = gamemodules->entrycount;
    fakegame replacement(true);
    registergamemodule("fps", &replacement);
    EXPECT_EQ(gamemodules->entrycount, count);
    EXPECT_EQ(*gamemodules->lookup("fps"), &replacement);
    registergamemodule("fps", original);
}

TEST_F(gamemodule, startingcreatestheserverfirstandofferseachoptiononce)
{
    fakegame game(true);
    registergamemodule("tmtestwithclient", &game);
    setoptions({ "-Xmine", "-Xserver", "-Y", "plain" });
    startgamemodule("tmtestwithclient");
    std::vector<std::string> expected = {
        "createserver", "createclient", "cominterface", "entityinterface", "setup",
        "client -Xmine",
        "client -Xserver", "server -Xserver",
        "client -Y", "server -Y",
        "client plain", "server plain",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(errors, (std::vector<std::string>{ "unknown command-line option: -Y", "unknown command-line option: plain" }));
    EXPECT_EQ(pendingoptions.length, 4); // offered, never removed
    ASSERT_NE(gameclient, nullptr);
    EXPECT_STREQ(gameclient->modulename(), "fake");
    EXPECT_EQ(gameclientcom, gameclient->cominterface());
    EXPECT_EQ(gameentities, gameclient->entityinterface());
    EXPECT_EQ(gameserver->gameport(), 2);
}

TEST_F(gamemodule, amodulewithoutaclientstillofferstheserver)
{
    fakegame game(false);
    registergamemodule("tmtestnoclient", &game);
    setoptions({ "-Xserver", "-Z" });
    startgamemodule("tmtestnoclient");
    EXPECT_EQ(gameclient, nullptr);
    EXPECT_EQ(gameclientcom, nullptr);
    EXPECT_EQ(gameentities, nullptr);
    ASSERT_NE(gameserver, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{ "createserver", "createclient", "server -Xserver", "server -Z" }));
    EXPECT_EQ(errors, std::vector<std::string>{ "unknown command-line option: -Z" });
}

TEST_F(gamemodule, anunknownmoduleisfatal)
{
    EXPECT_EXIT(startgamemodule("nosuchmodule"), testing::ExitedWithCode(1), "");
}

TEST_F(gamemodule, therpgmoduleanswerswithitsnullbehaviour)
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
    EXPECT_EQ(gameclientcom->buildpacket(p, reliable, nullptr), -1);
    EXPECT_EQ(p.length(), 0);
    EXPECT_TRUE(gameclientcom->edittoggleallowed());
    EXPECT_EQ(gameclientcom->channelcount(), 1);
    EXPECT_STREQ(gameserver->serveridentity(), "foo");
    EXPECT_EQ(gameserver->writewelcome(p, 0, nullptr), -1);
    EXPECT_EQ(gameserver->gameport(), 0);
    EXPECT_EQ(gameserver->newclientdata(), nullptr);
    EXPECT_FALSE(gameserver->flushpackets());
}

TEST_F(gamemodule, bothmodulesnametheenginesentitykinds)
{
    const char *kinds[] = { "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight" };
    // the shooter goes on with its own kinds up to the planets (31), the role-playing game with its spawns (8)
    struct
    {
        const char *module, *config, *startmap;
        int firstunnamed;
        const char *lastnamed;
    } modules[] = { { "fps", "config.cfg", "metl4", 32, "planet" }, { "rpg", "rpg_config.cfg", "rpg_01", 9, "spawn" } };
    for(auto &m : modules)
    {
        startgamemodule(m.module);
        EXPECT_STREQ(gameclient->configfile(), m.config);
        EXPECT_STREQ(gameclient->startmapname(), m.startmap);
        EXPECT_STREQ(gameclient->defaultsfile(), "data/defaults.cfg");
        for(int i = 0; i < 8; i++) EXPECT_STREQ(gameentities->entitytypename(i), kinds[i]) << m.module;
        EXPECT_STREQ(gameentities->entitytypename(m.firstunnamed - 1), m.lastnamed) << m.module;
        EXPECT_STREQ(gameentities->entitytypename(m.firstunnamed), "") << m.module;
        EXPECT_STREQ(gameentities->entitytypename(-1), "");
    }
    EXPECT_STREQ(gameclient->modulename(), "rpg");
}
