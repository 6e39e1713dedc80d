// The one check every writing command makes before it opens its file, and the
// replacement that puts a file in place only once it is whole.
#include "engine/core/writefile.h"
#include "engine/core/console.h"
#include "util/text.h"

void writefailed(const char *name) { consoleprint(lineerror, "could not write %s", name); }

const char *checkedwritepath(const char *name)
{
    if(!name[0] || !issafename(name)) return nullptr;
    const char *normal = normalisedpath(name);
    // the directories are looked at before locatefile makes the missing ones
    fixedstring path;
    formatfixed(path, "%s%s", homepath, normal);
    if(!directoryinside(path, homepath)) return nullptr;
    return locatefile(normal, "w");
}

const char *writablepath(const char *name)
{
    const char *path = checkedwritepath(name);
    if(!path) writefailed(name);
    return path;
}

bool openforwrite(filereplacement &w, const char *name, const char *mode)
{
    const char *path = writablepath(name);
    if(!path) return false;
    if(w.begin(path, mode)) return true;
    writefailed(name);
    return false;
}

bool finishwrite(filereplacement &w, const char *name)
{
    if(w.commit()) return true;
    writefailed(name);
    return false;
}
