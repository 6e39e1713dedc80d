// The shooter's game objects in one scene pass: on a generated empty map, 32
// remote players walking along a recorded stream of positions (made once
// before the run, the same for every frame count), 32 spawned items, 100
// bouncers and 20 rockets, drawn by the client's rendergame through the
// model batches; beside it, in turns in the same run, the same triangles of
// the same models with the same skins drawn from one buffer object built
// beforehand.  Medians of the frame times (glFinish'd) over the frames asked
// for, each variant in turns of a dozen frames of which the last six count.
//   bench_fps_render fixed|glsl [frames, default 300]   (under a display)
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
#include "engine/geometry/geometry.h"
#include "engine/models/modelsinternal.h"
#include "engine/render/render.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/shell.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "fpsgame/client/fpsclient.h"

namespace
{
    enum { width = 1024, height = 768, players = 32, items = 32, bouncers = 100, rockets = 20, ground = 512 };

    vec3 walker(int i, int frame)
    {
        // two rows of walkers before the camera, each pacing its own stretch
        float x = 620 + 12 * (i % 16), y = 470 + 40 * (i / 16) + 10 * sinf(frame / 30.0f + i);
        return vec3(x, y, ground + 14);
    }

    // one model's frame-0 triangles placed at many points, with its skin
    struct rawgroup
    {
        gltexture *skin = nullptr;
        int first = 0, count = 0;
    };

    struct rawscene
    {
        GLuint buffer = 0;
        std::vector<float> verts;
        std::vector<rawgroup> groups;

        void add(const char *name, const std::vector<vec3> &at)
        {
            animmodel *m = static_cast<animmodel *>(fetchmodel(name));
            if(!m || at.empty()) return;
            vertmodel::vertmesh &mesh = *static_cast<vertmodel::vertmesh *>(m->partlist[0]->geometry->meshlist[0]);
            rawgroup g;
            g.skin = m->partlist[0]->meshskins[0].diffuse;
            g.first = int(verts.size() / 8);
            for(const vec3 &o : at)
                for(int t = 0; t < mesh.tricount; t++)
                    for(int k = 0; k < 3; k++)
                    {
                        int v = mesh.triangles[t].vert[k];
                        vec3 p = mesh.frameverts[v].pos + o, n = mesh.frameverts[v].normal;
                        const float out[8] = { p.x, p.y, p.z, mesh.texcoords[v].u, mesh.texcoords[v].v, n.x, n.y, n.z };
                        verts.insert(verts.end(), out, out + 8);
                    }
            g.count = int(verts.size() / 8) - g.first;
            groups.push_back(g);
        }
        void build()
        {
            pglGenBuffersARB(1, &buffer);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            pglBufferDataARB(GL_ARRAY_BUFFER_ARB, verts.size() * sizeof(float), verts.data(), GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        }
        void draw() const
        {
            const GLfloat up[4] = { 0, 0, 1, 0 };
            for(const rawgroup &g : groups)
            {
                beginrawmodel(g.skin, up);
                pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
                rawmodelpointers();
                glDrawArrays(GL_TRIANGLES, g.first, g.count);
                endrawmodel();
            }
        }
        int triangles() const { return int(verts.size() / 24); }
    };
}

int main(int argc, char **argv)
{
    bool glsl = argc > 1 && !strcmp(argv[1], "glsl");
    int frames = argc > 2 ? atoi(argv[2]) : 300;
    if(frames < 1 || !openbenchrenderer(width, height, glsl) || !capvbo)
    {
        fprintf(stderr, "render path %d not the one asked for (or no buffer objects)\n", renderpath);
        return 1;
    }
    glFogf(GL_FOG_START, 5000);
    glFogf(GL_FOG_END, 10000);
    consolecapture = [](int, const char *) {};

    igame *module = *gamemodules->lookup("fps");
    delete module->createserver();
    fps::fpsclient *cl = static_cast<fps::fpsclient *>(module->createclient());
    cl->setup();
    cl->firststart = false;
    gameclient = cl;
    gameentities = cl->entityinterface();
    createemptymap(10, true, "");
    fps::fpsplayer &me = *cl->localplayer;
    cameraent = playerent = &me;
    me.pos = vec3(560, 512, ground + 60);
    me.yaw = 90;
    me.pitch = -15;
    gameclock = 1000;

    // the recorded stream: every walker's position in every frame of a loop of 600
    std::vector<vec3> stream;
    for(int f = 0; f < 600; f++) for(int i = 0; i < players; i++) stream.push_back(walker(i, f));
    for(int i = 0; i < players; i++)
    {
        fps::fpsplayer *d = cl->getremoteplayer(i + 2);
        d->pos = stream[i];
        d->yaw = 270;
        d->selectedgun = fps::gunpistol;
        formatfixed(d->playername, "p%d", i);
    }
    static const int kinds[4] = { fps::itemshells, fps::itemhealth, fps::itemgreenarmour, fps::itemquaddamage };
    std::vector<vec3> itemat[4], bounceat, rocketat, playerat, gunat;
    for(int i = 0; i < items; i++)
    {
        vec3 p(620 + 12 * (i % 16), 560 + 12 * (i / 16), ground + 4);
        mapentity *e = newentity(false, p, kinds[i % 4], 0, 0, 0, 0);
        e->entspawned = 1;
        cl->ents.ents.append(e);
        itemat[i % 4].push_back(p);
    }
    for(int i = 0; i < bouncers; i++)
    {
        vec3 p(630 + 8 * (i % 20), 440 + 8 * (i / 20), ground + 2);
        cl->weapons.newbouncer(p, p + vec3(0, 0, 1), true, &me, fps::bouncegrenade, 1000000, 0, nullptr);
        bounceat.push_back(p);
    }
    for(int i = 0; i < rockets; i++)
    {
        fps::projectile r = {};
        r.pos = vec3(640 + 10 * i, 600, ground + 40);
        r.to = r.pos + vec3(0, -400, 0);
        r.dir = vec3(0, -1, 0);
        r.gun = fps::gunrocket;
        r.owner = &me;
        cl->weapons.projectiles.append(r);
        rocketat.push_back(r.pos);
    }
    for(int i = 0; i < players; i++)
    {
        playerat.push_back(stream[i]);
        gunat.push_back(stream[i]);
    }

    rawscene raw;
    raw.add("mrfixit", playerat);
    raw.add("vwep/pistol", gunat);
    const char *itemmodels[4] = { "ammo/shells", "health", "armor/green", "quad" };
    for(int k = 0; k < 4; k++) raw.add(itemmodels[k], itemat[k]);
    raw.add("projectiles/grenade", bounceat);
    raw.add("projectiles/rocket", rocketat);
    raw.build();

    int step = 0;
    auto game = [&] {
        for(int i = 0; i < players; i++) cl->remoteplayers[i + 2]->pos = stream[(step % 600) * players + i];
        step++;
        cl->clienttime = gameclock;
        cl->render.rendergame(0);
    };
    auto reference = [&raw] { raw.draw(); };
    std::vector<double> a, b;
    while(int(b.size()) < frames)
    {
        benchturn(a, frames, [&] { return benchworldframe(width, height, game); });
        benchturn(b, frames, [&] { return benchworldframe(width, height, reference); });
    }
    const char *path = glsl ? "glsl" : "fixed";
    double g = median(a.data(), frames), r = median(b.data(), frames);
    printf("%s, %d frames: %d players, %d items, %d bouncers, %d rockets %.2f ms; the same %d triangles from one buffer "
           "%.2f ms; ratio %.2f\n", path, frames, players, items, bouncers, rockets, g, raw.triangles(), r, g / r);
    return 0;
}
