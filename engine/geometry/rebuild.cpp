// Rebuilding the world's geometry from the octree, and the settings of the
// geometry unit (each change of a builder setting rebuilds the world).  The
// floors above are told when a rebuild is complete.
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

static void rebuildwithoutenvmaps() { rebuildworldgeometry(false); }

INTVARF(floatvtx, 0, 0, 1, 0);
void var_floatvtx() { rebuildwithoutenvmaps(); }
INTVAR(printvbo, 0, 0, 1, 0);
INTVARF(vbosize, 0, 32768, 65536, 0);
void var_vbosize() { rebuildwithoutenvmaps(); }
INTVARF(lodsize, 0, 32, 128, 0);
void var_lodsize() { curmapheader.lodsize = uint8_t(lodsize); } // the map header carries it
INTVAR(loddistance, 0, 2000, 100000, 0);
INTVARF(filltjoints, 0, 1, 1, bitpersistent);
void var_filltjoints() { rebuildwithoutenvmaps(); }
INTVARF(vacubemax, 64, 512, 65536, 0);
void var_vacubemax() { rebuildwithoutenvmaps(); }
INTVARF(vacubesize, 32, 128, 4096, 0);
void var_vacubesize() { rebuildwithoutenvmaps(); }
INTVARF(vacubemin, 0, 128, 65536, 0);
void var_vacubemin() { rebuildwithoutenvmaps(); }

static void recalc() { rebuildworldgeometry(true); }
SCRIPTCOMMAND(recalc, "");

void preloadbatchtextures(vertexarray *va)
{
    for(int i = 0; i < va->batchcount; i++) texslotbyindex(va->batches[i].slotindex, true);
}

void preloadbatchtextures()
{
    for(vertexarray *va : vertexarrays) preloadbatchtextures(va);
}

dynarray<worldrebuiltcall> &worldrebuilt()
{
    // made on first use: the effects register at start-up
    static dynarray<worldrebuiltcall> calls;
    return calls;
}

void (*rebuildprobe)(const char *step) = nullptr;

static void stepdone(const char *step)
{
    if(rebuildprobe) rebuildprobe(step);
}

void rebuildworldgeometry(bool envmaps)
{
    stepdone(nullptr);
    showprogress(0, "clearing VBOs...");
    // a new world has no array to find, and the t-joint pass clears every chain
    if(!vertexarrays.empty() || !filltjoints) freesubtreearrays(octroot);
    resetqueryowners();
    stepdone("free arrays");
    if(envmaps) collectenvmaps();
    shadowdirfromlights();
    linkallents();
    stepdone("probes, shadow direction, entity links");
    tjoints.shrink(0);
    // every leaf's face bits are found anew: none kept from before stands
    facebitsvalid = ++facebitsbuild;
    // the t-joint pass keeps every leaf's face visibility for the build right after it
    if(filltjoints) findalltjoints();
    stepdone("t-joints");
    passfacesknown = filltjoints != 0;
    buildvertexarrays();
    passfacesknown = false;
    stepdone("vertex arrays");
    if(envmaps) preloadbatchtextures();
    stepdone("batch textures");
    prepvamaterials(0, 0);
    skiprttpasses();
    refreshallvabounds(true);
    stepdone("materials, bounds");
    for(worldrebuiltcall c : worldrebuilt()) c(envmaps);
    stepdone("environment maps");
}
