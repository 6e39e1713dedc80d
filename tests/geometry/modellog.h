// A model that writes down what drawing asks of it, and a made-up driver of
// occlusion queries that writes down their brackets, for the tests of model
// drawing and of the map-model pass without a GL window.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "engine/models/modelsinternal.h"
#include "engine/geometry/geometryinternal.h"

namespace modellog
{
    inline std::vector<std::string> events;

    inline std::string queryname(const queryrecord *q) { return q ? "q" + std::to_string(q->queryid) : "-"; }

    // a box of half size 4 standing on its origin
    struct loggedmodel : model
    {
        std::string name;
        vec3 half = vec3(4, 4, 4);
        bool logpose = false; // the animation word and yaw too
        explicit loggedmodel(const char *n) : name(n) {}
        void computebounds(int frame, vec3 &centre, vec3 &halfsize) override
        {
            centre = vec3(0, 0, half.z);
            halfsize = half;
        }
        void draw(int anim, float speed, int basetime, const vec3 &pos, float yaw, float pitch, dynent *d,
                  modelattachment *a, const vec3 &lightcolour, const vec3 &lightdir) override
        {
            events.push_back("draw " + name + " x" + std::to_string(int(pos.x)) + " " + queryname(openmodelquery()) +
                             ((anim & animtranslucent) ? " translucent" : "") +
                             (logpose ? " anim " + std::to_string(anim) + " start " + std::to_string(basetime) +
                                            " yaw " + std::to_string(int(yaw)) : ""));
        }
        bool loadfiles() override { return true; }
        const char *dirname() const override { return name.c_str(); }
        int formatid() const override { return 0; }
        void beginrender() override { events.push_back("begin " + name); }
        void finishrender() override { events.push_back("finish " + name); }
    };

    namespace fakegl
    {
        inline GLuint nextid = 0;
        inline std::map<GLuint, GLuint> samples; // 1000 for a query not listed
        inline void APIENTRY gen(GLsizei n, GLuint *ids)
        {
            for(GLsizei i = 0; i < n; i++) ids[i] = ++nextid;
        }
        inline void APIENTRY del(GLsizei, const GLuint *) {}
        inline void APIENTRY begin(GLenum, GLuint id) { events.push_back("beginquery q" + std::to_string(id)); }
        inline void APIENTRY end(GLenum) { events.push_back("endquery"); }
        inline void APIENTRY result(GLuint id, GLenum, GLuint *out) { *out = samples.count(id) ? samples[id] : 1000; }

        inline void install()
        {
            nextid = 0;
            samples.clear();
            capocclusion = true;
            pglGenQueriesARB = gen;
            pglDeleteQueriesARB = del;
            pglBeginQueryARB = begin;
            pglEndQueryARB = end;
            pglGetQueryObjectuivARB = result;
        }
        inline void remove()
        {
            capocclusion = false;
            pglGenQueriesARB = nullptr;
            pglDeleteQueriesARB = nullptr;
            pglBeginQueryARB = nullptr;
            pglEndQueryARB = nullptr;
            pglGetQueryObjectuivARB = nullptr;
        }
    }

    // the events since the last call
    inline std::vector<std::string> take()
    {
        std::vector<std::string> e = events;
        events.clear();
        return e;
    }
}
