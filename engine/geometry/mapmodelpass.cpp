// The map-model pass: map models are no part of the vertex arrays; each
// array keeps the entity lists of its cubes that hold map models.  After the
// world pass the lists of the visible arrays are culled by frustum, fog, PVS
// and last frame's occlusion query, ordered near to far and drawn through the
// model batches, with a query around every oqmm-th list.  Lists found hidden
// have their box queried so that they come back.  Water views and the glare
// scene draw map models again without queries.
#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/fx/fx.h"
#include "engine/models/models.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/gamemodule.h"
#include "engine/world/world.h"

INTVAR(oqmm, 0, 4, 8, 0);

// this frame's lists: visible ones near to far, then the occluded ones
static cubeentlists *mapmodellisthead = nullptr, **mapmodellisttail = &mapmodellisthead;
// the lists whose models the main view drew, in drawing order
static dynarray<cubeentlists *> mapmodeldrawn;
static dynarray<cubeentlists *> reflectedlists;
static int mapmodelquerycount = 0; // never reset: queries rotate over the frames

enum { animmapmodel = 23, animtrigger = 24 };

int mapmodelanimword(const mapentity &e, int &basetime)
{
    basetime = 0;
    if(!e.entattrs[2]) return animmapmodel | animloop;
    switch(e.enttrigstate)
    {
    case 0: return animtrigger | animholdfirst;
    case 1: basetime = e.enttrigmillis; return animtrigger;
    case 2: return animtrigger | animholdlast;
    case 3: basetime = e.enttrigmillis; return animtrigger | animreverse;
    default: return animmapmodel | animloop;
    }
}

static bool mapmodelgone(const mapentity &e) { return e.entattrs[2] && e.enttrigstate == 4; }

static mapentity *listentity(const dynarray<mapentity *> &ents, int index)
{
    return index >= 0 && index < ents.length ? ents[index] : nullptr;
}

static void drawonemapmodel(mapentity &e)
{
    e.entdrawqueued = 0;
    const char *name = mapmodelslotname(e.entattrs[1]);
    if(!name) return;
    int basetime, anim = mapmodelanimword(e, basetime);
    lightinfo light;
    light.colour = e.enttint;
    light.direction = e.entaim;
    light.directshare = e.entaimshare;
    drawmodel(&light, name, anim, e.entpos, float(snapyaw(e.entattrs[0])), 0, cullview | culldistance | dynamiclight,
              nullptr, nullptr, basetime);
}

// queues the list's models not queued yet; false when none was
static bool queuelistmodels(const dynarray<mapentity *> &ents, cubeentlists &l)
{
    bool any = false;
    for(int i : l.mapmodelents)
    {
        mapentity *e = listentity(ents, i);
        if(!e || e->entdrawqueued || mapmodelgone(*e)) continue;
        e->entdrawqueued = 1;
        any = true;
    }
    return any;
}

static bool listoutofview(const cubeentlists &l) { return cubefrustumstate(l.listorigin, l.listsize) >= 2; }

static void appendoccluded(cubeentlists &l)
{
    l.listdistance = -1;
    l.listnext = nullptr;
    *mapmodellisttail = &l;
    mapmodellisttail = &l.listnext;
}

static void insertbydistance(cubeentlists &l)
{
    cubeentlists **link = &mapmodellisthead;
    while(*link && (*link)->listdistance >= 0 && (*link)->listdistance < l.listdistance) link = &(*link)->listnext;
    l.listnext = *link;
    *link = &l;
    if(!l.listnext) mapmodellisttail = &l.listnext;
}

static void gathermapmodels(const dynarray<mapentity *> &ents)
{
    const vec3 &eye = cameraent->pos;
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->modellists || va->frustumstate > 1 || va->occlusionstate > 1) continue;
        for(cubeentlists *l : *va->modellists)
        {
            if(listoutofview(*l) || pvsboxhidden(l->mmbbmin, l->mmbbmax - l->mmbbmin)) continue;
            if(l->entquery && l->entquery->queryowner == l && queryhidden(l->entquery))
            {
                appendoccluded(*l);
                continue;
            }
            if(!queuelistmodels(ents, *l)) continue;
            ivec3 cellmax(l->listorigin.x + l->listsize, l->listorigin.y + l->listsize, l->listorigin.z + l->listsize);
            l->listdistance = int(boxviewdistance(l->listorigin, cellmax, eye));
            insertbydistance(*l);
        }
    }
}

static void drawqueuedmodels(const dynarray<mapentity *> &ents, cubeentlists &l)
{
    for(int i : l.mapmodelents)
    {
        mapentity *e = listentity(ents, i);
        if(e && e->entdrawqueued && !mapmodelgone(*e)) drawonemapmodel(*e);
    }
}

// the boxes of the lists found hidden, so their queries can bring them back
static void queryhiddenlists(bool queries)
{
    bool boxes = false;
    for(cubeentlists *l = mapmodellisthead; l; l = l->listnext)
    {
        if(l->listdistance != -1) continue;
        l->entquery = queries ? allocquery(l) : nullptr;
        if(!l->entquery) continue;
        if(!boxes)
        {
            glDepthMask(GL_FALSE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            if(renderpath != pathfixed) shader::activate(stdshaders[stdnocolor]);
            boxes = true;
        }
        if(capocclusion) pglBeginQueryARB(GL_SAMPLES_PASSED_ARB, l->entquery->queryid);
        drawquerybox(l->mmbbmin, l->mmbbmax - l->mmbbmin, cameraent->pos, 0, ivec3(0, 0, 0));
        if(capocclusion)
        {
            pglEndQueryARB(GL_SAMPLES_PASSED_ARB);
            if(ati_oq_bug) glFlush();
        }
    }
    if(!boxes) return;
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, refractfadepass ? GL_FALSE : GL_TRUE);
}

void drawmapmodels()
{
    if(!gameentities || !cameraent) return;
    const dynarray<mapentity *> &ents = gameentities->entitylist();
    mapmodellisthead = nullptr;
    mapmodellisttail = &mapmodellisthead;
    gathermapmodels(ents);
    bool queries = capocclusion && oqfrags && oqmm;

    mapmodeldrawn.shrink(0);
    beginmodelbatches();
    for(cubeentlists *l = mapmodellisthead; l; l = l->listnext)
    {
        if(l->listdistance < 0) continue;
        for(int i : l->mapmodelents)
        {
            mapentity *e = listentity(ents, i);
            if(!e || !e->entdrawqueued || mapmodelgone(*e)) continue;
            if(mapmodeldrawn.empty() || mapmodeldrawn.last() != l)
            {
                mapmodeldrawn.append(l);
                l->entquery = nullptr;
                // the camera inside the list's cube never queries it
                if(queries && l->listdistance >= 1 && ++mapmodelquerycount % oqmm == 0)
                {
                    l->entquery = allocquery(l);
                    if(l->entquery) beginmodelquery(l->entquery);
                }
            }
            drawonemapmodel(*e);
        }
        if(!mapmodeldrawn.empty() && mapmodeldrawn.last() == l && l->entquery) closemodelquery();
    }
    flushmodelbatches();
    queryhiddenlists(queries);
}

void drawreflectedmapmodels()
{
    if(!gameentities || !cameraent) return;
    const dynarray<mapentity *> &ents = gameentities->entitylist();
    dynarray<cubeentlists *> &lists = inreflectpass ? reflectedlists : mapmodeldrawn;
    if(inreflectpass)
    {
        reflectedlists.shrink(0);
        for(vertexarray *va = reflectedhead; va; va = va->nextreflected)
            if(va->modellists && va->viewdistance <= reflectdist)
                reflectedlists.appendn(va->modellists->data, va->modellists->length);
    }
    bool above = inreflectpass || refractmode > 0;
    for(cubeentlists *l : lists)
    {
        // only what lies on the seen side of the water plane
        if(above ? reflectz >= l->mmbbmax.z : l->mmbbmin.z >= reflectz) continue;
        if(listoutofview(*l)) continue;
        queuelistmodels(ents, *l);
    }
    if(!lists.empty())
    {
        beginmodelbatches();
        for(cubeentlists *l : lists) drawqueuedmodels(ents, *l);
        flushmodelbatches();
    }
    reflectedlists.shrink(0);
}
