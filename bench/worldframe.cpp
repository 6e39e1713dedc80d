// The world frame beside the least GL program that draws the same picture.
// It is the game itself with one more command (the real data, textures,
// lightmaps and fog), and times in turns, in one run:
//  - on the bundled map and on a generated terrain: the world pass alone
//    (visibility and drawworldgeometry, finished) in the run's settings and
//    with the depth pre-pass or the pre-pass drawn lit, hidden arrays' queries
//    shared in runs or one for each array, and without the pre-pass or the queries,
//    beside the triangles the first drew replayed from one buffer with the
//    same textures, lightmaps and fog in one pass, with a depth pre-pass, and
//    bare (untextured, one draw);
//  - on a large grid of rooms: the whole frame, and the world pass alone, in
//    the same settings beside the same replays; the whole frame is one of
//    play, with the main menu that the first map's start opens closed;
//  - on a small grid of rooms with a PVS (generated when the map has none):
//    the whole frame with pvs 1 beside pvs 0, with the queries each asks,
//    the hidden arrays' queries shared in runs and one for each array.
// Each turn is a dozen frames of which the last six count; a ratio is the
// median of those of turns side by side, given with their range over the run.
// Beside a series' wall time come the medians of its frames' processor time,
// the main thread's and all threads' (the renderer's own among them).
//   bench_worldframe [-pPARTS] [-sWxH] ROUNDS BUNDLED TERRAIN.ogz ROOMS.ogz PVSROOMS.ogz [game options]
// PARTS picks some of m (bundled map), t (terrain), g (room grid), p (PVS), all
// by default; the window is 640 x 480 unless -s says otherwise; -f1 among the
// game options runs the GLSL path, where the frame's settings are compared
// with each other alone.  WORLDFRAME_SHOTS=folder keeps the frame's and the
// replay's pictures.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include "engine/world/map.h"
#include "engine/world/world.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/driver/driver.h"
#include "engine/render/view.h"
#include "engine/render/camera.h"
#include "engine/render/combiner.h"
#include "engine/render/glprobe.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "bench/benchclock.h"
#include "bench/benchgame.h"
#include "tests/e2e/worldview.h"

namespace
{
    int rounds = 15;
    const char *parts = "mtgp";
    const char *maps[4] = {};
    benchgame game;
    FILE *out = nullptr;
    const char *home = game.home;

    bool runpart(char p) { return strchr(parts, p) != nullptr; }
    void quiet(int, const char *) {}
    void run(const char *script) { delete[] runscript(script); }

    // ---------------------------------------------------------------------
    // The frames

    int framew() { return videosurface->w; }
    int frameh() { return videosurface->h; }

    // the picture of the next frame goes here when set
    dynarray<uint8_t> *shot = nullptr;

    void readframe(dynarray<uint8_t> &rgb)
    {
        rgb.shrink(0);
        for(int i = 0; i < framew() * frameh() * 3; i++) rgb.append(0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, framew(), frameh(), GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    }

    // finished; its milliseconds since start
    double finishframe(double start)
    {
        glFinish();
        double ms = nowms() - start;
        if(shot) readframe(*shot);
        shot = nullptr;
        SDL_GL_SwapBuffers();
        return ms;
    }

    // the world pass alone, as the frame draws it, finished
    double worldframe()
    {
        double start = nowms();
        glViewport(0, 0, framew(), frameh());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        drawcallcount = texbatchcount = 0;
        setperspective(viewfovy, viewaspect, float(viewfar), false, false, false);
        setcameraview();
        computevisibility(fovnow, viewfovy);
        drawworldgeometry(0, false);
        return finishframe(start);
    }

    // the game's whole frame, finished
    double wholeframe()
    {
        double start = nowms();
        outsideframe = false;
        glViewport(0, 0, framew(), frameh());
        renderframe(framew(), frameh());
        outsideframe = true;
        return finishframe(start);
    }

    // ---------------------------------------------------------------------
    // The replay: the triangles of the arrays the last frame drew, in world
    // units with their texture and lightmap coordinates, in one buffer,
    // grouped by texture and lightmap

    struct replayvertex
    {
        float pos[3], tex[2], lm[2];
    };
    struct replaygroup
    {
        GLuint diffuse, lightmap;
        int first, count;
    };

    struct replayscene
    {
        dynarray<replayvertex> vertices;
        dynarray<GLuint> indices;
        dynarray<replaygroup> groups;
        dynarray<int> remap;
        GLuint buffers[2] = {0, 0};

        static GLuint diffuseof(const texslot &slot)
        {
            gltexture *t = slot.images.length ? slot.images[0].texture : nullptr;
            if(!t) t = placeholdertex;
            return t ? t->texid : 0;
        }
        static GLuint lightmapof(int id)
        {
            int lm = unlitlightmaps ? int(lmidbright) : id;
            return lm >= 0 && lm < lightmapgltextures.length ? lightmapgltextures[lm].glid : 0;
        }

        // one orientation of one batch: its vertices again, with the slot's planes
        void addrange(const vertexarray *va, const uint8_t *verts, const uint16_t *idx, int from, int to, const texslot &slot,
                      int orient, GLuint diffuse, GLuint lightmap)
        {
            if(to <= from) return;
            float params[4], s[4], t[4];
            computetexgenparams(slot, gameclock, params);
            texgenplanes(params, slot.rotation, orient, ivec3(0, 0, 0), s, t);
            int vsize = vertexformatsize(), lmoffset = floatvtx ? 12 : 8;
            vec3 block = vec3(blockorigin(va->cellorigin)) + vec3(4096, 4096, 4096);
            remap.shrink(0);
            for(int i = 0; i < va->vertexcount; i++) remap.append(-1);
            int first = indices.length;
            for(int i = from; i < to; i++)
            {
                int k = idx[i] - va->vertexbase;
                if(k < 0 || k >= va->vertexcount) continue;
                if(remap[k] < 0)
                {
                    const uint8_t *v = verts + k * vsize;
                    vec3 p;
                    if(floatvtx)
                    {
                        const float *f = (const float *)v;
                        p = vec3(f[0], f[1], f[2]) * 0.125f;
                    }
                    else
                    {
                        const int16_t *c = (const int16_t *)v;
                        p = vec3(c[0], c[1], c[2]) * 0.125f + block;
                    }
                    const int16_t *l = (const int16_t *)(v + lmoffset);
                    replayvertex &r = vertices.appendnew();
                    r.pos[0] = p.x;
                    r.pos[1] = p.y;
                    r.pos[2] = p.z;
                    r.tex[0] = 8 * (s[0] * p.x + s[1] * p.y + s[2] * p.z) + s[3];
                    r.tex[1] = 8 * (t[0] * p.x + t[1] * p.y + t[2] * p.z) + t[3];
                    r.lm[0] = l[0] * 3.0518509e-5f;
                    r.lm[1] = l[1] * 3.0518509e-5f;
                    remap[k] = vertices.length - 1;
                }
                indices.append(GLuint(remap[k]));
            }
            if(!groups.empty() && groups.last().diffuse == diffuse && groups.last().lightmap == lightmap &&
               groups.last().first + groups.last().count == first)
                groups.last().count += indices.length - first;
            else groups.append({diffuse, lightmap, first, indices.length - first});
        }

        void addarray(vertexarray *va)
        {
            uint16_t *idx = nullptr;
            uint8_t *verts = nullptr;
            if(!readvertexarray(va, idx, verts)) return;
            int pos = 0;
            for(int b = 0; b < va->batchcount; b++)
            {
                const texbatch &batch = va->batches[b];
                const texslot &slot = texslotbyindex(batch.slotindex, true);
                int start = 0;
                for(int d = 0; d < 3; d++)
                {
                    int end = batch.listends[2 * d + 1];
                    addrange(va, verts, idx, pos + start, pos + end, slot, d, diffuseof(slot), lightmapof(batch.lightmapid));
                    start = end;
                }
                pos += batch.listends[5];
            }
            delete[] idx;
            delete[] verts;
        }

        // what the last frame drew, sorted by texture and lightmap
        void collect()
        {
            vertices.shrink(0);
            indices.shrink(0);
            groups.shrink(0);
            for(vertexarray *va = visiblehead; va; va = va->nextvisible)
                if(va->batchcount && !va->occlusionstate) addarray(va);
            // the groups in texture order, their indices moved along
            dynarray<GLuint> sorted;
            dynarray<replaygroup> order;
            order.appendn(groups.data, groups.length);
            qsort(order.data, order.length, sizeof(replaygroup), [](const void *a, const void *b) {
                const replaygroup &x = *(const replaygroup *)a, &y = *(const replaygroup *)b;
                if(x.diffuse != y.diffuse) return x.diffuse < y.diffuse ? -1 : 1;
                if(x.lightmap != y.lightmap) return x.lightmap < y.lightmap ? -1 : 1;
                return x.first - y.first;
            });
            groups.shrink(0);
            for(const replaygroup &g : order)
            {
                int first = sorted.length;
                sorted.appendn(indices.data + g.first, g.count);
                if(!groups.empty() && groups.last().diffuse == g.diffuse && groups.last().lightmap == g.lightmap)
                    groups.last().count += g.count;
                else groups.append({g.diffuse, g.lightmap, first, g.count});
            }
            indices.shrink(0);
            indices.appendn(sorted.data, sorted.length);
            if(!buffers[0]) pglGenBuffersARB(2, buffers);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
            pglBufferDataARB(GL_ARRAY_BUFFER_ARB, vertices.length * sizeof(replayvertex), vertices.data, GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
            pglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.length * sizeof(GLuint), indices.data, GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }

        int triangles() const { return indices.length / 3; }

        void drawall(int from, int count) const
        {
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, (const GLvoid *)(intptr_t(from) * sizeof(GLuint)));
        }

        // depthfirst: a depth-only pass of everything, then the textured pass at GL_LEQUAL
        void drawtextured(bool depthfirst) const
        {
            glEnableClientState(GL_VERTEX_ARRAY);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
            glVertexPointer(3, GL_FLOAT, sizeof(replayvertex), (const GLvoid *)offsetof(replayvertex, pos));
            if(depthfirst)
            {
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                glDisable(GL_TEXTURE_2D);
                drawall(0, indices.length);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDepthFunc(GL_LEQUAL);
            }
            glColor4f(1, 1, 1, 1);
            for(int unit = 0; unit < 2; unit++)
            {
                pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
                pglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
                glEnable(GL_TEXTURE_2D);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, sizeof(replayvertex),
                                  (const GLvoid *)(unit ? offsetof(replayvertex, lm) : offsetof(replayvertex, tex)));
                configuretmu(unit, unit ? "P * T x 2" : "= T", nullptr);
            }
            GLuint bound[2] = {0, 0};
            for(const replaygroup &g : groups)
            {
                const GLuint want[2] = {g.diffuse, g.lightmap};
                for(int unit = 1; unit >= 0; unit--)
                    if(bound[unit] != want[unit])
                    {
                        pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
                        glBindTexture(GL_TEXTURE_2D, want[unit]);
                        bound[unit] = want[unit];
                    }
                drawall(g.first, g.count);
            }
            for(int unit = 1; unit >= 0; unit--)
            {
                pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
                pglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
                cleartmu(unit);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                if(unit) glDisable(GL_TEXTURE_2D);
            }
            glDepthFunc(GL_LESS);
            glDisableClientState(GL_VERTEX_ARRAY);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }

        // the bare triangles in one draw, grey, without fog
        void drawbare() const
        {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_FOG);
            glColor3f(0.6f, 0.6f, 0.6f);
            glEnableClientState(GL_VERTEX_ARRAY);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
            glVertexPointer(3, GL_FLOAT, sizeof(replayvertex), (const GLvoid *)offsetof(replayvertex, pos));
            drawall(0, indices.length);
            glDisableClientState(GL_VERTEX_ARRAY);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            glEnable(GL_FOG);
            glEnable(GL_TEXTURE_2D);
        }

        // a frame of the replay in the view of the last frame, finished
        template<class F> double frame(F draw) const
        {
            double start = nowms();
            glViewport(0, 0, framew(), frameh());
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(viewmatrices.projection);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(viewmatrices.modelview);
            glEnable(GL_DEPTH_TEST);
            draw();
            return finishframe(start);
        }
    };
    replayscene replay;

    // ---------------------------------------------------------------------
    // The pictures: the replay must draw what the frame drew

    // into $WORLDFRAME_SHOTS/NAME.ppm when set
    void saveframe(const dynarray<uint8_t> &rgb, const char *name)
    {
        const char *dir = getenv("WORLDFRAME_SHOTS");
        if(!dir) return;
        fixedstring path;
        formatfixed(path, "%s/%s.ppm", dir, name);
        FILE *f = fopen(path, "wb");
        if(!f) return;
        fprintf(f, "P6 %d %d 255\n", framew(), frameh());
        for(int y = frameh() - 1; y >= 0; y--) fwrite(rgb.data + y * framew() * 3, 1, framew() * 3, f);
        fclose(f);
    }

    // pixels whose colour differs by more than a few steps between the frame and the replay
    template<class F, class G> void comparepictures(const char *name, F frame, G replayframe)
    {
        dynarray<uint8_t> a, b;
        shot = &a;
        frame();
        shot = &b;
        replayframe();
        int differing = 0;
        for(int i = 0; i < a.length; i += 3)
            for(int k = 0; k < 3; k++)
                if(abs(a[i + k] - b[i + k]) > 8)
                {
                    differing++;
                    break;
                }
        fixedstring n;
        formatfixed(n, "%s-frame", name);
        saveframe(a, n);
        formatfixed(n, "%s-replay", name);
        saveframe(b, n);
        fprintf(out, "  the replay's picture differs from the frame's in %d of %d pixels\n", differing, framew() * frameh());
    }

    // ---------------------------------------------------------------------
    // Series of turns side by side

    struct series
    {
        const char *name;
        dynarray<double> frames, turns, threadcpu, processcpu; // processor times of the frames: this thread's, every thread's
        int queries = 0, triangles = 0, draws = 0, batches = 0, inview = 0;

        series(const char *n = "") : name(n) {}
    };

    double cpums(clockid_t clock)
    {
        timespec t;
        clock_gettime(clock, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    // a dozen frames, the last six counted; the turn's median kept
    template<class F> void turn(series &s, F frame)
    {
        double t[6];
        for(int f = 0; f < 12; f++)
        {
            double thread = cpums(CLOCK_THREAD_CPUTIME_ID), process = cpums(CLOCK_PROCESS_CPUTIME_ID);
            double ms = frame();
            if(f >= 6)
            {
                t[f - 6] = ms;
                s.frames.append(ms);
                s.threadcpu.append(cpums(CLOCK_THREAD_CPUTIME_ID) - thread);
                s.processcpu.append(cpums(CLOCK_PROCESS_CPUTIME_ID) - process);
            }
        }
        s.turns.append(median(t, 6));
        if(s.queries < 0) return; // a replay: the counts are the engine's
        s.queries = queriesused();
        s.triangles = worldstatcounters.visibletris;
        s.draws = drawcallcount;
        s.batches = texbatchcount;
        s.inview = 0;
        for(vertexarray *va = visiblehead; va; va = va->nextvisible) s.inview++;
    }

    double seriesmedian(series &s) { return median(s.frames.data, s.frames.length); }

    // the ratio of the turns side by side: median and range
    void printratio(series &a, series &b, const char *goal)
    {
        dynarray<double> r;
        for(int i = 0; i < a.turns.length && i < b.turns.length; i++) r.append(a.turns[i] / b.turns[i]);
        double lo = r.length ? r[0] : 0, hi = lo;
        for(double x : r)
        {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        double m = r.length ? median(r.data, r.length) : 0;
        fprintf(out, "    %-40s / %-34s %5.2fx (turns %.2f-%.2f)%s%s\n", a.name, b.name, m, lo, hi, goal ? "  goal " : "",
                goal ? goal : "");
    }

    void printseries(series &s)
    {
        double lo = s.turns.length ? s.turns[0] : 0, hi = lo;
        for(double x : s.turns)
        {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        fprintf(out, "    %-40s %7.2f ms (turns %.2f-%.2f), processor %.2f ms main thread, %.2f ms all", s.name, seriesmedian(s),
                lo, hi, median(s.threadcpu.data, s.threadcpu.length), median(s.processcpu.data, s.processcpu.length));
        if(s.queries >= 0)
            fprintf(out, ", %d in view, %d queries, %d triangles, %d draws, %d batches", s.inview, s.queries, s.triangles, s.draws,
                    s.batches);
        fprintf(out, "\n");
    }

    // ---------------------------------------------------------------------
    // The maps

    bool loadbenchmap(int m)
    {
        if(!maps[m]) return false;
        fixedstring cmd, name;
        formatfixed(name, "bench%d", m);
        formatfixed(cmd, "cp %s %s/packages/base/%s.ogz", maps[m], home, (const char *)name);
        if(system(cmd) || !loadmap(name, nullptr))
        {
            fprintf(out, "%s: does not load\n", maps[m]);
            return false;
        }
        // the first map's start opens the main menu; play goes on with it closed
        run("cleargui 0");
        return true;
    }

    void placecamera(const vec3 &pos, float yaw, float pitch)
    {
        dynent *ents[2] = {playerent, cameraent};
        for(dynent *d : ents)
            if(d)
            {
                d->pos = pos;
                d->yaw = yaw;
                d->pitch = pitch;
                d->velocity = vec3(0, 0, 0);
            }
        pickviewcell(pos);
    }

    int startzpass = 1, startzpasslit = 0, startoqruns = 1, startoqfrags = 8;

    // what a part times: the frame, and which replay its goal is against
    struct framecase
    {
        const char *title;
        double (*frame)();
        bool bare;        // the goal against the bare triangles, else against the replay in one pass
        const char *goal;
    };

    // The frame in the run's settings and with the pre-pass and the queries
    // each on and off, beside the replay in one pass, with a pre-pass and bare.
    void framebench(const framecase &c)
    {
        for(int i = 0; i < 3; i++) wholeframe(); // fog, camera and the view matrices of the game's frame
        for(int i = 0; i < 10; i++) c.frame();
        replay.collect();
        int drawn = worldstatcounters.visibletris;
        fixedstring defaults;
        formatfixed(defaults, "zpass %d; zpasslit %d; oqruns %d; oqfrags %d", startzpass, startzpasslit, startoqruns,
                    startoqfrags);
        struct variant
        {
            const char *name, *settings;
        };
        const variant variants[] = {
            {"in the run's settings", defaults},
            {"depth pre-pass", "zpass 1; zpasslit 0; oqruns 1; oqfrags 8"},
            {"pre-pass drawn lit", "zpass 1; zpasslit 1; oqruns 1; oqfrags 8"},
            {"depth pre-pass, a query each", "zpass 1; zpasslit 0; oqruns 0; oqfrags 8"},
            {"pre-pass drawn lit, a query each", "zpass 1; zpasslit 1; oqruns 0; oqfrags 8"},
            {"no pre-pass (zpass 0)", "zpass 0; oqruns 1; oqfrags 8"},
            {"depth pre-pass, no queries", "zpass 1; zpasslit 0; oqfrags 0"},
        };
        enum { nvariants = sizeof(variants) / sizeof(variants[0]) };
        // each variant's turns beside turns of the replay in one pass; the other replays beside the first variant
        series engine[nvariants], onepass[nvariants], prepass("replay with a depth pre-pass"),
            bare("bare triangles from one buffer");
        for(int v = 0; v < nvariants; v++)
        {
            engine[v].name = variants[v].name;
            onepass[v].name = "replay in one pass";
            onepass[v].queries = -1;
        }
        prepass.queries = bare.queries = -1;
        // the replay draws as the fixed-function path does; the shader paths compare their settings alone
        bool replays = renderpath == pathfixed;
        auto replayonepass = [] { return replay.frame([] { replay.drawtextured(false); }); };
        for(int r = 0; r < rounds; r++)
            for(int v = 0; v < nvariants; v++)
            {
                run(variants[v].settings);
                turn(engine[v], c.frame);
                if(!replays) continue;
                turn(onepass[v], replayonepass);
                if(v) continue;
                turn(prepass, [] { return replay.frame([] { replay.drawtextured(true); }); });
                turn(bare, [] { return replay.frame([] { replay.drawbare(); }); });
            }
        run(defaults);
        fprintf(out, "%s: %d arrays, %d triangles drawn, %d replayed in %d texture groups\n", c.title, vertexarrays.length,
                drawn, replay.triangles(), replay.groups.length);
        if(replays) comparepictures(c.title, worldframe, replayonepass);
        for(series &s : engine) printseries(s);
        if(!replays)
        {
            for(int v = 1; v < nvariants; v++) printratio(engine[v], engine[0], nullptr);
            fflush(out);
            return;
        }
        printseries(onepass[0]);
        printseries(prepass);
        printseries(bare);
        printratio(engine[0], onepass[0], c.bare ? nullptr : c.goal);
        printratio(engine[0], prepass, nullptr);
        printratio(engine[0], bare, c.bare ? c.goal : nullptr);
        for(int v = 1; v < nvariants; v++) printratio(engine[v], onepass[v], nullptr);
        printratio(prepass, onepass[0], nullptr);
        fflush(out);
    }

    void bundledbench()
    {
        vec3 pos;
        float yaw;
        if(!loadbenchmap(0) || !e2e::playerstart(pos, yaw)) return;
        placecamera(pos, yaw, 0);
        framebench({"bundled map, world pass from the player start", worldframe, false, "1.3"});
    }

    void terrainbench()
    {
        if(!loadbenchmap(1)) return;
        vec3 pos;
        float yaw = 0;
        e2e::playerstart(pos, yaw);
        placecamera(vec3(600, 600, 2300), yaw, -20);
        framebench({"terrain, world pass from above", worldframe, false, "1.3"});
    }

    void gridbench()
    {
        vec3 pos;
        float yaw;
        if(!loadbenchmap(2) || !e2e::playerstart(pos, yaw)) return;
        placecamera(pos, yaw, 0);
        framebench({"room grid, whole frame from the player start", wholeframe, true, "1.5"});
        framebench({"room grid, world pass alone from the player start", worldframe, true, nullptr});
    }

    // the whole frame with the PVS on and off, from the start and from the middle of the grid
    void pvsbench()
    {
        vec3 pos;
        float yaw;
        if(!loadbenchmap(3) || !e2e::playerstart(pos, yaw)) return;
        consolecapture = [](int, const char *text) {
            if(!strncmp(text, "generated ", 10)) fprintf(out, "  %s\n", text);
        };
        // a map saved with its PVS keeps it; view cells of 64 make a run of a minute or two
        double t = nowms();
        if(!viewcellcount()) run("pvsthreads 8; genpvs 64");
        consolecapture = quiet;
        fprintf(out, "PVS room grid: %d view cells (%.1f s); whole frame, pvs 1 beside pvs 0\n", viewcellcount(),
                (nowms() - t) / 1000);
        struct view
        {
            const char *name;
            vec3 pos;
            float yaw;
        };
        fixedstring settings0;
        // the grid's middle room one floor up, as tool_mapgen rooms lays them out 96 apart
        vec3 middle = pos + vec3(6 * 96, 6 * 96, 96);
        const view views[] = {{"from the player start", pos, yaw},
                              {"from the start, looking across the grid", pos, yaw + 45},
                              {"from the middle, looking across the grid", middle, yaw + 45}};
        for(const view &v : views)
        {
            placecamera(v.pos, v.yaw, 0);
            fprintf(out, "  %s\n", v.name);
            // with the hidden arrays' queries shared in runs, and each asking alone
            for(int shared = 1; shared >= 0; shared--)
            {
                series on(shared ? "pvs 1" : "pvs 1, a query each"), off(shared ? "pvs 0" : "pvs 0, a query each");
                fixedstring settings;
                for(int r = 0; r < rounds; r++)
                    for(int p = 1; p >= 0; p--)
                    {
                        formatfixed(settings, "oqruns %d; pvs %d", shared, p);
                        run(settings);
                        // the view cell is picked where the main loop would pick it
                        pickviewcell(v.pos);
                        turn(p ? on : off, wholeframe);
                    }
                printseries(on);
                printseries(off);
                printratio(on, off, nullptr);
                fprintf(out, "    queries: pvs 0 asks %.2fx as many as pvs 1%s\n", on.queries ? double(off.queries) / on.queries : 0.0,
                        shared ? "" : "  goal 2");
            }
            formatfixed(settings0, "oqruns %d; pvs 1", startoqruns);
            run(settings0);
        }
        fflush(out);
    }

    void benchworldframe()
    {
        consolecapture = quiet;
        SDL_WM_GrabInput(SDL_GRAB_OFF);
        startzpass = zpass;
        startzpasslit = zpasslit;
        startoqruns = oqruns;
        startoqfrags = oqfrags;
        fprintf(out, "%d x %d, render path %d, %d rounds of turns; times are medians of frames, ratios medians of turns\n",
                framew(), frameh(), renderpath, rounds);
        if(runpart('m')) bundledbench();
        if(runpart('t')) terrainbench();
        if(runpart('g')) gridbench();
        if(runpart('p')) pvsbench();
        game.finish();
    }
}
SCRIPTCOMMAND(benchworldframe, "");

int main(int argc, char **argv)
{
    int first = 1;
    const char *size = "640x480";
    while(first < argc && argv[first][0] == '-')
    {
        if(!strncmp(argv[first], "-p", 2)) parts = argv[first] + 2;
        else if(!strncmp(argv[first], "-s", 2)) size = argv[first] + 2;
        first++;
    }
    int w = 640, h = 480;
    if(argc - first < 5 || sscanf(size, "%dx%d", &w, &h) != 2)
    {
        fprintf(stderr, "usage: bench_worldframe [-pPARTS] [-sWxH] ROUNDS BUNDLED TERRAIN.ogz ROOMS.ogz PVSROOMS.ogz [game options]\n");
        return 2;
    }
    rounds = atoi(argv[first]);
    if(rounds < 1 || rounds > 200) rounds = 15;
    for(int i = 0; i < 4; i++) maps[i] = argv[first + 1 + i];
    if(!game.open()) return 1;
    out = game.out;
    fixedstring warg, harg;
    formatfixed(warg, "-w%d", w);
    formatfixed(harg, "-h%d", h);
    dynarray<const char *> options;
    options.append(warg);
    options.append(harg);
    options.append("-t0");
    for(int i = first + 5; i < argc; i++) options.append(argv[i]);
    return game.run(argv[0], options, "benchworldframe");
}
