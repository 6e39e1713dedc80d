// Models in a world drawn by the engine's own passes on Mesa's software
// renderer: a child process opens a GL window (with a stencil buffer), builds
// a small world in code (the ground of an empty map, a wall, a pit), puts
// the generated character in it and draws frames as the frame driver does:
// visibility, the world pass, then the map-model pass or drawmodel.  It
// reports draw calls, queries and pixel counts as "key value" lines.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "engine/core/core.h"
#include "engine/core/script.h"
#include "engine/geometry/geometry.h"
#include "engine/models/models.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
    const int shotw = 320, shoth = 240, ground = 512;
    typedef std::vector<unsigned char> pixels;

    void put(const std::string &key, long value) { e2e::childput(key, value); }

    struct scene
    {
        leastmodule::engineentities ents;
        dynent camera;
        int modeldraws = 0, modelqueries = 0; // of the last frame's map-model pass
    };

    // an empty map's ground with the character in the map-model slot 0
    bool openworld(scene &s, int shaders)
    {
        if(!e2e::openrenderer(shotw, shoth, shaders, true)) return false;
        gameentities = &s.ents;
        cameraent = playerent = &s.camera;
        createemptymap(10, true, "");
        runscript("mapmodelreset; mmodel torma");
        return preloadmapmodel(0);
    }

    void setcubes(const ivec3 &lo, const ivec3 &hi, int grid, bool solid)
    {
        for(int z = lo.z; z < hi.z; z += grid)
            for(int y = lo.y; y < hi.y; y += grid)
                for(int x = lo.x; x < hi.x; x += grid) findcubeat(x, y, z, grid).setshape(solid ? cubesolidword : cubeemptyword);
    }

    void addmodel(scene &s, const vec3 &pos, int yaw)
    {
        s.ents.ents.append(newentity(false, pos, entmapmodel, yaw, 0, 0, 0));
    }

    void finishworld()
    {
        validatecubes(octroot, worldspan / 2);
        rebuildworldgeometry(true);
    }

    void lookfrom(scene &s, const vec3 &eye, float yaw, float pitch)
    {
        s.camera.pos = eye;
        s.camera.yaw = yaw;
        s.camera.pitch = pitch;
    }

    // the view and the world as the frame driver draws them; then what comes after
    template<class F> pixels frame(F after)
    {
        drawcallcount = texbatchcount = 0;
        extravertcount = 0;
        glViewport(0, 0, shotw, shoth);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glFogf(GL_FOG_START, 5000);
        glFogf(GL_FOG_END, 10000);
        float fovy = 75, aspect = float(shotw) / shoth;
        float fovx = 2 * atanf(tanf(fovy * float(M_PI) / 360) * aspect) * 180 / float(M_PI);
        setperspective(fovy, aspect, 2048, false, false, false);
        setcameraview();
        computevisibility(fovx, fovy);
        drawworldgeometry(0, false);
        after();
        pixels p(size_t(shotw) * shoth * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, shotw, shoth, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        SDL_GL_SwapBuffers();
        gameclock += 20;
        return p;
    }

    pixels mapmodelframe(scene &s)
    {
        return frame([&s] {
            int draws = drawcallcount, queries = queriesused();
            drawmapmodels();
            s.modeldraws = drawcallcount - draws;
            s.modelqueries = queriesused() - queries;
        });
    }

    // MODELWORLD_DUMP=folder keeps pictures to look at
    void dump(const std::string &name, const pixels &p)
    {
        e2e::dumpppm("MODELWORLD_DUMP", name + std::to_string(renderpath), shotw, shoth, p);
    }

    // the character's torso: blue well above red and green
    long bluepixels(const pixels &p)
    {
        long n = 0;
        for(size_t i = 0; i < p.size(); i += 3)
            if(p[i + 2] > p[i] + 40 && p[i + 2] > p[i + 1] + 20) n++;
        return n;
    }

    // -----------------------------------------------------------------------
    // Occlusion of map models behind a wall

    int occlusionbody()
    {
        scene s;
        if(!openworld(s, 0)) return 1;
        // a wall across the map, and beyond it three characters facing -x
        setcubes(ivec3(576, 0, ground), ivec3(640, 1024, 1024), 64, true);
        // all in one entity-list cube of 128: their link boxes reach a unit below their feet
        for(int i = 0; i < 3; i++) addmodel(s, vec3(720, 530 + 30 * i, ground + 1), 0);
        finishworld();
        put("oq", capocclusion);

        for(int oq : { 1, 0 })
        {
            std::string k = "oqmm" + std::to_string(oq) + ".";
            runscript(oq ? "oqmm 1" : "oqmm 0");
            lookfrom(s, vec3(400, 512, 530), 90, 0);
            for(int f = 0; f < 4; f++)
            {
                mapmodelframe(s);
                put(k + "hidden" + std::to_string(f) + ".draws", s.modeldraws);
                put(k + "hidden" + std::to_string(f) + ".queries", s.modelqueries);
            }
            // past the wall the characters stand 60 ahead
            lookfrom(s, vec3(660, 560, 530), 90, 0);
            for(int f = 0; f < 2; f++)
            {
                pixels p = mapmodelframe(s);
                dump(k + "inview" + std::to_string(f), p);
                put(k + "inview" + std::to_string(f) + ".draws", s.modeldraws);
                put(k + "inview" + std::to_string(f) + ".blue", bluepixels(p));
            }
        }
        return 0;
    }

    // -----------------------------------------------------------------------
    // Planar shadows

    struct shadowcase
    {
        vec3 pos;
        int anim, basetime;
        int flags = 0;
    };
    typedef std::vector<shadowcase> shadowscene;

    pixels shadowframe(const shadowscene &models)
    {
        return frame([&] {
            for(const shadowcase &m : models)
                drawmodel(nullptr, "torma", m.anim, m.pos, 90, 0, m.flags, nullptr, nullptr, m.basetime);
        });
    }
    // the same models, the chosen ones (bit i for model i) casting shadows
    pixels shadowframe(shadowscene models, int casting)
    {
        for(size_t i = 0; i < models.size(); i++) models[i].flags = casting & (1 << i) ? shadowbyscene : 0;
        return shadowframe(models);
    }

    // pixels darker than in the reference by more than the margin, and the darkest ratio of them
    long darkened(const pixels &p, const pixels &ref, int margin = 20)
    {
        long n = 0;
        for(size_t i = 0; i < p.size(); i += 3)
            if(ref[i] + ref[i + 1] + ref[i + 2] - (p[i] + p[i + 1] + p[i + 2]) > 3 * margin) n++;
        return n;
    }
    // how much darker in all, in units of one channel of one pixel
    long darkening(const pixels &p, const pixels &ref)
    {
        long sum = 0;
        for(size_t i = 0; i < p.size(); i++)
            if(p[i] < ref[i]) sum += ref[i] - p[i];
        return sum;
    }
    // pixels darkened in both a and b (against ref) that come out darker still in both
    long darkenedtwice(const pixels &both, const pixels &a, const pixels &b, const pixels &ref, long &overlap)
    {
        long n = 0;
        overlap = 0;
        for(size_t i = 0; i < ref.size(); i += 3)
        {
            int r = ref[i] + ref[i + 1] + ref[i + 2], x = a[i] + a[i + 1] + a[i + 2], y = b[i] + b[i + 1] + b[i + 2];
            int z = both[i] + both[i + 1] + both[i + 2];
            if(r - x <= 60 || r - y <= 60) continue;
            overlap++;
            if(z < std::min(x, y) - 12) n++;
        }
        return n;
    }

    int shadowbody(int shaders)
    {
        scene s;
        if(!openworld(s, shaders)) return 1;
        // a pit down to the bottom of the world
        setcubes(ivec3(768, 448, 0), ivec3(896, 576, ground), 64, false);
        finishworld();
        put("stencil", capstencil);
        put("path", renderpath);
        // the probe turns shadow maps on where shaders can draw them
        shadowmap = 0;
        gameclock = 5000;
        shadowscene one = { { vec3(600, 512, ground + 8), 2 | animloop, 0 } };
        lookfrom(s, vec3(560, 512, ground + 70), 90, -50);
        pixels plain = shadowframe(one, 0), shadowed = shadowframe(one, 1);
        dump("plain", plain);
        dump("shadowed", shadowed);
        put("shadow.darkened", darkened(shadowed, plain));
        put("shadow.models", bluepixels(shadowed) > 0 ? 1 : 0);

        // seen from below the floor plane there is none
        lookfrom(s, vec3(560, 512, ground - 4), 90, 10);
        put("below.darkened", darkened(shadowframe(one, 1), shadowframe(one, 0)));

        // over the pit there is no floor to fall on
        shadowscene pit = { { vec3(830, 512, ground + 8), 2 | animloop, 0 } };
        lookfrom(s, vec3(790, 512, ground + 70), 90, -50);
        put("pit.darkened", darkened(shadowframe(pit, 1), shadowframe(pit, 0)));

        // two shadows side by side overlap; the overlap is darkened once
        lookfrom(s, vec3(560, 512, ground + 70), 90, -50);
        shadowscene both = { { vec3(600, 509, ground + 8), 2 | animloop, 0 }, { vec3(600, 516, ground + 8), 2 | animloop, 0 } };
        for(int bound : { 1, 0 })
        {
            runscript(bound ? "bounddynshadows 1" : "bounddynshadows 0");
            long overlap = 0;
            pixels none = shadowframe(both, 0), left = shadowframe(both, 1), right = shadowframe(both, 2);
            long twice = darkenedtwice(shadowframe(both, 3), left, right, none, overlap);
            std::string k = "bound" + std::to_string(bound) + ".";
            put(k + "overlap", overlap);
            put(k + "twice", twice);
        }
        runscript("bounddynshadows 1");

        // a dying character's shadow fades out over a second
        for(int age : { 0, 500, 1000, 1500 })
        {
            // both frames at the same time, the same pose
            shadowscene dying = { { vec3(600, 512, ground + 8), 1, 10000 - age } };
            gameclock = 10000;
            pixels ref = shadowframe(dying, 0);
            gameclock = 10000;
            put("dying" + std::to_string(age), darkening(shadowframe(dying, 1), ref));
        }
        return 0;
    }
}

TEST(modelworld, mapmodelsbehindawall)
{
    e2e::childreport r = e2e::runglchild(occlusionbody);
    ASSERT_EQ(r.status, 0) << r.text();
    ASSERT_EQ(r.num("oq"), 1) << r.text();
    // the first frame draws all three inside their queries; from then on they
    // are hidden and only their boxes are queried
    EXPECT_EQ(r.num("oqmm1.hidden0.draws"), 3) << r.text();
    EXPECT_GT(r.num("oqmm1.hidden0.queries"), 0) << r.text();
    for(int f = 1; f < 4; f++)
    {
        std::string k = "oqmm1.hidden" + std::to_string(f);
        EXPECT_EQ(r.num(k + ".draws"), 0) << r.text();
        EXPECT_GT(r.num(k + ".queries"), 0) << r.text();
    }
    // in view they come back one frame later
    EXPECT_EQ(r.num("oqmm1.inview0.draws"), 0) << r.text();
    EXPECT_EQ(r.num("oqmm1.inview0.blue"), 0) << r.text();
    EXPECT_EQ(r.num("oqmm1.inview1.draws"), 3) << r.text();
    EXPECT_GT(r.num("oqmm1.inview1.blue"), 150) << r.text();
    // without map-model queries nothing is ever found hidden
    for(int f = 0; f < 4; f++)
    {
        std::string k = "oqmm0.hidden" + std::to_string(f);
        EXPECT_EQ(r.num(k + ".draws"), 3) << r.text();
        EXPECT_EQ(r.num(k + ".queries"), 0) << r.text();
    }
    EXPECT_EQ(r.num("oqmm0.inview0.draws"), 3) << r.text();
    EXPECT_GT(r.num("oqmm0.inview0.blue"), 150) << r.text();
}

TEST(modelworld, planarshadows)
{
    for(int shaders : { 0, 1 })
    {
        e2e::childreport r = e2e::runglchild([shaders] { return shadowbody(shaders); });
        SCOPED_TRACE(shaders ? "glsl" : "fixed");
        ASSERT_EQ(r.status, 0) << r.text();
        ASSERT_EQ(r.num("stencil"), 1) << r.text();
        EXPECT_EQ(r.num("shadow.models"), 1) << r.text();
        EXPECT_GT(r.num("shadow.darkened"), 150) << r.text();
        EXPECT_EQ(r.num("below.darkened"), 0) << r.text();
        EXPECT_EQ(r.num("pit.darkened"), 0) << r.text();
        // each pre-pass sets its box again, so only without it is an overlap darkened once
        EXPECT_GT(r.num("bound1.overlap"), 30) << r.text();
        EXPECT_GT(r.num("bound1.twice"), 0) << r.text();
        EXPECT_GT(r.num("bound0.overlap"), 30) << r.text();
        EXPECT_EQ(r.num("bound0.twice"), 0) << r.text();
        // half way the shadow is about half as dark
        EXPECT_GT(r.num("dying0"), 10000) << r.text();
        EXPECT_GT(r.num("dying500"), r.num("dying0") * 3 / 10) << r.text();
        EXPECT_LT(r.num("dying500"), r.num("dying0") * 7 / 10) << r.text();
        EXPECT_EQ(r.num("dying1000"), 0) << r.text();
        EXPECT_EQ(r.num("dying1500"), 0) << r.text();
    }
}
