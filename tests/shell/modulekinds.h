// What every real game module answers the engine after its start: its file
// names, its start map and the engine's entity kinds, followed by its own up
// to the last named one.
#pragma once
#include <gtest/gtest.h>
#include "engine/shell/gamemodule.h"

inline void expectenginekinds(const char *module, const char *config, const char *startmap, int firstunnamed,
                              const char *lastnamed)
{
    const char *kinds[] = { "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight" };
    startgamemodule(module);
    EXPECT_STREQ(gameclient->configfile(), config);
    EXPECT_STREQ(gameclient->startmapname(), startmap);
    EXPECT_STREQ(gameclient->defaultsfile(), "data/defaults.cfg");
    for(int i = 0; i < 8; i++) EXPECT_STREQ(gameentities->entitytypename(i), kinds[i]) << module;
    EXPECT_STREQ(gameentities->entitytypename(firstunnamed - 1), lastnamed) << module;
    EXPECT_STREQ(gameentities->entitytypename(firstunnamed), "") << module;
    EXPECT_STREQ(gameentities->entitytypename(-1), "");
    EXPECT_STREQ(gameclient->modulename(), module);
}
