// The one check every writing command makes before it opens its file.
#include "engine/core/writefile.h"
#include "engine/core/console.h"
#include "util/files.h"
#include "util/text.h"

void writefailed(const char *name) { consoleprint(lineerror, "could not write %s", name); }

const char *writablepath(const char *name)
{
    if(!name[0] || !issafename(name))
    {
        writefailed(name);
        return nullptr;
    }
    return locatefile(normalisedpath(name), "w");
}

FILE *openforwrite(const char *name, const char *mode)
{
    const char *path = writablepath(name);
    if(!path) return nullptr;
    FILE *f = fopen(path, mode);
    if(!f) writefailed(name);
    return f;
}

bool finishwrite(FILE *f, const char *name)
{
    bool written = fflush(f) == 0 && !ferror(f);
    if(fclose(f) != 0) written = false;
    if(!written) writefailed(name);
    return written;
}
