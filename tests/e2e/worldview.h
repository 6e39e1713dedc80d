// For the tests that draw the world alone in a GL child (glchild.h): the
// player start of the loaded map, and one frame of the world as the frame
// driver draws it, with the map's fog and the view cell of the eye.
#pragma once
#include <math.h>
#include <vector>
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/world/map.h"
#include "engine/world/world.h"

namespace e2e
{
    // the engine's entities and the camera as the player, for the maps a child loads
    struct worldscene
    {
        leastmodule::engineentities ents;
        dynent camera;

        void open()
        {
            gameentities = &ents;
            cameraent = playerent = &camera;
        }
    };

    // the eye above the map's first player start and its yaw; false without one
    inline bool playerstart(vec3 &pos, float &yaw)
    {
        for(const mapentity *e : mapentities())
            if(e->entkind == entplayerstart)
            {
                pos = e->entpos + vec3(0, 0, 14);
                yaw = float(e->entattrs[0]);
                return true;
            }
        return false;
    }

    // the picture, bottom row first
    inline std::vector<unsigned char> worldframe(int w, int h)
    {
        glViewport(0, 0, w, h);
        applyfog(materialair, 0, materialair);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        float fovy = 75, aspect = float(w) / h;
        float fovx = 2 * atanf(tanf(fovy * float(M_PI) / 360) * aspect) * 180 / float(M_PI);
        setperspective(fovy, aspect, float(2 * worldspan), false, false, false);
        setcameraview();
        pickviewcell(cameraent->pos);
        computevisibility(fovx, fovy);
        drawworldgeometry(0, false);
        std::vector<unsigned char> p(size_t(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        SDL_GL_SwapBuffers();
        return p;
    }
}
