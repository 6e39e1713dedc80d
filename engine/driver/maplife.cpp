// The map as a whole: the reset before every map change, a new empty map,
// doubling the world, the spawn point choice and the small map queries.
#include "engine/driver/mapinternal.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/fx/fx.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"
#include "engine/sound/sound.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

// Resets the world before a map change, builds an empty map, doubles an existing one and picks
// where a player spawns. createemptymap clears the old state first, then swaps in a new octree,
// applies default settings and tells the game module. The script commands wrap these functions and
// report a success to the game. Spawn choice walks the entity list as a ring, and spawncursor
// remembers between calls where the last walk stopped.
int spawncursor = -1, spawncountdown = 4;

void setvarquietly(const char *name, int value)
{
    // settings whose owners are not linked in yet are simply not there
    if(identknown(name)) setintvar(name, value, false);
}

void clearworldstate()
{
    revertoverrides();
    resetmapsounds();
    freereflections();
    freelightmaps();
    clearpvs();
    wipeparticles();
    removealldecals();
    dropsleeps(true);
    cancelsel();
    // the hover of the old map names an index that no longer exists
    efocus = enthover = oldhover = -1;
    trimundos(0);
    setvarquietly("gamespeed", 100);
    setvarquietly("paused", 0);
    // The list owns its entities, so each is deleted as it is popped.
    dynarray<mapentity *> &ents = mapentities();
    while(!ents.empty()) delete ents.pop();
}

// Takes ownership of root. The lists go first because releasing them walks the cubes that the next
// call frees; pointers into the old tree are dead afterwards.
void replaceoctree(cube *root)
{
    releasetreelists(octroot);
    freecubearray(octroot);
    octroot = root;
}

bool createemptymap(int sizeexp, bool force, const char *name)
{
    if(!force && !ineditmode)
    {
        consoleprint(lineerror, "newmap only allowed in edit mode");
        return false;
    }
    clearworldstate();
    recenttextures().shrink(0);
    // below 10 a world is 1024 wide, and it is never wider than 2^20
    replaceoctree(newworldroot(sizeexp <= 9 ? 10 : (sizeexp > 20 ? 20 : sizeexp)));
    // The size passed is that of the eight top cubes, half the width of the world.
    if(worldspan > maxleafsize) splitlargecubes(octroot, worldspan / 2);
    setunlitlighting();
    rebuildworldgeometry(false);
    overridemode = true;
    exec("data/default_map_settings.cfg");
    overridemode = false;
    if(gameclient) gameclient->mapstarted(name);
    if(playerent) playerent->pos.z += playerent->heightbelow + 1;
    return true;
}

bool enlargeworld(bool force)
{
    if(!force && !ineditmode)
    {
        consoleprint(lineerror, "mapenlarge only allowed in edit mode");
        return false;
    }
    if(worldspan >= maxworldspan) return false;
    // These three values describe the same width and have to change together, before the new top
    // level is split.
    worldbits++;
    worldspan *= 2;
    curmapheader.worldspan = worldspan;
    // The old tree becomes child 0 of a new root, children 1 to 3 turn solid and 4 to 7 stay
    // empty.
    cube *root = alloccubes(cubeemptyword);
    root[0].subcubes = octroot;
    for(int i = 1; i < 4; i++) root[i].setshape(cubesolidword);
    octroot = root;
    if(worldspan > maxleafsize) splitlargecubes(octroot, worldspan / 2);
    // the view-cell tree is one level short of the doubled world
    clearpvs();
    rebuildworldgeometry(false);
    return true;
}

// A negative tag accepts any player start. The range check lets callers pass -1 or an index left
// over from a longer entity list.
static bool isspawnmatch(int i, int tag)
{
    dynarray<mapentity *> &ents = mapentities();
    if(i < 0 || i >= ents.length) return false;
    const mapentity &e = *ents[i];
    return e.entkind == entplayerstart && (tag < 0 || e.entattrs[1] == tag);
}

// Searches after i, then wraps round and tries i itself last, so a lone match returns itself and
// -1 means there is none. With starts at 1 and 4 of five entities, going on from 4 gives 1.
static int nextspawnmatch(int i, int tag)
{
    int n = mapentities().length;
    for(int j = i + 1; j < n; j++) if(isspawnmatch(j, tag)) return j;
    for(int j = 0; j <= i && j < n; j++) if(isspawnmatch(j, tag)) return j;
    return -1;
}

static void putatstart(dynent *d, int i)
{
    const mapentity &e = *mapentities()[i];
    d->pos = e.entpos;
    d->yaw = e.entattrs[0];
}

void pickspawnpoint(dynent *d, int index, int tag)
{
    // an index that names no matching start is treated as no index at all
    if(index >= 0 && !isspawnmatch(index, tag)) index = -1;
    if(index < 0)
    {
        // The first four picks step 7 matches each, later ones a random number. With three starts
        // and a cursor of -1, seven steps visit 1, 2, 3, 1, 2, 3, 1 and end on the first start;
        // the next pick ends on the second.
        int steps = spawncountdown > 0 ? 7 : 1 + randomint(10);
        if(spawncountdown > 0) spawncountdown--;
        for(int k = 0; k < steps; k++) spawncursor = nextspawnmatch(spawncursor, tag);
        if(spawncursor < 0)
        {
            float mid = worldspan / 2;
            d->pos = vec3(mid, mid, mid);
            findspawnspot(d, false);
            return;
        }
        index = spawncursor;
    }
    d->pitch = d->roll = 0;
    // Tries each matching start once, beginning at index. Coming back to index means none had
    // room, so the first choice is used with the strict flag off.
    for(int c = index;;)
    {
        putatstart(d, c);
        if(findspawnspot(d, true)) return;
        c = nextspawnmatch(c, tag);
        if(c == index || c < 0)
        {
            putatstart(d, index);
            findspawnspot(d, false);
            return;
        }
    }
}

int queryworldspan() { return worldspan; }
int querymapversion() { return curmapheader.formatver; }

void notifymapstarted(const char *name)
{
    if(gameclient) gameclient->mapstarted(name);
}

static void newmap(int *sizeexp)
{
    // The game gets the requested exponent, raised only to 0, and not the clamped one: 5 builds a
    // world 1024 wide but is passed on as 5.
    if(createemptymap(*sizeexp, false, "") && gameclient) gameclient->mapcreated(greaterof(*sizeexp, 0));
}
SCRIPTCOMMAND(newmap, "i");

static void mapenlarge()
{
    // The -1 marks a doubling and cannot be confused with newmap, which passes 0 or more.
    if(enlargeworld(false) && gameclient) gameclient->mapcreated(-1);
}
SCRIPTCOMMAND(mapenlarge, "");

static void mapsize()
{
    // Finds the exponent of the width, so 1024 gives 10. The bound of 30 keeps the shift inside an
    // int.
    int n = 0;
    while((1 << n) < worldspan && n < 30) n++;
    returnint(n);
}
SCRIPTCOMMAND(mapsize, "");

static void mapname() { result(gameclient ? gameclient->currentmap() : ""); }
SCRIPTCOMMAND(mapname, "");
