// What the geometry hangs on cubes goes when the octree frees them: a
// subtree's vertex arrays all at once, and a single cube's array, smooth
// normals and entity lists before its extension is deleted.
#include "engine/geometry/geometryinternal.h"

static void releasecubegeometry(cube *c)
{
    cubeextension *e = c->extinfo;
    if(e->vertarray)
    {
        freevertexarray(e->vertarray, true);
        e->vertarray = nullptr;
    }
    freecubenormals(*c);
    freeentlists(*c);
}

[[maybe_unused]] static const bool listening =
    (subtreesfreeing.listen(freesubtreearrays), extensionsfreeing.listen(releasecubegeometry), true);
