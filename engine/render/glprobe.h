// What the card can do, probed once at start-up, and the render path chosen
// from it.  Drawing code tests these flags and renderpath instead of asking GL;
// extension functions are called through the pgl... pointers below, which stay
// null unless their extension was found and every one of them resolved.
#pragma once
// the system's own glext.h is newer than SDL's copy; both at once clash
#ifndef NO_SDL_GLEXT
#define NO_SDL_GLEXT
#endif
#include <SDL_opengl.h>

// ---------------------------------------------------------------------------
// Capability flags: false until the probe sets them, never cleared.

extern bool capenvcombine, capcombine3, capcombine4, capdot3;
extern bool capmultitex, capvbo, caprangeelements, capmultidraw;
extern bool capfloattex, capfloatbuffer, capfbo, capocclusion;
extern bool capvertprog, capfragprog, capglsl, capvp2, capvp3, capprogparams;
extern bool caprecttex, capdepthstencil, capblendminmax, capcubemap, capnpot;
extern bool caps3tc, capaniso, capgenmipmap;
extern bool capstencil; // a stencil buffer came with the video mode (set by the shell)

// 0 fixed-function combiners, 1 ARB assembly programs, 2 GLSL; read-only to scripts
enum { pathfixed = 0, pathassembly = 1, pathglsl = 2 };
extern int renderpath;

// ---------------------------------------------------------------------------
// Vendor switches: the probe may turn them on, users may turn them off.

extern int ati_skybox_bug, ati_texgen_bug, ati_oq_bug, ati_minmax_bug, ati_dph_bug;
extern int nvidia_texgen_bug, nvidia_scissor_bug;
extern int apple_glsldepth_bug, apple_ff_bug, apple_vp_bug;
extern int intel_quadric_bug, mesa_program_bug;
// read-only views of the probe for scripts
extern int avoidshaders, minimizetcusage, emulatefog, usevp2, usevp3, usetexrect;
// render-target tuning
extern int rtscissor, blurtile, rtsharefb;

// ---------------------------------------------------------------------------
// Extension entry points, one group per extension.

typedef void (APIENTRYP pglprogramparameters4fvproc)(GLenum target, GLuint index, GLsizei count, const GLfloat *params);

#define GLPROBE_MULTITEX(X) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB)
#define GLPROBE_VBO(X) \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB)
#define GLPROBE_RANGEELEMENTS(X) \
    X(PFNGLDRAWRANGEELEMENTSEXTPROC, glDrawRangeElementsEXT)
#define GLPROBE_MULTIDRAW(X) \
    X(PFNGLMULTIDRAWARRAYSEXTPROC, glMultiDrawArraysEXT) \
    X(PFNGLMULTIDRAWELEMENTSEXTPROC, glMultiDrawElementsEXT)
#define GLPROBE_FBO(X) \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT) \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT) \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT) \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT) \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT) \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT) \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT) \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT) \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT)
#define GLPROBE_QUERYCOUNTER(X) \
    X(PFNGLGETQUERYIVARBPROC, glGetQueryivARB)
#define GLPROBE_QUERIES(X) \
    X(PFNGLGENQUERIESARBPROC, glGenQueriesARB) \
    X(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB) \
    X(PFNGLBEGINQUERYARBPROC, glBeginQueryARB) \
    X(PFNGLENDQUERYARBPROC, glEndQueryARB) \
    X(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB) \
    X(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB)
#define GLPROBE_PROGRAMS(X) \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB) \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB) \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB) \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB)
#define GLPROBE_GLSL(X) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB) \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB)
#define GLPROBE_PROGPARAMS(X) \
    X(pglprogramparameters4fvproc, glProgramEnvParameters4fvEXT) \
    X(pglprogramparameters4fvproc, glProgramLocalParameters4fvEXT)
#define GLPROBE_BLENDMINMAX(X) \
    X(PFNGLBLENDEQUATIONEXTPROC, glBlendEquationEXT)

#define GLPROBE_ALLGROUPS(X) \
    GLPROBE_MULTITEX(X) GLPROBE_VBO(X) GLPROBE_RANGEELEMENTS(X) GLPROBE_MULTIDRAW(X) GLPROBE_FBO(X) \
    GLPROBE_QUERYCOUNTER(X) GLPROBE_QUERIES(X) GLPROBE_PROGRAMS(X) GLPROBE_GLSL(X) GLPROBE_PROGPARAMS(X) \
    GLPROBE_BLENDMINMAX(X)

// pglActiveTextureARB, pglGenBuffersARB, ...: the GL name with a "p" in front,
// since the GL headers already declare some of these names as functions
#define GLPROBE_DECLARE(type, name) extern type p##name;
GLPROBE_ALLGROUPS(GLPROBE_DECLARE)
#undef GLPROBE_DECLARE

// ---------------------------------------------------------------------------
// The probe.  The driver is what the probe asks; tests hand in their own.

struct gldriver
{
    virtual ~gldriver() {}
    virtual const char *getstring(GLenum which) = 0; // GL_VENDOR, GL_RENDERER, ...
    virtual void *getprocaddress(const char *name) = 0;
    virtual int getinteger(GLenum which) = 0;        // glGetIntegerv of one value
    virtual int querycounterbits() = 0;              // of GL_SAMPLES_PASSED_ARB, through pglGetQueryivARB
    virtual bool loopcheck() = 0;                    // glslloopcheck
};

// every step of the start-up probe: prints, sets flags, fetches entry points and
// writes the variables the vendor rules tune
void runglprobe(gldriver &driver);
// forgets every flag, entry point and string of an earlier probe (tests)
void clearglprobe();
// the whole extension string of the probe ("" before it ran)
const char *glextensionstring();
bool hasglext(const char *name); // plain substring search of that string
bool hasglextword(const char *name); // the name as one whole word of it

// The render path from the shaders setting (-1 automatic, 0 off, 1 on) and the
// probed flags, with its start-up lines; stores and returns renderpath.
int selectrenderpath(int shaderswanted);

// Writes an integer variable of another part straight into its storage (no
// range, no hook); nothing when that part is not in the program.
void tunevar(const char *name, int value);

// Copies of the vendor and extension strings for callers that keep them;
// never more than size bytes, always terminated.
void copyglextensions(char *buffer, int size);
void copyglvendor(char *buffer, int size);
