// The planet of packages/planet/1.conf at 640 x 480, in view from space and
// from a few steps above its ground: once its quadtree has settled, frames
// of the planet's drawing (terrain, atmosphere and what its factories draw)
// beside frames of the same terrain triangles drawn from one static vertex
// buffer and one static index buffer in the same state (the atlas, and the
// ground program or the fixed-function light), in turns in the same process;
// medians.  The ratio is the planet's frame over the plain one.  The
// planet's update, which the game runs five times a second, is timed apart,
// and so are its node builds while the camera flies in.
//   bench_planet_frame fixed|glsl [frames, default 100]   (under a display)
#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <GL/glu.h>
#include "bench/benchclock.h"
#include "engine/render/render.h"
#include "engine/planet/bodyinternal.h"
#include "util/files.h"

namespace
{
    enum { width = 640, height = 480 };
    const float turn[4] = {0.5f, 0.3f, 0.1f, 0.1f};

    void look(const vec3 &eye, const vec3 &at, const vec3 &up)
    {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(73.74, double(width) / height, 0.5, 8000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, up.x, up.y, up.z);
    }

    void clearframe()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }

    void update(planetbodies *b, const vec3 &eye, const float light[3])
    {
        const float cam[3] = {eye.x, eye.y, eye.z};
        updateplanetbodies(b, light, cam, turn, 1.25f, 16);
    }

    bool readplanet(propertymap &props)
    {
        FILE *f = fopen("packages/planet/1.conf", "r");
        if(!f) return false;
        props.load(f);
        fclose(f);
        props.setprefix("planet.1.");
        return true;
    }

    // The triangles the planet drew in its last frame, the vertices of the
    // nodes they use as the planet keeps them, in one static vertex buffer
    // and one static index buffer, drawn as the planet draws its terrain: the
    // atlas on units 0 and 1, and the planet's ground program or the
    // fixed-function light.
    struct plainterrain
    {
        GLuint buffer = 0, elements = 0;
        int count = 0;

        void build(const planetbody &p)
        {
            std::vector<planetvertex> v;
            std::vector<uint32_t> indices;
            std::vector<int> first(size_t(p.terrain.capacity), -1);
            for(uint32_t i : p.terrain.indices)
            {
                int &at = first[i / vertexcount];
                if(at < 0)
                {
                    at = int(v.size());
                    const planetvertex *nv = p.terrain.owners[i / vertexcount]->vertices;
                    v.insert(v.end(), nv, nv + vertexcount);
                }
                indices.push_back(uint32_t(at) + i % vertexcount);
            }
            count = int(indices.size());
            pglGenBuffersARB(1, &buffer);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            pglBufferDataARB(GL_ARRAY_BUFFER_ARB, v.size() * sizeof(planetvertex), v.data(), GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            pglGenBuffersARB(1, &elements);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, elements);
            pglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.size() * 4, indices.data(), GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }

        void release()
        {
            pglDeleteBuffersARB(1, &buffer);
            pglDeleteBuffersARB(1, &elements);
        }

        static void texcoords(GLenum unit, size_t offset)
        {
            pglClientActiveTextureARB(unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(planetvertex), (const void *)offset);
        }

        void draw(planetbody &p, bool glsl)
        {
            float m[16];
            p.modelmatrix(m);
            glPushMatrix();
            glMultMatrixf(m);
            glBindTexture(GL_TEXTURE_2D, GLuint(p.atlas.texture.id));
            glEnable(GL_TEXTURE_2D);
            glslprogram &ground = p.programs[p.groundprogram()];
            if(glsl)
            {
                pglUseProgramObjectARB(ground.program);
                p.setscattering(ground);
            }
            else
            {
                const float white[4] = {1, 1, 1, 1}, at[4] = {p.light.x, p.light.y, p.light.z, 1};
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT0);
                glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
                glLightfv(GL_LIGHT0, GL_POSITION, at);
            }
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glVertexPointer(3, GL_FLOAT, sizeof(planetvertex), (const void *)offsetof(planetvertex, pos));
            glNormalPointer(GL_FLOAT, sizeof(planetvertex), (const void *)offsetof(planetvertex, normal));
            texcoords(GL_TEXTURE1_ARB, offsetof(planetvertex, normalst));
            texcoords(GL_TEXTURE0_ARB, offsetof(planetvertex, colourst));
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, elements);
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            for(GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB})
            {
                pglClientActiveTextureARB(unit);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            if(glsl) pglUseProgramObjectARB(0);
            else glDisable(GL_LIGHTING);
            glDisable(GL_TEXTURE_2D);
            glPopMatrix();
        }
    };

    struct view
    {
        const char *name;
        vec3 eye, at, up;
    };

    int countnodes(const planetbody &p)
    {
        int nodes = 0;
        std::vector<terrainnode *> todo(p.roots, p.roots + 6);
        while(!todo.empty())
        {
            terrainnode *n = todo.back();
            todo.pop_back();
            if(!n) continue;
            nodes++;
            for(terrainnode *c : n->children) todo.push_back(c);
        }
        return nodes;
    }

    // updates until no node is made any more
    int settle(planetbodies *b, const view &v, const float light[3])
    {
        int updates = 0;
        for(; updates < 400; updates++)
        {
            look(v.eye, v.at, v.up);
            update(b, v.eye, light);
            if(b->bodies[0].nodescreated == 0) break;
        }
        return updates;
    }

    // one planet frame: what the game's pass draws of the bodies, finished
    double planetframe(planetbodies *b, const view &v, const planetshading &shading)
    {
        look(v.eye, v.at, v.up);
        clearframe();
        glFinish();
        double start = nowms();
        drawplanetbodies(b, shading);
        glFinish();
        double t = nowms() - start;
        SDL_GL_SwapBuffers();
        return t;
    }
}

int main(int argc, char **argv)
{
    bool glsl = argc > 1 && !strcmp(argv[1], "glsl");
    int frames = argc > 2 ? atoi(argv[2]) : 100;
    if(frames < 1) frames = 1;
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    if(!SDL_SetVideoMode(width, height, 0, SDL_OPENGL)) return 1;
    probeglextensions();
    if(const char *err = initplanetgl())
    {
        fprintf(stderr, "GLEW: %s\n", err);
        return 1;
    }
    // the planet log the game keeps, in a scratch home
    char home[] = "/tmp/tmplanetbenchXXXXXX";
    if(!mkdtemp(home)) return 1;
    sethomepath(home);
    planetlog log(6, "Planet_Quad");
    log.open();
    curplanetlog = &log;

    registerfactorytypes();
    propertymap props;
    if(!readplanet(props))
    {
        fprintf(stderr, "run from the repository root: packages/planet/1.conf is missing\n");
        return 1;
    }
    planetbodies *bodies = newplanetbodies();
    addplanetbody(bodies, props);
    planetbody &planet = bodies->bodies[0];
    planetshading shading;
    shading.scatteringshaders = glsl;
    if(glsl && !planet.programs[progbumpgroundfromspace].program)
    {
        fprintf(stderr, "the scattering programs did not load\n");
        return 1;
    }
    const char *pathname = glsl ? "glsl" : "fixed";

    // from space with the planet filling the middle of the view, and from a
    // few steps above the ground looking down its slope, the light off to
    // one side and behind the camera
    const vec3 centre = planet.position;
    const float light[3] = {centre.x - 3000, centre.y - 500, centre.z + 1000};
    vec3 ground(-0.8f, -0.3f, 0.52f);
    ground.makeunit();
    vec3 side = ground.cross(vec3(0, 0, 1));
    side.makeunit();
    vec3 down = side.cross(ground);
    float surface = planet.radius;
    for(int i = 0; i < 30; i++)
    {
        vec3 eye = centre + ground * (surface + 35);
        update(bodies, eye, light);
        surface += 35 - planet.altitude(eye);
    }
    const vec3 low = centre + ground * (surface + 35);
    const view views[2] = {
        {"space", centre + vec3(-1100, -660, 370), centre, vec3(0, 0, 1)},
        {"ground", low, low + down * 0.8f - ground * 0.6f, ground},
    };

    for(const view &v : views)
    {
        int updates = settle(bodies, v, light);
        // the list of the frame is the one the planet draws from now on
        planetframe(bodies, v, shading);
        int nodes = countnodes(planet), triangles = planet.stats.triangles;
        plainterrain plain;
        plain.build(planet);

        std::vector<double> planettimes, plaintimes, updatetimes;
        for(int i = 0; i < frames; i++)
        {
            planettimes.push_back(planetframe(bodies, v, shading));

            look(v.eye, v.at, v.up);
            clearframe();
            glFinish();
            double start = nowms();
            plain.draw(planet, glsl);
            glFinish();
            plaintimes.push_back(nowms() - start);
            SDL_GL_SwapBuffers();

            // the update of a settled planet: its level-of-detail pass, no node built
            look(v.eye, v.at, v.up);
            start = nowms();
            update(bodies, v.eye, light);
            updatetimes.push_back(nowms() - start);
        }
        plain.release();
        double pm = median(planettimes.data(), frames), rm = median(plaintimes.data(), frames);
        double um = median(updatetimes.data(), frames);
        printf("%s %s: settled after %d updates at %d nodes (%d atlas tiles); %d triangles a frame\n", pathname,
               v.name, updates, nodes, planet.atlas.used, triangles);
        printf("%s %s: planet frame %.2f ms, the same triangles from one buffer %.2f ms; ratio %.2f; "
               "update %.2f ms; medians of %d frames\n",
               pathname, v.name, pm, rm, pm / rm, um, frames);
    }

    // flying in: an update and a drawing every frame, the updates timed
    double building = 0;
    int built = 0, moving = 240;
    for(int i = 0; i < moving; i++)
    {
        float t = float(i) / moving;
        float distance = planet.radius + 1800 * (1 - t) + 40 * t;
        vec3 dir = vec3(-cosf(t * 1.5f), -sinf(t * 1.5f), 0.3f);
        dir.makeunit();
        vec3 at = centre + dir * distance;
        look(at, centre, vec3(0, 0, 1));
        clearframe();
        double start = nowms();
        update(bodies, at, light);
        building += nowms() - start;
        built += planet.nodescreated;
        drawplanetbodies(bodies, shading);
        SDL_GL_SwapBuffers();
    }
    printf("%s: flying in over %d frames: %d nodes built in %.0f ms of updates, %.0f node builds a second\n", pathname,
           moving, built, building, built / (building / 1000));

    deleteplanetbodies(bodies);
    curplanetlog = nullptr;
    log.close();
    unlink((std::string(home) + "/Planet_Quad.log").c_str());
    rmdir(home);
    SDL_Quit();
    return 0;
}
