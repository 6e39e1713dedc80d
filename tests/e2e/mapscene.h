// Building small scenes into the current octree for the tests that write a
// map and then let the game draw it.
#pragma once
#include "util/geom.h"
#include "engine/world/world.h"

namespace e2e
{
    // empties the 16-unit cubes of the box and gives them the material
    inline void fillmaterial(const ivec3 &corner, const ivec3 &size, int mat)
    {
        for(int z = corner.z; z < corner.z + size.z; z += 16)
            for(int y = corner.y; y < corner.y + size.y; y += 16)
                for(int x = corner.x; x < corner.x + size.x; x += 16)
                {
                    cube &c = findcubeat(x, y, z, 16);
                    c.setshape(cubeemptyword);
                    getcubeextension(c)->matid = uint8_t(mat);
                }
    }
}
