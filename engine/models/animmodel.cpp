// The animated-model framework: what every model built from parts, meshes and
// mesh groups shares.  Mesh groups are read once per file into a cache that
// lives for the process; a model that wants a group at another scale gets a
// copy from the group's chain, so no two scales ever share vertices.
#include <stdio.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"

// Builds a model out of parts linked to one another at tags, and answers for its bounds, skins and
// render state. A script or the format's defaults fill partlist; finishscriptedload then checks
// the geometry and calls scaleparts, which points the parts at mesh groups of the model's own
// scale. Bounds start at part 0 and reach the others through partlinks, so a part that nothing
// links to adds nothing to the box. A part points at its mesh group without owning it.
model::~model() { delete boundtree; }

// files bigger than this are no model we could draw
enum { maxmodelfile = 64 << 20 };

uint8_t *readmodelfile(const char *filename, int &len)
{
    FILE *f = fopenlocated(filename, "rb");
    // len is not written when the file cannot be opened, so a caller must test the pointer before
    // it reads len.
    if(!f) return nullptr;
    uint8_t *buf = nullptr;
    len = 0;
    if(!fseek(f, 0, SEEK_END))
    {
        long size = ftell(f);
        if(size >= 0 && size <= maxmodelfile && !fseek(f, 0, SEEK_SET))
        {
            // An empty file still gets a one-byte buffer, which keeps it apart from the null of a
            // failure. The caller frees the buffer with delete[], and len counts the bytes really
            // read.
            buf = new uint8_t[size > 0 ? size : 1];
            len = int(fread(buf, 1, size_t(size), f));
        }
    }
    fclose(f);
    return buf;
}

void model::framebox(int frame, vec3 &centre, vec3 &halfsize, modelattachment *a)
{
    if(frame) computebounds(frame, centre, halfsize);
    else
    {
        // a degenerate box reads as not computed and is asked for again
        if(boundhalfsize.iszero()) computebounds(0, boundcentre, boundhalfsize);
        centre = boundcentre;
        halfsize = boundhalfsize;
    }
    // The list ends at an entry with a null name. Attachments widen the caller's copy, so the
    // stored frame-0 box stays that of the bare model.
    if(a) for(; a->name; a++) if(a->model) extendbounds(frame, centre, halfsize, *a);
}

float model::boundingsphere(int frame, vec3 &centre, modelattachment *a)
{
    vec3 halfsize;
    framebox(frame, centre, halfsize, a);
    return halfsize.length();
}

void model::boundingbox(int frame, vec3 &centre, vec3 &halfsize, modelattachment *a) { framebox(frame, centre, halfsize, a); }

// ---------------------------------------------------------------------------
// Meshes and mesh groups

modelmesh *modelmesh::duplicate() const
{
    modelmesh *m = newinstance();
    m->meshname = meshname ? dupstring(meshname) : nullptr;
    // ownergroup is left for the group's duplicate to set, since a mesh cannot know which group it
    // will join.
    m->nocollide = nocollide;
    return m;
}

modelmeshgroup::~modelmeshgroup()
{
    delete[] groupname;
    for(int i = meshlist.length - 1; i >= 0; i--) delete meshlist[i];
    // Deleting the head of a chain deletes the copies at other scales with it, one through the
    // next.
    delete nextcopy;
}

// Copies the meshes, name, scale and translation but neither users nor nextcopy: the copy is a new
// end of the chain, and atscale goes on to rescale it.
modelmeshgroup *modelmeshgroup::duplicate() const
{
    modelmeshgroup *g = newinstance();
    g->groupname = dupstring(groupname);
    for(const modelmesh *m : meshlist)
    {
        modelmesh *copy = m->duplicate();
        copy->ownergroup = g;
        g->meshlist.append(copy);
    }
    g->groupscale = groupscale;
    g->grouptranslation = grouptranslation;
    return g;
}

modelmeshgroup *modelmeshgroup::atscale(float scale, const vec3 &translation)
{
    modelmeshgroup *g = this;
    for(;;)
    {
        if(g->groupscale == scale && g->grouptranslation == translation)
        {
            // The count marks these vertices as taken, so a later request for another scale makes
            // a copy instead of changing them in place.
            g->users++;
            return g;
        }
        if(g->nextcopy) g = g->nextcopy;
        // a group stored at scale 0 has lost its positions: only a fresh read can help
        else if(g->users == 0 && g->groupscale != 0)
        {
            // With a vertex stored as (p + translation) * scale, adding adjust and then
            // multiplying by factor gives its new place. Going from scale 0.25, translation 0 to
            // 0.5 and 8 gives adjust 2 and factor 2: p = 4 is stored as 1 and becomes (1 + 2) * 2
            // = 6, which is (4 + 8) * 0.5.
            vec3 adjust = (translation - g->grouptranslation) * g->groupscale;
            float factor = scale / g->groupscale;
            for(modelmesh *m : g->meshlist) m->rescale(adjust, factor);
            g->rescaletags(adjust, factor);
            g->groupscale = scale;
            g->grouptranslation = translation;
            g->users++;
            return g;
        }
        else if(g->groupscale == 0) return nullptr;
        else g = g->nextcopy = g->duplicate();
    }
}

// ---------------------------------------------------------------------------
// Parts

modelpart::~modelpart()
{
    // The geometry is not deleted here, because other models may hold the same group through the
    // cache.
    for(dynarray<animdef> *t : animtables) delete[] t;
}

void modelpart::releasegl()
{
    if(geometry) geometry->releasegl();
}

void modelpart::makeskins(gltexture *tex, gltexture *masks, int count)
{
    // A count of zero or less asks for one skin per mesh. Skins already there keep their settings:
    // with three meshes and one skin, two are added.
    if(count <= 0) count = geometry ? geometry->meshlist.length : 0;
    while(meshskins.length < count)
    {
        modelskin &s = meshskins.appendnew();
        s.skinowner = this;
        s.diffuse = tex;
        s.masksmap = masks;
    }
}

void modelpart::boundsextend(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m)
{
    if(!geometry) return;
    for(modelmesh *mesh : geometry->meshlist) mesh->framebounds(frame, bbmin, bbmax, m);
    for(partlink &l : partlinks)
    {
        affinematrix linked;
        geometry->tagtransform(frame, l.tag, m, linked);
        l.childpart->boundsextend(frame, bbmin, bbmax, linked);
    }
}

// ---------------------------------------------------------------------------
// The model

animmodel::~animmodel()
{
    delete[] modelname;
    for(int i = partlist.length - 1; i >= 0; i--) delete partlist[i];
}

void animmodel::basematrix(affinematrix &m) const
{
    const float radians = 0.017453292f;
    m = affinematrix();
    if(baseyaw)
    {
        m.setrotation(baseyaw * radians, vec3(0, 0, 1));
        if(basepitch)
        {
            affinematrix p;
            p.setrotation(basepitch * radians, vec3(0, -1, 0));
            m.product(m, p);
        }
    }
    else if(basepitch) m.setrotation(basepitch * radians, vec3(0, -1, 0));
}

void animmodel::computebounds(int frame, vec3 &centre, vec3 &halfsize)
{
    // Without parts the outputs stay as they were, so framebox still sees a zero box and asks
    // again later.
    if(partlist.empty()) return;
    // The box starts inside out, so the first vertex sets both ends. Ends of 2 and 10 then give a
    // half size of 4 and a centre of 6.
    vec3 bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f);
    affinematrix m;
    basematrix(m);
    partlist[0]->boundsextend(frame, bbmin, bbmax, m);
    halfsize = (bbmax - bbmin) * 0.5f;
    centre = bbmin + halfsize;
}

modelmeshgroup *animmodel::loadmeshgroup(const char *filename, const char *arg)
{
    static hashmap<const char *, meshgroup *> *cache = nullptr;
    if(!cache) cache = new hashmap<const char *, meshgroup *>(1024);
    // A hit is decided by the file name alone; arg matters only on the first read.
    if(meshgroup **known = cache->lookup(filename)) return *known;
    meshgroup *g = readmeshgroup(filename, arg);
    // A failed read is not remembered, so the next request tries the file again. On success the
    // key is the group's own groupname, which must therefore live as long as the entry.
    if(!g) return nullptr;
    *cache->lookup(g->groupname, true) = g;
    return g;
}

void animmodel::scaleparts(bool mirrory)
{
    float scale = 0.25f * scalefactor;
    for(int i = 0; i < partlist.length; i++)
    {
        part &p = *partlist[i];
        if(!p.geometry) continue;
        // Only part 0 takes the model's translation, as linked parts are placed by their tags.
        // With mirrory a translation of (1, 2, 3) becomes (1, -2, 3).
        vec3 t = i ? vec3() : (mirrory ? vec3(translation.x, -translation.y, translation.z) : translation);
        meshgroup *g = p.geometry->atscale(scale, t);
        if(!g)
        {
            // the cached group is unusable at any other scale: read the file again
            meshgroup *fresh = readmeshgroup(p.geometry->groupname, nullptr);
            g = fresh ? fresh->atscale(scale, t) : nullptr;
            if(!g) continue;
        }
        p.geometry = g;
    }
}

bool animmodel::runformatscript(const char *script)
{
    fixedstring cfg;
    formatfixed(cfg, "packages/models/%s/%s", modelname, script);
    persistmode = false;
    bool ran = runscriptfile(cfg);
    // The flag ends up true whatever it was before the script, and also when the script could not
    // run.
    persistmode = true;
    return ran;
}

static void modelfile(fixedstring &out, const char *name, const char *file)
{
    formatfixed(out, "packages/models/%s/%s", name, file);
    // The path becomes the key of the mesh group cache, so spellings of one file have to come out
    // the same.
    normalisepath(out);
}

bool animmodel::adddefaultpart(part *p, const char *file)
{
    p->owner = this;
    p->animslot = 0;
    // The part joins partlist before anything is loaded, so the model's destructor frees it even
    // when this returns false.
    partlist.append(p);
    fixedstring dir, path, parentpath;
    copyfixed(dir, directorypart(modelname));
    modelfile(path, modelname, file);
    p->geometry = loadmeshgroup(path);
    if(!p->geometry)
    {
        // The second try is the parent directory: for model a/b it looks in a/b first and then in
        // a, which lets variants share one mesh file.
        modelfile(parentpath, dir, file);
        p->geometry = loadmeshgroup(parentpath);
        if(!p->geometry) return false;
    }
    gltexture *skin, *masks;
    findmodelskin(modelname, dir, skin, masks);
    p->makeskins(skin, masks);
    if(skin == placeholdertex) consoleinfo("could not load model skin for %s", path);
    return true;
}

bool animmodel::finishscriptedload(bool scriptran)
{
    // A script that ran but added no part falls through to the defaults, just like a missing
    // script.
    if(scriptran && !partlist.empty())
    {
        for(const part *p : partlist) if(!p->geometry) return false;
    }
    else if(!setupdefaultparts()) return false;
    scaleparts(true);
    ready = true;
    return true;
}

bool animmodel::usesenvmap() const
{
    if(!capcubemap || !envmapmodels) return false;
    // Reflection on the fixed path needs three texture units, for masks, diffuse picture and cube
    // map, and a fourth while the water fog ramp is in use.
    if(renderpath == pathfixed && maxtmus <= (waterfogpass ? 3 : 2)) return false;
    for(const part *p : partlist) for(const modelskin &s : p->meshskins) if(s.reflectmax > 0) return true;
    return false;
}

template<class F> void animmodel::eachskin(F f)
{
    // A setting given before any part exists brings in the default parts first. Skins added
    // afterwards do not receive it, so parts must come before their settings.
    if(partlist.empty()) setupdefaultparts();
    for(part *p : partlist) for(modelskin &s : p->meshskins) f(s);
}

void animmodel::assignshader(shaderentry *sh) { eachskin([sh](modelskin &s) { s.skinshader = sh; }); }
void animmodel::assignspec(float v) { eachskin([v](modelskin &s) { s.specular = v; }); }
void animmodel::assignambient(float v) { eachskin([v](modelskin &s) { s.ambientlevel = v; }); }
void animmodel::assignglow(float v) { eachskin([v](modelskin &s) { s.glowlevel = v; }); }
void animmodel::assignalphatest(float v) { eachskin([v](modelskin &s) { s.alphacutoff = v; }); }
void animmodel::assignalphablend(bool on) { eachskin([on](modelskin &s) { s.blendalpha = on; }); }
void animmodel::assigntranslucency(float v) { eachskin([v](modelskin &s) { s.translucentalpha = v; }); }
void animmodel::assignfullbright(float v) { eachskin([v](modelskin &s) { s.fullbrightlevel = v; }); }

void animmodel::assignglare(float specfactor, float glowfactor)
{
    eachskin([=](modelskin &s) {
        s.glarespec = specfactor;
        s.glareglow = glowfactor;
    });
}

void animmodel::assignenvmap(float reflectmin, float reflectmax, gltexture *cube)
{
    eachskin([=](modelskin &s) {
        // A reflectmax of zero leaves both ends of the range alone and a null cube leaves the cube
        // map alone, so either can be set without the other.
        if(reflectmax)
        {
            s.reflectmin = reflectmin;
            s.reflectmax = reflectmax;
        }
        if(cube) s.envcube = cube;
    });
}

void animmodel::releasegl()
{
    for(part *p : partlist) p->releasegl();
    modelrenderstate.light0ready = false;
}

extern int modelsdrawing;

void animmodel::beginrender()
{
    modelsdrawing++;
    resetmodelrenderstate();
}

void animmodel::finishrender()
{
    finishmodelrenderstate();
    // The test keeps an unmatched finish from taking the count below zero.
    if(modelsdrawing > 0) modelsdrawing--;
}
