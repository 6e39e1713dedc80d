// Planets without a GL context: the few GL entry points the planet code
// reaches through GLEW are stubs that do nothing (the uniform calls record
// what they are given), the core GL calls fall through to the library, which
// does nothing without a current context.  A test planet is built from the
// text of a planet file under the prefix "planet.1.".
#pragma once
#include <GL/glew.h>
#include <stdio.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "planetfixture.h"
#include "engine/planet/bodyinternal.h"

namespace glstub
{
    // the values each uniform was last given, by name
    inline std::map<std::string, std::vector<float>> &uniforms()
    {
        static std::map<std::string, std::vector<float>> u;
        return u;
    }
    inline std::vector<std::string> &locations()
    {
        static std::vector<std::string> names;
        return names;
    }
    inline void set(GLint location, std::vector<float> v)
    {
        if(location >= 0 && size_t(location) < locations().size()) uniforms()[locations()[size_t(location)]] = v;
    }
    inline GLint GLAPIENTRY getuniform(GLhandleARB, const GLcharARB *name)
    {
        locations().push_back(name);
        return GLint(locations().size() - 1);
    }
    inline void GLAPIENTRY uniform1f(GLint l, GLfloat a) { set(l, {a}); }
    inline void GLAPIENTRY uniform1i(GLint l, GLint a) { set(l, {float(a)}); }
    inline void GLAPIENTRY uniform3f(GLint l, GLfloat a, GLfloat b, GLfloat c) { set(l, {a, b, c}); }
    inline void GLAPIENTRY texunit(GLenum) {}
    inline void GLAPIENTRY bindbuffer(GLenum, GLuint) {}
    // every program made current, in order
    inline std::vector<unsigned> &programsused()
    {
        static std::vector<unsigned> used;
        return used;
    }
    inline void GLAPIENTRY useprogram(GLhandleARB p) { programsused().push_back(unsigned(p)); }

    inline void install()
    {
        glActiveTexture = texunit;
        glClientActiveTexture = texunit;
        glBindBufferARB = bindbuffer;
        glUseProgramObjectARB = useprogram;
        glGetUniformLocationARB = getuniform;
        glUniform1fARB = uniform1f;
        glUniform1iARB = uniform1i;
        glUniform3fARB = uniform3f;
    }
}

// A planet made from the lines of a planet file, with its own log.
class planetbuilt : public planetlogged
{
protected:
    std::unique_ptr<planetbody> body;

    void SetUp() override
    {
        planetlogged::SetUp();
        glstub::install();
        registerfactorytypes();
    }
    void TearDown() override
    {
        body.reset();
        // the types go too, so a later test makes them afresh
        releaseplanettypes();
        planetlogged::TearDown();
    }
    static void loadtext(propertymap &props, const std::string &text)
    {
        FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        ASSERT_NE(f, nullptr);
        props.load(f);
        fclose(f);
    }
    // a new body from the file text; the keys are given without "planet.1."
    planetbody &make(const std::string &keys)
    {
        std::string text;
        size_t start = 0;
        while(start < keys.size())
        {
            size_t end = keys.find('\n', start);
            if(end == std::string::npos) end = keys.size();
            if(end > start) text += "planet.1." + keys.substr(start, end - start) + "\n";
            start = end + 1;
        }
        propertymap props;
        loadtext(props, text);
        props.setprefix("planet.1.");
        body.reset(new planetbody);
        body->init(props);
        return *body;
    }

    // every node of the planet
    static void collect(terrainnode *n, std::vector<terrainnode *> &out)
    {
        if(!n) return;
        out.push_back(n);
        for(terrainnode *c : n->children) collect(c, out);
    }
    std::vector<terrainnode *> nodes() const
    {
        std::vector<terrainnode *> out;
        for(terrainnode *r : body->roots) collect(r, out);
        return out;
    }
    // puts the camera at a planet-space point, as the update does, with a
    // view that culls nothing; the detail values the shooter uses
    void placecamera(const vec3 &at)
    {
        planetbody &b = *body;
        b.camera = at;
        b.cameradistance = at.length();
        b.sethorizon();
        b.cameraface = uint8_t(cubeface(at));
        dirtoface(b.cameraface, at, b.camu, b.camv);
        b.lodexponent = 1.25f;
        b.lodfactor = 16;
        for(auto &p : b.frustum) p[0] = p[1] = p[2] = p[3] = 0;
    }
    // one level-of-detail pass over the six faces in numeric order
    void lodpass()
    {
        body->nodescreated = 0;
        for(terrainnode *r : body->roots) r->updatelod();
    }
};
