// The planet of packages/planet/1.conf in view from space, 1024 x 768: once
// its quadtree has settled, 300 frames of the planet's drawing, beside 300
// frames of a plain drawing of the same number of triangles from one vertex
// buffer with one texture and the fixed-function light, covering the same
// sphere on the screen, in turns in the same process.  The planet's frames
// run twice, with its glFinish calls and with them skipped (glFinish is
// taken over here and counted).  Then the camera flies in towards the ground
// and the node builds are timed.
//   bench_planet_frame fixed|glsl [frames, default 300]   (under a display)
#include <SDL.h>
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vector>
#include <GL/glu.h>
#include "bench/benchclock.h"
#include "engine/render/render.h"
#include "engine/planet/bodyinternal.h"
#include "util/files.h"

// every glFinish of the program passes here: counted, and passed on or not
static int finishcalls = 0;
static bool passfinish = true;
static void (*realfinish)() = nullptr;

extern "C" void glFinish()
{
    finishcalls++;
    if(passfinish && realfinish) realfinish();
}

namespace
{
    enum { width = 1024, height = 768 };

    // the end of a timed drawing, whatever the planet's calls do
    void finishnow()
    {
        if(realfinish) realfinish();
    }

    void look(const vec3 &eye, const vec3 &at)
    {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(70, double(width) / height, 1, 8000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, 0, 0, 1);
    }

    void clearframe()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }

    // the same triangle count as one textured, lit sphere in a static buffer
    struct rawsphere
    {
        GLuint buffer = 0, texture = 0;
        int vertices = 0;

        void build(const vec3 &centre, float radius, int triangles)
        {
            int rings = int(sqrtf(triangles / 2.0f)) + 1, segments = (triangles + 2 * rings - 1) / (2 * rings);
            std::vector<float> v; // position, normal, texture coordinates
            auto put = [&](int ring, int seg) {
                float th = 3.14159f * ring / rings, ph = 6.28318f * seg / segments;
                vec3 n(sinf(th) * cosf(ph), sinf(th) * sinf(ph), cosf(th));
                vec3 p = centre + n * radius;
                float f[8] = {p.x, p.y, p.z, n.x, n.y, n.z, float(seg) / segments, float(ring) / rings};
                v.insert(v.end(), f, f + 8);
            };
            for(int r = 0; r < rings && vertices / 3 < triangles; r++)
                for(int s = 0; s < segments && vertices / 3 < triangles; s++)
                {
                    put(r, s), put(r + 1, s), put(r + 1, s + 1);
                    put(r, s), put(r + 1, s + 1), put(r, s + 1);
                    vertices += 6;
                }
            vertices = triangles * 3;
            v.resize(size_t(vertices) * 8);
            pglGenBuffersARB(1, &buffer);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            pglBufferDataARB(GL_ARRAY_BUFFER_ARB, v.size() * 4, v.data(), GL_STATIC_DRAW_ARB);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            std::vector<unsigned char> texels(256 * 256 * 3);
            for(size_t i = 0; i < texels.size(); i++) texels[i] = (unsigned char)(i * 13 % 251);
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        }

        void draw(const vec3 &light)
        {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            const float at[4] = {light.x, light.y, light.z, 1};
            glLightfv(GL_LIGHT0, GL_POSITION, at);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glVertexPointer(3, GL_FLOAT, 32, (const void *)0);
            glNormalPointer(GL_FLOAT, 32, (const void *)12);
            glTexCoordPointer(2, GL_FLOAT, 32, (const void *)24);
            glDrawArrays(GL_TRIANGLES, 0, vertices);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            glDisable(GL_LIGHTING);
            glDisable(GL_TEXTURE_2D);
        }
    };

    const float turn[4] = {0.5f, 0.3f, 0.1f, 0.1f};

    void update(planetbodies *b, const vec3 &eye, const float light[3])
    {
        const float cam[3] = {eye.x, eye.y, eye.z};
        updateplanetbodies(b, light, cam, turn, 1.25f, 16);
    }
}

int main(int argc, char **argv)
{
    realfinish = (void (*)())dlsym(RTLD_NEXT, "glFinish");
    if(!realfinish)
    {
        fprintf(stderr, "no glFinish of the GL library\n");
        return 1;
    }
    bool glsl = argc > 1 && !strcmp(argv[1], "glsl");
    int frames = argc > 2 ? atoi(argv[2]) : 300;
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
    FILE *f = fopen("packages/planet/1.conf", "r");
    if(!f)
    {
        fprintf(stderr, "run from the repository root: packages/planet/1.conf is missing\n");
        return 1;
    }
    props.load(f);
    fclose(f);
    props.setprefix("planet.1.");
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

    // in view from space, the light off to one side and behind the camera
    const vec3 centre = planet.position, eye = centre + vec3(-1500, -900, 500);
    const float light[3] = {centre.x - 3000, centre.y - 500, centre.z + 1000};
    look(eye, centre);
    int settle = 0;
    for(; settle < 400; settle++)
    {
        update(bodies, eye, light);
        if(planet.nodescreated == 0) break;
    }
    int nodes = 0;
    for(terrainnode *r : planet.roots)
    {
        std::vector<terrainnode *> todo = {r};
        while(!todo.empty())
        {
            terrainnode *n = todo.back();
            todo.pop_back();
            nodes++;
            for(terrainnode *c : n->children)
                if(c) todo.push_back(c);
        }
    }

    // a planet frame: the update the game runs every fifth of a second, then the drawing
    std::vector<double> planettimes, unfinished, updatetimes, rawtimes;
    int triangles = 0, finishes = 0;
    rawsphere raw;
    for(int i = 0; i < frames; i++)
    {
        for(int pass = 0; pass < 2; pass++)
        {
            passfinish = pass == 0;
            look(eye, centre);
            clearframe();
            finishnow();
            double start = nowms();
            update(bodies, eye, light);
            double drawn = nowms();
            finishcalls = 0;
            drawplanetbodies(bodies, shading);
            finishnow();
            double end = nowms();
            if(pass == 0)
            {
                finishes = finishcalls;
                updatetimes.push_back(drawn - start);
                planettimes.push_back(end - drawn);
            }
            else unfinished.push_back(end - drawn);
            triangles = planet.stats.triangles;
            SDL_GL_SwapBuffers();
        }
        passfinish = true;

        if(!raw.buffer) raw.build(centre, planet.radius, triangles);
        look(eye, centre);
        clearframe();
        finishnow();
        double start = nowms();
        raw.draw(vec3(light[0], light[1], light[2]));
        finishnow();
        rawtimes.push_back(nowms() - start);
        SDL_GL_SwapBuffers();
    }
    const char *name = glsl ? "glsl" : "fixed";
    double pm = median(planettimes.data(), frames), um = median(updatetimes.data(), frames);
    double nm = median(unfinished.data(), frames), rm = median(rawtimes.data(), frames);
    printf("%s: settled after %d updates at %d nodes (%d atlas tiles); %d triangles a frame\n", name, settle, nodes,
           planet.atlas.used, triangles);
    printf("%s: planet draw %.2f ms with its %d glFinish calls, %.2f ms without them (update %.2f ms); "
           "plain buffer %.2f ms (medians of %d frames); ratio %.2f, %.2f without the calls\n",
           name, pm, finishes, nm, um, rm, frames, pm / rm, nm / rm);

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
        look(at, centre);
        clearframe();
        double start = nowms();
        update(bodies, at, light);
        building += nowms() - start;
        built += planet.nodescreated;
        drawplanetbodies(bodies, shading);
        SDL_GL_SwapBuffers();
    }
    printf("%s: flying in over %d frames: %d nodes built in %.0f ms of updates, %.0f node builds a second\n", name,
           moving, built, building, built / (building / 1000));

    deleteplanetbodies(bodies);
    curplanetlog = nullptr;
    log.close();
    unlink((std::string(home) + "/Planet_Quad.log").c_str());
    rmdir(home);
    SDL_Quit();
    return 0;
}
