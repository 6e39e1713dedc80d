// The map-model pass: 256 map models of the generated character stand on the
// ground of an empty map in front of the camera and are drawn each frame by
// the world pass and drawmapmodels (batched, one model's state set up once);
// beside it, in turns in the same run, the same frame with the same triangles
// drawn from one buffer object built beforehand.  Then a wall hides the back
// half of them, and the pass runs with map-model queries (oqmm 4) beside the
// pass without them (oqmm 0).  Medians of the frame times (glFinish'd), each
// variant in turns of a dozen frames of which the last six count.
//   bench_mapmodels fixed|glsl [frames, default 60]   (under a display)
#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "benchclock.h"
#include "benchgl.h"
#include "rawmodel.h"
#include "engine/core/core.h"
#include "engine/core/script.h"
#include "engine/geometry/geometry.h"
#include "engine/models/modelsinternal.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
    enum { width = 1024, height = 768, rows = 16, columns = 16, ground = 512 };

    // eight rows before x 768 and eight behind it, each of two blocks of eight
    // columns, so that no model's link box crosses a 128-unit cell
    vec3 placeof(int row, int column)
    {
        float x = row < 8 ? 650 + 14 * row : 790 + 14 * (row - 8);
        float y = column < 8 ? 452 + 7 * column : 522 + 7 * (column - 8);
        return vec3(x, y, ground + 1);
    }
    const int yawof = 180; // facing the camera

    void setwall(bool solid)
    {
        for(int z = ground; z < 1024; z += 16)
            for(int y = 0; y < 1024; y += 16) findcubeat(768, y, z, 16).setshape(solid ? cubesolidword : cubeemptyword);
        validatecubes(octroot, worldspan / 2);
        rebuildworldgeometry(true);
    }

    // every instance's triangles moved and turned as drawn, in one buffer
    struct rawdraw
    {
        GLuint buffer = 0;
        int vertexcount = 0;
        gltexture *skin = nullptr;

        void build(animmodel &m)
        {
            vertmodel::vertmesh &mesh = *static_cast<vertmodel::vertmesh *>(m.partlist[0]->geometry->meshlist[0]);
            skin = m.partlist[0]->meshskins[0].diffuse;
            std::vector<float> verts;
            float turn = (yawof + 180) * 0.017453292f;
            for(int r = 0; r < rows; r++)
                for(int c = 0; c < columns; c++)
                {
                    vec3 at = placeof(r, c);
                    for(int t = 0; t < mesh.tricount; t++)
                        for(int k = 0; k < 3; k++)
                        {
                            int v = mesh.triangles[t].vert[k];
                            vec3 p = mesh.frameverts[v].pos, n = mesh.frameverts[v].normal;
                            p.rotatez(turn);
                            n.rotatez(turn);
                            p += at;
                            const float out[8] = { p.x, p.y, p.z, mesh.texcoords[v].u, mesh.texcoords[v].v, n.x, n.y, n.z };
                            verts.insert(verts.end(), out, out + 8);
                        }
                }
            vertexcount = int(verts.size() / 8);
            pglGenBuffersARB(1, &buffer);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            pglBufferDataARB(GL_ARRAY_BUFFER_ARB, verts.size() * sizeof(float), verts.data(), GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        }

        void draw()
        {
            const GLfloat up[4] = { 0, 0, 1, 0 };
            beginrawmodel(skin, up);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            rawmodelpointers();
            glDrawArrays(GL_TRIANGLES, 0, vertexcount);
            endrawmodel();
        }
    };

    struct pair
    {
        std::vector<double> a, b;
    };
    // frames of A beside frames of B, in turns of a dozen: the queries of the
    // map models need a few frames of their own to settle, so only the second
    // half of each turn is measured
    template<class F> void turn(std::vector<double> &times, int want, F draw)
    {
        benchturn(times, want, [&] { return benchworldframe(width, height, draw); });
    }
    template<class A, class B> void sidebyside(int frames, pair &p, A drawa, B drawb)
    {
        while(int(p.b.size()) < frames)
        {
            turn(p.a, frames, drawa);
            turn(p.b, frames, drawb);
        }
    }
}

int main(int argc, char **argv)
{
    bool glsl = argc > 1 && !strcmp(argv[1], "glsl");
    int frames = argc > 2 ? atoi(argv[2]) : 60;
    if(!openbenchrenderer(width, height, glsl) || !capvbo || !capocclusion)
    {
        fprintf(stderr, "render path %d not the one asked for (or no buffer objects or queries)\n", renderpath);
        return 1;
    }
    benchworld world;
    world.open();
    leastmodule::engineentities &ents = world.ents;
    dynent &camera = world.camera;
    runscript("mapmodelreset; mmodel torma");

    if(!preloadmapmodel(0)) return 1;
    for(int r = 0; r < rows; r++)
        for(int c = 0; c < columns; c++) ents.ents.append(newentity(false, placeof(r, c), entmapmodel, yawof, 0, 0, 0));
    setwall(false);
    camera.pos = vec3(560, 512, ground + 60);
    camera.yaw = 90;
    camera.pitch = -15;
    gameclock = 1000;

    rawdraw raw;
    raw.build(*static_cast<animmodel *>(fetchmodel("torma")));
    auto pass = [] { drawmapmodels(); };
    auto rawpass = [&raw] { raw.draw(); };

    pair open, skinonly, walled;
    runscript("oqmm 4");
    sidebyside(frames, open, pass, rawpass);
    // the reference's shading: the skin alone, without the glow layer of the masks
    runscript("glowmodels 0");
    sidebyside(frames, skinonly, pass, rawpass);
    runscript("glowmodels 1");
    if(const char *shot = getenv("BENCHSHOT"))
    {
        // BENCHSHOT=file.ppm keeps a picture of the scene (bottom row first)
        std::vector<unsigned char> px;
        benchworldframe(width, height, pass, &px);
        if(FILE *f = fopen(shot, "wb"))
        {
            fprintf(f, "P6 %d %d 255\n", width, height);
            fwrite(px.data(), 1, px.size(), f);
            fclose(f);
        }
    }
    setwall(true);
    auto nomodelqueries = [] {
        runscript("oqmm 0");
        drawmapmodels();
        runscript("oqmm 4");
    };
    sidebyside(frames, walled, pass, nomodelqueries);

    const char *path = glsl ? "glsl" : "fixed";
    double mp = median(open.a.data(), frames), rp = median(open.b.data(), frames);
    double sp = median(skinonly.a.data(), frames), srp = median(skinonly.b.data(), frames);
    double wq = median(walled.a.data(), frames), wn = median(walled.b.data(), frames);
    printf("%s, %d frames: 256 map models %.2f ms, the same triangles from one buffer %.2f ms, ratio %.2f\n", path,
           frames, mp, rp, mp / rp);
    printf("%s, skin without glow: 256 map models %.2f ms, one buffer %.2f ms, ratio %.2f\n", path, sp, srp, sp / srp);
    printf("%s, half behind a wall: oqmm 4 %.2f ms, oqmm 0 %.2f ms, ratio %.2f\n", path, wq, wn, wq / wn);
    return 0;
}
