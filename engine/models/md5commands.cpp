// The commands an md5 model's script builds it with: parts from md5mesh files
// (private or shared skeletons), animations from md5anim files, the bone
// mask of a second animation part, tags on bones, bone pitch and links.  They
// act on the md5 model being loaded and refuse with one line otherwise.
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"

// Builds the model named by loadingmd5 one script command at a time. Each command gets the model
// through scriptmodel, gives up if there is none, and then works on the last part in the list, so
// md5load has to come before the commands meant for its part. Clips, tags and bone pitch go
// through that part's mesh group to its rig, while animation tables and the pitch rule without a
// bone belong to the part.
static animmodel *md5loading() { return loadingmd5; }

// tangents of the rest pose, for the meshes a bump map is given to
static void skelmeshtangents(modelmesh &mm)
{
    skelmesh &m = static_cast<skelmesh &>(mm);
    // Tangents are made once; a mesh that has them is left as it is.
    if(m.tangents || m.vertcount <= 0) return;
    dynarray<vec3> tsum, bsum;
    for(int i = 0; i < m.vertcount; i++)
    {
        tsum.append(vec3());
        bsum.append(vec3());
    }
    for(int i = 0; i < m.tricount; i++)
    {
        const uint16_t *t = m.tris[i].vert;
        const skelvert &c0 = m.verts[t[0]], &c1 = m.verts[t[1]], &c2 = m.verts[t[2]];
        vec3 e1 = c1.pos - c0.pos, e2 = c2.pos - c0.pos;
        float da1 = c1.u - c0.u, db1 = c1.v - c0.v, da2 = c2.u - c0.u, db2 = c2.v - c0.v;
        // Twice the signed area of the triangle in texture space. When it is zero, r stays zero
        // and the triangle adds nothing, which avoids a division by zero. Texture edges (1,0) and
        // (0,1) give r = 1, u = e1 and v = e2.
        float r = da1 * db2 - db1 * da2;
        if(r != 0) r = 1 / r;
        vec3 u = (e1 * db2 - e2 * db1) * r, v = (e2 * da1 - e1 * da2) * r;
        for(int k = 0; k < 3; k++)
        {
            tsum[t[k]] += u;
            bsum[t[k]] += v;
        }
    }
    m.tangents = new skeltangent[m.vertcount];
    for(int i = 0; i < m.vertcount; i++)
    {
        const vec3 &n = m.verts[i].normal, &s = tsum[i];
        // Takes out the part of the sum that lies along the normal. A vertex with no usable
        // triangle keeps a zero tangent, which must not be normalised.
        vec3 tangent = s - n * n.dot(s);
        if(!tangent.iszero()) tangent.makeunit();
        m.tangents[i].tangent = tangent;
        // Records whether the texture is mirrored here, so the bitangent can be rebuilt from
        // normal and tangent; a zero dot product counts as +1.
        m.tangents[i].bitangentsign = n.cross(s).dot(bsum[i]) < 0 ? -1 : 1;
    }
}

const modelscriptformat md5script = { "not loading an md5", md5loading, md5modeldir, skelmeshtangents };

// the last part's group, when the model is loading and the part has one
static skelmeshgroup *lastgroup(animmodel *m)
{
    return m && !m->partlist.empty() ? static_cast<skelmeshgroup *>(m->partlist.last()->geometry) : nullptr;
}

static void md5load(const char *file, const char *rigname)
{
    animmodel *m = scriptmodel(md5script, false);
    if(!m) return;
    fixedstring path;
    bool safe = issafename(file);
    formatfixed(path, "%s/%s", md5modeldir, file);
    if(safe) normalisepath(path);
    skelpart *p = new skelpart;
    p->owner = m;
    p->animslot = m->partlist.length;
    p->pitchgain = 0;
    // Appended before the mesh is read, because md5shaderline gives its skins to the last part
    // while loadmeshgroup runs. If the load fails the part stays without geometry, and
    // md5::loadfiles then refuses the model.
    m->partlist.append(p);
    // An unsafe name is never opened, its path serving only for the message. An empty rig name is
    // passed as null.
    p->geometry = safe ? m->loadmeshgroup(path, rigname[0] ? rigname : nullptr) : nullptr;
    if(!p->geometry)
    {
        consoleinfo("could not load %s", path);
        return;
    }
    startbonepartmap(p, static_cast<skelmeshgroup *>(p->geometry)->rig->bonecount);
    p->makeskins(placeholdertex, placeholdertex);
}
SCRIPTCOMMAND(md5load, "ss");

static void md5anim(const char *pattern, const char *file, float *speed, int *priority)
{
    animmodel *m = scriptmodel(md5script);
    if(!m) return;
    dynarray<int> anims;
    if(!scriptanimations(pattern, anims)) return;
    fixedstring path;
    formatfixed(path, "%s/%s", md5modeldir, file);
    normalisepath(path);
    skelmeshgroup *g = lastgroup(m);
    skelclip *c = g && issafename(file) ? md5loadanim(*g, path) : nullptr;
    if(!c)
    {
        consoleinfo("could not load md5anim file %s", path);
        return;
    }
    modelpart &p = *m->partlist.last();
    // Clips go to the newest animation part, and only indices 0 and 1 are accepted.
    int a = p.animpartcount - 1;
    if(a < 0 || a > 1) return;
    for(int anim : anims)
    {
        // The clip must lie within the group's frames: one starting at 40 with 10 frames needs at
        // least 50.
        if(c->firstframe < 0 || c->framecount <= 0 || g->framecount() < c->firstframe + c->framecount)
        {
            consoleinfo("invalid frame %d, range %d in model %s", c->firstframe, c->framecount, m->modelname);
            continue;
        }
        if(!p.animtables[a]) p.animtables[a] = new dynarray<animdef>[animnumbers];
        animdef d = { c->firstframe, c->framecount, *speed, *priority };
        // Appending lets several clips serve one animation; an earlier one is not replaced.
        p.animtables[a][anim].append(d);
    }
}
SCRIPTCOMMAND(md5anim, "ssfi");

static void md5animpart(const char *mask)
{
    animmodel *m = scriptmodel(md5script);
    if(!m) return;
    skelmeshgroup *g = lastgroup(m);
    if(!g)
    {
        char word[260] = "";
        // The width of 259 leaves room for the closing zero. Only the first word of the mask is
        // reported, without its leading '!'.
        sscanf(mask, "%259s", word);
        consoleinfo("could not find bone %s for anim part mask [%s]", word[0] == '!' ? word + 1 : word, mask);
        return;
    }
    addanimpart(static_cast<skelpart *>(m->partlist.last()), *g->rig, mask);
}
SCRIPTCOMMAND(md5animpart, "s");

static void md5tag(const char *bone, const char *tag)
{
    animmodel *m = scriptmodel(md5script);
    if(!m) return;
    skelmeshgroup *g = lastgroup(m);
    if(!g) consoleinfo("could not find bone %s for tag %s", bone, tag);
    else g->rig->addtag(bone, tag);
}
SCRIPTCOMMAND(md5tag, "ss");

static void md5pitch(const char *bone, float *gain, float *bias, float *low, float *high)
{
    animmodel *m = scriptmodel(md5script);
    if(!m) return;
    // An empty bone name sets the rule on the part itself, which needs no mesh group; a named bone
    // is set on the rig.
    if(!bone[0])
    {
        setpitchrule(*m->partlist.last(), *gain, *bias, *low, *high);
        return;
    }
    skelmeshgroup *g = lastgroup(m);
    if(!g) consoleinfo("could not find bone %s to pitch", bone);
    else g->rig->setpitch(bone, *gain, *bias, *low, *high);
}
SCRIPTCOMMAND(md5pitch, "sffff");
