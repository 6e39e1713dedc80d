// The one shooter client of a test run, made as the engine makes it: its
// identifiers stay in the table for every test of the binary.
#pragma once
#include "engine/shell/gamemodule.h"
#include "fpsgame/client/fpsclient.h"

inline fps::fpsclient &client()
{
    static fps::fpsclient *c = nullptr;
    if(!c)
    {
        igame *module = *gamemodules->lookup("fps");
        delete module->createserver();
        c = static_cast<fps::fpsclient *>(module->createclient());
        c->setup();
    }
    return *c;
}
