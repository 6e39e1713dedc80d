// The commands a model folder's script builds its model with, for the
// vertex-animated formats: parts from files, animation frame ranges chosen by
// name patterns, links at tags and the pitch rule.  Each acts on the model its
// format is loading and refuses with one line otherwise.  File names are
// joined to the model's folder only when they cannot leave it: a script runs
// on purpose, but its folder may have come from elsewhere.
#include <ctype.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"

const char *const animationnames[animnumbers] = {
    "dead", "dying", "idle", "forward", "backward", "left", "right", "punch", "shoot", "pain", "jump", "sink", "swim",
    "edit", "lag", "taunt", "win", "lose", "gun shoot", "gun idle", "vwep", "shield", "powerup", "mapmodel", "trigger",
};

static animmodel *md2loading() { return loadingmd2; }
static animmodel *md3loading() { return loadingmd3; }
static animmodel *objloading() { return loadingobj; }
static void vertmeshtangents(modelmesh &m) { static_cast<vertmodel::vertmesh &>(m).buildtangents(); }

const modelscriptformat md2script = { "not loading an md2", md2loading, nullptr, vertmeshtangents };
const modelscriptformat md3script = { "not loading an md3", md3loading, md3modeldir, vertmeshtangents };
const modelscriptformat objscript = { "not loading an obj", objloading, objmodeldir, vertmeshtangents };
// The skeletal models bring their own format record ("not loading an md5",
// md5modeldir, tangents from the bind pose) with md5load, md5anim,
// md5animpart, md5tag, md5pitch and md5link; md5link is linkparts again.

animmodel *scriptmodel(const modelscriptformat &f, bool needpart)
{
    animmodel *m = f.loading();
    if(!m || (needpart && m->partlist.empty()))
    {
        consoleinfo("%s", f.refusal);
        return nullptr;
    }
    return m;
}

bool modelfolderfile(fixedstring &out, const char *folder, const char *file, const char *prefix)
{
    out[0] = '\0';
    if(!issafename(file)) return false;
    copyfixed(out, joinpath(folder, file, prefix));
    return true;
}

// ---------------------------------------------------------------------------
// Arithmetic shared by the commands

// one alternative of a pattern, [p, end), against a whole name
static bool alternativematches(const char *p, const char *end, const char *name)
{
    for(; p < end; p++)
    {
        if(*p == '*')
        {
            // a star takes a word: at least one character, up to the next blank
            if(!*name || isspace((unsigned char)*name)) return false;
            while(*name && !isspace((unsigned char)*name)) name++;
        }
        else if(*p == *name) name++;
        else return false;
    }
    return !*name;
}

void matchanimations(const char *pattern, dynarray<int> &out)
{
    for(int anim = 0; anim < animnumbers; anim++)
        for(const char *alt = pattern;;)
        {
            const char *end = alt + strcspn(alt, "|");
            if(alternativematches(alt, end, animationnames[anim]))
            {
                out.append(anim);
                break;
            }
            if(!*end) break;
            alt = end + 1;
        }
}

bool scriptanimations(const char *pattern, dynarray<int> &out)
{
    matchanimations(pattern, out);
    if(out.empty()) consoleinfo("could not find animation %s", pattern);
    return !out.empty();
}

float percentvalue(int p, float atzero)
{
    if(p > 0) return p / 100.0f;
    return p < 0 ? 0 : atzero;
}

void setpitchrule(modelpart &p, float scale, float offset, float low, float high)
{
    p.pitchgain = scale;
    p.pitchbias = offset;
    if(!low && !high)
    {
        low = -360 * scale;
        high = 360 * scale;
    }
    p.pitchlow = low;
    p.pitchhigh = high;
}

// ---------------------------------------------------------------------------
// Parts from files

static void loadpart(const modelscriptformat &f, const char *file)
{
    animmodel *m = scriptmodel(f, false);
    if(!m) return;
    // a name that would leave the folder is missing to it, and reported as written
    fixedstring path;
    bool safe = issafename(file);
    formatfixed(path, "%s/%s", f.folder, file);
    if(safe) normalisepath(path);
    modelpart *p = new modelpart;
    p->owner = m;
    p->animslot = m->partlist.length;
    if(m->partlist.length) p->pitchgain = 0; // only the first part follows the view's pitch at first
    m->partlist.append(p);
    p->geometry = safe ? m->loadmeshgroup(path) : nullptr;
    if(!p->geometry)
    {
        consoleinfo("could not load %s", path);
        return;
    }
    p->makeskins(placeholdertex, placeholdertex);
}

template<const modelscriptformat &F> static void partload(const char *file) { loadpart(F, file); }
SCRIPTCOMMANDN("md3load", partload<md3script>, "s");
SCRIPTCOMMANDN("objload", partload<objscript>, "s");

// ---------------------------------------------------------------------------
// Animations, pitch and links

static void defineanimations(const modelscriptformat &f, const char *pattern, int frame, int range, float speed, int priority)
{
    animmodel *m = scriptmodel(f);
    if(!m) return;
    dynarray<int> anims;
    if(!scriptanimations(pattern, anims)) return;
    modelpart &p = *m->partlist.last();
    for(int anim : anims)
    {
        if(frame < 0 || range <= 0 || !p.geometry || p.geometry->framecount() < int64_t(frame) + range)
        {
            consoleinfo("invalid frame %d, range %d in model %s", frame, range, m->modelname);
            continue;
        }
        if(!p.animtables[0]) p.animtables[0] = new dynarray<animdef>[animnumbers];
        animdef d = { frame, range, speed, priority };
        p.animtables[0][anim].append(d);
    }
}

template<const modelscriptformat &F> static void animcommand(const char *pattern, int *frame, int *range, float *speed, int *priority)
{
    defineanimations(F, pattern, *frame, *range, *speed, *priority);
}
SCRIPTCOMMANDN("md2anim", animcommand<md2script>, "siifi");
SCRIPTCOMMANDN("md3anim", animcommand<md3script>, "siifi");

template<const modelscriptformat &F> static void pitchcommand(float *scale, float *offset, float *low, float *high)
{
    if(animmodel *m = scriptmodel(F)) setpitchrule(*m->partlist.last(), *scale, *offset, *low, *high);
}
SCRIPTCOMMANDN("md2pitch", pitchcommand<md2script>, "ffff");
SCRIPTCOMMANDN("md3pitch", pitchcommand<md3script>, "ffff");
SCRIPTCOMMANDN("objpitch", pitchcommand<objscript>, "ffff");

static void linkparts(const modelscriptformat &f, int parent, int child, const char *tag)
{
    animmodel *m = scriptmodel(f, false);
    if(!m) return;
    if(parent < 0 || parent >= m->partlist.length || child < 0 || child >= m->partlist.length)
    {
        consoleinfo("no models loaded to link");
        return;
    }
    // a parent whose file did not load has no tags to ask
    modelpart &p = *m->partlist[parent];
    int index = p.geometry ? p.geometry->tagindex(tag) : -1;
    if(index < 0)
    {
        consoleinfo("could not link model %s", m->modelname);
        return;
    }
    partlink &l = p.partlinks.appendnew();
    l.childpart = m->partlist[child];
    l.tag = index;
    l.linkword = -1;
    l.linkstart = 0;
}

template<const modelscriptformat &F> static void linkcommand(int *parent, int *child, const char *tag)
{
    linkparts(F, *parent, *child, tag);
}
SCRIPTCOMMANDN("md3link", linkcommand<md3script>, "iis");
SCRIPTCOMMANDN("md5link", linkcommand<md5script>, "iis");
