// Generating the PVS: genpvs computes every view cell of the map, on the
// main thread or on worker threads that drain a queue of cells, and testpvs
// one cell at the camera, shown through the pinned cell.  Each computed cell
// is appended to the stored PVS, where a cell whose bytes equal an earlier
// one's shares its entry.  The run happens inside one main-loop iteration and
// draws its own progress; Escape aborts it.
//
// Workers take jobs under the queue lock and store results under the results
// lock, never holding both; the main thread takes each alone while it polls.
#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "engine/geometry/pvsinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"

INTVAR(maxpvsblocker, 1, 512, 65536, 0);
INTVAR(pvsleafsize, 1, 64, 1024, 0);
INTVAR(pvsthreads, 1, 1, 16, bitpersistent);

struct celljob
{
    int *slot; // the cellnode child entry that receives the view-cell index
    int x, y, z;
    int size;
};

static dynarray<celljob> celljobs;
static dynarray<pvsbuilder *> pvsbuilders;
static int viewcelltotal = 0, viewcellsdone = 0;
static bool queueingcells = false;
std::atomic<bool> pvsaborted{false};
static std::atomic<bool> pvsprogressdue{false};
static SDL_mutex *pvsresultlock = nullptr, *pvsqueuelock = nullptr;
static SDL_sem *pvsworkerdone = nullptr; // posted by each worker that finds the queue empty

SDL_Thread *(*pvsthreadstarter)(int (*fn)(void *), void *data) = [](int (*fn)(void *), void *data) {
    return SDL_CreateThread(fn, data);
};

// a cell's bytes in pvsbytes, compared by content
struct pvskey
{
    int offset, length;
};
static inline unsigned int hashkey(const pvskey &k) { return byteshash(&pvsbytes[k.offset], k.length); }
static inline bool keysequal(const pvskey &a, const pvskey &b)
{
    return a.length == b.length && !memcmp(&pvsbytes[a.offset], &pvsbytes[b.offset], a.length);
}
// buckets enough for the cells of a large world: the lookups run under the results lock
static hashmap<pvskey, int> pvsdedup(1 << 16);

static void lockresults()
{
    if(pvsresultlock) SDL_LockMutex(pvsresultlock);
}
static void unlockresults()
{
    if(pvsresultlock) SDL_UnlockMutex(pvsresultlock);
}

int storeviewcell(pvsbuilder &b)
{
    lockresults();
    viewcellsdone++;
    int offset = pvsbytes.length;
    for(int j = 0; j < b.waterbytes; j++) pvsbytes.append(uint8_t(b.watermask >> (8 * j)));
    pvsbytes.appendn(b.output.data, b.output.length);
    pvskey key = {offset, b.waterbytes + b.output.length};
    // appended first and cut back when an equal cell exists: no copy in between
    int entries = pvsdedup.entrycount;
    int *index = pvsdedup.lookup(key, true);
    if(pvsdedup.entrycount == entries) pvsbytes.shrink(offset);
    else
    {
        *index = pvscells.length;
        pvscells.append({key.offset, key.length});
    }
    int result = *index;
    unlockresults();
    return result;
}

// ---------------------------------------------------------------------------
// Progress

static void showpvsprogress(int unique, int done)
{
    float t = float(greaterof(viewcelltotal, 1)), f = done / t;
    char text1[260], text2[260];
    snprintf(text1, sizeof(text1), "%d%% - %d of %d view cells", int(f * 100), done, viewcelltotal);
    snprintf(text2, sizeof(text2), "%d unique view cells", unique);
    showprogress(f, text1, unique / t, text2, 0);
    if(pollabort()) pvsaborted = true;
    pvsprogressdue = false;
}

static Uint32 pvstimertick(Uint32 interval, void *)
{
    pvsprogressdue = true;
    return interval;
}

// ---------------------------------------------------------------------------
// Cells and workers

static void computejob(pvsbuilder &b, const celljob &job)
{
    computeviewcell(b, ivec3(job.x, job.y, job.z), job.size);
}

void dispatchviewcell(int *slot, const ivec3 &origin, int size)
{
    if(queueingcells)
    {
        // every job is queued before the first worker starts: no lock here
        celljobs.append({slot, origin.x, origin.y, origin.z, size});
        return;
    }
    if(pvsaborted) return;
    pvsbuilder &b = *pvsbuilders[0];
    computeviewcell(b, origin, size);
    *slot = storeviewcell(b);
    if(pvsprogressdue) showpvsprogress(pvscells.length, viewcellsdone);
}

static int pvsworkermain(void *data)
{
    pvsbuilder &b = *(pvsbuilder *)data;
    SDL_LockMutex(pvsqueuelock);
    while(!celljobs.empty())
    {
        celljob job = celljobs.pop();
        SDL_UnlockMutex(pvsqueuelock);
        computejob(b, job);
        int index = storeviewcell(b);
        SDL_LockMutex(pvsqueuelock);
        *job.slot = index;
    }
    SDL_UnlockMutex(pvsqueuelock);
    if(pvsworkerdone) SDL_SemPost(pvsworkerdone);
    return 0;
}

// Sleeps between progress polls; true as soon as a worker has run out of
// jobs, so the run does not idle out the rest of a poll at its end.
static bool waitforworkers()
{
    if(!pvsworkerdone)
    {
        SDL_Delay(500);
        return false;
    }
    return SDL_SemWaitTimeout(pvsworkerdone, 500) == 0;
}

// Without a worker the main thread serves the queue itself, showing progress
// every 500 ms, so a run never waits on a queue nobody drains.
static void drainonmainthread()
{
    if(pvsbuilders.empty()) pvsbuilders.append(new pvsbuilder(visnodes.length));
    pvsbuilder &b = *pvsbuilders[0];
    Uint32 shown = SDL_GetTicks();
    while(!celljobs.empty() && !pvsaborted)
    {
        celljob job = celljobs.pop();
        computejob(b, job);
        *job.slot = storeviewcell(b);
        if(SDL_GetTicks() - shown >= 500)
        {
            showpvsprogress(pvscells.length, viewcellsdone);
            shown = SDL_GetTicks();
        }
    }
    celljobs.shrink(0);
}

static void dropworkersignal()
{
    if(pvsworkerdone) SDL_DestroySemaphore(pvsworkerdone);
    pvsworkerdone = nullptr;
}

static void runworkers()
{
    showprogress(0, "creating threads", 0, nullptr, 0);
    if(!pvsresultlock) pvsresultlock = SDL_CreateMutex();
    if(!pvsqueuelock) pvsqueuelock = SDL_CreateMutex();
    pvsworkerdone = SDL_CreateSemaphore(0);
    int started = 0;
    for(int i = 0; i < pvsthreads && pvsresultlock && pvsqueuelock; i++)
    {
        pvsbuilder *b = new pvsbuilder(visnodes.length);
        pvsbuilders.append(b);
        b->thread = pvsthreadstarter(pvsworkermain, b);
        if(b->thread) started++;
    }
    if(!started)
    {
        drainonmainthread();
        dropworkersignal();
        return;
    }
    showpvsprogress(0, 0);
    while(!pvsaborted)
    {
        if(waitforworkers()) break;
        lockresults();
        int unique = pvscells.length, done = viewcellsdone;
        unlockresults();
        SDL_LockMutex(pvsqueuelock);
        int queued = celljobs.length;
        SDL_UnlockMutex(pvsqueuelock);
        showpvsprogress(unique, done);
        if(!queued) break;
    }
    SDL_LockMutex(pvsqueuelock);
    celljobs.shrink(0);
    SDL_UnlockMutex(pvsqueuelock);
    for(pvsbuilder *b : pvsbuilders)
        if(b->thread) SDL_WaitThread(b->thread, nullptr);
    dropworkersignal();
}

// the heights of the water planes beside the table's surface lists, which
// hold only during a run
static void dropwatersurfaces()
{
    for(pvswaterplane &p : pvswaterplanes) p.surfaces.shrink(0);
    waterfallsurfaces.shrink(0);
}

static void endrun()
{
    while(!pvsbuilders.empty()) delete pvsbuilders.pop();
    visnodes.shrink(0);
    pvsdedup.clear();
    celljobs.shrink(0);
    queueingcells = false;
    dropwatersurfaces();
}

// ---------------------------------------------------------------------------
// Commands

static bool pvsworldfits()
{
    if(worldspan <= maxpvsworld) return true;
    consoleprint(lineerror, "map is too large for PVS");
    return false;
}

static void genpvs(int *n)
{
    if(!pvsworldfits()) return;
    showbackground("generating PVS (esc to abort)", nullptr, nullptr);
    pvsaborted = false;
    Uint32 start = SDL_GetTicks();
    showprogress(0, "finding view cells", 0, nullptr, 0);
    clearpvs();
    computepvsbounds();
    collectwaterplanes();
    buildvisnodetemplate();
    int size = *n > 0 ? *n : 32;
    viewcelltotal = countviewcells(octroot, ivec3(0, 0, 0), worldspan / 2, size);
    viewcellsdone = 0;
    pvsaborted = false;
    pvsprogressdue = false;
    queueingcells = pvsthreads >= 2;
    SDL_TimerID timer = nullptr;
    if(!queueingcells)
    {
        pvsbuilders.append(new pvsbuilder(visnodes.length));
        timer = SDL_AddTimer(500, pvstimertick, nullptr);
    }
    cellroot = new cellnode;
    findviewcells(cellroot, octroot, ivec3(0, 0, 0), worldspan / 2, size);
    if(!queueingcells)
    {
        if(timer) SDL_RemoveTimer(timer);
    }
    else runworkers();
    endrun();
    Uint32 end = SDL_GetTicks();
    if(pvsaborted)
    {
        clearpvs();
        consoleinfo("genpvs aborted");
        return;
    }
    int cells, average;
    float kb;
    pvssummary(cells, kb, average);
    consoleinfo("generated %d unique view cells totaling %.1f kB and averaging %d B (%.1f seconds)", cells, kb, average,
                (end - start) / 1000.0f);
}
SCRIPTCOMMAND(genpvs, "i");

static void testpvs(int *n)
{
    if(!pvsworldfits() || !cameraent) return;
    pinviewcell(false);
    int keptcount = pvswaterplanecount, keptheights[maxwaterplanes];
    for(int i = 0; i < maxwaterplanes; i++) keptheights[i] = pvswaterplanes[i].height;
    collectwaterplanes();
    buildvisnodetemplate();
    pvsaborted = false;
    pvsprogressdue = false;
    int size = *n > 0 ? *n : 32;
    while(size & (size - 1)) size &= size - 1; // its highest set bit
    const vec3 &p = cameraent->pos;
    ivec3 origin;
    for(int a = 0; a < 3; a++) origin[a] = int(fmaxf(fminf(p[a], 1e9f), -1e9f)) & -size;
    pvsbuilder b(visnodes.length);
    computeviewcell(b, origin, size);
    int heights[maxwaterplanes];
    for(int i = 0; i < maxwaterplanes; i++) heights[i] = pvswaterplanes[i].height;
    pinrecords(b.output.data, b.output.length, b.watermask, heights);
    lockpvs = 1;
    consoleinfo("generated test view cell of size %d at %.1f, %.1f, %.1f (%d B)", size, p.x, p.y, p.z, b.output.length);
    visnodes.shrink(0);
    dropwatersurfaces();
    pvswaterplanecount = keptcount;
    for(int i = 0; i < maxwaterplanes; i++) pvswaterplanes[i].height = i < keptcount ? keptheights[i] : -1;
}
SCRIPTCOMMAND(testpvs, "i");
