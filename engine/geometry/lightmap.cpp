#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

lightsurface brightsurfaces[6] = {
    {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright},
    {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}, {{0}, 0, 0, 0, 0, lmidbright}};

bool bakecheck = false, bakeaborted = false;

lmpage::lmpage() : lmdata(new uint8_t[512 * 512 * 3]()) {}
lmpage::~lmpage()
{
    freepacktree(packroot);
    delete[] lmdata;
}

void freepacktree(packbox &b)
{
    for(packbox *&c : b.packchild)
    {
        if(!c) continue;
        freepacktree(*c);
        delete c;
        c = nullptr;
    }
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

void freelightmapgltextures() {}
