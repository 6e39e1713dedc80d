// Map names and the files they give (map, backup, package and map scripts,
// loading picture), the saving commands and the OBJ export of the geometry.
#include <math.h>
#include <stdio.h>
#include "engine/driver/mapinternal.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "engine/geometry/geometry.h"

// Turns a map name into the paths of its map, backup, scripts and picture, makes the backup, and
// exports the level's triangles as OBJ text. composemappaths splits the name and leaves the
// results in the shared strings below. savebak is read when the backup path is composed and again
// when the backup is made, so both steps must see the same value.
INTVAR(savebak, 0, 2, 2, bitpersistent);

// Hold the paths of the latest composemappaths call; the next call overwrites them.
fixedstring mapfilepath, mapbakpath, mappackagecfg, mapmapcfg, mappicpath;

// Cuts the caller's buffer in place at the first ".ogz", wherever it stands.
char *trimogz(char *name)
{
    if(char *ogz = strstr(name, ".ogz")) *ogz = '\0';
    return name;
}

// names reach us from the network and from scripts: nothing absolute, no ".."
bool safemapname(const char *name) { return name && issafename(name); }

// With no dispname, "foo/bar" gives package "foo", mapname "bar" and pathname "foo/bar", while a
// bare "bar" gives "base", "bar" and "base/bar". A dispname changes only package and mapname.
void splitmapname(const char *fname, const char *dispname, fixedstring &package, fixedstring &pathname,
                  fixedstring &mapname)
{
    char text[100];
    copybounded(text, dispname ? dispname : fname, sizeof(text));
    trimogz(text);
    const char *sep = strpbrk(text, "/\\");
    if(sep)
    {
        copybounded(package, text, int(sep - text) + 1 < fixedstringsize ? int(sep - text) + 1 : fixedstringsize);
        copyfixed(mapname, sep + 1);
    }
    else
    {
        copyfixed(package, "base");
        copyfixed(mapname, text);
    }
    if(strpbrk(fname, "/\\")) copyfixed(pathname, fname);
    else formatfixed(pathname, "base/%s", fname);
    trimogz(pathname);
}

// Map, backup and picture follow fname, the two scripts follow dispname: "foo/bar" shown as
// "baz/qux" pairs packages/foo/bar.ogz with packages/baz/qux.cfg.
void composemappaths(const char *fname, const char *dispname)
{
    fixedstring package, pathname, mapname;
    splitmapname(fname, dispname, package, pathname, mapname);
    formatfixed(mapfilepath, "packages/%s.ogz", pathname);
    normalisepath(mapfilepath);
    // Mode 1 reuses one backup name per map; otherwise the game clock makes the name differ
    // between saves.
    if(savebak == 1) formatfixed(mapbakpath, "packages/%s.BAK", pathname);
    else formatfixed(mapbakpath, "packages/%s_%d.BAK", pathname, gameclock);
    normalisepath(mapbakpath);
    formatfixed(mappackagecfg, "packages/%s/package.cfg", package);
    formatfixed(mapmapcfg, "packages/%s/%s.cfg", package, mapname);
    formatfixed(mappicpath, "packages/%s.jpg", pathname);
    normalisepath(mappicpath);
}

void backupmapfile(const char *mappath, const char *bakpath)
{
    fixedstring from, to;
    copyfixed(from, locatefile(mappath, "wb"));
    copyfixed(to, locatefile(bakpath, "wb"));
    if(savebak == 2)
    {
        // a second save within the same game millisecond takes the next free number
        fixedstring stem;
        copyfixed(stem, to);
        // The last underscore is the one before the clock, so "my_map_500.BAK" splits into
        // "my_map" and 500, and the next name tried is "my_map_501.BAK".
        char *cut = strrchr(stem, '_');
        int clock = cut ? atoi(cut + 1) : 0;
        if(cut) *cut = '\0';
        for(int tries = 0; cut && tries < 1000 && pathexists(to); tries++)
            formatfixed(to, "%s_%d.BAK", stem, ++clock);
    }
    // the map itself stays under its name: the backup is a second name for it
    remove(to);
    duplicatefile(from, to);
}

// Called like rename: temporary path first, target second, zero for success.
int (*replacemapfile)(const char *temp, const char *target) = rename;

static void savemap(const char *name) { writemapfile(name, false); }
SCRIPTCOMMAND(savemap, "s");

static void savecurrentmap() { writemapfile(gameclient ? gameclient->currentmap() : "", false); }
SCRIPTCOMMAND(savecurrentmap, "");

static void mapcfgname()
{
    const char *current = gameclient ? gameclient->currentmap() : "";
    // With no client or no map the result is the path for packages/base/untitled.cfg.
    if(!current || !current[0]) current = "untitled";
    fixedstring package, pathname, mapname, cfg;
    splitmapname(current, nullptr, package, pathname, mapname);
    formatfixed(cfg, "packages/%s/%s.cfg", package, mapname);
    normalisepath(cfg);
    result(cfg);
}
SCRIPTCOMMAND(mapcfgname, "");

// Whole values lose their fraction: 12 prints as "12", 12.5 as "12.500".
static void writeobjcoord(FILE *f, float v, const char *after)
{
    if(v == floorf(v)) fprintf(f, "%d%s", int(v), after);
    else fprintf(f, "%.3f%s", v, after);
}

void writeobj(const char *name)
{
    fixedstring file;
    formatfixed(file, "%s.obj", name);
    normalisepath(file);
    filereplacement w;
    if(!openforwrite(w, file, "w")) return;
    FILE *f = w.file;
    fprintf(f, "# obj file of tormaquelin level\n");
    dynarray<vec3> positions;
    dynarray<uint16_t> indices;
    for(int i = 0; i < objvertexarraycount(); i++)
    {
        positions.shrink(0);
        indices.shrink(0);
        int first = 0;
        if(!objvertexarray(i, positions, indices, first)) continue;
        for(int k = 0; k < positions.length; k++)
        {
            fprintf(f, "v ");
            writeobjcoord(f, positions[k].x, " ");
            writeobjcoord(f, positions[k].y, " ");
            writeobjcoord(f, positions[k].z, "\n");
        }
        for(int k = 0; k + 2 < indices.length; k += 3)
        {
            fprintf(f, "f");
            // Negative OBJ indices count back from the newest vertex, so skipped arrays need no
            // running total. With first 100 and 4 positions, index 100 gives -4, the oldest of the
            // four, and 103 gives -1.
            for(int j = 0; j < 3; j++) fprintf(f, " %d", int(indices[k + j]) - positions.length - first);
            fprintf(f, "\n");
        }
    }
    finishwrite(w, file);
}
static void writeobjcmd(const char *name) { writeobj(name); }
SCRIPTCOMMANDN("writeobj", writeobjcmd, "s");
