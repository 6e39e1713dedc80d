// Render targets, cube maps and environment maps on Mesa's software renderer.
// No script can reach them yet: the passes that refresh the targets and
// capture the probes (world geometry, glare, particles) are still stand-ins,
// and this Mesa cannot hide its framebuffer objects (hiding an always-on
// extension empties the whole always-on group from the string, multitexture
// included, and the probe falls back to the fixed path).  So a child process
// opens a GL window on the test display, sets the renderer up as start-up
// does, and drives the renderer's own code; the back-buffer path is taken by
// clearing capfbo after the probe.  The child reports "key value" lines.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/render/rendertarget.h"
#include "engine/geometry/shadowmapinternal.h"
#include "engine/render/envmap.h"
#include "engine/fx/captureinternal.h"
#include "engine/fx/skyinternal.h"
#include "engine/fx/explosioninternal.h"
#include "engine/render/camera.h"
#include "engine/physics/physics.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/fx/fx.h"
#include "engine/shell/shell.h"
#include "engine/driver/driver.h"

namespace
{
    std::string shotdir; // where the child writes its screenshots

    void put(const std::string &key, const std::string &value) { e2e::childput(key, value); }
    void put(const std::string &key, long value) { e2e::childput(key, value); }
    typedef e2e::childreport report;

    report ingl(void (*body)(), bool fbo)
    {
        shotdir = e2e::freshdir("tmrt");
        return e2e::runglchild([body, fbo] {
            // errors are reported
            consolecapture = [](int category, const char *text) {
                if(category & lineerror) put("error", text);
            };
            if(!e2e::openrenderer(640, 480, 1) || renderpath != pathglsl)
            {
                put("setup", "failed");
                return 1;
            }
            if(!fbo) capfbo = false;
            body();
            put("done", 1);
            return 0;
        });
    }

    // -----------------------------------------------------------------------
    // In the child

    std::string rgb(const unsigned char *p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }

    // texel x, y (rows as uploaded) of level 0 of a texture or cube face
    std::string texel(GLenum bindtarget, GLenum image, GLuint tex, int x, int y)
    {
        glBindTexture(bindtarget, tex);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(image, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(image, 0, GL_TEXTURE_HEIGHT, &h);
        if(x >= w || y >= h) return "outside";
        std::vector<unsigned char> px(size_t(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(image, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return rgb(&px[(size_t(y) * w + x) * 3]);
    }

    int levelwidth(GLenum bindtarget, GLenum image, GLuint tex)
    {
        glBindTexture(bindtarget, tex);
        GLint w = 0;
        glGetTexLevelParameteriv(image, 0, GL_TEXTURE_WIDTH, &w);
        return w;
    }

    void describe(const std::string &name, rendertarget &t)
    {
        put(name + ".colour", long(t.colourformat));
        put(name + ".depth", long(t.depthformat));
        put(name + ".size", std::to_string(t.texturew) + "x" + std::to_string(t.textureh));
        put(name + ".view", std::to_string(t.vieww) + "x" + std::to_string(t.viewh));
        if(capfbo)
        {
            pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.renderfb);
            put(name + ".complete", pglCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT ? 1 : 0);
            pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        }
        put(name + ".centre", texel(t.target, t.target, t.rendertex, t.vieww / 2, t.viewh / 2));
    }

    // the HUD's space in window pixels over a known background
    void hudview()
    {
        glViewport(0, 0, scr_w, scr_h);
        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, scr_w, scr_h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_FOG);
    }

    // screenshots go under the home, as the game's own do
    void shot(const char *name)
    {
        sethomepath(shotdir.c_str());
        screenshot(name);
        sethomepath("");
    }

    // a white square over -0.25..0.25 of a black target, marked in its box and tiles
    struct squaretarget : rendertarget
    {
        bool swaps;
        explicit squaretarget(bool swaps) : rendertarget("square"), swaps(swaps) {}
        const GLenum *colourformatlist() const override
        {
            static const GLenum formats[] = { GL_RGBA, 0 };
            return formats;
        }
        bool swapsafterblur() const override { return swaps; }
        bool preparecontent() override
        {
            growscissor(-0.25f, -0.25f, 0.25f, 0.25f);
            markblurtiles(blurtiles, 12, 12, 19, 19);
            return true;
        }
        void clearcontent() override
        {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        bool drawcontent() override
        {
            shader::activate(stdshaders[stdnotexture]);
            glDisable(GL_CULL_FACE);
            glDisable(GL_TEXTURE_2D);
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glColor3f(1, 1, 1);
            glBegin(GL_QUADS);
            glVertex2f(-0.25f, -0.25f);
            glVertex2f(0.25f, -0.25f);
            glVertex2f(0.25f, 0.25f);
            glVertex2f(-0.25f, 0.25f);
            glEnd();
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glEnable(GL_CULL_FACE);
            return true;
        }
    };

    void describesquare(const std::string &name, squaretarget &t)
    {
        put(name + ".centre", texel(GL_TEXTURE_2D, GL_TEXTURE_2D, t.rendertex, 32, 32));
        put(name + ".edge", texel(GL_TEXTURE_2D, GL_TEXTURE_2D, t.rendertex, 24, 32));
        put(name + ".outside", texel(GL_TEXTURE_2D, GL_TEXTURE_2D, t.rendertex, 4, 32));
    }

    // Every target refreshed once, and the debug views of two of them.
    void refreshtargets()
    {
        static dynent camera;
        camera.pos = vec3(512, 512, 512);
        camera.yaw = 0;
        cameraent = &camera;

        static depthfxtexture depthfx;
        debugdepthfx = 1; // drawn without particles: white
        depthfx.refresh(128, 128, 1, 0.5f);
        describe("depthfx", depthfx);

        static glaretexture glare;
        skyboxglare = 0; // a black clear
        glare.refresh(256, 256, 2, 1);
        describe("glare", glare);

        shadowmap = 1;
        drawshadowmap();
        describe("shadow", shadowmaptarget);

        squaretarget square(false);
        square.refresh(64, 64, 2, 1);
        describesquare("square", square);

        hudview();
        depthfx.showdebug();
        shot("depthfx.bmp");
        hudview();
        square.showdebug();
        shot("square.bmp");

        // a caster registered after the fact shows the overlay over the black map
        hudview();
        vec3 ahead;
        yawpitchdir(camera.yaw, camera.pitch, 1, 0, ahead);
        put("caster", markshadowcaster(camera.pos + ahead * float(shadowmapradius), 16, 8) ? 1 : 0);
        const rendertarget &sm = shadowmaptarget;
        put("caster.box", std::to_string(sm.scissorx1) + " " + std::to_string(sm.scissory1) + " " +
                              std::to_string(sm.scissorx2) + " " + std::to_string(sm.scissory2));
        shadowmaptarget.showdebug();
        shot("shadow.bmp");
    }

    void blurandswap()
    {
        rtsharefb = 0; // each texture with its own framebuffer
        squaretarget square(true);
        put("before", std::to_string(square.rendertex) + " " + std::to_string(square.blurtex));
        for(int i = 0; i < 2; i++)
        {
            square.refresh(64, 64, 2, 1);
            put("names" + std::to_string(i), std::to_string(square.rendertex) + " " + std::to_string(square.blurtex) + " " +
                                                  std::to_string(square.renderfb) + " " + std::to_string(square.blurfb));
            describesquare("swap" + std::to_string(i), square);
        }
        // a share of one framebuffer keeps the names of the buffers
        rtsharefb = 1;
        squaretarget shared(true);
        shared.refresh(64, 64, 2, 1);
        put("shared.fb", std::to_string(shared.renderfb) + " " + std::to_string(shared.blurfb));
        describesquare("shared", shared);
    }

    const char *const cubepattern = "packages/skybox/cubetest_*.png";

    // where the white marker of a side ended up in a cube face
    std::string findmarker(GLenum bindtarget, GLenum image, GLuint tex)
    {
        glBindTexture(bindtarget, tex);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(image, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(image, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<unsigned char> px(size_t(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(image, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        std::string at;
        for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
        {
            const unsigned char *p = &px[(size_t(y) * w + x) * 3];
            if(p[0] > 240 && p[1] > 240 && p[2] > 240) at += (at.empty() ? "" : ",") + std::to_string(x) + " " + std::to_string(y);
        }
        return at;
    }

    void cubemaps()
    {
        gltexture *t = loadcubemap(nullptr, cubepattern, false, true);
        if(!t) return;
        put("cube.kind", t->texkind);
        put("cube.size", std::to_string(t->texw) + "x" + std::to_string(t->texh) + " " + std::to_string(t->imagew));
        put("cube.again", loadcubemap(nullptr, cubepattern, false, true) == t ? 1 : 0);
        put("envmap.same", envmapfromfiles("skybox/cubetest", false, true) == t ? 1 : 0);
        put("envmap.missing", envmapfromfiles("skybox/nothing", false, true) ? 1 : 0);
        for(int i = 0; i < cubesides; i++)
        {
            const cubemapside &s = cubemapsides[i];
            put(std::string("cube.") + s.suffix, findmarker(GL_TEXTURE_CUBE_MAP_ARB, s.target, t->texid));
            put(std::string("cube.") + s.suffix + ".colour", texel(GL_TEXTURE_CUBE_MAP_ARB, s.target, t->texid, 8, 8));
        }

        // the sky box as a cube map, no larger than its pictures
        for(int i = 0; i < cubesides; i++)
        {
            fixedstring file;
            cubemapsidefile(cubepattern, i, file);
            skytextures[i] = texturebyname(file, clamps | clampt, true, true);
        }
        GLuint sky = buildskycubetex(64);
        put("sky.size", levelwidth(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, sky));
        put("sky.lf", findmarker(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB, sky));
        glDeleteTextures(1, &sky);

        // two probes, outside the world so that no material is met
        dynarray<mapentity *> &ents = mapentities();
        auto add = [&](int a0, int a1, const vec3 &pos) {
            mapentity *e = new mapentity;
            e->entkind = entenvmap;
            e->entattrs[0] = (int16_t)a0;
            e->entattrs[1] = (int16_t)a1;
            e->entpos = pos;
            ents.append(e);
        };
        add(0, 12, vec3(-100, -100, -100));
        add(20000, 2, vec3(-300, -100, -100));
        maxtexsize = 0;
        collectenvmaps();
        put("probes", envprobes.length);
        put("sky.collected", levelwidth(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, skycubetex));
        for(int i = 0; i < envprobes.length; i++)
        {
            envprobe &p = envprobes[i];
            // as the geometry rebuild stores them; the sky covers the back buffer's colour
            glViewport(0, 0, scr_w, scr_h);
            glClearColor(1, 0.5f, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            p.texture = captureenvmap(p.position, p.size ? p.size : envmapsize);
            std::string k = "probe" + std::to_string(i);
            put(k + ".radius", p.radius);
            put(k + ".size", p.size);
            for(int s = 0; s < cubesides; s++)
                put(k + ".face", levelwidth(GL_TEXTURE_CUBE_MAP_ARB, cubemapsides[s].target, p.texture));
            put(k + ".colour", texel(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB, p.texture, 0, 0));
        }
        put("nearest", nearestenvmap(vec3(-110, -100, -100)));
        put("nearest.far", nearestenvmap(vec3(-300, 5000, -100)));
        put("index", envmaptexbyindex(4) == envprobes[1].texture && envprobes[1].texture ? 1 : 0);
        // the GL reset: the cube textures go, the probes stay for the rebuild
        GLuint captured = envprobes[0].texture, collected = skycubetex;
        freeenvmaps();
        put("reset", std::to_string(envprobes.length) + " " + std::to_string(envmaptexbyindex(3)) + " " +
                         std::to_string(glIsTexture(captured)) + " " + std::to_string(glIsTexture(collected)));
    }

    void expectnear(const std::string &got, int r, int g, int b, int tol, const std::string &what)
    {
        int gr = -1, gg = -1, gb = -1;
        sscanf(got.c_str(), "%d %d %d", &gr, &gg, &gb);
        EXPECT_TRUE(abs(gr - r) <= tol && abs(gg - g) <= tol && abs(gb - b) <= tol) << what << ": " << got;
    }

    // the debug square of a 640 x 480 window: c = 240 wide, a = 180 high
    enum { debugw = 240, debugh = 180 };

    void expecttargets(const report &r, bool fbo)
    {
        ASSERT_EQ(r.status, 0) << r.text();
        EXPECT_EQ(r.all("error"), "");
        EXPECT_EQ(r.num("depthfx.colour"), GL_RGBA);
        EXPECT_EQ(r.num("glare.colour"), GL_RGB);
        EXPECT_EQ(r.num("shadow.colour"), GL_RGBA);
        for(const char *t : { "depthfx", "glare", "shadow" })
        {
            std::string k = t;
            if(fbo)
            {
                EXPECT_EQ(r.num(k + ".depth"), GL_DEPTH_COMPONENT24) << k;
                EXPECT_EQ(r[k + ".complete"], "1") << k;
            }
            else EXPECT_EQ(r.num(k + ".depth"), 0) << k; // the back buffer has its own
        }
        EXPECT_EQ(r["depthfx.size"], "128x128");
        EXPECT_EQ(r["glare.size"], "256x256");
        // without framebuffers the map must fit the 480 rows of the window
        EXPECT_EQ(r["shadow.size"], fbo ? "512x512" : "512x256");
        // without framebuffers a target that drew nothing is not copied: only the
        // glare and the square have content there
        if(fbo)
        {
            expectnear(r["depthfx.centre"], 255, 255, 255, 0, "depth effect cleared to far");
            expectnear(r["shadow.centre"], 0, 0, 0, 0, "no casters drawn");
        }
        expectnear(r["glare.centre"], 0, 0, 0, 0, "nothing glows");
        expectnear(r["square.centre"], 255, 255, 255, 1, "inside the square");
        int edge = atoi(r["square.edge"].c_str());
        EXPECT_TRUE(edge > 20 && edge < 235) << "the blur softens the square's edge: " << r["square.edge"];
        expectnear(r["square.outside"], 0, 0, 0, 0, "outside the box nothing is blurred");

        const int background[3] = { 64, 128, 191 };
        if(fbo)
        {
            e2e::image depthfx = e2e::readbmp(shotdir + "/depthfx.bmp");
            ASSERT_TRUE(depthfx.valid());
            EXPECT_GT(depthfx.coverage(2, 2, debugw - 2, debugh - 2, 255, 255, 255), 0.99) << "the depth effect's view";
            EXPECT_GT(depthfx.coverage(debugw + 2, 2, 630, 470, background[0], background[1], background[2]), 0.99);
            EXPECT_GT(depthfx.coverage(2, debugh + 2, debugw, 470, background[0], background[1], background[2]), 0.99);
        }
        // the square's view: white in the middle, black at the corners, the window beside it
        e2e::image square = e2e::readbmp(shotdir + "/square.bmp");
        ASSERT_TRUE(square.valid());
        EXPECT_GT(square.coverage(debugw / 2 - 10, debugh / 2 - 10, debugw / 2 + 10, debugh / 2 + 10, 255, 255, 255), 0.99);
        EXPECT_GT(square.coverage(2, 2, 30, 30, 0, 0, 0), 0.99);
        EXPECT_GT(square.coverage(debugw + 2, 2, 630, 470, background[0], background[1], background[2]), 0.99);

        EXPECT_EQ(r["caster"], "1");
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        sscanf(r["caster.box"].c_str(), "%f %f %f %f", &x1, &y1, &x2, &y2);
        // not flipped: the map's bottom row is the view's top
        int bx = int((x1 + x2) / 4 * debugw + debugw / 2), by = int((y1 + y2) / 4 * debugh + debugh / 2);
        e2e::image shadow = e2e::readbmp(shotdir + "/shadow.bmp");
        ASSERT_TRUE(shadow.valid());
        // the overlay writes red and blue only: green is the map's
        const unsigned char *p = shadow.at(bx, by);
        EXPECT_TRUE(p[0] == 255 && abs(p[2] - 128) <= 1) << "box in red, tile in blue at " << bx << " " << by;
        if(fbo)
        {
            EXPECT_TRUE(shadow.near(3, 3, 0, 0, 0)) << "the black map where nothing was marked";
        }
        EXPECT_TRUE(shadow.near(debugw + 5, 5, background[0], background[1], background[2]));
    }
}

TEST(rendertargets, framebuffersarecompleteanddebugviewsshowthem)
{
    expecttargets(ingl(refreshtargets, true), true);
}

TEST(rendertargets, backbufferpath)
{
    expecttargets(ingl(refreshtargets, false), false);
}

TEST(rendertargets, swappingtargetkeepsitsblurinrendertex)
{
    report r = ingl(blurandswap, true);
    ASSERT_EQ(r.status, 0) << r.text();
    EXPECT_EQ(r.all("error"), "");
    // the first refresh makes the blur texture and exchanges the two; the next exchanges them back
    unsigned t0, b0, f0, g0, t1, b1, f1, g1;
    ASSERT_EQ(sscanf(r["names0"].c_str(), "%u %u %u %u", &t0, &b0, &f0, &g0), 4);
    ASSERT_EQ(sscanf(r["names1"].c_str(), "%u %u %u %u", &t1, &b1, &f1, &g1), 4);
    EXPECT_NE(t0, 0u);
    EXPECT_NE(b0, 0u);
    EXPECT_EQ(t1, b0);
    EXPECT_EQ(b1, t0);
    EXPECT_EQ(f1, g0) << "each texture keeps its own framebuffer";
    EXPECT_EQ(g1, f0);
    for(const char *k : { "swap0", "swap1", "shared" })
    {
        std::string s = k;
        expectnear(r[s + ".centre"], 255, 255, 255, 1, s);
        int edge = atoi(r[s + ".edge"].c_str());
        EXPECT_TRUE(edge > 20 && edge < 235) << s << " edge " << r[s + ".edge"];
        expectnear(r[s + ".outside"], 0, 0, 0, 0, s);
    }
    unsigned sf = 1, sg = 1;
    sscanf(r["shared.fb"].c_str(), "%u %u", &sf, &sg);
    EXPECT_NE(sf, 0u);
    EXPECT_EQ(sg, 0u) << "one framebuffer serves both textures";
}

TEST(envmaps, cubemapsskyandprobes)
{
    report r = ingl(cubemaps, true);
    ASSERT_EQ(r.status, 0) << r.text();
    EXPECT_EQ(r["cube.kind"], "3");
    EXPECT_EQ(r["cube.size"], "16x16 16");
    EXPECT_EQ(r["cube.again"], "1");
    EXPECT_EQ(r["envmap.same"], "1") << "the name finds the png set";
    EXPECT_EQ(r["envmap.missing"], "0");
    EXPECT_EQ(r.all("error"), "could not load envmap skybox/nothing");
    // the marker sits at column 1 of the top row of every picture; each side turns it its own way
    EXPECT_EQ(r["cube.lf"], "15 14");
    EXPECT_EQ(r["cube.rt"], "0 1");
    EXPECT_EQ(r["cube.ft"], "14 0");
    EXPECT_EQ(r["cube.bk"], "1 15");
    EXPECT_EQ(r["cube.dn"], "0 1");
    EXPECT_EQ(r["cube.up"], "0 1");
    expectnear(r["cube.lf.colour"], 160, 40, 40, 0, "lf");
    expectnear(r["cube.up.colour"], 160, 40, 160, 0, "up");
    EXPECT_EQ(r["sky.size"], "16") << "no larger than the sky's pictures";
    EXPECT_EQ(r["sky.lf"], "15 14");
    EXPECT_EQ(r["sky.collected"], "16");
    // entity attributes 0, 12 and 20000, 2 on a 640 x 480 window with aaenvmap 2
    EXPECT_EQ(r["probes"], "2");
    EXPECT_EQ(r["probe0.radius"], "128");
    EXPECT_EQ(r["probe0.size"], "9");
    EXPECT_EQ(r.all("probe0.face"), "256|256|256|256|256|256") << "2^11 halved to fit 480, 2^9 lowered to it";
    EXPECT_EQ(r["probe1.radius"], "10000");
    EXPECT_EQ(r["probe1.size"], "4");
    EXPECT_EQ(r.all("probe1.face"), "16|16|16|16|16|16");
    // outside the world the capture draws the whole sky: its up side looks down on +z
    expectnear(r["probe0.colour"], 160, 40, 160, 8, "the sky's up side");
    EXPECT_EQ(r["nearest"], "3");
    EXPECT_EQ(r["nearest.far"], "4") << "only the second probe reaches that far";
    EXPECT_EQ(r["index"], "1");
    EXPECT_EQ(r["reset"], "2 0 0 0");
}

// In the game itself: on the GLSL path the world pass renders the shadow map and
// its debug view covers the top-left corner of the frame.
TEST(rendertargets, shadowmapdebugviewinthegame)
{
    std::string home = e2e::freshdir("tmsm");
    const char *shot = "sleep 500 [screenshot frame.bmp; quit]";
    e2e::runresult plain = e2e::rungame(std::string("consize 0; shadowmap 1; ") + shot, { "-f1", "-w640", "-h480" }, home);
    ASSERT_EQ(plain.status, 0) << plain.out;
    e2e::image without = e2e::readbmp(home + "/frame.bmp");
    e2e::runresult debug = e2e::rungame(std::string("consize 0; shadowmap 1; debugsm 1; ") + shot, { "-f1", "-w640", "-h480" }, home);
    ASSERT_EQ(debug.status, 0) << debug.out;
    e2e::image with = e2e::readbmp(home + "/frame.bmp");
    ASSERT_TRUE(without.valid() && with.valid());
    // nothing casts a shadow yet, so the view shows the cleared map: black
    EXPECT_GT(with.coverage(10, 10, 200, 150, 0, 0, 0, 4), 0.95);
    EXPECT_LT(without.coverage(10, 10, 200, 150, 0, 0, 0, 4), 0.05);
}
