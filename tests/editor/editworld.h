// The edit operations' tests on the editor's small world: a game client that
// records the edit events, the undo chains emptied around each test, the
// geometry the commits build released, and the tree written out as bytes so
// two states can be compared.
#pragma once
#include <string>
#include <vector>
#include "tests/editor/editfixture.h"
#include "engine/geometry/geometryinternal.h"

namespace edittestsupport
{
    inline std::string worldbytes();

    struct editcall
    {
        selection sel;
        int code, arg1, arg2, arg3;
        std::string world; // as the event found it
    };

    struct eventclient : phystest::recordingclient
    {
        std::vector<editcall> calls;
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override
        {
            calls.push_back({sel, code, arg1, arg2, arg3, worldbytes()});
        }
    };

    // the tree's layout, and shape, face slots and material of every leaf
    // (what a parent's own fields hold is the geometry builder's business)
    inline void writecube(const cube &c, std::string &out)
    {
        if(c.subcubes)
        {
            out += 'c';
            for(int i = 0; i < 8; i++) writecube(c.subcubes[i], out);
            return;
        }
        out += 'l';
        out.append((const char *)c.edgebytes, sizeof(c.edgebytes));
        out.append((const char *)c.facetex, sizeof(c.facetex));
        out += char(cubematerial(c));
    }
    inline std::string worldbytes()
    {
        std::string out;
        for(int i = 0; i < 8; i++) writecube(octroot[i], out);
        return out;
    }
}

struct editworldtest : edittest
{
    edittestsupport::eventclient events;
    int savedclock = 0;

    void SetUp() override
    {
        edittest::SetUp();
        gameclient = &events;
        events.calls.clear();
        savedclock = realclock;
        realclock = 5000;
        trimundos(0);
        undomegs = 5;
        invalidcubeguard = 1;
        player.yaw = 90; // along +x, the wall ahead
        player.pitch = 0;
        computevisibility(90, 90);
    }
    void TearDown() override
    {
        trimundos(0);
        freesubtreearrays(octroot);
        rootvertexarrays.shrink(0);
        realclock = savedclock;
        edittest::TearDown();
    }

    // a selection of whole cells facing one way, its face wholly selected
    static selection cells(const ivec3 &origin, const ivec3 &extent, int grid, int facing)
    {
        selection s = selection();
        s.boxorigin = origin;
        s.boxextent = extent;
        s.boxgrid = grid;
        s.boxfacing = facing;
        int d = facing >> 1;
        s.subxsize = 2 * extent[rowaxis[d]];
        s.subysize = 2 * extent[colaxis[d]];
        return s;
    }
    // the leaf holding a point, with its size
    static const cube &leaf(int x, int y, int z, int *size = nullptr)
    {
        const cube &c = findcubeat(x, y, z, 0);
        if(size) *size = lastfoundsize;
        return c;
    }
};
