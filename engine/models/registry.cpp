// The one table of loaded models and the one way to get a model by name: the
// formats are tried in a fixed order and the first that loads is kept.  Also
// the map-model slots a map's scripts declare, the default skin lookup of the
// format loaders, the model settings and the map loader's view of the slots.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

// Hands out models by name or by map slot, loading on demand. A fetch looks in the name table
// first, runs the format loaders only on a miss, then registers the result and caches the pointer
// in the slot that was asked for. The table owns the models; slots and the blend records of
// dynents merely refer to them, so clearing one model has to drop those references before deleting
// it. Scripts fill the slot list, and the map code reads boxes and collision sizes through the
// same fetch.
INTVAR(oqdynent, 0, 1, 1, bitpersistent);
INTVAR(animationinterpolationtime, 0, 150, 1000, bitpersistent);
INTVAR(lightmodels, 0, 1, 1, bitpersistent);
INTVAR(envmapmodels, 0, 1, 1, bitpersistent);
INTVAR(glowmodels, 0, 1, 1, bitpersistent);
INTVAR(bumpmodels, 0, 1, 1, bitpersistent);
INTVAR(fullbrightmodels, 0, 0, 200, bitpersistent);
INTVAR(gpuskel, 0, 1, 1, bitpersistent);
INTVAR(matskel, 0, 1, 1, bitpersistent);
INTVAR(showboundingbox, 0, 0, 2, 0);
// Chooses both the stencil pre-pass and the value the shadow pass compares with: with it on,
// pixels marked 1 are darkened, otherwise those still at 0.
INTVAR(bounddynshadows, 0, 1, 1, bitpersistent);
// A percentage: the default 60 gives planar shadows an alpha of 0.6 before any fading.
INTVAR(dynshadow, 0, 60, 100, bitpersistent);
INTVAR(maxmodelradiusdistance, 10, 200, 1000, bitpersistent);
INTVAR(animoverride, -1, 0, 24, 0);
INTVAR(testanims, 0, 0, 1, 0);
INTVAR(testpitch, -90, 0, 90, 0);

// keys are the names the models own, so an entry goes before its model
static hashmap<const char *, model *> &modelregistry()
{
    // Built on the first call, so code running during static initialisation can use it whatever
    // the order of the source files.
    static hashmap<const char *, model *> table(1024);
    return table;
}

model *modelbeingloaded = nullptr;
static dynarray<mapmodelentry> mapmodellist;

// one constructor per format, in the order they are tried
static model *newmd2(const char *name) { return new md2(name); }
static model *newmd3(const char *name) { return new md3(name); }
static model *newmd5(const char *name) { return new md5(name); }
static model *newobj(const char *name) { return new obj(name); }
static model *(*const formatloaders[])(const char *) = { newmd2, newmd3, newmd5, newobj };

// The caller owns the model returned. modelbeingloaded is set only while loadfiles runs, and is
// null again before a failed candidate is deleted.
static model *loadbyformats(const char *name)
{
    for(auto make : formatloaders)
    {
        model *m = make(name);
        modelbeingloaded = m;
        bool loaded = m->loadfiles();
        modelbeingloaded = nullptr;
        if(loaded) return m;
        delete m; // never two candidates at once
    }
    return nullptr;
}

// The key is the model's own dirname string, not the name the caller asked with. An entry already
// present has its pointer replaced without a delete; fetchmodel gets here only after a lookup has
// missed.
void registermodel(model *m) { *modelregistry().lookup(m->dirname(), true) = m; }

// With a null name the slot supplies it, and a slot that already has its model returns at once.
// With a name, the slot only serves as a place to cache the result, and -1 means no slot.
model *fetchmodel(const char *name, int slot, bool progress)
{
    bool inrange = slot >= 0 && slot < mapmodellist.length;
    if(!name)
    {
        if(!inrange) return nullptr;
        mapmodelentry &e = mapmodellist[slot];
        if(e.model) return e.model;
        name = e.name;
    }
    model *m = nullptr;
    if(model **known = modelregistry().lookup(name)) m = *known;
    else
    {
        // a name is a folder below packages/models: it never climbs out of it
        if(!name[0] || !issafename(name)) return nullptr;
        if(progress)
        {
            fixedstring text;
            formatfixed(text, "packages/models/%s", name);
            showprogress(0, text);
        }
        m = loadbyformats(name);
        // A failure is not recorded, so asking again for a missing model tries all the formats
        // again.
        if(!m) return nullptr;
        registermodel(m);
    }
    // A slot that already has a model keeps it, even when a different name was fetched with that
    // slot number.
    if(inrange && !mapmodellist[slot].model) mapmodellist[slot].model = m;
    return m;
}

mapmodelentry *mapmodelslot(int index)
{
    return index >= 0 && index < mapmodellist.length ? &mapmodellist[index] : nullptr;
}

const char *mapmodelslotname(int index)
{
    mapmodelentry *e = mapmodelslot(index);
    return e ? e->name : nullptr;
}

int mapmodelslotcount() { return mapmodellist.length; }

bool preloadmapmodel(int slot) { return fetchmodel(nullptr, slot, true) != nullptr; }

// Can load the model as a side effect; on false, centre and radius are left as they were.
bool mapmodelbox(int slot, vec3 &centre, vec3 &radius)
{
    model *m = fetchmodel(nullptr, slot);
    if(!m) return false;
    m->boundingbox(0, centre, radius);
    return true;
}

bool mapmodelcollision(int slot, float &radius, float &height, bool &collide)
{
    model *m = fetchmodel(nullptr, slot);
    if(!m) return false;
    radius = m->boxradius;
    height = m->boxheight;
    collide = m->collides;
    return true;
}

// ---------------------------------------------------------------------------
// Default skins

static gltexture *tryskin(const char *folder, const char *file, const char *prefix)
{
    return texturebyname(joinpath(folder, file, prefix), 0, true, false);
}

// The folder takes precedence over the file type: the model's own skin.png is found before the
// parent's skin.jpg. Masks are searched afresh from the own folder, so they need not come from the
// folder that gave the skin. Without a skin no masks are looked for, and both stay placeholdertex.
void findmodelskin(const char *name, const char *parent, gltexture *&skin, gltexture *&masks)
{
    fixedstring own, up;
    formatfixed(own, "packages/models/%s", name);
    formatfixed(up, "packages/models/%s", parent);
    const char *folders[2] = { own, up };
    masks = placeholdertex;
    skin = placeholdertex;
    for(const char *f : folders)
    {
        if((skin = tryskin(f, "skin.jpg", nullptr)) != placeholdertex) break;
        if((skin = tryskin(f, "skin.png", nullptr)) != placeholdertex) break;
    }
    if(skin == placeholdertex) return;
    for(const char *f : folders)
    {
        if((masks = tryskin(f, "masks.jpg", "<ffmask:25>")) != placeholdertex) return;
        if((masks = tryskin(f, "masks.png", "<ffmask:25>")) != placeholdertex) return;
    }
}

// ---------------------------------------------------------------------------
// Lifetime

void forgetmodel(model *m)
{
    // The slot keeps its name, so the next fetch through it loads the model again.
    for(mapmodelentry &e : mapmodellist) if(e.model == m) e.model = nullptr;
    // Unchecked cast: m must be an animmodel and still alive, because its part list is read below.
    animmodel *am = static_cast<animmodel *>(m);
    if(!gameclient) return;
    // a blend record naming one of its parts would match a part made later at that address
    for(int i = 0, n = gameclient->dynentcount(); i < n; i++)
    {
        dynent *d = gameclient->dynentat(i);
        if(!d) continue;
        for(animblendrecord &r : d->animblend)
            for(modelpart *p : am->partlist) if(r.ownerpart == p) r = animblendrecord();
    }
}

void freeallmodels()
{
    // The entries remain with null models, which is why releasemodelsgl and clearmodel test the
    // pointer.
    modelregistry().enumerate([](const char *const &, model *&m) {
        delete m;
        m = nullptr;
    });
}

void releasemodelsgl()
{
    modelregistry().enumerate([](const char *const &, model *&m) {
        if(m) m->releasegl();
    });
}

int modelsdrawing = 0; // model::beginrender .. finishrender

static void clearmodel(const char *name)
{
    model **known = modelregistry().lookup(name);
    if(!known || !*known)
    {
        consoleinfo("model %s is not loaded", name);
        return;
    }
    if(modelsdrawing > 0)
    {
        consoleprint(lineerror, "cannot clear model %s while models are drawn", name);
        return;
    }
    model *m = *known;
    // The entry goes first because its key lives in the model, and forgetmodel needs the parts, so
    // the delete comes last.
    modelregistry().remove(m->dirname());
    forgetmodel(m);
    m->releasegl();
    delete m;
    consoleinfo("cleared model %s", name);
}
SCRIPTCOMMAND(clearmodel, "s");

// ---------------------------------------------------------------------------
// Map-model slots

static void addmapmodelslot(const char *name)
{
    // Slots are numbered in order of declaration from 0. Nothing is loaded here, and a repeated
    // name gets a second slot that will share the one registered model.
    mapmodelentry &e = mapmodellist.appendnew();
    copyfixed(e.name, name);
}

// Only the name counts; the three integers and the last string are accepted and ignored.
static void mapmodel(int *, int *, int *, const char *name, const char *) { addmapmodelslot(name); }
SCRIPTCOMMAND(mapmodel, "iiiss");
static void mmodel(const char *name) { addmapmodelslot(name); }
SCRIPTCOMMAND(mmodel, "s");
// Empties the slots but not the table, so a model declared again is found without loading.
static void mapmodelreset() { mapmodellist.shrink(0); }
SCRIPTCOMMAND(mapmodelreset, "");

struct cmd_mapmodelname : ident
{
    cmd_mapmodelname() : ident(kindcommand, "mapmodelname", run, "i") { registerident("mapmodelname", this); }
    static void run(int *index)
    {
        const char *name = mapmodelslotname(*index);
        // An index outside the list yields an empty string rather than an error.
        result(name ? name : "");
    }
};
struct cmd_nummapmodels : ident
{
    cmd_nummapmodels() : ident(kindcommand, "nummapmodels", run, "") { registerident("nummapmodels", this); }
    static void run() { returnint(mapmodellist.length); }
};
// Constructing these two objects is what registers their commands.
static cmd_mapmodelname mapmodelnamecommand;
static cmd_nummapmodels nummapmodelscommand;
