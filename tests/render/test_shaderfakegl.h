// A made-up GLSL and assembly-program driver behind the probe's entry points,
// so shader definition, binding and parameter upload run without a GL
// context.  A text holding "BROKEN" does not compile, one holding "NOLINK"
// does not link; a program has a uniform for every name its texts mention.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "tests/core/scriptfixture.h"

namespace fakegl
{
    // Shaders and programs share this type and one handle space, so getparam and deleteobject take
    // either kind of handle.
    struct object
    {
        GLenum kind = 0; // 0 for a program
        std::string text;
        // Compile result of a shader or link result of a program; getparam answers both status
        // queries from it.
        bool ok = false;
        std::vector<GLhandleARB> attached;
    };
    // Handle 0 means no object. Deleting only counts and erases nothing, so a handle stays valid
    // until the next driver is constructed.
    inline std::vector<object> objects; // handle = index + 1
    // One list for all programs, so a name has the same location in each of them. The driver
    // constructor does not clear it, and locations go on growing from test to test.
    inline std::vector<std::string> names; // uniform location = index
    inline std::vector<std::string> calls; // uploads and sampler settings, in order
    inline int deleted = 0, arbprograms = 0;
    inline GLhandleARB inuse = 0;

    // The handle must be one that was given out; 0 would index before the first object. The
    // reference dies with the next createshader or createprogram, as the vector may move its
    // elements.
    inline object &at(GLhandleARB h) { return objects[h - 1]; }

    // Looks for the name as a whole word in the texts attached to the program. With "uniform vec4
    // p12;" the name "p1" is refused, because the character after it is a digit.
    inline bool mentions(GLhandleARB program, const char *name)
    {
        for(GLhandleARB a : at(program).attached)
        {
            const std::string &t = at(a).text;
            // A refused match must not end the search: in "shadowmapambient, ambient" the first
            // hit for "ambient" follows a letter, and the one found after resuming at p + 1
            // counts.
            for(size_t p = t.find(name); p != std::string::npos; p = t.find(name, p + 1))
            {
                size_t end = p + strlen(name);
                // The cast matters because isalnum is undefined for negative char values.
                bool wordstart = p == 0 || !(isalnum((unsigned char)t[p - 1]) || t[p - 1] == '_');
                bool wordend = end >= t.size() || !(isalnum((unsigned char)t[end]) || t[end] == '_');
                if(wordstart && wordend) return true;
            }
        }
        return false;
    }

    inline std::string format4(const GLfloat *v)
    {
        char buf[128];
        // %g drops trailing zeros, so 0.5f is written as "0.5" and 1 as "1", which keeps the
        // expected strings in the tests short.
        snprintf(buf, sizeof(buf), "%g %g %g %g", v[0], v[1], v[2], v[3]);
        return buf;
    }

    inline GLhandleARB APIENTRY createshader(GLenum kind)
    {
        objects.push_back(object());
        objects.back().kind = kind;
        // The size after the push is the index plus one, so the first handle is 1.
        return (GLhandleARB)objects.size();
    }
    inline GLhandleARB APIENTRY createprogram()
    {
        objects.push_back(object());
        return (GLhandleARB)objects.size();
    }
    // Joins the pieces in order. The length array is ignored, so each piece must end in a null
    // character.
    inline void APIENTRY shadersource(GLhandleARB obj, GLsizei n, const GLcharARB **texts, const GLint *)
    {
        for(int i = 0; i < n; i++) at(obj).text += texts[i];
    }
    inline void APIENTRY compileshader(GLhandleARB obj) { at(obj).ok = at(obj).text.find("BROKEN") == std::string::npos; }
    inline void APIENTRY attach(GLhandleARB program, GLhandleARB obj) { at(program).attached.push_back(obj); }
    // Starts from success and looks only for "NOLINK", so a program with nothing attached links,
    // and the compile results of its shaders play no part.
    inline void APIENTRY link(GLhandleARB program)
    {
        at(program).ok = true;
        for(GLhandleARB a : at(program).attached) if(at(a).text.find("NOLINK") != std::string::npos) at(program).ok = false;
    }
    inline void APIENTRY getparam(GLhandleARB obj, GLenum pname, GLint *out)
    {
        switch(pname)
        {
            case GL_OBJECT_COMPILE_STATUS_ARB:
            case GL_OBJECT_LINK_STATUS_ARB: *out = at(obj).ok; break;
            // A failed object reports 16, enough for the 14 characters of the message in infolog
            // and its terminator.
            case GL_OBJECT_INFO_LOG_LENGTH_ARB: *out = at(obj).ok ? 0 : 16; break;
            default: *out = 0;
        }
    }
    inline void APIENTRY infolog(GLhandleARB, GLsizei max, GLsizei *len, GLcharARB *log)
    {
        // snprintf cuts the message to max and terminates it, so the length taken afterwards is
        // what was really written.
        snprintf(log, max, "error: broken\n");
        *len = (GLsizei)strlen(log);
    }
    inline void APIENTRY deleteobject(GLhandleARB) { deleted++; }
    inline void APIENTRY useprogram(GLhandleARB program) { inuse = program; }
    // Gives -1 for a name the program does not mention, as GL does. Otherwise the location is
    // reused if any program asked for that name before, or a new one is added at the end.
    inline GLint APIENTRY uniformlocation(GLhandleARB program, const GLcharARB *name)
    {
        if(!mentions(program, name)) return -1;
        for(size_t i = 0; i < names.size(); i++) if(names[i] == name) return (GLint)i;
        names.push_back(name);
        return (GLint)names.size() - 1;
    }
    // An upload to location -1, which GL ignores silently, is recorded with "?" so that a test
    // sees it.
    inline void APIENTRY uniform4fv(GLint loc, GLsizei, const GLfloat *v)
    {
        calls.push_back("uniform " + (loc >= 0 ? names[loc] : std::string("?")) + " " + format4(v));
    }
    // Indexes names directly, so the location must be one that uniformlocation found, not -1.
    inline void APIENTRY uniform1i(GLint loc, GLint unit)
    {
        calls.push_back("sampler " + names[loc] + " " + std::to_string(unit));
    }
    inline void APIENTRY envparameter(GLenum target, GLuint index, const GLfloat *v)
    {
        calls.push_back(std::string(target == GL_VERTEX_PROGRAM_ARB ? "env v" : "env p") + std::to_string(index) + " " + format4(v));
    }
    // Records nothing, so binding an assembly program does not show up in what take returns.
    inline void APIENTRY bindprogram(GLenum, GLuint) {}

    // installs the driver on that render path; the destructor puts path 0 back
    struct driver
    {
        explicit driver(int path)
        {
            objects.clear();
            calls.clear();
            deleted = 0;
            inuse = 0;
            pglCreateShaderObjectARB = createshader;
            pglCreateProgramObjectARB = createprogram;
            pglShaderSourceARB = shadersource;
            pglCompileShaderARB = compileshader;
            pglAttachObjectARB = attach;
            pglLinkProgramARB = link;
            pglGetObjectParameterivARB = getparam;
            pglGetInfoLogARB = infolog;
            pglDeleteObjectARB = deleteobject;
            pglUseProgramObjectARB = useprogram;
            pglGetUniformLocationARB = uniformlocation;
            pglUniform4fvARB = uniform4fv;
            pglUniform1iARB = uniform1i;
            pglProgramEnvParameter4fvARB = envparameter;
            pglBindProgramARB = bindprogram;
            renderpath = path;
            // Handles start at 1 again after the clear above, so a shader left current from before
            // would name the wrong objects.
            currentshader = nullptr;
            resetenvparams();
            envparamsdirty = false;
            // Values left by an earlier test must not decide whether this test's uploads are sent
            // or skipped as unchanged.
            for(int i = 0; i < globalparamcount; i++)
            {
                vertexparams[i] = globalparam{ nullptr, { 0, 0, 0, 0 }, false, paramunknown };
                pixelparams[i] = globalparam{ nullptr, { 0, 0, 0, 0 }, false, paramunknown };
            }
        }
        // Runs also when an ASSERT leaves the test early, so no later test inherits the entry
        // points or the render path.
        ~driver()
        {
            renderpath = pathfixed;
            currentshader = nullptr;
            pglCreateShaderObjectARB = nullptr;
            pglCreateProgramObjectARB = nullptr;
            pglShaderSourceARB = nullptr;
            pglCompileShaderARB = nullptr;
            pglAttachObjectARB = nullptr;
            pglLinkProgramARB = nullptr;
            pglGetObjectParameterivARB = nullptr;
            pglGetInfoLogARB = nullptr;
            pglDeleteObjectARB = nullptr;
            pglUseProgramObjectARB = nullptr;
            pglGetUniformLocationARB = nullptr;
            pglUniform4fvARB = nullptr;
            pglUniform1iARB = nullptr;
            pglProgramEnvParameter4fvARB = nullptr;
            pglBindProgramARB = nullptr;
        }
        // the calls since the last take, "|"-separated
        std::string take()
        {
            // Emptying the list here makes each expectation cover only what happened since the one
            // before it.
            std::string out;
            for(const std::string &c : calls) out += (out.empty() ? "" : "|") + c;
            calls.clear();
            return out;
        }
    };
}
