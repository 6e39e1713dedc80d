// The start-up probe of the GL driver: capability flags, extension entry
// points, vendor workarounds, and the choice of render path.
#include <SDL.h>
#include "engine/render/render.h"
#include "engine/core/core.h"

// These flags start out false and the probe only ever raises them, so a second runglprobe keeps
// what an earlier run set unless clearglprobe runs in between.
bool capenvcombine = false, capcombine3 = false, capcombine4 = false, capdot3 = false;
bool capmultitex = false, capvbo = false, caprangeelements = false, capmultidraw = false;
bool capfloattex = false, capfloatbuffer = false, capfbo = false, capocclusion = false;
bool capvertprog = false, capfragprog = false, capglsl = false, capvp2 = false, capvp3 = false, capprogparams = false;
bool caprecttex = false, capdepthstencil = false, capblendminmax = false, capcubemap = false, capnpot = false;
bool caps3tc = false, capaniso = false, capgenmipmap = false;
bool capstencil = false;

// The bounds 1 and 0 leave no value a script could set, which makes this read-only to scripts,
// while C++ code here assigns it directly. The same pattern serves avoidshaders, minimizetcusage,
// emulatefog and the use... variables below.
INTVAR(renderpath, 1, 0, 0, 0);

// The workaround switches start at 0 and accept 0 or 1. The probe raises some of them from the
// vendor name, and the code here reads them as plain ints.
INTVAR(ati_skybox_bug, 0, 0, 1, bitpersistent);
INTVAR(ati_texgen_bug, 0, 0, 1, 0);
INTVAR(ati_oq_bug, 0, 0, 1, 0);
INTVAR(ati_minmax_bug, 0, 0, 1, 0);
INTVAR(ati_dph_bug, 0, 0, 1, 0);
INTVAR(nvidia_texgen_bug, 0, 0, 1, 0);
INTVAR(nvidia_scissor_bug, 0, 0, 1, 0);
INTVAR(apple_glsldepth_bug, 0, 0, 1, 0);
INTVAR(apple_ff_bug, 0, 0, 1, 0);
INTVAR(apple_vp_bug, 0, 0, 1, 0);
INTVAR(intel_quadric_bug, 0, 0, 1, 0);
INTVAR(mesa_program_bug, 0, 0, 1, 0);
INTVAR(avoidshaders, 1, 0, 0, 0);
INTVAR(minimizetcusage, 1, 0, 0, 0);
INTVAR(emulatefog, 1, 0, 0, 0);
INTVAR(usevp2, 1, 0, 0, 0);
INTVAR(usevp3, 1, 0, 0, 0);
INTVAR(usetexrect, 1, 0, 0, 0);
INTVAR(rtscissor, 0, 1, 1, 0);
INTVAR(blurtile, 0, 1, 1, 0);
INTVAR(rtsharefb, 0, 1, 1, 0);

// Expands every entry of the group lists into one null pointer definition, for example
// PFNGLGENBUFFERSARBPROC pglGenBuffersARB = nullptr. An entry added to a group in the header
// therefore gets its declaration, definition and lookup slot without further edits.
#define GLPROBE_DEFINE(type, name) type p##name = nullptr;
GLPROBE_ALLGROUPS(GLPROBE_DEFINE)
#undef GLPROBE_DEFINE

// the driver's strings may be longer than any buffer: keep them whole
static char *extensions = nullptr, *vendor = nullptr;

const char *glextensionstring() { return extensions ? extensions : ""; }
bool hasglext(const char *name) { return strstr(glextensionstring(), name) != nullptr; }

// Unlike the substring search of hasglext, a match must begin at the start of the string or after
// a space and end at a space or the terminator. Looking for GL_EXT_texture in "GL_EXT_texture3D
// GL_EXT_texture", the first hit is rejected because a 3 follows it and the second is accepted.
bool hasglextword(const char *name)
{
    size_t n = strlen(name);
    // An empty name matches at every position and would advance the loop by zero characters, so it
    // is refused first.
    if(!n) return false;
    // Stepping over the whole rejected match loses nothing: a name without spaces cannot have
    // another word start inside it.
    for(const char *s = glextensionstring(); (s = strstr(s, name)); s += n)
    {
        // The test against the start of the string must come first, since s[-1] would otherwise
        // read before the buffer.
        bool startsword = s == glextensionstring() || s[-1] == ' ';
        if(startsword && (s[n] == ' ' || s[n] == '\0')) return true;
    }
    return false;
}

static void glext(const char *name) { returnint(hasglext(name) ? 1 : 0); }
SCRIPTCOMMAND(glext, "s");

// A null text, which is what both strings are before the probe and after clearglprobe, is copied
// as an empty string. A size of zero or less leaves the buffer untouched, as there is no room even
// for the terminator.
static void copybuffer(char *buffer, int size, const char *text)
{
    if(size <= 0) return;
    copybounded(buffer, text ? text : "", size);
}
void copyglextensions(char *buffer, int size) { copybuffer(buffer, size, extensions); }
void copyglvendor(char *buffer, int size) { copybuffer(buffer, size, vendor); }

// Variables of other parts of the renderer and the world are tuned by the
// vendor rules; they are written straight into their storage, without range
// or hook, and left alone when that part is not in the program.
void tunevar(const char *name, int value)
{
    // The kind is checked before the write because the storage pointer is used as an int. No hook
    // runs, so code that reacts to changes of the variable is not told of this one.
    ident *id = findident(name);
    if(id && id->kind == kindint && id->intstorage) *id->intstorage = value;
}

// ---------------------------------------------------------------------------

struct glprocslot
{
    const char *name;
    void **slot;
};

// The string is the GL name without the p, as the driver knows it, and the slot is the address of
// the matching p pointer. The cast lets pointers of many function types share one table type.
#define GLPROBE_SLOT(type, name) { #name, (void **)&p##name },
static const glprocslot multitexprocs[] = { GLPROBE_MULTITEX(GLPROBE_SLOT) };
static const glprocslot vboprocs[] = { GLPROBE_VBO(GLPROBE_SLOT) };
static const glprocslot rangeprocs[] = { GLPROBE_RANGEELEMENTS(GLPROBE_SLOT) };
static const glprocslot multidrawprocs[] = { GLPROBE_MULTIDRAW(GLPROBE_SLOT) };
static const glprocslot fboprocs[] = { GLPROBE_FBO(GLPROBE_SLOT) };
// This one entry point forms its own group because the counter size has to be asked through it
// before the remaining query functions are worth fetching.
static const glprocslot querycounterprocs[] = { GLPROBE_QUERYCOUNTER(GLPROBE_SLOT) };
static const glprocslot queryprocs[] = { GLPROBE_QUERIES(GLPROBE_SLOT) };
static const glprocslot programprocs[] = { GLPROBE_PROGRAMS(GLPROBE_SLOT) };
static const glprocslot glslprocs[] = { GLPROBE_GLSL(GLPROBE_SLOT) };
static const glprocslot progparamprocs[] = { GLPROBE_PROGPARAMS(GLPROBE_SLOT) };
static const glprocslot blendprocs[] = { GLPROBE_BLENDMINMAX(GLPROBE_SLOT) };
// Every slot of every group, so that clearglprobe can null them in one loop.
static const glprocslot allprocs[] = { GLPROBE_ALLGROUPS(GLPROBE_SLOT) };
#undef GLPROBE_SLOT

// Fetches a whole group; when the driver leaves any of them out the group is
// unusable, so every pointer of it goes back to null and the caller keeps its
// flag off.
template<int N> static bool fetchprocs(gldriver &driver, const glprocslot (&procs)[N])
{
    bool all = true;
    for(const glprocslot &p : procs)
    {
        *p.slot = driver.getprocaddress(p.name);
        // A miss does not end the loop; the pass below nulls the entire group, including pointers
        // that did resolve, so no caller can find a half-filled group.
        if(!*p.slot) all = false;
    }
    if(!all) for(const glprocslot &p : procs) *p.slot = nullptr;
    return all;
}

static void warn(const char *text) { consoleprint(linewarning, "%s", text); }

// the first run of decimal digits in the text, -1 when there is none
static int firstnumber(const char *text)
{
    const char *p = text;
    while(*p && (*p < '0' || *p > '9')) p++;
    if(!*p) return -1;
    long n = 0;
    // The bound stops the number growing after nine significant digits, at 999999999 at most,
    // which still fits an int. Further digits are read but ignored.
    for(; *p >= '0' && *p <= '9'; p++) if(n < 100000000) n = n * 10 + (*p - '0');
    return int(n);
}

// Shared by the Intel and Mesa-like rules. It reads capocclusion, so the occlusion query probe
// must be finished before vendorrules runs.
static void lowendsettings()
{
    maxtexsize = 256;
    tunevar("reservevpparams", 20);
    tunevar("batchlightmaps", 0);
    if(!capocclusion) tunevar("waterrefract", 0);
}

// A renderer on the CPU pays for every vertex and state change far more than
// for the fragments a depth pass saves: its pre-pass is the lit pass itself.
// Waiting for the glare scene costs it less than blurring and adding black.
static bool softwarerenderer(const char *renderer)
{
    return strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") || strstr(renderer, "Software Rasterizer");
}

// The software renderer test looks at the renderer string and applies on top of whichever vendor
// branch follows. The vendor branches exclude each other and the first match wins. The comparison
// is case-sensitive, so the lower-case "ati" in "NVIDIA Corporation" does not select the ATI
// branch.
static void vendorrules(const char *vendorname, const char *renderer)
{
    if(softwarerenderer(renderer))
    {
        tunevar("zpasslit", 1);
        tunevar("glarebounds", 1);
    }
    if(strstr(vendorname, "ATI"))
    {
        tunevar("floatvtx", 1);
        tunevar("reservedynlighttc", 2);
        tunevar("reserveshadowmaptc", 3);
        minimizetcusage = 1;
        emulatefog = 1;
        if(capfloattex) tunevar("depthfxprecision", 1);
        ati_texgen_bug = 1;
    }
    else if(strstr(vendorname, "NVIDIA"))
    {
        tunevar("reservevpparams", 10);
        rtsharefb = 0;
        if(!hasglext("GL_EXT_gpu_shader4")) tunevar("filltjoints", 0);
        nvidia_texgen_bug = 1;
        // This depends on both the framebuffer and float texture flags, so those probes have to
        // come before the vendor rules.
        if(capfbo && !capfloattex) nvidia_scissor_bug = 1;
        if(capfloattex)
        {
            // GeForce 6000 to 6599 mishandle floating-point depth targets
            int model = firstnumber(renderer);
            // The first number in the renderer string is taken as the model: "GeForce 6200" gives
            // 6200 and leaves fpdepthfx alone, while "GeForce 6800" gives 6800 and turns it on. A
            // renderer without digits gives -1 and also turns it on.
            bool oldgeforce = strstr(renderer, "GeForce") && model >= 6000 && model <= 6599;
            if(!oldgeforce) tunevar("fpdepthfx", 1);
        }
    }
    else if(strstr(vendorname, "Intel"))
    {
        // selectrenderpath reads this when the shaders setting is automatic, so the vendor rules
        // must have run before the path is chosen. An explicit setting of 1 overrides it.
        avoidshaders = 1;
        intel_quadric_bug = 1;
        lowendsettings();
    }
    else if(strstr(vendorname, "Tungsten") || strstr(vendorname, "Mesa") || strstr(vendorname, "Microsoft") ||
            strstr(vendorname, "S3 Graphics"))
    {
        avoidshaders = 1;
        tunevar("floatvtx", 1);
        lowendsettings();
    }
}

// glGetString returns null on failure, for instance without a current context. The empty string
// lets the searches and copies that follow go on without a null check.
static const char *drivertext(gldriver &driver, GLenum which)
{
    const char *s = driver.getstring(which);
    return s ? s : "";
}

// Returns flags, entry points and strings to their state before the probe. The vendor switches,
// the tuned variables, renderpath and capstencil keep their values, so a later probe starts from
// those.
void clearglprobe()
{
    bool *flags[] = { &capenvcombine, &capcombine3, &capcombine4, &capdot3, &capmultitex, &capvbo, &caprangeelements,
                      &capmultidraw, &capfloattex, &capfloatbuffer, &capfbo, &capocclusion, &capvertprog, &capfragprog,
                      &capglsl, &capvp2, &capvp3, &capprogparams, &caprecttex, &capdepthstencil, &capblendminmax,
                      &capcubemap, &capnpot, &caps3tc, &capaniso, &capgenmipmap };
    for(bool *f : flags) *f = false;
    for(const glprocslot &p : allprocs) *p.slot = nullptr;
    delete[] extensions;
    delete[] vendor;
    extensions = vendor = nullptr;
}

void runglprobe(gldriver &driver)
{
    const char *vendorname = drivertext(driver, GL_VENDOR);
    const char *renderer = drivertext(driver, GL_RENDERER);
    const char *version = drivertext(driver, GL_VERSION);
    // Frees the copies of an earlier run; on the first run both are null, which delete[] accepts.
    delete[] extensions;
    delete[] vendor;
    extensions = dupstring(drivertext(driver, GL_EXTENSIONS));
    vendor = dupstring(vendorname);
    // From here on the vendor name is read from the copy owned by this file, not from the driver's
    // memory.
    vendorname = vendor;

    consoleprint(lineinit, "Renderer: %s (%s)", renderer, vendorname);
    consoleprint(lineinit, "Driver: %s", version);

    if(hasglext("GL_EXT_texture_env_combine") || hasglext("GL_ARB_texture_env_combine"))
    {
        capenvcombine = true;
        if(hasglext("GL_ATI_texture_env_combine3")) capcombine3 = true;
        if(hasglext("GL_NV_texture_env_combine4")) capcombine4 = true;
        if(hasglext("GL_EXT_texture_env_dot3") || hasglext("GL_ARB_texture_env_dot3")) capdot3 = true;
    }
    else warn("WARNING: No texture_env_combine extension! (your video card is WAY too old)");

    // The extension string is asked before any lookup, because some platforms return a non-null
    // address even for functions the driver does not support. The same order holds for every group
    // fetched below.
    if(hasglext("GL_ARB_multitexture") && fetchprocs(driver, multitexprocs)) capmultitex = true;
    else warn("WARNING: No multitexture extension!");

    if(hasglext("GL_ARB_vertex_buffer_object") && fetchprocs(driver, vboprocs)) capvbo = true;
    else warn("WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)");

    if(hasglext("GL_EXT_draw_range_elements") && fetchprocs(driver, rangeprocs)) caprangeelements = true;
    if(hasglext("GL_EXT_multi_draw_arrays") && fetchprocs(driver, multidrawprocs)) capmultidraw = true;

    if(hasglext("GL_ARB_texture_float") || hasglext("GL_ATI_texture_float"))
    {
        capfloattex = true;
        tunevar("shadowmap", 1);
        tunevar("smoothshadowmappeel", 1);
    }
    if(hasglext("GL_NV_float_buffer")) capfloatbuffer = true;

    if(hasglext("GL_EXT_framebuffer_object") && fetchprocs(driver, fboprocs)) capfbo = true;
    else warn("WARNING: No framebuffer object support. (reflective water may be slow)");

    // The order of these conditions matters. The real driver needs pglGetQueryivARB to read the
    // counter size, so that pointer is fetched first; a driver may list the extension yet report
    // zero bits, in which case the queries could count nothing and the other functions are not
    // fetched.
    if(hasglext("GL_ARB_occlusion_query") && fetchprocs(driver, querycounterprocs) && driver.querycounterbits() > 0 &&
       fetchprocs(driver, queryprocs))
    {
        capocclusion = true;
        if(ati_oq_bug)
            warn("WARNING: Using ATI occlusion query bug workaround. (use \"/ati_oq_bug 0\" to disable if unnecessary)");
    }
    // Reached both when the extension is missing and when its counter has no bits or a function
    // did not resolve. The settings written here come before the vendor rules, which may add to
    // them.
    if(!capocclusion)
    {
        warn("WARNING: No occlusion query support! (large maps may be SLOW)");
        tunevar("zpass", 0);
        tunevar("vacubesize", 64);
        tunevar("waterreflect", 0);
    }

    // Placed after the float texture, framebuffer and occlusion probes, whose flags the rules
    // read.
    vendorrules(vendorname, renderer);

    // Both program flags are raised together because they share one group of entry points.
    if(hasglext("GL_ARB_vertex_program") && hasglext("GL_ARB_fragment_program") && fetchprocs(driver, programprocs))
    {
        capvertprog = capfragprog = true;
        // GLSL is tried only inside this branch, so capglsl implies both assembly program flags.
        // loopcheck stands last and therefore runs only once all the GLSL entry points are
        // resolved.
        if(hasglext("GL_ARB_shading_language_100") && hasglext("GL_ARB_shader_objects") &&
           hasglext("GL_ARB_vertex_shader") && hasglext("GL_ARB_fragment_shader") && fetchprocs(driver, glslprocs) &&
           driver.loopcheck())
        {
            capglsl = true;
            if(apple_glsldepth_bug)
                warn("WARNING: Using Apple GLSL depth bug workaround. (use \"/apple_glsldepth_bug 0\" to disable if unnecessary");
        }
        if(strstr(vendorname, "ATI")) ati_dph_bug = 1;
        else if(strstr(vendorname, "Tungsten")) mesa_program_bug = 1;
    }

    if(hasglext("GL_NV_vertex_program2_option"))
    {
        usevp2 = 1;
        capvp2 = true;
    }
    if(hasglext("GL_NV_vertex_program3"))
    {
        usevp3 = 1;
        capvp3 = true;
    }
    if(hasglext("GL_EXT_gpu_program_parameters") && fetchprocs(driver, progparamprocs)) capprogparams = true;

    // Either extension name is enough. The warning in the else branch appears only when
    // multitexture and both program types were found, since without them full screen shaders are
    // ruled out anyway.
    if(hasglext("GL_EXT_texture_rectangle") || hasglext("GL_ARB_texture_rectangle"))
    {
        usetexrect = 1;
        caprecttex = true;
    }
    else if(capmultitex && capvertprog && capfragprog) warn("WARNING: No texture rectangle support. (no full screen shaders)");

    if(hasglext("GL_EXT_packed_depth_stencil") || hasglext("GL_NV_packed_depth_stencil")) capdepthstencil = true;

    if(hasglext("GL_EXT_blend_minmax") && fetchprocs(driver, blendprocs))
    {
        capblendminmax = true;
        if(strstr(vendorname, "ATI")) ati_minmax_bug = 1;
    }

    if(hasglext("GL_ARB_texture_cube_map"))
    {
        // Asked only when the extension is present, since the enum would otherwise be an invalid
        // query. Without it hwcubetexsize keeps its earlier value.
        hwcubetexsize = driver.getinteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB);
        capcubemap = true;
    }
    else warn("WARNING: No cube map texture support. (no reflective glass)");

    if(hasglext("GL_ARB_texture_non_power_of_two")) capnpot = true;
    else warn("WARNING: Non-power-of-two textures not supported!");

    if(hasglext("GL_EXT_texture_compression_s3tc")) caps3tc = true;
    if(hasglext("GL_EXT_texture_filter_anisotropic"))
    {
        hwmaxaniso = driver.getinteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
        capaniso = true;
    }
    if(hasglext("GL_SGIS_generate_mipmap")) capgenmipmap = true;

    hwtexsize = driver.getinteger(GL_MAX_TEXTURE_SIZE);
}

// ---------------------------------------------------------------------------

int selectrenderpath(int shaderswanted)
{
    // With -1 the vendor rules decide through avoidshaders, 0 refuses shaders and 1 asks for them
    // even where avoidshaders is set. Asking is not enough: without multitexture and both program
    // types the fixed path is taken.
    bool wanted = shaderswanted > 0 || (shaderswanted < 0 && !avoidshaders);
    bool supported = capmultitex && capvertprog && capfragprog;
    if(wanted && supported)
    {
        if(capglsl)
        {
            renderpath = pathglsl;
            consoleprint(lineinit, "Rendering using the OpenGL 1.5 GLSL shader path.");
        }
        else
        {
            renderpath = pathassembly;
            consoleprint(lineinit, "Rendering using the OpenGL 1.5 assembly shader path.");
        }
        return renderpath;
    }
    // Missing support is reported whatever the setting was. The second message concerns the
    // automatic setting alone, where avoidshaders turned down shaders the card could run.
    if(!supported) warn("WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)");
    else if(shaderswanted < 0 && !capfloattex)
        warn("WARNING: Disabling shaders for extra performance. (use \"/shaders 1\" to enable shaders if desired)");
    renderpath = pathfixed;
    consoleprint(lineinit, "Rendering using the OpenGL 1.5 fixed-function path.");
    // The texgen workarounds are announced on this path only, as both shader paths have returned
    // above.
    if(ati_texgen_bug)
        warn("WARNING: Using ATI texgen bug workaround. (use \"/ati_texgen_bug 0\" to disable if unnecessary)");
    if(nvidia_texgen_bug)
        warn("WARNING: Using NVIDIA texgen bug workaround. (use \"/nvidia_texgen_bug 0\" to disable if unnecessary)");
    return renderpath;
}

// ---------------------------------------------------------------------------
// The real driver, behind SDL's procedure lookup.

struct sdlgldriver : gldriver
{
    const char *getstring(GLenum which) override { return (const char *)glGetString(which); }
    void *getprocaddress(const char *name) override { return SDL_GL_GetProcAddress(name); }
    int getinteger(GLenum which) override
    {
        // A failed query leaves the variable as it was, so the caller gets 0 instead of an
        // undefined value.
        GLint n = 0;
        glGetIntegerv(which, &n);
        return n;
    }
    int querycounterbits() override
    {
        GLint bits = 0;
        // The pointer is filled by the querycounterprocs fetch in runglprobe. Called before that,
        // this reports zero bits, which the probe treats as no occlusion queries.
        if(pglGetQueryivARB) pglGetQueryivARB(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &bits);
        return bits;
    }
    bool loopcheck() override { return glslloopcheck(); }
};

// Needs a current GL context. The driver object can live on the stack because runglprobe keeps
// copies of the strings and no reference to it.
void probeglextensions()
{
    sdlgldriver driver;
    runglprobe(driver);
}

// the fixed state of every frame; the path is chosen again at every GL reset
void setupgl(int w, int h, int colorbits, int depthbits, int fsaa)
{
    glViewport(0, 0, w, h);
    // The same colour as the fog below, so geometry that fades out completely blends into the
    // cleared background.
    glClearColor(0.5f, 0.6f, 0.7f, 1);
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_DENSITY, 0.25f);
    glHint(GL_FOG_HINT, GL_NICEST);
    GLfloat fogcolour[4] = { 0.5f, 0.6f, 0.7f, 1 };
    glFogfv(GL_FOG_COLOR, fogcolour);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // Front faces are the ones discarded, so under GL's default winding the triangles that stay
    // visible are those wound clockwise on screen.
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    // Relies on the capability flags and avoidshaders, so the probe must have run before this.
    selectrenderpath(shaders);
    if(fsaa) glEnable(GL_MULTISAMPLE);
    initcombiners();
}

void resetrenderswitches()
{
    if(glIsEnabled(GL_MULTISAMPLE)) glDisable(GL_MULTISAMPLE);
    nolights = nowater = nomasks = 0;
}
