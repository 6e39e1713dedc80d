// Map files: a gzip stream of the header, the game's identifier and data, the
// editor's texture order, the entities, the octree, the lightmap pages and the
// PVS.  The reader takes every version up to the current one and stages the
// whole map before it touches the world, so a refused file changes nothing.
#include <math.h>
#include <time.h>
#include <stdio.h>
#include "engine/driver/mapinternal.h"
#include "util/gzipfile.h"
#include "engine/geometry/geometry.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "engine/models/models.h"
#include "engine/editor/editor.h"
#include "engine/render/render.h"

// the most cubes the conversion of an old map may add to what its file holds
INTVAR(maxconvertcubes, 0, 1 << 22, maxmapcubes, bitpersistent);

// Frees only what is still staged. commitmap sets root and pvs to null and empties ents and
// lightmaps as it hands them over, so after a commit nothing the world now uses is freed here,
// while a refused map goes entirely.
stagedmap::~stagedmap()
{
    for(int i = 0; i < ents.length; i++) delete ents[i];
    if(root)
    {
        releasetreelists(root);
        freecubearray(root);
    }
    for(int i = 0; i < lightmaps.length; i++) delete lightmaps[i];
    freepvssection(pvs);
}

// ---------------------------------------------------------------------------
// conversions

int convertentkind(int kind, int version)
{
    // Each line makes room for one kind inserted in a later version, and works on the result of
    // the line before, so the order must stay oldest first. Kind 4 of a version 20 file becomes 5,
    // 6, 7 and then 8; kind 6 of version 22 skips the first two shifts and also ends at 8.
    if(version <= 14)
    {
        // The else matters: an old 15 becomes 16 here and must not then be taken for the old 16,
        // which turns into entmapmodel.
        if(kind >= 2 && kind <= 15) kind++;
        else if(kind == 16) kind = entmapmodel;
    }
    if(version <= 20 && kind > 3) kind++;
    if(version <= 21 && kind > 4) kind++;
    if(version <= 22 && kind > 5) kind++;
    if(version <= 23 && kind > 6) kind++;
    // The kind is stored in one byte, so a shift past 255 wraps: 255 in a version 23 file becomes
    // 256 and then 0.
    return kind & 0xFF;
}

// n & (n - 1) clears the lowest set bit, so only a power of two leaves zero: 1024 & 1023 is 0,
// 1536 & 1535 is 1024. The n > 0 test keeps out zero and negative spans.
static bool ispoweroftwo(int n) { return n > 0 && !(n & (n - 1)); }

// The smallest n for which 1 << n reaches the span: 1024 gives 10, 1025 gives 11, and a span of 1
// or less gives 0. The loop stops at 30 so that the shift stays within a signed int.
static int bitsforspan(int span)
{
    int n = 0;
    while(n < 30 && (1 << n) < span) n++;
    return span <= 1 ? 0 : greaterof(n, 1);
}

// ---------------------------------------------------------------------------
// the reader

static int readheader(mapreader &r, stagedmap &s, const char *path)
{
    uint8_t raw[mapheadersize];
    bool whole = r.read(raw, mapheadersize);
    memcpy(&s.hdr, raw, mapheadersize);
    // Converts nine consecutive four-byte fields starting at formatver, so their order and number
    // in mapheader are part of the file format. writemapbody makes the same call on its copy of
    // the header.
    fromlittleendian(&s.hdr.formatver, 4, 9);
    mapheader &h = s.hdr;
    if(!whole || memcmp(h.mapsig, "OCTA", 4))
    {
        consoleprint(lineerror, "map %s has malformatted header", path);
        return maprefused;
    }
    // Tested before the ranges below, so that a file from a newer format gets this message and not
    // the one about a malformed header.
    if(h.formatver > mapversion)
    {
        consoleprint(lineerror, "map %s requires a newer version of kvad 2", path);
        return maprefused;
    }
    // sizes and counts from the file are bounded before anything is made of them
    if(h.formatver < 0 || !ispoweroftwo(h.worldspan) || h.worldspan < minworldspan || h.worldspan > maxworldspan ||
       h.mapentcount < 0 || h.mapentcount > maxmapentities || h.pvscount < 0 ||
       (h.formatver >= 7 && (h.lightmapcount < 0 || h.lightmapcount > maxmaplightmaps)))
    {
        consoleprint(lineerror, "map %s has malformatted header", path);
        return maprefused;
    }
    // The range check above skips this field for files older than version 7, so it is zeroed
    // before readlightmaps and the octree reader get to use it.
    if(h.formatver < 7) h.lightmapcount = 0;
    // The title comes from the file and may lack its terminator; commitmap later prints it with
    // %s.
    h.titletext[sizeof(h.titletext) - 1] = '\0';
    s.version = h.formatver;
    return mapread;
}

static void readgameinfo(mapreader &r, stagedmap &s)
{
    // Files before version 16 name no game and count as "fps" maps, so they are foreign to a
    // module of another name.
    copyfixed(s.gameid, "fps");
    if(s.version >= 16)
    {
        // One length byte, then the name with its terminating zero. The length can be 255, so
        // gameid needs room for 256 bytes; the terminator is set again below whatever the file
        // held there.
        int len = r.getbyte() & 0xFF;
        r.read(s.gameid, len + 1);
        s.gameid[len] = '\0';
    }
    const char *ours = gameclient ? gameclient->modulename() : "fps";
    if(strcmp(s.gameid, ours))
    {
        consoleprint(linewarning, "WARNING: loading map from %s game, ignoring entities except for lights/mapmodels)",
                     s.gameid);
        // From here on the flag makes readentities pass over the game bytes and drop entities, and
        // makes commitmap keep the game data from the game module.
        s.foreign = true;
    }
    if(s.version >= 16)
    {
        s.extrabytes = r.getu16();
        int n = r.getu16();
        for(int i = 0; i < n; i++) s.gamedata.append(char(r.getbyte()));
    }
    if(s.version >= 14)
    {
        // From version 14 on the texture order is a count and 16-bit slots; older files hold
        // exactly 256 single bytes. Running out of input is not tested in these loops:
        // readmapstream looks at r.overrun once this function returns.
        int n = r.getu16();
        for(int i = 0; i < n; i++) s.texorder.append(uint16_t(r.getu16()));
    }
    else
        for(int i = 0; i < 256; i++) s.texorder.append(uint16_t(r.getbyte() & 0xFF));
}

static int readentities(mapreader &r, stagedmap &s, const char *path)
{
    int modsize = gameentities ? greaterof(gameentities->extradatasize(), 0) : 0;
    // a file of this module carries E game bytes per entity; older files carry the module's own size
    int stored = s.version >= 16 ? s.extrabytes : (s.foreign ? 0 : modsize);
    // The buffer fits the larger of the two sizes, because stored bytes are read into it while the
    // module is given modsize bytes. With 4 stored and 10 expected, bytes 4 to 9 are zeroed for
    // each entity; with 10 stored and 4 expected, all 10 are still consumed so that the next
    // record starts in the right place.
    dynarray<char> buf;
    for(int i = 0; i < greaterof(modsize, stored); i++) buf.append(0);
    for(int i = 0; i < s.hdr.mapentcount; i++)
    {
        uint8_t raw[storedentitysize];
        r.read(raw, storedentitysize);
        mapentity *e = createmapentity();
        e->loadbytes(raw);
        e->entspawned = 0;
        e->entlinked = 0;
        if(!s.foreign)
        {
            if(stored > 0) r.read(buf.data, stored);
            for(int k = stored; k < modsize; k++) buf[k] = 0;
            if(modsize) gameentities->loadextradata(*e, buf.data);
        }
        else r.skip(stored);
        // Until the append at the end of the loop the entity belongs to this function alone, so
        // each early way out has to delete it.
        if(r.overrun)
        {
            delete e;
            return mapgarbage;
        }
        // Has to come before the comparisons with current kinds below. loadextradata, called
        // above, still sees the number as the file has it.
        e->entkind = uint8_t(convertentkind(e->entkind, s.version));
        // A NaN would slip through the bounds test below, since every comparison with it is false.
        // This case prints its own message and therefore answers maprefused instead of mapgarbage.
        if(!isfinite(e->entpos.x) || !isfinite(e->entpos.y) || !isfinite(e->entpos.z))
        {
            delete e;
            consoleprint(lineerror, "map %s has an entity without a position (index %d)", path, i);
            return maprefused;
        }
        // A foreign map keeps only kinds below enginekinds, and only from version 15 on; from an
        // older foreign file no entity is kept.
        if(s.foreign && !(e->entkind < enginekinds && s.version >= 15))
        {
            delete e;
            continue;
        }
        const vec3 &p = e->entpos;
        float span = float(s.hdr.worldspan);
        // Only a warning: the entity stays in the map. Lights and spotlights may lie outside
        // without one. Zero is inside, the span itself is outside.
        if((p.x < 0 || p.y < 0 || p.z < 0 || p.x >= span || p.y >= span || p.z >= span) &&
           e->entkind != entlight && e->entkind != entspotlight)
            consoleprint(linewarning, "warning: ent outside of world: enttype[%s] index %d (%f, %f, %f)",
                         enttypename(e->entkind), i, p.x, p.y, p.z);
        // In these files the third attribute of a map model is a height offset: z 512 with an
        // offset of 16 becomes 528. Both attributes are then cleared, so the offset is not left
        // behind to be read as something else.
        if(s.version <= 14 && e->entkind == entmapmodel)
        {
            e->entpos.z += e->entattrs[2];
            if(e->entattrs[3])
                consoleprint(linewarning, "warning: mapmodel ent (index %d) uses texture slot %d", i, e->entattrs[3]);
            e->entattrs[2] = e->entattrs[3] = 0;
        }
        s.ents.append(e);
    }
    return mapread;
}

static int readlightmaps(mapreader &r, stagedmap &s)
{
    for(int i = 0; i < s.hdr.lightmapcount; i++)
    {
        lmpage *lm = new lmpage;
        // Appended before it is filled, so that the staged map owns the page and frees it if the
        // data ends early.
        s.lightmaps.append(lm);
        if(s.version >= 17)
        {
            // The low four bits are the page kind; from version 20 on the high bit says that two
            // 16-bit coordinates follow. 0x82 is kind 2 with a position, 0x02 is kind 2 without.
            // Older pages have no such byte and begin directly with their data.
            int kind = r.getbyte();
            lm->lmkind = kind & 0x0F;
            if(s.version >= 20 && (kind & 0x80))
            {
                lm->ambientx = r.getu16();
                lm->ambienty = r.getu16();
                // a position off the page names no lumel
                if(lm->ambientx >= lmpagesize || lm->ambienty >= lmpagesize) lm->ambientx = lm->ambienty = -1;
            }
        }
        r.read(lm->lmdata, lmpagebytes);
        if(r.overrun) return mapgarbage;
        // loaded pages take no new rectangles: patchlight starts new pages
        freepacktree(lm->packroot);
        lm->packroot.packavail = 0;
    }
    return mapread;
}

// a bad PVS section is dropped with a warning: the rest of the map is whole
static void readpvs(mapreader &r, stagedmap &s, const char *path)
{
    if(s.version < 25 || s.hdr.pvscount <= 0) return;
    // The bits are worked out from the staged header, because worldbits still describes the
    // current world until commitmap runs.
    s.pvs = readpvssection(r, s.hdr.pvscount, bitsforspan(s.hdr.worldspan), path);
}

// Keeps the reason for readmapfile, which prints the message for mapgarbage. Paths that answer
// maprefused have already printed theirs.
static int garbage(stagedmap &s, const char *problem)
{
    copyfixed(s.problem, problem);
    return mapgarbage;
}

// Old files kept no leaf larger than the old leaf size, so the conversion
// splits every larger one: a world that claims a huge span for a small tree
// would make millions of cubes.
static int checkconversion(const stagedmap &s, int filecubes, const char *path)
{
    // The same condition under which commitmap calls splitoversizecubes, turned round; the two
    // must change together, or a conversion would run without its cost having been checked.
    if(s.version > 25 || s.hdr.worldspan <= maxleafsize) return mapread;
    long long made = countsplitcubes(s.root, s.hdr.worldspan / 2, maxconvertcubes);
    if(made <= maxconvertcubes && filecubes + made <= maxmapcubes) return mapread;
    consoleprint(lineerror, "could not read map %s: its world of %d would take more than %d cubes (maxconvertcubes)", path,
                 s.hdr.worldspan, maxconvertcubes);
    return maprefused;
}

// The sections have no markers, so they must be read in exactly the order writemapbody puts them,
// each one to its last byte. Everything lands in s, and a caller may simply drop s after any
// status other than mapread.
int readmapstream(mapreader &r, stagedmap &s, const char *path)
{
    int status = readheader(r, s, path);
    if(status != mapread) return status;
    if(s.version <= 20)
        consoleprint(linewarning,
                     "loading older / less efficient map format, may benefit from \"calclight 2\", then \"savecurrentmap\"");
    readgameinfo(r, s);
    if(r.overrun) return garbage(s, "it ends in its game data");
    status = readentities(r, s, path);
    if(status == mapgarbage) return garbage(s, "its entities end early");
    if(status != mapread) return status;
    s.root = alloccubes(cubeemptyword);
    octreereader rd{r, s.version, s.hdr.lightmapcount};
    // The root array already belongs to s, so a tree that breaks off halfway is freed with it. The
    // conversion check has to wait for the complete tree, since it counts cubes in it.
    if(!readcubes(rd, s.root, s.hdr.worldspan / 2)) return garbage(s, rd.problem);
    status = checkconversion(s, rd.cubes, path);
    if(status != mapread) return status;
    status = readlightmaps(r, s);
    if(status == mapgarbage) return garbage(s, "its lightmaps end early");
    if(status != mapread) return status;
    readpvs(r, s, path);
    return mapread;
}

// ---------------------------------------------------------------------------
// loading

static double nowseconds()
{
    // The monotonic clock does not jump when the system time is set, so differences between two
    // calls are true durations; the value alone is no time of day.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void applyheader(mapheader &h)
{
    // Zero in the header counts as not set. This default and the three below are written into the
    // header itself, and so reach the next saved file, while the fallbacks for precision and error
    // go only into the variables.
    if(!h.ambient) h.ambient = 25;
    if(!h.lerpsubdivsize)
    {
        // An angle of 0 is replaced only when lerpsubdivsize is 0 too; with a subdivision size
        // present, 0 is kept as the map's own value.
        if(!h.lerpangle) h.lerpangle = 44;
        h.lerpsubdiv = 2;
        h.lerpsubdivsize = 4;
    }
    setvarquietly("lightprecision", h.lightprecision ? h.lightprecision : 32);
    setvarquietly("lighterror", h.lighterror ? h.lighterror : 8);
    setvarquietly("bumperror", h.bumperror ? h.bumperror : 3);
    setvarquietly("lightlod", h.lightlod);
    setvarquietly("lodsize", h.lodsize);
    setvarquietly("ambient", h.ambient);
    setvarquietly("fullbright", 0);
    setvarquietly("lerpangle", h.lerpangle);
    setvarquietly("lerpsubdiv", h.lerpsubdiv);
    setvarquietly("lerpsubdivsize", h.lerpsubdivsize);
}

// The map's loading picture: none without a window, and the placeholder of a
// picture that does not load counts as none.
static gltexture *mappicture(const char *path)
{
    if(!videosurface) return nullptr;
    gltexture *t = texturebyname(path, 0, true, false);
    return t == placeholdertex ? nullptr : t;
}

static void loadmapmodels()
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        const mapentity &e = *ents[i];
        // Negative slots are skipped without a word. A slot without a name or a model that fails
        // to load costs a warning, and the entity stays.
        if(e.entkind != entmapmodel || e.entattrs[1] < 0) continue;
        const char *name = mapmodelslotname(e.entattrs[1]);
        if(!name) consoleprint(linewarning, "could not find map model: %d", e.entattrs[1]);
        else if(!preloadmapmodel(e.entattrs[1])) consoleprint(linewarning, "could not load model: %s", name);
    }
}

// puts a staged map in place of the current world
static void commitmap(stagedmap &s, const char *fname, const char *dispname, double start)
{
    // From here there is no way back, so this may only run on a map that was read with mapread.
    clearworldstate();
    // after the reset, so the settings it restores cannot overwrite the file's header
    curmapheader = s.hdr;
    worldspan = s.hdr.worldspan;
    worldbits = bitsforspan(worldspan);
    showbackground("loading...", mappicture(mappicpath), mapfilepath);
    applyheader(curmapheader);
    if(!s.foreign && gameclient) gameclient->loadmapextras(s.gamedata);

    showprogress(0, "clearing world...");
    dynarray<uint16_t> &recent = recenttextures();
    recent.shrink(0);
    recent.appendn(s.texorder.data, s.texorder.length);
    replaceoctree(s.root);
    // The world owns the tree now; without this the destructor of s would free it.
    s.root = nullptr;

    showprogress(0, "loading entities...");
    dynarray<mapentity *> &ents = mapentities();
    ents.appendn(s.ents.data, s.ents.length);
    // Only the pointers have moved: the list is emptied without deleting, because the entities
    // live on in the world's list.
    s.ents.shrink(0);

    showprogress(0, "loading octree...");
    // The conversions work on the world in place, so the tree and the entities must be installed
    // first. They run from the oldest format's steps to the newest, and validation comes last to
    // see their result. worldspan / 2 is the size of the root's cubes: 512 in a world of 1024.
    if(s.version <= 11) swapcubeaxes(octroot);
    if(s.version <= 8) convertoldmap();
    if(s.version <= 25 && worldspan > maxleafsize) splitoversizecubes(octroot, worldspan / 2);
    showprogress(0, "validating...");
    validatecubes(octroot, worldspan / 2);

    for(int i = 0; i < s.lightmaps.length; i++)
    {
        showprogress(float(i) / s.lightmaps.length, "loading lightmaps...");
        lmpages.append(s.lightmaps[i]);
    }
    s.lightmaps.shrink(0);
    usepvssection(s.pvs);
    s.pvs = nullptr;

    consoleinfo("read map %s (%.1f seconds)", mapfilepath, nowseconds() - start);
    if(curmapheader.titletext[0]) consoleprint(lineecho, "%s", curmapheader.titletext);

    // While this is set, bind, its variants and keymap refuse to run, so these scripts cannot
    // change the player's keys. The defaults run first and the map's own script last, so later
    // ones can replace earlier settings. It must be cleared again, or binding would stay refused.
    overridemode = true;
    runscriptfile("data/default_map_settings.cfg");
    runscriptfile(mappackagecfg);
    runscriptfile(mapmapcfg);
    overridemode = false;

    if(s.version <= 25) rotatelmdirections();
    loadmapmodels();
    if(gameclient) gameclient->preloadmodels();
    // spotlights shape the light the entities are lit by, as they shaped the lightmaps
    attachallents();
    resetlighting();
    rebuildworldgeometry(true);
    showbackground("loading...", mappicture(mappicpath), mapfilepath);
    notifymapstarted(dispname ? dispname : fname);
}

static bool readmapfile(const char *fname, const char *dispname, bool outside)
{
    double start = nowseconds();
    // Both names are checked before any path is made of them; composemappaths then sets the shared
    // paths that the rest of loading uses.
    if(!safemapname(fname) || (dispname && !safemapname(dispname)))
    {
        consoleprint(lineerror, "could not read map %s", fname);
        return false;
    }
    composemappaths(fname, dispname);
    gzFile f = gzopenlocated(mapfilepath, "rb9");
    if(!f)
    {
        consoleprint(lineerror, "could not read map %s", mapfilepath);
        return false;
    }
    // zlib accepts a new buffer size only before the first read from the file.
    gzbuffer(f, readchunk);
    stagedmap s;
    int status;
    {
        // The reader works on f, so this block ends its life before gzclose.
        mapreader r;
        r.usefileahead(f);
        status = readmapstream(r, s, mapfilepath);
    }
    gzclose(f);
    if(status == mapgarbage)
    {
        consoleprint(lineerror, "could not read map %s: garbage in map (%s)", mapfilepath, s.problem);
        // a download's world is gone already: the game goes on in an empty one
        if(outside) createemptymap(0, true, "");
        return false;
    }
    // A refused map has already had its message, and the current world is untouched.
    if(status != mapread) return false;
    commitmap(s, fname, dispname, start);
    return true;
}

bool loadmap(const char *fname, const char *dispname) { return readmapfile(fname, dispname, false); }

bool mapfilefound(const char *fname)
{
    // Starts as the bare name, so that the error below has something to show when the name is
    // rejected; otherwise it shows the path that was looked for.
    fixedstring file;
    copyfixed(file, fname);
    if(safemapname(fname))
    {
        fixedstring package, pathname, mapname;
        splitmapname(fname, nullptr, package, pathname, mapname);
        formatfixed(file, "packages/%s.ogz", (const char *)pathname);
        normalisepath(file);
        if(pathexists(locatefile(file, "rb"))) return true;
    }
    consoleprint(lineerror, "could not read map %s", (const char *)file);
    return false;
}

bool loadoutsidemap(const char *fname, const char *dispname) { return readmapfile(fname, dispname, true); }

// ---------------------------------------------------------------------------
// writing

static bool writemapbody(mapwriter &w, bool nolighting)
{
    dynarray<mapentity *> &ents = mapentities();
    mapheader &h = curmapheader;
    h.formatver = mapversion;
    int stored = 0;
    // Must count by the same rule as the writing loop below, or the reader would lose its place.
    // Of 10 entities with 2 of kind entnone, 8 are written normally and all 10 with nolighting.
    for(int i = 0; i < ents.length; i++) if(nolighting || ents[i]->entkind != entnone) stored++;
    h.mapentcount = stored;
    h.pvscount = nolighting ? 0 : viewcellcount();
    h.lightmapcount = nolighting ? 0 : lmpages.length;
    // The byte order is changed in a copy, so curmapheader stays usable in memory.
    mapheader out = h;
    fromlittleendian(&out.formatver, 4, 9);
    w.put(&out, mapheadersize);

    const char *game = gameclient ? gameclient->modulename() : "fps";
    int gamelen = (int)strlen(game);
    // The length has to fit the single byte that precedes the name; the terminating zero is
    // written but not counted, as readgameinfo expects.
    if(gamelen > 255) return false;
    w.put(gamelen);
    w.put(game, gamelen + 1);

    int extrasize = gameentities ? gameentities->extradatasize() : 0;
    dynarray<char> extras;
    if(gameclient) gameclient->savemapextras(extras);
    // All three limits come from the 16-bit fields that follow.
    if(extrasize < 0 || extrasize > 0xFFFF || extras.length > 0xFFFF) return false;
    w.putu16(extrasize);
    w.putu16(extras.length);
    w.put(extras.data, extras.length);

    // only the most recent textures fit the count
    dynarray<uint16_t> &recent = recenttextures();
    int texcount = lesserof(recent.length, 0xFFFF);
    w.putu16(texcount);
    for(int i = 0; i < texcount; i++) w.putu16(recent[i]);

    dynarray<char> buf;
    for(int i = 0; i < extrasize; i++) buf.append(0);
    for(int i = 0; i < ents.length; i++)
    {
        mapentity &e = *ents[i];
        if(!nolighting && e.entkind == entnone) continue;
        uint8_t raw[storedentitysize];
        e.storebytes(raw);
        w.put(raw, storedentitysize);
        if(extrasize)
        {
            // Cleared for each entity, so bytes that saveextradata leaves alone are zero and not
            // those of the entity before.
            memset(buf.data, 0, extrasize);
            gameentities->saveextradata(e, buf.data);
            w.put(buf.data, extrasize);
        }
    }
    writecubes(octroot, w, nolighting);
    if(!nolighting)
    {
        for(int i = 0; i < lmpages.length; i++)
        {
            const lmpage &lm = *lmpages[i];
            // A negative ambientx means the page has no such position. The flag and the two
            // coordinates must go together, since the reader takes them only when the bit is set.
            bool ambient = lm.ambientx >= 0;
            w.put((lm.lmkind & 0x0F) | (ambient ? 0x80 : 0));
            if(ambient)
            {
                w.putu16(lm.ambientx);
                w.putu16(lm.ambienty);
            }
            w.put(lm.lmdata, lmpagebytes);
        }
        // Written only for a count above zero, matching readpvs, which expects no section when the
        // header says 0.
        if(viewcellcount() > 0) writepvssection(w);
    }
    return true;
}

void writemapstream(mapwriter &w, bool nolighting) { writemapbody(w, nolighting); }

// at level 9, deflated in parts on threads into one gzip stream
static bool writegzfile(const char *path, const dynarray<uint8_t> &bytes)
{
    return writegzipfile(path, bytes.data, size_t(bytes.length), 9);
}

bool writemapfile(const char *name, bool nolighting)
{
    // Without a name the current map's name is used, and "untitled" if there is none either.
    if(!name || !name[0]) name = gameclient ? gameclient->currentmap() : "";
    if(!name || !name[0]) name = "untitled";
    if(!safemapname(name))
    {
        consoleprint(linewarning, "could not write map to %s", name);
        return false;
    }
    composemappaths(name, nullptr);
    mapwriter w;
    bool built = writemapbody(w, nolighting);
    fixedstring target, temp;
    const char *located = checkedwritepath(mapfilepath);
    if(!located)
    {
        consoleprint(linewarning, "could not write map to %s", mapfilepath);
        return false;
    }
    copyfixed(target, located);
    formatfixed(temp, "%s.tmp", target);
    // a complete map stays under the name at every moment: the new one is
    // written beside it and on the disk before it takes the name over
    if(!built || !writegzfile(temp, w.bytes) || !synctodisk(temp))
    {
        remove(temp);
        consoleprint(linewarning, "could not write map to %s", mapfilepath);
        return false;
    }
    // Has to come before the replacement, while the old map is still the one under this name.
    if(savebak) backupmapfile(mapfilepath, mapbakpath);
    // Unlike the calls above, this one answers nonzero for failure.
    if(replacemapfile(temp, target))
    {
        remove(temp);
        consoleprint(linewarning, "could not write map to %s", mapfilepath);
        return false;
    }
    consoleinfo("wrote map file %s", mapfilepath);
    return true;
}
