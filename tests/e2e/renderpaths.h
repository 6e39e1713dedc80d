// The render paths a screenshot test runs the game on under Mesa: fixed
// function (the default), the assembly programs (two GLSL extensions hidden),
// GLSL, and the oldest cards without buffer objects (hiding them drops
// multitexture as well).
#pragma once
#include <string>
#include <vector>
#include "harness.h"

namespace e2e
{
    enum { fixedpath, assemblypath, glslpath, novbopath };
    inline const char *const pathnames[] = { "fixed", "assembly", "glsl", "novbo" };

    // the game's arguments and the environment that choose the path
    inline void renderpathoptions(int path, std::vector<std::string> &args, std::vector<std::string> &env)
    {
        if(path == assemblypath || path == glslpath) args.push_back("-f1");
        if(path == assemblypath) env.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader");
        if(path == novbopath) env.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object");
    }

    // the game in a 640 x 480 window on the path, with the start-up script and home
    inline runresult rungameonpath(int path, const std::string &script, const std::string &home)
    {
        std::vector<std::string> args = { "-w640", "-h480", "-t0" }, env;
        renderpathoptions(path, args, env);
        return rungame(script, args, home, env);
    }
}
