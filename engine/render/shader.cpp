// Shader records, their definition from script and their compilation as ARB
// assembly programs or GLSL objects, and the release and recompilation of all
// of them around a GL reset.
#include <stdio.h>
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "engine/render/combiner.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

INTVAR(shaderdetail, 0, 3, 3, bitpersistent);
// Variants normally fail quietly, because a card may well refuse some of them; setting this makes
// shader::compile report their errors too.
INTVAR(dbgshader, 0, 0, 1, 0);
// While this is on, altshader replaces a shader that compiled but exceeds the card's native
// limits; at 0 such a shader is kept.
INTVAR(nativeshaders, 0, 1, 1, 0);
INTVAR(reservevpparams, 16, 16, -1, 0);
INTVAR(maxvpenvparams, 0, 0, -1, 0);
INTVAR(maxvplocalparams, 0, 0, -1, 0);
INTVAR(maxfpenvparams, 0, 0, -1, 0);
INTVAR(maxfplocalparams, 0, 0, -1, 0);

// slotshader is the last shader setshader found. currentshader is what the binding cache believes
// is bound, so whatever binds or deletes programs directly has to null it.
shaderentry *currentshader = nullptr, *slotshader = nullptr;
bool standardshader = false;

hashmap<const char *, shaderentry> &shadertable()
{
    // Built on the first call, so the table exists even for a caller that runs during static
    // initialisation.
    static hashmap<const char *, shaderentry> table(1024);
    return table;
}

shaderentry *shaderentry::detailshader() const
{
    shaderentry *s = shaderdetail < fastshaderlevels ? fastshader[shaderdetail] : nullptr;
    return s ? s : const_cast<shaderentry *>(this);
}

static bool onshaderpath() { return renderpath == pathassembly || renderpath == pathglsl; }

// the record, valid or not, without following alternatives
static shaderentry *lookupentry(const char *name) { return shadertable().lookup(name); }

static shaderentry &entryfor(const char *name)
{
    // An invalid record is found and reused too, which keeps old pointers to it good. A new one
    // gets its own copy of the name as key, since callers such as variantshader pass a stack
    // buffer.
    if(shaderentry *s = lookupentry(name)) return *s;
    char *key = dupstring(name);
    shaderentry &s = *shadertable().lookup(key, true);
    s.name = key;
    s.native = true;
    for(int i = 0; i < fastshaderlevels; i++) s.fastshader[i] = &s;
    return s;
}

shaderentry *findshader(const char *name)
{
    shaderentry *s = lookupentry(name);
    if(!s || !s->isvalid()) return nullptr;
    // One step is enough here, because redirect stores the alternative's own target when it has
    // one.
    return s->altshader ? s->altshader : s;
}

// ---------------------------------------------------------------------------
// Compilation

static const char *skipblanks(const char *s)
{
    while(*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
    return s;
}

static void showinfolog(GLhandleARB obj, const char *part, const char *name)
{
    GLint length = 0;
    pglGetObjectParameterivARB(obj, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length counts the terminator, so 1 means an empty log.
    if(length <= 1) return;
    char *log = new char[length + 1];
    GLsizei written = 0;
    pglGetInfoLogARB(obj, length, &written, log);
    log[written < length ? written : length] = '\0';
    consoleprint(lineerror, "GLSL ERROR (%s:%s)", part, name);
    fputs(log, stdout);
    if(written > 0 && log[written - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
    delete[] log;
}

static GLhandleARB compileglslobject(GLenum kind, const char *text, const char *name, bool report)
{
    // Returns 0 on failure with the object already deleted, so a caller has nothing to release.
    GLhandleARB obj = pglCreateShaderObjectARB(kind);
    const GLcharARB *source = skipblanks(text);
    pglShaderSourceARB(obj, 1, &source, nullptr);
    pglCompileShaderARB(obj);
    GLint compiled = 0;
    pglGetObjectParameterivARB(obj, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if(compiled) return obj;
    if(report) showinfolog(obj, kind == GL_VERTEX_SHADER_ARB ? "VS" : "PS", name);
    pglDeleteObjectARB(obj);
    return 0;
}

static void linkglslprogram(shaderentry &s)
{
    s.program = pglCreateProgramObjectARB();
    pglAttachObjectARB(s.program, s.vsobj);
    pglAttachObjectARB(s.program, s.psobj);
    // the generic attributes model drawing feeds: tangents, then bone weights and indices
    if(pglBindAttribLocationARB)
    {
        // Attribute locations take effect at link time, so these calls must stay ahead of
        // pglLinkProgramARB.
        pglBindAttribLocationARB(s.program, 1, "vtangent");
        pglBindAttribLocationARB(s.program, 6, "vweights");
        pglBindAttribLocationARB(s.program, 7, "vbones");
    }
    pglLinkProgramARB(s.program);
    GLint linked = 0;
    pglGetObjectParameterivARB(s.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if(!linked)
    {
        if(!s.variantof) showinfolog(s.program, "PROG", s.name);
        pglDeleteObjectARB(s.program);
        // A zero program is how compileglsl learns that the link failed.
        s.program = 0;
        return;
    }
    // pglUniform1iARB writes to the program in use, so it has to be bound before the samplers are
    // set.
    pglUseProgramObjectARB(s.program);
    for(int i = 0; i < 8; i++)
    {
        // Sampler tex0 reads unit 0, and so on to tex7 on unit 7. A sampler the program does not
        // use has location -1 and is skipped.
        fixedstring sampler;
        formatfixed(sampler, "tex%d", i);
        GLint loc = pglGetUniformLocationARB(s.program, sampler);
        if(loc >= 0) pglUniform1iARB(loc, i);
    }
    for(paramdef &p : s.defaultparams)
    {
        fixedstring uniform;
        // Uniform parameters are looked up by their own name, the others by table letter and
        // index: vertex parameter 3 is "v3", pixel parameter 5 is "p5". A uniform the program
        // lacks leaves location at -1.
        if(p.kind == paramuniform) copyfixed(uniform, p.name ? p.name : "");
        else formatfixed(uniform, "%s%d", p.kind == paramvertex ? "v" : "p", p.index);
        p.location = pglGetUniformLocationARB(s.program, uniform);
    }
    pglUseProgramObjectARB(0);
}

static bool compileglsl(shaderentry &s, bool report)
{
    // A half without its own text borrows the compiled object of the record it shares with. If
    // that record is missing or invalid the handle is 0, the link is skipped and the compile
    // fails.
    if(s.vstext) s.vsobj = compileglslobject(GL_VERTEX_SHADER_ARB, s.vstext, s.name, report);
    else s.vsobj = s.reusevs && s.reusevs->isvalid() ? s.reusevs->vsobj : 0;
    if(s.pstext) s.psobj = compileglslobject(GL_FRAGMENT_SHADER_ARB, s.pstext, s.name, report);
    else s.psobj = s.reuseps && s.reuseps->isvalid() ? s.reuseps->psobj : 0;
    if(s.vsobj && s.psobj) linkglslprogram(s);
    return s.program != 0;
}

static void showprogramerror(const char *part, const char *name, const char *text, int errorpos)
{
    consoleprint(lineerror, "COMPILE ERROR (%s:%s) - %s", part, name, (const char *)glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    int length = (int)strlen(text);
    // The offset counts from the text given to the driver, so the caller must pass that same
    // pointer. With text "ABCDEF" and errorpos 3 the output is "ABC <<HERE>> DEF"; a position at
    // or past the end prints the text unmarked.
    if(errorpos >= 0 && errorpos < length)
    {
        fwrite(text, 1, errorpos, stdout);
        fputs(" <<HERE>> ", stdout);
        fputs(text + errorpos, stdout);
    }
    else fputs(text, stdout);
    if(length > 0 && text[length - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
}

static GLuint compilearbprogram(GLenum target, const char *text, shaderentry &s, bool report)
{
    // An ARB program must begin with its "!!ARB" header, so blanks that a script leaves in front
    // would make the driver refuse it.
    const char *source = skipblanks(text);
    GLuint id = 0;
    pglGenProgramsARB(1, &id);
    pglBindProgramARB(target, id);
    pglProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, (GLsizei)strlen(source), source);
    // The driver reports -1 for an accepted program, otherwise the offset of the error.
    GLint errorpos = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorpos);
    // Stays 1 when the query below is skipped for vertex programs under apple_vp_bug, so those
    // count as native.
    GLint native = 1;
    if(target != GL_VERTEX_PROGRAM_ARB || !apple_vp_bug) pglGetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    const char *part = target == GL_VERTEX_PROGRAM_ARB ? "VS" : "PS";
    if(report)
    {
        if(errorpos != -1) showprogramerror(part, s.name, source, errorpos);
        else if(!native) consoleprint(lineerror, "%s:%s EXCEEDED NATIVE LIMITS", part, s.name);
    }
    pglBindProgramARB(target, 0);
    // Either half can clear the flag and neither sets it again, so it describes the pair; cleanup
    // puts it back to true.
    if(!native) s.native = false;
    // An ordinary shader over the native limits keeps its program and is merely marked, so that
    // altshader can offer a replacement. A variant over the limits is dropped.
    if(errorpos != -1 || (s.variantof && !native))
    {
        pglDeleteProgramsARB(1, &id);
        id = 0;
    }
    while(glGetError() != GL_NO_ERROR) {} // a refused program leaves an error behind
    return id;
}

static bool compilearb(shaderentry &s, bool report)
{
    if(s.vstext) s.vsprog = compilearbprogram(GL_VERTEX_PROGRAM_ARB, s.vstext, s, report);
    else s.vsprog = s.reusevs && s.reusevs->isvalid() ? s.reusevs->vsprog : 0;
    if(s.pstext) s.psprog = compilearbprogram(GL_FRAGMENT_PROGRAM_ARB, s.pstext, s, report);
    else s.psprog = s.reuseps && s.reuseps->isvalid() ? s.reuseps->psprog : 0;
    // Both halves must exist, and a variant must also be native.
    return s.vsprog && s.psprog && (!s.variantof || s.native);
}

bool shader::compile(shaderentry &s)
{
    bool report = !s.variantof || dbgshader;
    bool ok = s.type & shaderglsl ? compileglsl(s, report) : compilearb(s, report);
    // compiling binds programs behind the binding cache's back
    currentshader = nullptr;
    return ok;
}

void shader::cleanup(shaderentry &s, bool invalidate)
{
    // Releases the GL side in every case, and for standard or invalidated records the definition
    // as well. The name stays, since it is the table key, and so does the record.
    s.used = false;
    s.native = true;
    // A shared program belongs to the record named by reusevs or reuseps and is deleted with that
    // one. These tests therefore have to run before the two pointers are cleared below.
    if(s.vsprog && !s.reusevs && pglDeleteProgramsARB) pglDeleteProgramsARB(1, &s.vsprog);
    if(s.psprog && !s.reuseps && pglDeleteProgramsARB) pglDeleteProgramsARB(1, &s.psprog);
    if(s.vsobj && !s.reusevs && pglDeleteObjectARB) pglDeleteObjectARB(s.vsobj);
    if(s.psobj && !s.reuseps && pglDeleteObjectARB) pglDeleteObjectARB(s.psobj);
    if(s.program && pglDeleteObjectARB) pglDeleteObjectARB(s.program);
    s.vsprog = s.psprog = 0;
    s.vsobj = s.psobj = s.program = 0;
    s.bindings.shrink(0);
    delete[] s.bindmap;
    s.bindmap = nullptr;
    // The cached values must go with the program: a freshly linked GLSL program starts with its
    // uniforms at zero, which these zeros match.
    for(paramdef &p : s.defaultparams) p.lastvalue[0] = p.lastvalue[1] = p.lastvalue[2] = p.lastvalue[3] = 0;
    // Standard records are defined again by their script, so their texts can go. The others keep
    // texts, defaults and variant lists, which recompileshaders needs.
    if(s.standard || invalidate)
    {
        s.type = shaderinvalid;
        for(int i = 0; i < variantrows; i++) s.variants[i].shrink(0);
        delete[] s.vstext;
        delete[] s.pstext;
        s.vstext = s.pstext = nullptr;
        s.defaultparams.shrink(0);
        s.altshader = nullptr;
        s.reusevs = s.reuseps = nullptr;
    }
    if(currentshader == &s) currentshader = nullptr;
}

// ---------------------------------------------------------------------------
// Definition

// A variant's text that is empty or starts with "row , index" names a program
// to share instead of one of its own.  False (with an error) for a row the
// record does not have.
static bool readsharedsource(shaderentry &parent, const char *text, const char *name, bool &shared, shaderentry *&source)
{
    shared = false;
    source = nullptr;
    if(!*text)
    {
        shared = true;
        source = &parent;
        return true;
    }
    int row = 0, index = 0;
    // "1 , 2" shares with variant 2 of row 1, and "1" alone with variant 0 of that row. Text that
    // does not start with a number is a program of its own and leaves shared false.
    if(sscanf(text, "%d , %d", &row, &index) < 1) return true;
    if(row < 0 || row >= variantrows)
    {
        consoleprint(lineerror, "shader variant row must be 0..%d: %s", variantrows - 1, name);
        return false;
    }
    shared = true;
    // This is null when the row has no such index; the borrowing half then has no program, so the
    // compile in defineshader fails.
    source = parent.variant(row, index);
    return true;
}

shaderentry *defineshader(int type, const char *name, const char *vs, const char *ps, shaderentry *parent, int row)
{
    if(parent && (row < 0 || row >= variantrows))
    {
        consoleprint(lineerror, "shader variant row must be 0..%d: %s", variantrows - 1, name);
        return nullptr;
    }
    bool sharevs = false, shareps = false;
    shaderentry *vssource = nullptr, *pssource = nullptr;
    // Both texts are checked before entryfor runs, so a refused variant neither creates a record
    // nor disturbs an existing one.
    if(parent && (!readsharedsource(*parent, vs, name, sharevs, vssource) || !readsharedsource(*parent, ps, name, shareps, pssource)))
        return nullptr;

    shaderentry &s = entryfor(name);
    // a redefined invalid record may still hold the remains of its last life
    shader::cleanup(s, true);
    s.vstext = sharevs ? nullptr : dupstring(vs);
    s.pstext = shareps ? nullptr : dupstring(ps);
    s.type = type;
    // Must be set before the compile, which is quieter and stricter for variants.
    s.variantof = parent;
    s.standard = standardshader;
    s.reusevs = vssource;
    s.reuseps = pssource;
    for(int i = 0; i < fastshaderlevels; i++) s.fastshader[i] = &s;
    // A variant takes over its parent's defaults and leaves the pending parameters alone; a shader
    // without a parent is given the pending ones.
    if(parent) s.defaultparams = parent->defaultparams;
    else for(const paramvalue &p : pendingparams)
    {
        paramdef &d = s.defaultparams.appendnew();
        d.name = p.name;
        d.kind = p.kind;
        d.index = p.index;
        d.location = -1;
        memcpy(d.value, p.value, sizeof(d.value));
        memset(d.lastvalue, 0, sizeof(d.lastvalue));
    }
    // On the fixed-function path nothing is compiled and the record counts as valid as it stands.
    if(onshaderpath() && !shader::compile(s))
    {
        // the record stays, invalid, so pointers to it never name another shader
        shader::cleanup(s, true);
        return nullptr;
    }
    // Appended only after the compile has passed, so a failed variant takes up no index in the
    // row.
    if(parent) parent->variants[row].append(&s);
    return &s;
}

static bool findslang(const char *text, bool glsl, const char *glslword, const char *arbword)
{
    // The ARB words end in a semicolon because the texture target is the last operand of a
    // sampling instruction, as in "texture[0], CUBE;".
    return strstr(text, glsl ? glslword : arbword) != nullptr;
}

// cards without cube maps or rectangle textures cannot run a program that samples them
static bool cardcanrun(int type, const char *ps)
{
    bool glsl = (type & shaderglsl) != 0;
    // Assembly programs may run on the GLSL path too, but GLSL ones need that path.
    if(glsl && renderpath != pathglsl) return false;
    if(!capcubemap && findslang(ps, glsl, "textureCube", "CUBE;")) return false;
    if(!caprecttex && findslang(ps, glsl, "texture2DRect", "RECT;")) return false;
    return true;
}

// mesa_program_bug: some drivers only take programs while their targets are enabled
static bool beginmesabracket()
{
    // The result tells endmesabracket whether to disable the targets again, so a pair that did
    // nothing leaves the GL state alone. Only standard shaders need this: loadstdshaders enables
    // both targets once they are loaded.
    if(!mesa_program_bug || !standardshader || !onshaderpath()) return false;
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    return true;
}

static void endmesabracket(bool on)
{
    if(!on) return;
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

static void showshaderprogress(const char *name)
{
    fixedstring text;
    formatfixed(text, "shader %s", name);
    showprogress(0, text);
}

static void definescriptshader(int *type, const char *name, const char *vs, const char *ps)
{
    // The first valid definition of a name wins; an invalid record may be defined again.
    if(shaderentry *s = lookupentry(name)) if(s->isvalid()) return;
    if(!cardcanrun(*type, ps))
    {
        // Dropped here so that the parameters meant for this shader do not end up as defaults of
        // the next one.
        pendingparams.shrink(0);
        return;
    }
    if(onshaderpath()) showshaderprogress(name);
    bool bracket = beginmesabracket();
    shaderentry *s = defineshader(*type, name, vs, ps, nullptr, 0);
    if(s && onshaderpath())
    {
        variantbudget b = currentvariantbudget();
        if(strstr(vs, "#pragma KVAD2_water")) genwatervariant(b, defineshader, *s, s->name, vs, ps, 2);
        if(strstr(vs, "#pragma KVAD2_shadowmap")) genshadowmapvariant(b, defineshader, *s, vs, ps);
        if(strstr(vs, "#pragma KVAD2_dynlight")) gendynlightvariants(b, defineshader, *s, s->name, vs, ps, 0);
    }
    endmesabracket(bracket);
    // the new shader's defaults hold the names now (they live in the name pool anyway)
    pendingparams.shrink(0);
}
SCRIPTCOMMANDN("shader", definescriptshader, "isss");

static void variantshader(int *type, const char *name, int *row, const char *vs, const char *ps)
{
    // A negative row means an ordinary shader rather than a variant.
    if(*row < 0)
    {
        definescriptshader(type, name, vs, ps);
        return;
    }
    if(*row >= variantrows)
    {
        consoleprint(lineerror, "shader variant row must be 0..%d: %s", variantrows - 1, name);
        return;
    }
    if(renderpath == pathfixed && standardshader) return;
    // findshader follows an alternative, so the variant is attached to the shader that will really
    // be drawn with, and its name is built from that one.
    shaderentry *parent = findshader(name);
    if(!parent) return;
    fixedstring variantname;
    // The count comes before the row: with two variants already in row 1 of "world", the next is
    // "<variant:2,1>world". The growing count keeps names within a row apart.
    formatfixed(variantname, "<variant:%d,%d>%s", parent->variants[*row].length, *row, parent->name);
    bool bracket = beginmesabracket();
    shaderentry *v = defineshader(*type, variantname, vs, ps, parent, *row);
    if(v && onshaderpath() && strstr(vs, "#pragma KVAD2_dynlight"))
        gendynlightvariants(currentvariantbudget(), defineshader, *parent, v->name, vs, ps, *row);
    endmesabracket(bracket);
}
SCRIPTCOMMAND(variantshader, "isiss");

static void setshader(const char *name)
{
    shaderentry *s = findshader(name);
    // An unknown name leaves the previous choice in place.
    if(s) slotshader = s;
    else if(onshaderpath()) consoleprint(lineerror, "no such shader: %s", name);
    // The parameters are dropped even when the name was not found, so they cannot leak into a
    // later shader.
    pendingparams.shrink(0);
}
SCRIPTCOMMAND(setshader, "s");

// points the record at the alternative (or at where that one points)
static void redirect(shaderentry &s, shaderentry &alt) { s.altshader = alt.altshader ? alt.altshader : &alt; }

static void altshader(const char *name, const char *altname)
{
    // An alternative that failed to compile is ignored, so a script can name several in turn and
    // the first usable one is taken.
    shaderentry *alt = lookupentry(altname);
    if(!alt || !alt->isvalid()) return;
    shaderentry *s = lookupentry(name);
    if(s && s->isvalid())
    {
        // The test is made on the shader now in effect, so an earlier alternative that is itself
        // over the limits can still be replaced.
        shaderentry *target = s->altshader ? s->altshader : s;
        if(nativeshaders && !target->native) redirect(*s, *alt);
        return;
    }
    // an unknown name becomes a plain forward to the alternative
    redirect(entryfor(name), *alt);
}
SCRIPTCOMMAND(altshader, "ss");

static void fastshader(const char *name, const char *fastname, int *level)
{
    shaderentry *s = lookupentry(name);
    if(!s || !s->isvalid() || s->altshader) return;
    shaderentry *fs = findshader(fastname);
    if(!fs) return;
    int top = *level < fastshaderlevels - 1 ? *level : fastshaderlevels - 1;
    for(int i = 0; i <= top; i++) s->fastshader[i] = fs;
}
SCRIPTCOMMAND(fastshader, "ssi");

static void isshaderdefined(const char *name)
{
    // Asks about the record itself, while isshadernative asks about the shader its alternative
    // leads to.
    shaderentry *s = lookupentry(name);
    returnint(s && s->isvalid() ? 1 : 0);
}
SCRIPTCOMMAND(isshaderdefined, "s");

static void isshadernative(const char *name)
{
    shaderentry *s = findshader(name);
    returnint(s && s->native ? 1 : 0);
}
SCRIPTCOMMAND(isshadernative, "s");

// ---------------------------------------------------------------------------
// Start-up and GL reset

bool glslloopcheck()
{
    // The loop count comes from a uniform, so the compiler cannot unroll the loop in advance and
    // the driver has to accept a real one.
    static const char *const looptext =
        "uniform int N;\n"
        "uniform vec4 delta;\n"
        "void main(void) {\n"
        "   vec4 test = vec4(0.0, 0.0, 0.0, 0.0);\n"
        "   for(int i = 0; i < N; i++)  test += delta;\n"
        "   gl_FragColor = test;\n"
        "}\n";
    // The entry point is null when the driver has no shader object support.
    if(!pglCreateShaderObjectARB) return false;
    GLhandleARB obj = pglCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    if(!obj) return false;
    const GLcharARB *source = looptext;
    pglShaderSourceARB(obj, 1, &source, nullptr);
    pglCompileShaderARB(obj);
    GLint compiled = 0, linked = 0;
    pglGetObjectParameterivARB(obj, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    GLhandleARB program = 0;
    if(compiled)
    {
        program = pglCreateProgramObjectARB();
        pglAttachObjectARB(program, obj);
        pglLinkProgramARB(program);
        pglGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        // Deleting the program detaches the object, so the deletion below can free it at once.
        pglDeleteObjectARB(program);
    }
    pglDeleteObjectARB(obj);
    return compiled && linked;
}

// ---------------------------------------------------------------------------
// Start-up and GL reset

shaderentry *stdshaders[stdshadercount] = {};
// The order must match the enum from stddefault to stdfoggednotexture, which indexes stdshaders.
static const char *const stdshadernames[stdshadercount] = { "default", "stdworld", "rect", "notexture", "nocolor", "fogged", "foggednotexture" };

// the render path is chosen at start-up; a change waits for the apply dialog
INTVARF(shaders, -1, -1, 1, 0);
void var_shaders() { deferchange("shaders", phaseoptions, 1); }
INTVARF(shaderprecision, 0, 0, 2, 0);
void var_shaderprecision() { deferchange("shader quality", phaseoptions, 1); }

static int programlimit(GLenum target, GLenum which)
{
    GLint n = 0;
    pglGetProgramivARB(target, which, &n);
    return n;
}

void loadstdshaders()
{
    if(onshaderpath())
    {
        maxvpenvparams = programlimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB);
        maxvplocalparams = programlimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB);
        maxfpenvparams = programlimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB);
        maxfplocalparams = programlimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB);
    }
    // Records defined while this is set are marked standard, which makes freeshaders discard their
    // definitions. It must be off again before map scripts run, or their shaders would be lost at
    // a reset.
    standardshader = true;
    exec("data/stdshader.cfg");
    standardshader = false;
    for(int i = 0; i < stdshadercount; i++) stdshaders[i] = findshader(stdshadernames[i]);
    // Only these two are required; the other entries may be null.
    if(!stdshaders[stddefault] || !stdshaders[stdworld]) fatalerror("cannot find shader definitions");
    stdshadersloaded();
    if(onshaderpath())
    {
        glEnable(GL_VERTEX_PROGRAM_ARB);
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        shader::activate(stdshaders[stddefault]);
    }
}

void freeshaders()
{
    freefullscreenshader();
    for(int i = 0; i < stdshadercount; i++) stdshaders[i] = nullptr;
    // Passing false keeps the texts of shaders that are not standard, so recompileshaders can
    // build them again.
    enumeratehashmap(shadertable(), name, s, shader::cleanup(s, false));
    currentshader = nullptr;
    if(onshaderpath())
    {
        pglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        pglBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
        glDisable(GL_VERTEX_PROGRAM_ARB);
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        if(renderpath == pathglsl) pglUseProgramObjectARB(0);
    }
    // The new GL context knows none of the values sent before, so the tables must not go on
    // treating them as uploaded.
    resetenvparams();
    resettmucache();
}

// a variant whose shared program went away, or that no longer compiles, is invalid
static void recompilevariants(shaderentry &s)
{
    // The parent has been compiled before this walk, so a variant that shares its programs finds
    // them ready, as does one that shares with a variant earlier in the walk.
    for(int row = 0; row < variantrows; row++) for(shaderentry *v : s.variants[row])
    {
        bool lost = (v->reusevs && !v->reusevs->isvalid()) || (v->reuseps && !v->reuseps->isvalid());
        // The invalid variant stays in its row, so the indices of those after it do not shift.
        if(lost || !shader::compile(*v)) shader::cleanup(*v, true);
    }
}

void recompileshaders()
{
    persistmode = false;
    loadstdshaders();
    persistmode = true;
    if(!onshaderpath()) return;
    // the progress screen may run scripts that define shaders, so no walk of the table is open meanwhile
    dynarray<shaderentry *> mapshaders;
    // Standard shaders were just compiled by loadstdshaders, and variants are left to
    // recompilevariants, which needs their parent done first.
    enumeratehashmap(shadertable(), name, s, if(!s.standard && s.isvalid() && !s.variantof) mapshaders.append(&s));
    for(shaderentry *s : mapshaders)
    {
        showshaderprogress(s->name);
        if(!shader::compile(*s)) shader::cleanup(*s, true);
        else recompilevariants(*s);
    }
}
