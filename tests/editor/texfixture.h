// The fixture of the texture-list tests and of the browser's: the editor
// fixture's wall with eight slots of one unloaded picture each, a client that
// records the edit events, and the texture list emptied before and after.
#pragma once
#include "tests/editor/editfixture.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/render/render.h"

namespace textest
{
    struct editrecord
    {
        selection sel;
        int code, arg1, arg2;
    };

    struct eventclient : phystest::recordingclient
    {
        std::vector<editrecord> edits;
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override
        {
            edits.push_back({sel, code, arg1, arg2});
        }
    };

    struct texedittest : edittest
    {
        eventclient events;
        gltexture picture; // stands in for a loaded slot's texture

        void SetUp() override
        {
            edittest::SetUp();
            events.bodies = client.bodies;
            gameclient = &events;
            player.yaw = 90; // along +x, at the wall
            player.pitch = 0;
            computevisibility(90, 90);
            resettexstate();
            setslots(8);
        }
        void TearDown() override
        {
            setslots(0);
            resettexstate();
            freesubtreearrays(octroot);
            rootvertexarrays.shrink(0);
            edittest::TearDown();
        }
        static void resettexstate()
        {
            texmru.shrink(0);
            curtexindex = -1;
            lasttex = texstriptime = 0;
            replacedtex = -1;
            lasttexsel = selection();
            allfaces = 0;
        }
        // slots with one picture each, not loaded
        static void setslots(int n)
        {
            while(texslots.length > n) delete texslots.pop();
            while(texslots.length < n) texslots.append(new texslot)->images.appendnew();
        }
        static cube &wallcell(int y, int z) { return findcubeat(512, y, z, 16); }
        static void paintfaces(cube &c, int slot)
        {
            for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(slot);
        }
    };
}

using textest::editrecord;
using textest::texedittest;
