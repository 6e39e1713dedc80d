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
