// The script commands that shade a model: per mesh of the newest part (the
// mesh pattern "*" or a mesh's name) for the md3 and obj formats, and for the
// whole model being loaded whatever its format.  Pictures are loaded from the
// model's folder, and only from there.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"

// the skins (or meshes) of the newest part that the pattern names, in mesh order
template<class F> static void eachmesh(const modelscriptformat &f, const char *pattern, F apply)
{
    // Without a model to shade the command ends here with no change, and the last part is taken
    // only after this check.
    animmodel *m = scriptmodel(f);
    if(!m) return;
    modelpart &p = *m->partlist.last();
    // A part can still be without geometry, and then there are no meshes to match.
    if(!p.geometry) return;
    bool all = !strcmp(pattern, "*");
    // Skin i belongs to mesh i, so the loop stops at the shorter list: with 3 meshes and 2 skins
    // the third mesh is passed over.
    for(int i = 0; i < p.geometry->meshlist.length && i < p.meshskins.length; i++)
    {
        modelmesh &mesh = *p.geometry->meshlist[i];
        // A mesh without a name is reached only by "*". Meshes that share a name are all changed,
        // and a pattern that matches none changes nothing and reports nothing here.
        if(all || (mesh.meshname && !strcmp(mesh.meshname, pattern))) apply(p.meshskins[i], mesh);
    }
}

// a picture of the model's folder; the placeholder for a name that would leave it
static gltexture *folderpicture(const modelscriptformat &f, const char *file, const char *prefix)
{
    fixedstring path;
    // The path is used only after modelfolderfile accepts the name, so a refused name never
    // reaches the texture loader.
    if(!modelfolderfile(path, f.folder, file, prefix)) return placeholdertex;
    return texturebyname(path, 0, true, false);
}

// The format is a template argument, so each format gets its own plain function whose address can
// be registered. Script arguments arrive as strings and as pointers to numbers.
template<const modelscriptformat &F> static void meshskin(const char *meshes, const char *tex, const char *masks, float *envmax, float *envmin)
{
    // The pictures are asked for inside the lambda, so a pattern that matches no mesh loads
    // nothing. Capturing by reference is sound because eachmesh runs the lambda before it returns.
    eachmesh(F, meshes, [&](modelskin &s, modelmesh &) {
        s.diffuse = folderpicture(F, tex, nullptr);
        // With an empty masks name the mesh keeps its earlier masks map and reflection range, and
        // envmax and envmin are ignored.
        if(!masks[0]) return;
        s.masksmap = folderpicture(F, masks, "<ffmask:25>");
        s.reflectmax = *envmax;
        s.reflectmin = *envmin;
    });
}

template<const modelscriptformat &F> static void meshspec(const char *meshes, int *percent)
{
    // mdlspec passes the same second argument, so a number means the same for one mesh as for the
    // whole model. The ambient and glow commands pair up with theirs in the same way.
    float v = percentvalue(*percent, 1.0f);
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.specular = v; });
}

template<const modelscriptformat &F> static void meshambient(const char *meshes, int *percent)
{
    float v = percentvalue(*percent, 0.3f);
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.ambientlevel = v; });
}

template<const modelscriptformat &F> static void meshglow(const char *meshes, int *percent)
{
    float v = percentvalue(*percent, 3.0f);
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.glowlevel = v; });
}

template<const modelscriptformat &F> static void meshglare(const char *meshes, float *spec, float *glow)
{
    // The capture copies the two pointers, not the floats, which is enough because the lambda has
    // finished before the command returns.
    eachmesh(F, meshes, [=](modelskin &s, modelmesh &) {
        s.glarespec = *spec;
        s.glareglow = *glow;
    });
}

// Limits a value to 0..1: -0.2 gives 0, 0.4 stays 0.4 and 1.5 gives 1.
static float unitclamp(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

template<const modelscriptformat &F> static void meshalphatest(const char *meshes, float *cutoff)
{
    // A cutoff that ends up as 0 switches the alpha test off, since blendandalphatest enables it
    // only above 0.
    float v = unitclamp(*cutoff);
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.alphacutoff = v; });
}

template<const modelscriptformat &F> static void meshalphablend(const char *meshes, int *on)
{
    bool v = *on != 0;
    // The flag takes effect only for a skin picture of 32 bits per pixel; blendandalphatest
    // ignores it for others.
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.blendalpha = v; });
}

template<const modelscriptformat &F> static void meshenvmap(const char *meshes, const char *cube)
{
    // loaded first, so a refused command still loads it
    gltexture *t = envmapfromfiles(cube, true, true);
    eachmesh(F, meshes, [t](modelskin &s, modelmesh &) { s.envcube = t; });
}

template<const modelscriptformat &F> static void meshbumpmap(const char *meshes, const char *normals, const char *diffuse)
{
    // Both pictures are loaded once before the loop and shared by the matched meshes, so they are
    // loaded even when no mesh matches.
    gltexture *n = folderpicture(F, normals, "<noff>");
    // Null means no separate picture for bumped drawing, and modelskin::apply then stays with the
    // plain diffuse one.
    gltexture *d = diffuse[0] ? folderpicture(F, diffuse, "<noff>") : nullptr;
    eachmesh(F, meshes, [&](modelskin &s, modelmesh &m) {
        s.bumpnormals = n;
        s.bumpdiffuse = d;
        // Bumped drawing reads a tangent for each vertex, so every matched mesh has its tangents
        // made by the format's own function.
        F.maketangents(m);
    });
}

template<const modelscriptformat &F> static void meshtranslucent(const char *meshes, float *alpha)
{
    // Stored without a clamp. It becomes the drawing alpha only while the animation word has
    // animtranslucent; otherwise shaderparams uses 1.
    float v = *alpha;
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.translucentalpha = v; });
}

template<const modelscriptformat &F> static void meshfullbright(const char *meshes, float *level)
{
    // Any level other than 0 makes modelskin::lit false, so the skin stops taking the model light;
    // 0 makes it lit again if model lighting is on.
    float v = *level;
    eachmesh(F, meshes, [v](modelskin &s, modelmesh &) { s.fullbrightlevel = v; });
}

template<const modelscriptformat &F> static void meshshader(const char *meshes, const char *name)
{
    // A shader set here overrides the automatic choice in modelskin::chooseshader, while a null
    // one leaves that choice in force.
    eachmesh(F, meshes, [name](modelskin &s, modelmesh &) { s.skinshader = findshader(name); });
}

template<const modelscriptformat &F> static void meshscroll(const char *meshes, float *u, float *v)
{
    eachmesh(F, meshes, [=](modelskin &s, modelmesh &) {
        // Speeds are in texture widths per second: scrolltexture multiplies them by gameclock and
        // divides by 1000.
        s.scrollspeedu = *u;
        s.scrollspeedv = *v;
    });
}

template<const modelscriptformat &F> static void meshnoclip(const char *meshes, int *on)
{
    bool v = *on != 0;
    // This is set on the mesh rather than on the skin, so it belongs to the geometry and not to
    // the part's shading.
    eachmesh(F, meshes, [v](modelskin &, modelmesh &m) { m.nocollide = v; });
}

// the fourteen commands of a format, named by its prefix (names are literals,
// so the registry may keep them)
#define MESHSKINCOMMANDS(prefix, format) \
    registercommand(prefix "skin", meshskin<format>, "sssff"); \
    registercommand(prefix "spec", meshspec<format>, "si"); \
    registercommand(prefix "ambient", meshambient<format>, "si"); \
    registercommand(prefix "glow", meshglow<format>, "si"); \
    registercommand(prefix "glare", meshglare<format>, "sff"); \
    registercommand(prefix "alphatest", meshalphatest<format>, "sf"); \
    registercommand(prefix "alphablend", meshalphablend<format>, "si"); \
    registercommand(prefix "envmap", meshenvmap<format>, "ss"); \
    registercommand(prefix "bumpmap", meshbumpmap<format>, "sss"); \
    registercommand(prefix "translucent", meshtranslucent<format>, "sf"); \
    registercommand(prefix "fullbright", meshfullbright<format>, "sf"); \
    registercommand(prefix "shader", meshshader<format>, "ss"); \
    registercommand(prefix "scroll", meshscroll<format>, "sff"); \
    registercommand(prefix "noclip", meshnoclip<format>, "si")

// the md5 meshes get theirs with the skeletal models
static bool registermeshskincommands()
{
    // The prefix joins the command name as adjacent literals, so "md3" and "skin" give "md3skin".
    // The three prefixes register 42 commands in all.
    MESHSKINCOMMANDS("md3", md3script);
    MESHSKINCOMMANDS("obj", objscript);
    MESHSKINCOMMANDS("md5", md5script);
    return true;
}
// The variable exists for its initializer, which registers the commands during static
// initialisation. The registry must therefore be usable before main begins.
static bool meshskincommandsregistered = registermeshskincommands();

// ---------------------------------------------------------------------------
// The whole model being loaded, of any format

static model *loadingmodel()
{
    // The error is printed here once for all the commands below, so each of them only has to test
    // the pointer and do nothing on null.
    if(!modelbeingloaded) consoleprint(lineerror, "not loading a model");
    return modelbeingloaded;
}

static void mdlcullface(int *on)
{
    if(model *m = loadingmodel()) m->cullbackfaces = *on != 0;
}
SCRIPTCOMMAND(mdlcullface, "i");

static void mdlcollide(int *on)
{
    if(model *m = loadingmodel()) m->collides = *on != 0;
}
SCRIPTCOMMAND(mdlcollide, "i");

static void mdlellipsecollide(int *on)
{
    if(model *m = loadingmodel()) m->ellipsecollision = *on != 0;
}
SCRIPTCOMMAND(mdlellipsecollide, "i");

static void mdlshadow(int *on)
{
    if(model *m = loadingmodel()) m->castsshadow = *on != 0;
}
SCRIPTCOMMAND(mdlshadow, "i");

static void mdlspin(float *rate)
{
    if(model *m = loadingmodel()) m->spinspeed = *rate;
}
SCRIPTCOMMAND(mdlspin, "f");

static void mdlyaw(float *angle)
{
    if(model *m = loadingmodel()) m->baseyaw = *angle;
}
SCRIPTCOMMAND(mdlyaw, "f");

static void mdlpitch(float *angle)
{
    if(model *m = loadingmodel()) m->basepitch = *angle;
}
SCRIPTCOMMAND(mdlpitch, "f");

static void mdltrans(float *x, float *y, float *z)
{
    // The offset replaces the earlier one, so repeating the command does not add up.
    if(model *m = loadingmodel()) m->translation = vec3(*x, *y, *z);
}
SCRIPTCOMMAND(mdltrans, "fff");

static void mdlscale(int *percent)
{
    if(model *m = loadingmodel()) m->scalefactor = percentvalue(*percent, 0.3f);
}
SCRIPTCOMMAND(mdlscale, "i");

static void mdlbb(float *radius, float *height, float *eye)
{
    if(model *m = loadingmodel())
    {
        // The three values are stored as given, with no check for zero or negative sizes.
        m->boxradius = *radius;
        m->boxheight = *height;
        m->eyefraction = *eye;
    }
}
SCRIPTCOMMAND(mdlbb, "fff");

static void mdlname()
{
    // The script's result is set only while a model is loading; otherwise just the error line
    // appears.
    if(model *m = loadingmodel()) result(m->dirname());
}
SCRIPTCOMMAND(mdlname, "");

static void mdlshader(const char *name)
{
    // The shader is looked up only after the model check, so a refused command does no lookup.
    if(model *m = loadingmodel()) m->assignshader(findshader(name));
}
SCRIPTCOMMAND(mdlshader, "s");

static void mdlspec(int *percent)
{
    if(model *m = loadingmodel()) m->assignspec(percentvalue(*percent, 1.0f));
}
SCRIPTCOMMAND(mdlspec, "i");

static void mdlambient(int *percent)
{
    if(model *m = loadingmodel()) m->assignambient(percentvalue(*percent, 0.3f));
}
SCRIPTCOMMAND(mdlambient, "i");

static void mdlglow(int *percent)
{
    if(model *m = loadingmodel()) m->assignglow(percentvalue(*percent, 3.0f));
}
SCRIPTCOMMAND(mdlglow, "i");

static void mdlglare(float *spec, float *glow)
{
    if(model *m = loadingmodel()) m->assignglare(*spec, *glow);
}
SCRIPTCOMMAND(mdlglare, "ff");

static void mdlalphatest(float *cutoff)
{
    // Clamped with the same helper as the per-mesh command, so both accept the same range.
    if(model *m = loadingmodel()) m->assignalphatest(unitclamp(*cutoff));
}
SCRIPTCOMMAND(mdlalphatest, "f");

static void mdlalphablend(int *on)
{
    if(model *m = loadingmodel()) m->assignalphablend(*on != 0);
}
SCRIPTCOMMAND(mdlalphablend, "i");

static void mdltranslucent(float *alpha)
{
    if(model *m = loadingmodel()) m->assigntranslucency(*alpha);
}
SCRIPTCOMMAND(mdltranslucent, "f");

static void mdlfullbright(float *level)
{
    if(model *m = loadingmodel()) m->assignfullbright(*level);
}
SCRIPTCOMMAND(mdlfullbright, "f");

static void mdlenvmap(float *envmax, float *envmin, const char *cube)
{
    // The script gives the maximum first but assignenvmap takes the minimum first, so the order is
    // swapped on purpose here. An empty cube name passes null, and a skin whose envcube is null
    // reflects the nearest environment map in bindenvmap.
    if(model *m = loadingmodel()) m->assignenvmap(*envmin, *envmax, cube[0] ? envmapfromfiles(cube, true, true) : nullptr);
}
SCRIPTCOMMAND(mdlenvmap, "ffs");
