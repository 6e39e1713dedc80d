// The game-module registry and the start of a module, on fake modules: the
// real ones are tried in their own tests.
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
    // Installed as consolecapture by the fixture. It keeps error lines and drops the other
    // categories, so ordinary messages do not disturb the comparisons.
    void captureerrors(int category, const char *text)
    {
        if(category == lineerror) errors.push_back(text);
    }

    // what a module's objects were asked, in order
    std::vector<std::string> calls;

    // Notes each call it overrides and claims just the option "-Xmine". The two interfaces are
    // members, so the pointers it hands out live as long as the client.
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
            // True claims the option, and startgamemodule() then does not offer it to the server;
            // false passes it on.
            return !strcmp(option, "-Xmine");
        }
        void setup() override { calls.push_back("setup"); }
    };

    // Takes "-Xserver" and refuses the rest. An option refused here has already been refused by
    // the client, if there is one, and ends as an error line.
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
            // Null stands for a module that has a server but no client.
            return withclient ? new fakeclient : nullptr;
        }
        igameserver *createserver() override
        {
            calls.push_back("createserver");
            return new fakeserver;
        }
    };

    // Empties the global list of options for each test and puts the real one back afterwards, so
    // the test program's own options do not reach the fake modules.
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
        // The list stores the pointers, not the texts, so the arguments must outlive it; string
        // literals do. The cast drops const because the list holds char *, and the fake handlers
        // just read them.
        void setoptions(std::vector<const char *> options)
        {
            pendingoptions.shrink(0);
            for(const char *o : options) pendingoptions.append(const_cast<char *>(o));
        }
    };
}

TEST_F(gamemodule, startingcreatestheserverfirstandofferseachoptiononce)
{
    fakegame game(true);
    registergamemodule("tmtestwithclient", &game);
    // One option for each path: taken by the client, refused by the client and taken by the
    // server, and two refused by both.
    setoptions({ "-Xmine", "-Xserver", "-Y", "plain" });
    startgamemodule("tmtestwithclient");
    // Both objects exist and setup() has run before the first option is offered. "-Xmine" has no
    // server line because the client claimed it.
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
    // Asking for the interfaces again adds to calls, so these two checks must come after the list
    // has been compared.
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
    // An earlier test may have left a client in these globals, so the start has to set them to
    // null itself.
    EXPECT_EQ(gameclient, nullptr);
    EXPECT_EQ(gameclientcom, nullptr);
    EXPECT_EQ(gameentities, nullptr);
    ASSERT_NE(gameserver, nullptr);
    // createclient is still asked and returns null; after that each option goes straight to the
    // server.
    EXPECT_EQ(calls, (std::vector<std::string>{ "createserver", "createclient", "server -Xserver", "server -Z" }));
    EXPECT_EQ(errors, std::vector<std::string>{ "unknown command-line option: -Z" });
}

TEST_F(gamemodule, anunknownmoduleisfatal)
{
    // The start runs in a child process, so its exit does not end the tests. The empty pattern
    // accepts any error output.
    EXPECT_EXIT(startgamemodule("nosuchmodule"), testing::ExitedWithCode(1), "");
}
