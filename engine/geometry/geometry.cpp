#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

lightsurface brightsurfaces[6] = {
    {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright},
    {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}};

bool bakecheck = false, bakeaborted = false;

// Nothing builds vertex arrays yet, so an array has no lists to leave.
void freevertexarray(vertexarray *va, bool reparent) { delete va; }

// No vertex arrays are built yet; the rebuild still owes the renderer its
// environment-map probes and their captures.
void rebuildworldgeometry(bool envmaps)
{
    if(!envmaps) return;
    collectenvmaps();
    if(envprobes.empty()) return;
    showprogress(0, "generating environment maps...");
    for(envprobe &p : envprobes) p.texture = captureenvmap(p.position, p.size ? p.size : envmapsize);
}

static bool ownssurfaces(const cubeextension &e) { return e.lightsurfs && e.lightsurfs != brightsurfaces; }

void newcubesurfaces(cube &c)
{
    cubeextension *e = getcubeextension(c);
    if(ownssurfaces(*e)) return;
    e->lightsurfs = new lightsurface[6]();
}

void freecubesurfaces(cube &c)
{
    if(!c.extinfo) return;
    if(ownssurfaces(*c.extinfo)) delete[] c.extinfo->lightsurfs;
    c.extinfo->lightsurfs = nullptr;
}

void setbrightsurfaces(cube &c)
{
    cubeextension *e = getcubeextension(c);
    if(e->lightsurfs == brightsurfaces) return;
    if(ownssurfaces(*e)) delete[] e->lightsurfs;
    e->lightsurfs = brightsurfaces;
}

// Without the key poll nothing can abort; only the check is acknowledged.
void pollbakeabort()
{
    if(!bakeaborted) bakecheck = false;
}

// Nothing is built yet, so nothing is visible, drawn or queried.
INTVAR(caustics, 0, 1, 1, bitpersistent);
INTVAR(outline, 0, 0, 0xFFFFFF, 0);
void computevisibility(float fov, float fovy) {}
// with framebuffer objects the shadow map is rendered here, before the world
void drawworldgeometry(float causticstrength, bool fogpass)
{
    if(capfbo) drawshadowmap();
}
void drawwireoutline() {}
void drawmapmodels() {}
int queriesused() { return 0; }
int viewcellcount() { return 0; }
void pickviewcell(const vec3 &campos) {}
void drawreflectedworld(bool caustics, bool fogpass) {}
void drawreflectedmapmodels() {}
void drawshadowreceivers() {}
void drawdepthfxobstacles(const vec3 &bbmin, const vec3 &bbmax, float scale, const float *ranges, int count) {}

// nothing is drawn or lit yet, so nothing is held
void freeworldrender() {}
void freelightmapgltextures() {}
