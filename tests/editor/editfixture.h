// The editor on a small world: the physics tests' ground (solid below z 512
// over the middle of a 1024 world) with a wall of 16-cubes at x 512..528 in
// front of a player at (400, 504, 520) who looks along +x; a module that lets
// the player edit; every console line kept; the editor's state reset.
#pragma once
#include <string>
#include <vector>
#include "tests/physics/physfixture.h"
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"

namespace edittestsupport
{
    struct permittingcom : leastmodule::leastcom
    {
        bool allow = true;
        std::vector<bool> changes;
        bool edittoggleallowed() const override { return allow; }
        void editmodechanged(bool on) override { changes.push_back(on); }
    };

    inline std::vector<std::string> &lines()
    {
        static std::vector<std::string> all;
        return all;
    }
    inline void capture(int category, const char *text) { lines().push_back(text); }
}

struct edittest : physicstest
{
    edittestsupport::permittingcom com;
    const vec3 eye = vec3(400, 504, 520);

    void SetUp() override
    {
        physicstest::SetUp();
        ground();
        solidbox(ivec3(512, 480, 512), ivec3(528, 544, 560), 16);
        gameclientcom = &com;
        consolecapture = edittestsupport::capture;
        edittestsupport::lines().clear();
        resetstate();
        ineditmode = true;
        player.lifestate = lifeediting;
        lookat(eye, vec3(1024, 504, 520));
    }
    void TearDown() override
    {
        resetstate();
        ineditmode = false;
        entediting = 0;
        gameclientcom = nullptr;
        consolecapture = nullptr;
        physicstest::TearDown();
    }

    static void resetstate()
    {
        cursel = prevsel = selection();
        selactive = hmapselactive = false;
        editgrid = 8;
        gridpower = 3;
        dragging = moving = passthroughsel = selectcorners = hmapedit = gridlookup = selectionsurf = 0;
        passthroughcube = 1;
        curface = hmapfacing = selcubecount = 0;
        curcube = curcorner = dragcube = dragcorner = ivec3();
        editschanged = mergesinvalidated = false;
        entcancel();
        entediting = 0;
    }

    void lookat(const vec3 &from, const vec3 &target)
    {
        player.pos = from;
        aimpoint = target;
    }

    // a selection box made by hand
    static void select(const ivec3 &origin, const ivec3 &extent, int grid, int facing)
    {
        cursel.boxorigin = origin;
        cursel.boxextent = extent;
        cursel.boxgrid = grid;
        cursel.boxfacing = facing;
        selactive = true;
    }

    // runs a script and gives its result ("" for none)
    static std::string run(const char *script)
    {
        char *r = runscript(script);
        std::string text = r ? r : "";
        delete[] r;
        return text;
    }
    static int printed(const std::string &line)
    {
        int n = 0;
        for(const std::string &l : edittestsupport::lines()) n += l == line;
        return n;
    }
};
