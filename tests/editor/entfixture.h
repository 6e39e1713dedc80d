// The fixture of the entity editing tests: a small map, a player, edit mode
// on with a permitting module and a selected cell box.
#pragma once
#include "tests/world/maptestmodule.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

namespace entfixture
{
    struct permittingcom : leastmodule::leastcom
    {
        bool allow = true;
        dynarray<int> changes;
        bool edittoggleallowed() const override { return allow; }
        void editmodechanged(bool on) override { changes.append(on); }
    };

    struct entedittest : maptest::mapfixture
    {
        dynent player;
        permittingcom com;
        int oldentdrop = 0;

        void SetUp() override
        {
            mapfixture::SetUp();
            player.pos = vec3(100, 100, 50);
            playerent = &player;
            gameclientcom = &com;
            ineditmode = true;
            entediting = 1;
            oldentdrop = entdrop;
            entdrop = 0;
            realclock = 1000;
            selectcells(ivec3(32, 32, 0), ivec3(2, 2, 1), 8, 5);
            entcancel();
            enthover = oldhover = efocus = entorient = -1;
            undonext = true;
            maptest::alllines().shrink(0);
        }
        // the editor's part of a world reset: no selection, no hover, no undo records
        static void cleareditstate()
        {
            cancelsel();
            efocus = enthover = oldhover = -1;
            trimundos(0);
        }
        void clearmap() override
        {
            cleareditstate();
            mapfixture::clearmap();
        }
        void TearDown() override
        {
            entcancel();
            entmoving = 0;
            entdrop = oldentdrop;
            ineditmode = false;
            entediting = 0;
            playerent = nullptr;
            gameclientcom = nullptr;
            cursel = selection();
            mapfixture::TearDown();
        }

        static void selectcells(const ivec3 &origin, const ivec3 &extent, int grid, int facing)
        {
            cursel = selection();
            cursel.boxorigin = origin;
            cursel.boxextent = extent;
            cursel.boxgrid = grid;
            cursel.boxfacing = facing;
        }

        // runs a script and gives its result ("" for none)
        static const char *run(const char *script)
        {
            static fixedstring text;
            char *r = runscript(script);
            copyfixed(text, r ? r : "");
            delete[] r;
            return text;
        }

        // a new undo step: records of one realclock value go together
        static void nextstep() { realclock += 10; }

        mapentity &ent(int i) { return *mapentities()[i]; }

        // how often the octree lists an entity
        static int listings(cube *arr, int index)
        {
            int n = 0;
            for(int i = 0; i < 8; i++)
            {
                cube &c = arr[i];
                if(c.extinfo && c.extinfo->entlists)
                    for(int k : c.extinfo->entlists->otherents) n += k == index;
                if(c.subcubes) n += listings(c.subcubes, index);
            }
            return n;
        }
        static void reselect(int i)
        {
            entcancel();
            entadd(i);
        }
    };
}

using entfixture::entedittest;
