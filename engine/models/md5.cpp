// md5 models: the loading sequence (the folder's md5.cfg, else the default
// part named after the folder), mesh groups read from md5mesh files against a
// private or named rig, animations read once per rig, and the textures the
// mesh files name, taken only from inside the model's folder.
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"

md5 *loadingmd5 = nullptr;
fixedstring md5modeldir = "";

// a "shader" line: the part being built gets skins up to this mesh, the last takes the texture
static void md5shaderline(skelmeshgroup &g, const char *texname)
{
    if(!loadingmd5 || loadingmd5->partlist.empty()) return;
    modelpart &p = *loadingmd5->partlist.last();
    p.makeskins(placeholdertex, placeholdertex, g.meshlist.length);
    if(p.meshskins.empty()) return;
    // a mesh file comes with a map: it must not reach outside its model's folder
    if(!md5shaderpathok(texname)) return;
    gltexture *tex = texturebyname(joinpath(md5modeldir, texname), 0, true, false);
    if(tex) p.meshskins.last().diffuse = tex;
}

modelmeshgroup *md5::readmeshgroup(const char *filename, const char *rigname)
{
    skelmeshgroup *g = new skelmeshgroup;
    attachrig(g, rigname);
    g->groupname = dupstring(filename);
    FILE *f = fopenlocated(filename, "r");
    bool ok = f && md5readmesh(f, filename, *g, md5shaderline);
    if(f) fclose(f);
    if(ok) return g;
    delete g;
    return nullptr;
}

skelclip *md5loadanim(skelmeshgroup &g, const char *filename)
{
    if(!g.rig) return nullptr;
    if(skelclip *c = g.rig->findclip(filename)) return c;
    FILE *f = fopenlocated(filename, "r");
    if(!f) return nullptr;
    skelclip *c = md5readanim(f, filename, g);
    fclose(f);
    return c;
}

static void modelfile(fixedstring &out, const char *pattern, const char *name, const char *base)
{
    formatfixed(out, pattern, name, base);
    normalisepath(out);
}

bool md5::setupdefaultparts()
{
    skelpart *p = new skelpart;
    p->owner = this;
    p->animslot = 0;
    partlist.append(p);
    const char *base = modelname;
    for(const char *s = modelname; *s; s++) if(*s == '/' || *s == '\\') base = s + 1;
    fixedstring path;
    modelfile(path, "packages/models/%s/%s.md5mesh", modelname, base);
    p->geometry = loadmeshgroup(path);
    if(!p->geometry) return false;
    skelmeshgroup &g = *static_cast<skelmeshgroup *>(p->geometry);
    startbonepartmap(p, g.rig->bonecount);
    p->makeskins(placeholdertex, placeholdertex);
    modelfile(path, "packages/models/%s/%s.md5anim", modelname, base);
    md5loadanim(g, path);
    return true;
}

bool md5::loadfiles()
{
    if(ready) return true;
    formatfixed(md5modeldir, "packages/models/%s", modelname);
    loadingmd5 = this;
    persistmode = false;
    fixedstring cfg;
    formatfixed(cfg, "packages/models/%s/md5.cfg", modelname);
    bool scripted = runscriptfile(cfg) && !partlist.empty();
    bool ok = true;
    if(scripted)
    {
        for(const part *p : partlist) if(!p->geometry) ok = false;
    }
    else ok = setupdefaultparts();
    persistmode = true;
    loadingmd5 = nullptr;
    if(!ok) return false;
    for(part *p : partlist)
    {
        skelmeshgroup *g = static_cast<skelmeshgroup *>(p->geometry);
        if(g->rig) g->rig->finalize(static_cast<skelpart *>(p));
    }
    scaleparts(false); // unlike the other formats, the translation keeps its y
    ready = true;
    return true;
}

int md5::linkkind(const model &other) const
{
    if(other.formatid() != formatid() || partlist.empty()) return 0;
    const md5 &o = static_cast<const md5 &>(other);
    if(o.partlist.empty() || !partlist[0]->geometry || !o.partlist[0]->geometry) return 0;
    const skelmeshgroup *a = static_cast<const skelmeshgroup *>(partlist[0]->geometry);
    const skelmeshgroup *b = static_cast<const skelmeshgroup *>(o.partlist[0]->geometry);
    return a->rig == b->rig ? 2 : 0;
}

void md5::extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a)
{
    vec3 oc, oh;
    a.model->boundingbox(frame, oc, oh);
    float most = oh.x > oh.y ? oh.x : oh.y;
    if(oh.z > most) most = oh.z;
    halfsize.x += 2 * most;
    halfsize.y += 2 * most;
}
