// The shader system: named shaders defined by script (ARB assembly or GLSL),
// their generated variants, the two tables of program parameters that engine
// code fills every frame, binding for drawing, and the full-screen chain.
// On the fixed-function path shaders are still recorded so that lookups and
// texture slots behave alike, but nothing is compiled or bound.
#pragma once
#include "engine/render/glprobe.h"
#include "util/containers.h"
#include "util/geom.h"

struct texslot;

// ---------------------------------------------------------------------------
// Parameters

enum { paramvertex = 0, parampixel = 1, paramuniform = 2 };
enum { paramuploaded = 0, paramunknown = 1, parampending = 2 };
enum { globalparamcount = 24, engineparamcount = 16, slotparamcount = 8 };

// one entry of the vertex or pixel table
struct globalparam
{
    const char *name; // uniform name on the GLSL path; the caller's text, not owned
    float value[4];
    bool local;       // the value belongs to one draw call, not to the frame
    int state;        // paramuploaded, paramunknown, parampending
};

// kind paramvertex / parampixel
extern globalparam vertexparams[globalparamcount], pixelparams[globalparamcount];
extern bool envparamsdirty;
globalparam *paramtable(int kind);

// a shader's default parameter
struct paramdef
{
    const char *name; // null for unnamed vertex/pixel parameters
    int kind;         // paramvertex, parampixel, paramuniform
    int index;        // 0..7, -1 for uniforms
    int location;     // GLSL uniform location, set at link time
    float value[4];
    float lastvalue[4]; // what was last uploaded
};

// a texture slot's override of a shader parameter; for GLSL shaders index is
// the position of the matching default in the shader's list
struct paramvalue
{
    const char *name;
    int kind, index, location;
    float value[4];
};

// Parameter names live for the whole run in one pool, so defaults, pending
// entries and slot values can share them without owning them.
const char *paramname(const char *name);

// the parameters scripts set since the last shader choice
extern dynarray<paramvalue> pendingparams;
void addshaderparam(const char *name, int kind, int index, float x, float y, float z, float w);

// Engine-wide parameters by table (paramvertex / parampixel) and index; the name
// must outlive its use (string literals).
void queueenvparam(const char *name, int kind, int index, float x, float y, float z, float w);
void queueenvparamv(const char *name, int kind, int index, const float *v);
void sendenvparam(const char *name, int kind, int index, float x, float y, float z, float w);
void sendenvparamv(const char *name, int kind, int index, const float *v);
void sendlocalparam(const char *name, int kind, int index, float x, float y, float z, float w);
void sendlocalparamv(const char *name, int kind, int index, const float *v);
void dirtyenvparams(int kind, int start, int count);
void resetenvparams(); // every entry unknown

// ---------------------------------------------------------------------------
// Shaders

enum { shaderbumplightmap = 1, shaderenvmap = 2, shaderglsl = 4, shaderinvalid = -1 };
enum { variantrows = 5, fastshaderlevels = 3 };

// one GLSL binding of a table entry to a uniform of a program
struct glslbinding
{
    const char *name;
    int kind;     // paramvertex, parampixel
    int index;    // table index, -1 for a binding made for a local parameter
    int location;
    float lastvalue[4];
};
enum { bindunknown = 0xFF, bindnone = 0xFE, maxbindings = 16 };

struct shaderentry
{
    char *name;           // also the table key
    char *vstext, *pstext; // owned; null when shared or released
    int type;             // shaderbumplightmap | shaderenvmap | shaderglsl, or shaderinvalid
    GLuint vsprog, psprog;                 // ARB programs
    GLhandleARB program, vsobj, psobj;     // GLSL objects
    dynarray<paramdef> defaultparams;
    shaderentry *variantof, *altshader;
    shaderentry *fastshader[fastshaderlevels];
    dynarray<shaderentry *> variants[variantrows];
    bool standard, used, native;
    shaderentry *reusevs, *reuseps; // whose compiled program this one uses instead of its own
    dynarray<glslbinding> bindings;
    unsigned char *bindmap; // 2 x 16 binding numbers (vertex table, pixel table), made on first use

    bool isvalid() const { return type >= 0; }
    bool isglsl() const { return type >= 0 && (type & shaderglsl) != 0; }
    // the shader bound for shaderdetail
    shaderentry *detailshader() const;
    shaderentry *variant(int row, int index) const
    {
        if(row < 0 || row >= variantrows || index < 0 || index >= variants[row].length) return nullptr;
        return variants[row][index];
    }
};

// Shader records never move and are never recycled, so a pointer taken from the
// table (a texture slot's, a cached lookup) names the same shader for the whole
// run; a GL reset brings it back in place.
hashmap<const char *, shaderentry> &shadertable();
extern shaderentry *currentshader, *slotshader;
extern bool standardshader;

enum { stddefault, stdworld, stdrect, stdnotexture, stdnocolor, stdfogged, stdfoggednotexture, stdshadercount };
extern shaderentry *stdshaders[stdshadercount];

extern int shaders, shaderprecision, shaderdetail, dbgshader, nativeshaders;
extern int reservevpparams, maxvpenvparams, maxvplocalparams, maxfpenvparams, maxfplocalparams;
extern int reserveshadowmaptc, reservedynlighttc, minimizedynlighttcusage;

// the table entry, following its alternative; null when missing or invalid
shaderentry *findshader(const char *name);
shaderentry *defineshader(int type, const char *name, const char *vs, const char *ps, shaderentry *parent, int row);
void loadstdshaders(); // fatal "cannot find shader definitions" without "default" and "stdworld"
void freeshaders();
void recompileshaders();
// compiles a tiny looping GLSL program; true when the driver takes it (the probe's loop check)
bool glslloopcheck();

namespace shader
{
    bool compile(shaderentry &s);
    void cleanup(shaderentry &s, bool invalidate);
    void useprograms(shaderentry *s);
    // the one call by which drawing code selects a shader (and its slot's parameters)
    void activate(shaderentry *s, texslot *slot = nullptr);
    void commitenvparams(shaderentry *s, texslot *slot);
    void applyslotparams(shaderentry *s, texslot *slot);
    void setupglslbindings(shaderentry *s, texslot *slot);
    void bindenvparam(shaderentry *s, int kind, int index, bool local);
}
// the start-up and reset code's name for shader::activate without a slot
void activateshader(shaderentry *s);

// ---------------------------------------------------------------------------
// Texture slots.  The slot code owns its record and answers these for the
// shader system.

dynarray<paramvalue> *slotparamvalues(texslot *slot);
// kind of picture i of the slot, -1 past the last one, -2 for a picture carried
// by another picture's texture
int slotpicturekind(const texslot *slot, int i);
// called by loadstdshaders: the default slot takes the standard world shader
void stdshadersloaded();

// What setslotshader decides for a texture slot when it starts.
struct slotshading
{
    shaderentry *shader = nullptr;
    vec3 glowcolor = vec3(1, 1, 1), pulseglowcolor = vec3(0, 0, 0);
    float pulseglowspeed = 0;
};
// The slot's shader and glow, the pending parameters moved into values, and for
// "colorworld" the first picture's name (a fixedstring, null without pictures)
// rewritten so the fixed-function path bakes the colour in.
void setslotshader(slotshading &shading, dynarray<paramvalue> &values, char *firstpicture);
// the slot's values, then the shader's defaults that the slot does not override
void applyparamvalues(shaderentry *s, const dynarray<paramvalue> &values);
// GLSL samplers of a slot's pictures, by kind in order (-2 for a combined one)
void bindslotsamplers(shaderentry *s, const int *kinds, int count);
// a slot value, else the shader's default, by name or by kind and index
const float *lookupslotparam(const shaderentry *s, const dynarray<paramvalue> &values, const char *name, int kind, int index);

// ---------------------------------------------------------------------------
// Generated variants

struct variantbudget
{
    int maxtexcoords;     // GL_MAX_TEXTURE_COORDS
    int reservedynlight, reserveshadowmap;
    bool minimizedynlight, emulatefog, dphbug, smoothpeel, fbo;
};
variantbudget currentvariantbudget();

// how the generators define what they make (defineshader, or a test's recorder)
typedef shaderentry *(*variantdefiner)(int type, const char *name, const char *vs, const char *ps, shaderentry *parent, int row);

void genwatervariant(const variantbudget &b, variantdefiner define, shaderentry &parent, const char *name, const char *vs, const char *ps, int row);
void gendynlightvariants(const variantbudget &b, variantdefiner define, shaderentry &parent, const char *name, const char *vs, const char *ps, int row);
void genshadowmapvariant(const variantbudget &b, variantdefiner define, shaderentry &s, const char *vs, const char *ps);

// A program text being built: always terminated.
struct shadertext
{
    dynarray<char> buf;
    shadertext() { buf.append('\0'); }
    const char *str() const { return buf.data; }
    int length() const { return buf.length - 1; }
    void put(const char *s, int n);
    void put(const char *s) { put(s, (int)strlen(s)); }
    void putf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

// ARB texture-coordinate helpers: coordinate and component (0..3), false when none
bool findfreecomponent(const char *vs, int &coord, int &component);
int usedtexcoords(const char *vs); // bit mask of the coordinates written
// The fragment program computes fog itself from that coordinate component.
void rewritefogarb(shadertext &ps, int coord, int component);

// ---------------------------------------------------------------------------
// Full-screen shader and blur

void drawfullscreenshader(int w, int h);
void drawfullscreenpass(int w, int h, shaderentry *s);
void freefullscreenshader(); // textures and framebuffers; the selection is dropped
void computeblurkernel(int radius, float sigma, float *weights, float *offsets);
void bindblurshader(int direction, int size, int radius, const float *weights, const float *offsets, GLenum target);
// chain length and step from a full-screen shader's name
void fullscreenchainshape(const char *name, bool scaled, int &n, int &step);
