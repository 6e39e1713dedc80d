// The questions the planet renderer asks the rest of the engine, in one file:
// the renderer's GL files speak GLEW, whose headers cannot meet the renderer
// core's, so they ask through here.
#include "engine/planet/planetinternal.h"
#include "engine/render/render.h"
#include "util/files.h"

bool planethasglext(const char *name) { return hasglextword(name); }

const char *planetglvendor()
{
    static char vendor[256];
    copyglvendor(vendor, sizeof(vendor));
    return vendor;
}

const char *planetfilepath(const char *name) { return locatefile(name, "r"); }

const char *planetwritepath(const char *name) { return locatefile(name, "w"); }

void planetcameravectors(float aim[3], float forward[3], float up[3])
{
    vec3 a, f, s, u, c;
    getcameravectors(a, f, s, u, c);
    const vec3 *from[3] = {&a, &f, &u};
    float *to[3] = {aim, forward, up};
    for(int i = 0; i < 3; i++)
    {
        to[i][0] = from[i]->x;
        to[i][1] = from[i]->y;
        to[i][2] = from[i]->z;
    }
}
