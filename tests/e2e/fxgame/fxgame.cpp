// The game with a test module "fxtest" for the effect tests: until the
// shooter's weapons make decals and lights, its commands do, and it holds the
// camera still where a script puts it.  Started like the game with -gfxtest.
//   fxcamera x y z  tx ty tz              the eye and the point it looks at
//   fxdecal type  x y z  nx ny nz  radius a white decal (info 0)
//   fxlight x y z  radius  r g b          a light added every frame by the hook
//   fxlightat x y z                       prints "light at: r g b" (dynlightcolourat)
//   fxstats                               prints "eva N" of the last frame
#include <stdio.h>
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/fx/fx.h"
#include "engine/core/core.h"
#include "engine/geometry/geometry.h"
#include "engine/driver/driver.h"

namespace fxgame
{
    struct framelight
    {
        vec3 origin, colour;
        float radius;
    };

    struct fxcom : leastmodule::leastcom
    {
        void requestmap(const char *name) override { loadmap(name, nullptr); }
    };

    struct fxclient : leastmodule::leastclient
    {
        leastmodule::engineentities entities;
        fxcom com;
        dynent player;
        dynarray<framelight> lights;

        fxclient() : leastclient("fxtest", "", "fxtest_config.cfg", "data/defaults.cfg", "fxtest_autoexec.cfg") {}
        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return &com; }
        dynent *dynentat(int index) override { return index == 0 ? &player : nullptr; }
        int dynentcount() const override { return 1; }
        void addgamelights() override
        {
            for(const framelight &l : lights) spawndynlight(l.origin, l.radius, l.colour, 0, 0, 0, 0, vec3(0, 0, 0));
        }
    };

    fxclient *client = nullptr;

    struct fxgamemodule : igame
    {
        igameclient *createclient() override { return client = new fxclient; }
        igameserver *createserver() override { return new leastmodule::leastserver; }
    };

    fxgamemodule module;
    gamemoduleregistration registration("fxtest", &module);

    void fxcamera(float *x, float *y, float *z, float *tx, float *ty, float *tz)
    {
        dynent &p = client->player;
        p.pos = p.physpos = vec3(*x, *y, *z);
        dirtoyawpitch(vec3(*tx - *x, *ty - *y, *tz - *z), p.yaw, p.pitch);
    }
    SCRIPTCOMMAND(fxcamera, "ffffff");

    void fxdecal(int *type, float *x, float *y, float *z, float *nx, float *ny, float *nz, float *radius)
    {
        static const uint8_t white[3] = {255, 255, 255};
        spawndecal(*type, vec3(*x, *y, *z), vec3(*nx, *ny, *nz), *radius, white, 0);
    }
    SCRIPTCOMMAND(fxdecal, "ifffffff");

    void fxlight(float *x, float *y, float *z, float *radius, float *r, float *g, float *b)
    {
        client->lights.append({vec3(*x, *y, *z), vec3(*r, *g, *b), *radius});
    }
    SCRIPTCOMMAND(fxlight, "fffffff");

    void fxlightat(float *x, float *y, float *z)
    {
        vec3 c(0, 0, 0);
        dynlightcolourat(vec3(*x, *y, *z), c);
        consoleinfo("light at: %.3f %.3f %.3f", c.x, c.y, c.z);
    }
    SCRIPTCOMMAND(fxlightat, "fff");

    void fxstats() { consoleinfo("eva %d", extravavertcount); }
    SCRIPTCOMMAND(fxstats, "");
}
