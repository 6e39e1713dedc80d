// Draws 64 instances of the generated character in one 1024 x 768 frame, each
// in its own pose (so every one interpolates its frames and uploads them),
// through model::draw; beside it the same triangles of the same poses drawn
// from buffer objects built beforehand, one glDrawElements per instance, with
// the same texture and lighting.  Both run in turns in the same process and
// the medians of the frame times are printed.
//   bench_models fixed|glsl [frames, default 60]   (under a display)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <vector>
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/models/modelsinternal.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "benchgl.h"
#include "rawmodel.h"

namespace
{
    enum { instances = 64, side = 8, width = 1024, height = 768 };

    // Lays the instances out as an 8 by 8 grid in the plane x = 0, nine units apart. Subtracting
    // 3.5 centres the indices 0 to 7, and the 6 lowers the whole grid: instance 0 lands at y
    // -31.5, z -37.5 and instance 63 at y 31.5, z 25.5.
    vec3 placeof(int i) { return vec3(0, (i % side - 3.5f) * 9, (i / side - 3.5f) * 9 - 6); }

    void beginframe()
    {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        setperspective(60, float(width) / height, 1000, false, false, false);
        setcameraview();
    }

    // the reference: one static buffer per instance holding its pose
    struct rawdraw
    {
        GLuint buffers[instances], indices = 0;
        int indexcount = 0;
        gltexture *skin = nullptr;

        // Poses every instance once at the given clock and uploads the results, so draw() only
        // binds and draws. It leaves gameclock at that value; the loop in main sets it anew each
        // frame.
        void build(vertmodel::vertmeshgroup &g, modelpart &p, int clock)
        {
            vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g.meshlist[0]);
            skin = p.meshskins[0].diffuse;
            std::vector<uint16_t> idx;
            // Indices are 16 bits wide, which the size in bytes below and GL_UNSIGNED_SHORT in
            // draw() both rely on.
            for(int i = 0; i < m.tricount; i++) for(int k = 0; k < 3; k++) idx.push_back(m.triangles[i].vert[k]);
            indexcount = int(idx.size());
            pglGenBuffersARB(1, &indices);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices);
            pglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, idx.size() * 2, idx.data(), GL_STATIC_DRAW_ARB);
            pglGenBuffersARB(instances, buffers);
            // One scratch array of 32-byte vertices, refilled for each instance; glBufferData
            // copies it, so reuse is fine.
            std::vector<uint8_t> verts(size_t(m.vertcount) * 32);
            for(int i = 0; i < instances; i++)
            {
                animframes a;
                gameclock = clock;
                // The animation arguments and the i * 37 offset must match the draw call in main,
                // or the two variants would show different poses. Instance 2, for example, has
                // offset 74 in both.
                p.resolveframes(0, 3 | animloop, 0, i * 37, nullptr, a);
                for(int v = 0; v < m.vertcount; v++)
                {
                    float *dst = (float *)&verts[size_t(v) * 32];
                    // Floats 3 and 4, bytes 12 to 19, hold the texture coordinates, between the
                    // position and the normal.
                    dst[3] = m.texcoords[v].u;
                    dst[4] = m.texcoords[v].v;
                }
                m.blendframes(a, true, false, verts.data(), 32);
                pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[i]);
                pglBufferDataARB(GL_ARRAY_BUFFER_ARB, verts.size(), verts.data(), GL_STATIC_DRAW_ARB);
            }
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }

        void draw()
        {
            const GLfloat pos[4] = { 0.8f, 0, 0.6f, 0 };
            beginrawmodel(skin, pos);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices);
            for(int i = 0; i < instances; i++)
            {
                vec3 at = placeof(i);
                glPushMatrix();
                glTranslatef(at.x, at.y, at.z);
                // GL applies the last transform first, so the model turns about its own origin and
                // is then moved; swapped, the turn would mirror the grid position too. The half
                // turn stands for the yaw of 0 given to the model path.
                glRotatef(180, 0, 0, 1);
                pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[i]);
                // Must follow the bind, since vertex pointers refer to the buffer bound when they
                // are set.
                rawmodelpointers();
                glDrawElements(GL_TRIANGLES, indexcount, GL_UNSIGNED_SHORT, nullptr);
                glPopMatrix();
            }
            endrawmodel();
        }
    };

    // Takes the vector by value so that sorting leaves the caller's order alone. It needs at least
    // one time; with an even count it returns the upper middle one, index 30 of 60.
    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
}

int main(int argc, char **argv)
{
    bool glsl = argc > 1 && !strcmp(argv[1], "glsl");
    int frames = argc > 2 ? atoi(argv[2]) : 60;
    consolecapture = nullptr;
    bool opened = openbenchrenderer(width, height, glsl);
    glDisable(GL_FOG);
    if(!opened || !capvbo)
    {
        fprintf(stderr, "render path %d not the one asked for (or no buffer objects)\n", renderpath);
        return 1;
    }
    dynent camera;
    camera.pos = vec3(60, 0, 0);
    dirtoyawpitch(vec3(-1, 0, 0), camera.yaw, camera.pitch);
    cameraent = &camera;
    animmodel *m = static_cast<animmodel *>(fetchmodel("torma"));
    if(!m) return 1;
    static dynent bodies[instances];
    rawdraw raw;
    raw.build(*static_cast<vertmodel::vertmeshgroup *>(m->partlist[0]->geometry), *m->partlist[0], 100000);

    std::vector<double> modeltimes, rawtimes;
    for(int f = 0; f < frames; f++)
    {
        // the model path, a new moment each frame so every pose changes
        gameclock = 100000 + f * 16;
        beginframe();
        // The clock starts after the frame setup, in both variants.
        double start = nowms();
        m->beginrender();
        for(int i = 0; i < instances; i++)
            m->draw(3 | animloop, 0, i * 37, placeof(i), 0, 0, &bodies[i], nullptr, vec3(1, 1, 1), vec3(0.8f, 0, 0.6f));
        m->finishrender();
        // Waits until drawing is complete, so the time covers more than issuing the calls; the
        // buffer swap stays outside it.
        glFinish();
        modeltimes.push_back(nowms() - start);
        SDL_GL_SwapBuffers();

        beginframe();
        start = nowms();
        raw.draw();
        glFinish();
        rawtimes.push_back(nowms() - start);
        SDL_GL_SwapBuffers();
    }
    double mm = median(modeltimes), rm = median(rawtimes);
    // A ratio above 1 means the model path is slower: 3 ms against 2 ms prints 1.50.
    printf("%s: 64 posed instances %.2f ms, prebuilt buffers %.2f ms (median of %d frames), ratio %.2f\n",
           glsl ? "glsl" : "fixed", mm, rm, frames, mm / rm);
    return 0;
}
