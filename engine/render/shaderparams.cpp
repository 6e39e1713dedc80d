// Shader parameters: the vertex and pixel tables that engine code fills by
// index every frame, defaults and slot overrides, and binding a shader for
// drawing.  On the ARB path table entries are program environment parameters;
// on the GLSL path each entry is bound by name to a uniform of the program in
// use.  Nothing is sent when the value has not changed.
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "engine/core/core.h"

// Keeps a copy of the vertex and pixel shader parameters and passes on just the values that
// changed. The queue calls store a value for the next commit, the send calls also hand it to the
// bound shader at once, and activate binds a program, commits and then applies the slot's own
// values. For assembly programs an entry goes from unknown to pending to uploaded; GLSL programs
// instead remember the last value per binding, since uniforms belong to one program. Parameters
// set from scripts gather in pendingparams until setslotshader copies the fitting ones into a
// slot.
globalparam vertexparams[globalparamcount], pixelparams[globalparamcount];
bool envparamsdirty = false;
dynarray<paramvalue> pendingparams;

// every entry starts unknown, so the first value is always sent
static bool resetonstart = (resetenvparams(), true);

// Whatever is not paramvertex lands in the pixel table, so callers must filter out paramuniform
// first.
globalparam *paramtable(int kind) { return kind == paramvertex ? vertexparams : pixelparams; }

static GLenum programtarget(int kind) { return kind == paramvertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB; }

static bool samevalue(const float *a, const float *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }
static void setvalue(float *to, float x, float y, float z, float w) { to[0] = x; to[1] = y; to[2] = z; to[3] = w; }

const char *paramname(const char *name)
{
    if(!name) return nullptr;
    static hashmap<const char *, const char *> pool(1024);
    if(const char **known = pool.lookup(name)) return *known;
    // The copy is both key and value, so the pool does not depend on the caller's string staying
    // alive.
    char *copy = dupstring(name);
    *pool.lookup(copy, true) = copy;
    return copy;
}

// Values and names stay; just the state is forgotten, so storing the same value again makes the
// entry pending.
void resetenvparams()
{
    for(int i = 0; i < globalparamcount; i++)
    {
        vertexparams[i].state = paramunknown;
        pixelparams[i].state = paramunknown;
    }
}

// Marks a range as no longer known on the card, clipped to the table: start -2 with count 4
// touches entries 0 and 1. An unknown entry is not pending, so commitenvparams skips it on the
// assembly path until a value is stored again.
void dirtyenvparams(int kind, int start, int count)
{
    globalparam *table = paramtable(kind);
    int end = start + count < globalparamcount ? start + count : globalparamcount;
    for(int i = start < 0 ? 0 : start; i < end; i++) table[i].state = paramunknown;
}

static globalparam *storeparam(const char *name, int kind, int index, const float *v, bool local)
{
    if(index < 0 || index >= globalparamcount) return nullptr;
    globalparam &p = paramtable(kind)[index];
    // The pointer is kept and bindenvparam reads it later, so the string must outlive the entry,
    // as literals do.
    p.name = name;
    if(p.state == paramunknown || !samevalue(p.value, v))
    {
        memcpy(p.value, v, sizeof(p.value));
        p.state = parampending;
    }
    p.local = local;
    // Raised for an unchanged value as well: a commit skips an entry pending as local yet clears
    // the flag, and queueing that entry again as shared has to bring it back.
    if(p.state == parampending) envparamsdirty = true;
    return &p;
}

static void uploadenv(int kind, int index, globalparam &p)
{
    pglProgramEnvParameter4fvARB(programtarget(kind), index, p.value);
    p.state = paramuploaded;
}

static void sendglslparam(shaderentry &s, int kind, int index, globalparam &p)
{
    if(!s.bindmap || index >= engineparamcount) return;
    unsigned char &slot = s.bindmap[kind * engineparamcount + index];
    if(slot == bindunknown) shader::bindenvparam(&s, kind, index, p.local);
    if(slot >= maxbindings) return;
    // Taken after the bind above, which may grow the array and move its elements.
    glslbinding &b = s.bindings[slot];
    if(samevalue(b.lastvalue, p.value)) return;
    memcpy(b.lastvalue, p.value, sizeof(b.lastvalue));
    pglUniform4fvARB(b.location, 1, p.value);
}

static void sendparam(int kind, int index, globalparam *p)
{
    if(!p || (renderpath != pathassembly && renderpath != pathglsl)) return;
    // On the GLSL path the state stays pending, as it describes the shared assembly environment,
    // which has not received the value.
    if(currentshader && currentshader->isglsl()) sendglslparam(*currentshader, kind, index, *p);
    else if(p->state == parampending) uploadenv(kind, index, *p);
}

void queueenvparamv(const char *name, int kind, int index, const float *v) { storeparam(name, kind, index, v, false); }
void sendenvparamv(const char *name, int kind, int index, const float *v) { sendparam(kind, index, storeparam(name, kind, index, v, false)); }
// Bind first, then send: the value goes to the program that is current, and the assembly commit
// leaves local entries out.
void sendlocalparamv(const char *name, int kind, int index, const float *v) { sendparam(kind, index, storeparam(name, kind, index, v, true)); }

void queueenvparam(const char *name, int kind, int index, float x, float y, float z, float w)
{
    float v[4] = { x, y, z, w };
    queueenvparamv(name, kind, index, v);
}

void sendenvparam(const char *name, int kind, int index, float x, float y, float z, float w)
{
    float v[4] = { x, y, z, w };
    sendenvparamv(name, kind, index, v);
}

void sendlocalparam(const char *name, int kind, int index, float x, float y, float z, float w)
{
    float v[4] = { x, y, z, w };
    sendlocalparamv(name, kind, index, v);
}

// ---------------------------------------------------------------------------
// Script-set parameters

// named entries match by name, unnamed ones by kind and index
template<class A, class B> static bool sameparam(const A &a, const B &b)
{
    if(a.name || b.name) return a.name && b.name && !strcmp(a.name, b.name);
    return a.kind == b.kind && a.index == b.index;
}

void addshaderparam(const char *name, int kind, int index, float x, float y, float z, float w)
{
    if(!name && (index < 0 || index >= slotparamcount))
    {
        consoleprint(lineerror, "shader param index must be 0..%d\n", slotparamcount - 1);
        return;
    }
    paramvalue wanted = { paramname(name), kind, index, -1, { x, y, z, w } };
    // Setting a parameter twice overwrites the pending value. The kind is compared here too, as
    // sameparam ignores it for names, so one name can be pending once per kind.
    for(paramvalue &p : pendingparams) if(p.kind == kind && sameparam(p, wanted))
    {
        setvalue(p.value, x, y, z, w);
        return;
    }
    pendingparams.append(wanted);
}

static void setvertexparam(int *index, float *x, float *y, float *z, float *w) { addshaderparam(nullptr, paramvertex, *index, *x, *y, *z, *w); }
SCRIPTCOMMAND(setvertexparam, "iffff");
static void setpixelparam(int *index, float *x, float *y, float *z, float *w) { addshaderparam(nullptr, parampixel, *index, *x, *y, *z, *w); }
SCRIPTCOMMAND(setpixelparam, "iffff");
static void setuniformparam(const char *name, float *x, float *y, float *z, float *w) { addshaderparam(name, paramuniform, -1, *x, *y, *z, *w); }
SCRIPTCOMMAND(setuniformparam, "sffff");

// ---------------------------------------------------------------------------
// Binding

void shader::useprograms(shaderentry *s)
{
    if(s == currentshader) return;
    if(s->isglsl()) pglUseProgramObjectARB(s->program);
    else
    {
        // An active GLSL program takes precedence over assembly programs, so it is switched off
        // before those are bound.
        if(currentshader && currentshader->isglsl()) pglUseProgramObjectARB(0);
        pglBindProgramARB(GL_VERTEX_PROGRAM_ARB, s->vsprog);
        pglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, s->psprog);
    }
    currentshader = s;
}

void shader::activate(shaderentry *s, texslot *slot)
{
    if(!s || !s->isvalid() || renderpath == pathfixed) return;
    // What gets bound may be a detail variant of s, so the calls below work on currentshader
    // instead of s.
    if(s != currentshader) useprograms(s->detailshader());
    commitenvparams(currentshader, slot);
    if(slot) applyslotparams(currentshader, slot);
}

void activateshader(shaderentry *s) { shader::activate(s); }

void shader::commitenvparams(shaderentry *s, texslot *slot)
{
    if(s->isglsl())
    {
        // Waits for the first commit because samplers are set with glUniform, which acts on the
        // program in use.
        if(!s->used) setupglslbindings(s, slot);
        for(glslbinding &b : s->bindings)
        {
            // Negative indices mark local bindings, which sendlocalparam feeds.
            if(b.index < 0) continue;
            globalparam &p = paramtable(b.kind)[b.index];
            if(samevalue(b.lastvalue, p.value)) continue;
            memcpy(b.lastvalue, p.value, sizeof(b.lastvalue));
            pglUniform4fvARB(b.location, 1, p.value);
        }
    }
    else if(envparamsdirty)
    {
        for(int kind = paramvertex; kind <= parampixel; kind++)
        {
            globalparam *table = paramtable(kind);
            for(int i = 0; i < engineparamcount; i++)
                if(!table[i].local && table[i].state == parampending) uploadenv(kind, i, table[i]);
        }
        envparamsdirty = false;
    }
    s->used = true;
}

static void setsampler(shaderentry *s, const char *name, int unit)
{
    GLint loc = pglGetUniformLocationARB(s->program, name);
    if(loc >= 0) pglUniform1iARB(loc, unit);
}

// picture kinds of a texture slot
enum { picdiffuse = 0, picother = 1, picdecal = 2, picnormal = 3, picglow = 4, picspecular = 5, picdepth = 6 };

// Gives pictures their texture units by counting up in slot order, with fixed places for diffuse
// (0) and shadow map (7). A bump-lightmapped shader with environment map and the pictures diffuse,
// normal, glow gets lmcolor 1, lmdir 2, envmap 3, normalmap 4, glowmap 5. Code that binds the
// textures must count the same way.
void bindslotsamplers(shaderentry *s, const int *kinds, int count)
{
    int unit;
    if(s->type & shaderbumplightmap)
    {
        setsampler(s, "lmcolor", 1);
        setsampler(s, "lmdir", 2);
        unit = 3;
    }
    else
    {
        setsampler(s, "lightmap", 1);
        unit = 2;
    }
    if(s->type & shaderenvmap) setsampler(s, "envmap", unit++);
    setsampler(s, "shadowmap", 7);
    int others = 0;
    for(int i = 0; i < count; i++)
    {
        fixedstring sampler;
        switch(kinds[i])
        {
            case picdiffuse: setsampler(s, "diffusemap", 0); continue;
            case picother: formatfixed(sampler, "stex%d", others++); break;
            case picdecal: copyfixed(sampler, "decal"); break;
            case picnormal: copyfixed(sampler, "normalmap"); break;
            case picglow: copyfixed(sampler, "glowmap"); break;
            case picspecular: copyfixed(sampler, "specmap"); break;
            case picdepth: copyfixed(sampler, "depthmap"); break;
            default: continue; // combined into another picture, or a kind without a sampler
        }
        // The unit advances even when the shader lacks the sampler, so the numbering follows the
        // slot's pictures and not the program.
        setsampler(s, sampler, unit++);
    }
}

void shader::setupglslbindings(shaderentry *s, texslot *slot)
{
    if(!s->isglsl()) return;
    if(slot)
    {
        // past 16 pictures there are no texture units left anyway
        int kinds[16], count = 0;
        for(int kind; count < 16 && (kind = slotpicturekind(slot, count)) != -1; count++) kinds[count] = kind;
        bindslotsamplers(s, kinds, count);
    }
    // One byte per parameter, vertex half first, holding a position in bindings or a marker.
    if(!s->bindmap) s->bindmap = new unsigned char[2 * engineparamcount];
    memset(s->bindmap, bindunknown, 2 * engineparamcount);
    for(int kind = paramvertex; kind <= parampixel; kind++)
    {
        globalparam *table = paramtable(kind);
        for(int i = 0; i < engineparamcount; i++)
            if(table[i].name && !table[i].local) bindenvparam(s, kind, i, false);
    }
}

void shader::bindenvparam(shaderentry *s, int kind, int index, bool local)
{
    if(!s->bindmap || index < 0 || index >= engineparamcount) return;
    const globalparam &p = paramtable(kind)[index];
    unsigned char &slot = s->bindmap[kind * engineparamcount + index];
    GLint loc = p.name ? pglGetUniformLocationARB(s->program, p.name) : -1;
    if(loc >= 0)
    {
        // a vertex and a pixel parameter of one uniform share its binding
        unsigned char other = s->bindmap[(1 - kind) * engineparamcount + index];
        if(other < maxbindings && s->bindings[other].location == loc)
        {
            // The shared binding keeps the kind it was made with, so commitenvparams reads that
            // kind's table for it.
            slot = other;
            return;
        }
    }
    else
    {
        fixedstring fallback;
        // A shader may declare the uniform by position instead: vertex entry 3 is also tried as
        // "v3".
        formatfixed(fallback, "%s%d", kind == paramvertex ? "v" : "p", index);
        loc = pglGetUniformLocationARB(s->program, fallback);
    }
    if(loc < 0)
    {
        // A local parameter without a uniform is not asked for again. Other entries stay unknown,
        // so a later send repeats the lookup.
        if(local) slot = bindnone;
        return;
    }
    if(s->bindings.length >= maxbindings) return;
    if(s->bindings.capacity == s->bindings.length) s->bindings.ensurecapacity(s->bindings.length + 4);
    glslbinding &b = s->bindings.appendnew();
    b.name = p.name;
    b.kind = kind;
    b.index = local ? -1 : index;
    b.location = loc;
    // Linking sets uniforms to zero, so zero here matches what the program holds, and a first
    // value of zero needs no call.
    memset(b.lastvalue, 0, sizeof(b.lastvalue));
    slot = (unsigned char)(s->bindings.length - 1);
}

// slot and shader parameters of the ARB path go to table entries 16..23
static void uploadslotparam(int kind, int index, const float *v)
{
    // Slot parameter 2 lives in entry 16 + 2 = 18, clear of the engine's own entries.
    globalparam &p = paramtable(kind)[engineparamcount + index];
    bool changed = !samevalue(p.value, v);
    if(changed) memcpy(p.value, v, sizeof(p.value));
    // An equal value is still sent when the entry is not marked uploaded, as after resetenvparams.
    if(changed || p.state != paramuploaded)
    {
        pglProgramEnvParameter4fvARB(programtarget(kind), engineparamcount + index, p.value);
        p.local = true;
        p.state = paramuploaded;
    }
}

static void senduniform(paramdef &d, const float *v)
{
    if(samevalue(d.lastvalue, v)) return;
    memcpy(d.lastvalue, v, sizeof(d.lastvalue));
    pglUniform4fvARB(d.location, 1, d.lastvalue);
}

void shader::applyslotparams(shaderentry *s, texslot *slot)
{
    if(const dynarray<paramvalue> *values = slotparamvalues(slot)) applyparamvalues(s, *values);
}

void applyparamvalues(shaderentry *s, const dynarray<paramvalue> &values)
{
    unsigned long long overridden = 0; // GLSL: by default position
    unsigned char armoverridden[2] = { 0, 0 };
    bool glsl = s->isglsl();
    // Overrides go first and are noted in the masks, so the second loop can restore defaults the
    // slot leaves alone. Without that loop, values from a slot drawn earlier would stay in force.
    for(const paramvalue &v : values)
    {
        if(glsl)
        {
            // For GLSL the index is a position in defaultparams, put there by takependingparams;
            // for assembly it is a register number.
            if(v.index < 0 || v.index >= s->defaultparams.length) continue;
            if(v.index < 64) overridden |= 1ull << v.index;
            senduniform(s->defaultparams[v.index], v.value);
        }
        else if(v.kind != paramuniform && v.index >= 0 && v.index < slotparamcount)
        {
            armoverridden[v.kind] |= 1 << v.index;
            uploadslotparam(v.kind, v.index, v.value);
        }
    }
    for(int i = 0; i < s->defaultparams.length; i++)
    {
        paramdef &d = s->defaultparams[i];
        if(glsl)
        {
            if(i < 64 && overridden & (1ull << i)) continue;
            senduniform(d, d.value);
        }
        else if(d.kind != paramuniform && d.index >= 0 && d.index < slotparamcount && !(armoverridden[d.kind] & (1 << d.index)))
            uploadslotparam(d.kind, d.index, d.value);
    }
}

// ---------------------------------------------------------------------------
// Texture slots

const float *lookupslotparam(const shaderentry *s, const dynarray<paramvalue> &values, const char *name, int kind, int index)
{
    // The slot's own values win over the defaults, and a match by name or by register is enough.
    // The result points into one of the two arrays, so it is good just until that array changes.
    for(const paramvalue &v : values)
        if((name && v.name && !strcmp(v.name, name)) || (v.kind == kind && v.index == index)) return v.value;
    if(s) for(const paramdef &d : s->defaultparams)
        if((name && d.name && !strcmp(d.name, name)) || (d.kind == kind && d.index == index)) return d.value;
    return nullptr;
}

static int finddefault(const shaderentry *s, const paramvalue &p)
{
    for(int i = 0; i < s->defaultparams.length; i++) if(sameparam(s->defaultparams[i], p)) return i;
    return -1;
}

// moves the pending parameters that differ from what the slot would get anyway
static void takependingparams(const shaderentry *s, dynarray<paramvalue> &values)
{
    for(const paramvalue &p : pendingparams)
    {
        const paramvalue *ownmatch = nullptr;
        for(const paramvalue &v : values) if(sameparam(v, p)) { ownmatch = &v; break; }
        int def = ownmatch ? -1 : finddefault(s, p);
        // The shader knows no such parameter, so this slot does without it. pendingparams itself
        // is not emptied here.
        if(!ownmatch && def < 0) continue;
        const float *matchvalue = ownmatch ? ownmatch->value : s->defaultparams[def].value;
        if(samevalue(matchvalue, p.value)) continue;
        paramvalue v = p;
        v.name = ownmatch ? ownmatch->name : s->defaultparams[def].name;
        if(s->isglsl()) v.index = ownmatch ? ownmatch->index : def;
        values.append(v);
    }
}

// Leaves the target as it was when neither the slot nor the shader has the parameter.
static bool readslotcolour(const shaderentry *s, const dynarray<paramvalue> &values, const char *name, int kind, int index, vec3 &to)
{
    const float *v = lookupslotparam(s, values, name, kind, index);
    if(!v) return false;
    to = vec3(v[0], v[1], v[2]);
    return true;
}

static void readglow(slotshading &shading, const dynarray<paramvalue> &values)
{
    const shaderentry *s = shading.shader;
    if(!readslotcolour(s, values, "glowscale", parampixel, 0, shading.glowcolor))
        readslotcolour(s, values, "glowscale", paramvertex, 0, shading.glowcolor);
    if(!strstr(s->name, "pulse")) return;
    // Bump versions use other registers: the colour is in pixel 5 instead of vertex 2, the speed
    // in vertex 4 instead of vertex 1.
    bool bump = strstr(s->name, "bump") != nullptr;
    readslotcolour(s, values, "pulseglowscale", bump ? parampixel : paramvertex, bump ? 5 : 2, shading.pulseglowcolor);
    vec3 speed;
    if(readslotcolour(s, values, "pulseglowspeed", paramvertex, bump ? 4 : 1, speed)) shading.pulseglowspeed = speed.x / 1000.0f;
}

void setslotshader(slotshading &shading, dynarray<paramvalue> &values, char *firstpicture)
{
    shading.shader = slotshader ? slotshader : stdshaders[stdworld];
    const shaderentry *s = shading.shader;
    if(!s) return;
    // Has to come before the reads below, which look for overrides in values.
    takependingparams(s, values);
    if(strstr(s->name, "glowworld")) readglow(shading, values);
    vec3 colour;
    // A real tint is written into the picture name: 1, 0.5, 0.25 on wall.jpg gives
    // <ffcolor:1.000000/0.500000/0.250000>wall.jpg. White would change nothing and is skipped.
    if(!strcmp(s->name, "colorworld") && firstpicture && readslotcolour(s, values, "colorscale", parampixel, 0, colour) && colour != vec3(1, 1, 1))
    {
        fixedstring renamed;
        formatfixed(renamed, "<ffcolor:%f/%f/%f>%s", colour.x, colour.y, colour.z, firstpicture);
        // Built in a separate buffer because firstpicture is also an input; it must have room for
        // fixedstringsize characters.
        copybounded(firstpicture, renamed, fixedstringsize);
    }
}
