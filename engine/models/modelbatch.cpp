// Model batches: between beginmodelbatches and flushmodelbatches every
// drawmodel call lands in its model's batch, so each model sets its render
// state up once a pass.  Map models come in groups under one occlusion query;
// a group spread over several models is drawn at once inside its query, a
// group of one model waits for the flush.  Translucent instances are drawn
// last, far to near.  The pool and its lists keep their storage between passes.
#include <stdlib.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"

// Collects model instances by model and draws each model's instances together. A model remembers
// its slot in the pool, through which appendmodelinstance finds or opens its batch;
// activebatchcount is the number of slots in use, or -1 while no batching is open. closemodelquery
// may draw and remove a group early, and the flush draws the rest and ends batching. Attachments
// of waiting instances share one list and are named by index, and openquery tracks the one query
// that is open in GL.
int activebatchcount = -1;
dynarray<modelbatchrecord *> modelbatchpool;
dynarray<modelattachment> batchedattachments;
// New instances are tagged with this query; unlike openquery, it does not mean that GL is counting
// yet.
queryrecord *currentmodelquery = nullptr;

static queryrecord *openquery = nullptr;

queryrecord *openmodelquery() { return openquery; }

void endmodelquery()
{
    if(!openquery) return;
    if(capocclusion)
    {
        pglEndQueryARB(GL_SAMPLES_PASSED_ARB);
        if(ati_oq_bug) glFlush();
    }
    openquery = nullptr;
}

// GL allows one samples-passed query at a time, so an open one is ended first. A null q only ends
// it.
void startmodelquery(queryrecord *q)
{
    endmodelquery();
    if(!q) return;
    if(capocclusion) pglBeginQueryARB(GL_SAMPLES_PASSED_ARB, q->queryid);
    openquery = q;
}

void beginmodelbatches()
{
    activebatchcount = 0;
    batchedattachments.shrink(0);
}

void beginmodelquery(queryrecord *q) { currentmodelquery = q; }

// Sets only the query; the caller fills in the other fields.
modelinstance &appendmodelinstance(model *m)
{
    int slot = m->batchslot;
    // A slot number outlives the pass that set it, so it must lie in the used range and the batch
    // there must still name this model. Slot 3 from an earlier pass fails while only 2 batches are
    // in use.
    if(slot < 0 || slot >= activebatchcount || modelbatchpool[slot]->batchmodel != m)
    {
        if(activebatchcount >= modelbatchpool.length) modelbatchpool.append(new modelbatchrecord);
        modelbatchrecord &b = *modelbatchpool[activebatchcount];
        b.batchmodel = m;
        b.instances.shrink(0);
        m->batchslot = activebatchcount++;
    }
    modelinstance &inst = modelbatchpool[m->batchslot]->instances.appendnew();
    inst.query = currentmodelquery;
    return inst;
}

void drawbatchedinstance(model *m, modelinstance &inst)
{
    modelattachment *a = inst.attached >= 0 ? &batchedattachments[inst.attached] : nullptr;
    if(stencilshadowwanted(inst.flags) && !inreflectpass && refractmode <= 0)
    {
        vec3 centre;
        float radius = m->boundingsphere(0, centre, a);
        centre += inst.pos;
        drawplanarshadow(inst.lightdir, m, inst.anim, inst.pos, centre, radius, inst.yaw, inst.pitch, inst.speed,
                         inst.basetime, inst.d, inst.flags, a);
        // The model lies wholly above the water and only its shadow may show below: centre 130,
        // radius 20 and water at 100 give 110 >= 100, so it ends here.
        if(inst.flags & cullview && refractmode < 0 && centre.z - radius >= reflectz) return;
    }
    int word = passanimword(inst.anim, inst.flags, inst.basetime);
    // The share is not an argument of draw, so without this line the value of the instance drawn
    // before would remain.
    modelrenderstate.modellightshare = inst.lightshare;
    m->draw(word, inst.speed, inst.basetime, inst.pos, inst.yaw, inst.pitch, inst.d, a, inst.lightcolour, inst.lightdir);
}

static bool lastinquery(const modelbatchrecord &b, const queryrecord *q)
{
    return !b.instances.empty() && b.instances.last().query == q;
}

void closemodelquery()
{
    queryrecord *q = currentmodelquery;
    currentmodelquery = nullptr;
    if(!q) return;
    int sharing = 0;
    // Instances are appended, so a group's members stand at the end of their batches and a look at
    // the last one is enough.
    for(int i = 0; i < activebatchcount; i++) if(lastinquery(*modelbatchpool[i], q)) sharing++;
    // nothing drawn under it reads as hidden without asking GL
    if(sharing == 0)
    {
        q->querysamples = 0;
        return;
    }
    if(sharing == 1) return; // the flush draws it inside its query
    startmodelquery(q);
    int lowest = batchedattachments.length;
    for(int i = 0; i < activebatchcount; i++)
    {
        modelbatchrecord &b = *modelbatchpool[i];
        if(!lastinquery(b, q)) continue;
        b.batchmodel->beginrender();
        do
        {
            // Taken as a copy because the pop gives up its place in the batch. The group is thus
            // drawn from newest to oldest.
            modelinstance inst = b.instances.pop();
            if(inst.attached >= 0 && inst.attached < lowest) lowest = inst.attached;
            drawbatchedinstance(b.batchmodel, inst);
        } while(lastinquery(b, q));
        b.batchmodel->finishrender();
    }
    endmodelquery();
    // Gives back the attachment entries from the first one the group used. This relies on no
    // waiting instance having put its own after that.
    batchedattachments.shrink(lowest);
}

namespace
{
    struct translucentdraw
    {
        model *m;
        modelinstance *inst;
        float dist;
    };

    int fartonear(const void *x, const void *y)
    {
        float a = ((const translucentdraw *)x)->dist, b = ((const translucentdraw *)y)->dist;
        // The sign is picked by comparison, since a difference of 0.5 turned into int would read
        // as equal.
        return a > b ? -1 : (a < b ? 1 : 0);
    }
}
static dynarray<translucentdraw> translucents;

static void drawtranslucents()
{
    translucents.sort(fartonear);
    model *current = nullptr;
    queryrecord *query = nullptr;
    for(translucentdraw &t : translucents)
    {
        // Sorting by distance mixes the models, so render state is closed and set up again
        // whenever the model changes.
        if(t.m != current)
        {
            if(current) current->finishrender();
            t.m->beginrender();
            current = t.m;
        }
        if(t.inst->query != query)
        {
            query = t.inst->query;
            startmodelquery(query);
        }
        drawbatchedinstance(t.m, *t.inst);
    }
    endmodelquery();
    if(current) current->finishrender();
}

void flushmodelbatches()
{
    if(activebatchcount < 1)
    {
        activebatchcount = -1;
        return;
    }
    translucents.shrink(0);
    vec3 camera = cameraent ? cameraent->pos : vec3();
    for(int i = 0; i < activebatchcount; i++)
    {
        modelbatchrecord &b = *modelbatchpool[i];
        bool begun = false;
        queryrecord *query = nullptr;
        for(modelinstance &inst : b.instances)
        {
            if(inst.query != query)
            {
                query = inst.query;
                startmodelquery(query);
            }
            // translucent ones wait unless a shared map-model query holds them
            if(inst.flags & drawtranslucent && (!inst.query || inst.query->queryowner == inst.d))
            {
                // Keeps a pointer into the batch, so nothing may be appended to the batches until
                // drawtranslucents is done.
                translucents.append({ b.batchmodel, &inst, inst.pos.distanceto(camera) });
                continue;
            }
            // Set up at the first instance drawn here, so a batch with only waiting translucents
            // sets no state in this loop.
            if(!begun)
            {
                b.batchmodel->beginrender();
                begun = true;
            }
            drawbatchedinstance(b.batchmodel, inst);
        }
        endmodelquery();
        if(begun) b.batchmodel->finishrender();
    }
    drawtranslucents();
    activebatchcount = -1;
}
