// Water, lava and glass on screen, on the fixed-function and GLSL paths.
//
// materialdrawing: the material code on a real GL window: a small world with a
// waterfall, a lava pool and a glass pane is collected, merged and annotated,
// laid into a vertex array of the visible list by hand (as the geometry builder
// and the visibility pass will), and drawn with drawmaterials.
//
// materialmap: the same scene as a map loaded by the game, screenshot through
// its own frame; it needs the world renderer to draw the ground around it.
#include <gtest/gtest.h>
#include <SDL.h>
#include <GL/glu.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include "harness.h"
#include "mapscene.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/render/camera.h"
#include "engine/render/fog.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

using namespace e2e;

namespace
{
    const int shotw = 320, shoth = 240;
    const int ground = 512;

    // the scene, facing +x towards a camera east of it
    const ivec3 fallcorner(432, 448, ground), fallsize(16, 32, 48);  // water standing on the ground
    const ivec3 glasscorner(432, 528, ground), glasssize(16, 32, 48); // a glass pane
    const ivec3 lavacorner(448, 480, ground - 16), lavasize(64, 48, 16); // a lava pool in the ground
    const ivec3 clipcorner(432, 480, ground + 64), clipsize(16, 48, 16);  // a clip volume in the air
    const vec3 camerapos(600, 504, 540);
    const float camerayaw = 270, camerapitch = -10;

    // where each surface's middle lies, in world units
    vec3 fallcentre() { return vec3(448, 464, ground + 24); }
    vec3 glasscentre() { return vec3(448, 544, ground + 24); }
    vec3 lavacentre() { return vec3(480, 504, ground); }
    vec3 clipcentre() { return vec3(448, 504, ground + 72); }

    // the scene into the current octree, whose lower half is solid ground
    void buildscene()
    {
        fillmaterial(fallcorner, fallsize, materialwater);
        fillmaterial(glasscorner, glasssize, materialglass | materialclip);
        fillmaterial(lavacorner, lavasize, materiallava | materialdeath);
        fillmaterial(clipcorner, clipsize, materialclip);
        validatecubes(octroot, worldspan / 2);
    }

    // the material faces of every leaf, as the geometry builder collects them
    void collectall(cube *c, const ivec3 &o, int size, dynarray<matface> &faces)
    {
        for(int i = 0; i < 8; i++)
        {
            ivec3 co = childorigin(o, i, size);
            if(c[i].subcubes) collectall(c[i].subcubes, co, size / 2, faces);
            else if(cubematerial(c[i]))
            {
                uint8_t vis = 0, mask = 0;
                collectmatfaces(c[i], co.x, co.y, co.z, size, faces, vis, mask);
            }
        }
    }

    bool writebmp(const char *name, int w, int h)
    {
        unsigned char *pixels = new unsigned char[w * h * 3];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
        bool ok = false;
        if(s)
        {
            for(int y = 0; y < h; y++)
                memcpy((unsigned char *)s->pixels + y * s->pitch, pixels + (h - 1 - y) * w * 3, w * 3);
            ok = SDL_SaveBMP(s, name) == 0;
            SDL_FreeSurface(s);
        }
        delete[] pixels;
        return ok;
    }

    // window coordinates (top row 0) of a world point in the current view
    bool project(const vec3 &p, int &x, int &y)
    {
        GLdouble mv[16], pr[16], wx, wy, wz;
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        if(!gluProject(p.x, p.y, p.z, mv, pr, vp, &wx, &wy, &wz) || wz < 0 || wz > 1) return false;
        x = int(wx);
        y = vp[3] - 1 - int(wy);
        return x >= 0 && y >= 0 && x < vp[2] && y < vp[3];
    }

    // The child's work: a window, the render path, the standard shaders and the
    // material slots as the game sets them up, then one frame of materials.
    int drawinchild(int path, const std::string &dir)
    {
        if(chdir(sourcedir().c_str())) return 10;
        setenv("DISPLAY", display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // the assembly path: Mesa without its GLSL extensions
        if(path == pathassembly) setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_shader -GL_ARB_fragment_shader", 1);
        if(SDL_Init(SDL_INIT_VIDEO) < 0) return 11;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if(!SDL_SetVideoMode(shotw, shoth, 0, SDL_OPENGL)) return 12;
        shaders = path == pathfixed ? 0 : 1;
        probeglextensions();
        setupgl(shotw, shoth, 0, 24, 0);
        if(renderpath != path) return 13;
        placeholdertex = texturebyname("data/notexture.png", 0, true, true);
        loadstdshaders();
        if(!runscriptfile("data/default_map_settings.cfg")) return 14;

        freecubearray(octroot);
        worldbits = 10;
        worldspan = 1024;
        octroot = alloccubes(cubeemptyword);
        for(int i = 0; i < 4; i++) octroot[i].setshape(cubesolidword);
        buildscene();

        dynarray<matface> faces;
        collectall(octroot, ivec3(0, 0, 0), worldspan / 2, faces);
        faces.shrink(mergematfaces(faces.data, faces.length));
        vertexarray *va = new vertexarray();
        va->matsurfaces = new matface[faces.length];
        for(int i = 0; i < faces.length; i++) va->matsurfaces[i] = faces[i];
        va->matsurfcount = faces.length;
        va->cellorigin = ivec3(0, 0, 0);
        va->cellsize = worldspan;
        vertexarrays.append(va);
        prepvamaterials(0, 0);
        visiblehead = va;

        dynent camera;
        camera.pos = camerapos;
        camera.yaw = camerayaw;
        camera.pitch = camerapitch;
        playerent = cameraent = &camera;

        applyfog(materialair, 1, materialair);
        setperspective(60, float(shotw) / shoth, 2 * worldspan, false, false, false);
        setcameraview();
        glEnable(GL_TEXTURE_2D);
        glClearColor(0.5f, 0.5f, 0.5f, 1);

        FILE *f = fopen((dir + "/points.txt").c_str(), "w");
        if(!f) return 15;
        struct { const char *name; vec3 p; } points[] = {
            {"fall", fallcentre()}, {"glass", glasscentre()}, {"lava", lavacentre()}, {"clip", clipcentre()}};
        for(auto &p : points)
        {
            int x = -1, y = -1;
            project(p.p, x, y);
            fprintf(f, "%s %d %d\n", p.name, x, y);
        }
        // the frame, then the same in edit mode with the material overlays
        for(int edit = 0; edit < 2; edit++)
        {
            ineditmode = edit != 0;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawmaterials();
            fprintf(f, "glerror %d\n", int(glGetError()));
            if(!writebmp((dir + (edit ? "/editmode.bmp" : "/materials.bmp")).c_str(), shotw, shoth)) return 16;
        }
        fclose(f);
        SDL_Quit();
        return 0;
    }

    struct scenepoints
    {
        int fallx = -1, fally = -1, glassx = -1, glassy = -1, lavax = -1, lavay = -1, clipx = -1, clipy = -1;
        int glerrors = 0, frames = 0;

        bool read(const std::string &path)
        {
            FILE *f = fopen(path.c_str(), "r");
            if(!f) return false;
            char name[32];
            int x, y;
            while(fscanf(f, "%31s %d", name, &x) == 2)
            {
                if(!strcmp(name, "glerror")) { frames++; if(x) glerrors++; continue; }
                if(fscanf(f, "%d", &y) != 1) break;
                if(!strcmp(name, "fall")) { fallx = x; fally = y; }
                else if(!strcmp(name, "glass")) { glassx = x; glassy = y; }
                else if(!strcmp(name, "lava")) { lavax = x; lavay = y; }
                else if(!strcmp(name, "clip")) { clipx = x; clipy = y; }
            }
            fclose(f);
            return true;
        }
    };

    // mean colour of the 5 x 5 pixels around a point
    void meancolour(const image &img, int x, int y, int rgb[3])
    {
        int sum[3] = {0, 0, 0}, n = 0;
        for(int dy = -2; dy <= 2; dy++)
            for(int dx = -2; dx <= 2; dx++)
            {
                int px = x + dx, py = y + dy;
                if(px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
                const unsigned char *p = img.at(px, py);
                for(int k = 0; k < 3; k++) sum[k] += p[k];
                n++;
            }
        for(int k = 0; k < 3; k++) rgb[k] = n ? sum[k] / n : 0;
    }

    int difference(const int a[3], const int b[3]) { return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]); }

    const char *pathname(int path)
    {
        return path == pathfixed ? "fixed-function" : (path == pathassembly ? "assembly" : "GLSL");
    }

    void checkmaterialscene(int path)
    {
        std::string dir = freshdir("tmmat");
        display(); // the child finds the display already chosen
        int status = inchild([&] { return drawinchild(path, dir); });
        ASSERT_EQ(status, 0) << "the drawing child failed at step " << status;
        scenepoints pts;
        ASSERT_TRUE(pts.read(dir + "/points.txt"));
        EXPECT_EQ(pts.frames, 2);
        EXPECT_EQ(pts.glerrors, 0);
        image img = readbmp(dir + "/materials.bmp");
        ASSERT_TRUE(img.valid());
        printf("materials drawn on the %s path: %s/materials.bmp\n", pathname(path), dir.c_str());
        int background[3], fall[3], glass[3], lava[3], clip[3];
        // top left: only the grey the frame was cleared to
        meancolour(img, 4, 4, background);
        const int grey[3] = {128, 128, 128};
        EXPECT_LE(difference(background, grey), 6);
        ASSERT_GE(pts.fallx, 0);
        ASSERT_GE(pts.glassx, 0);
        ASSERT_GE(pts.lavax, 0);
        ASSERT_GE(pts.clipx, 0);
        meancolour(img, pts.fallx, pts.fally, fall);
        meancolour(img, pts.glassx, pts.glassy, glass);
        meancolour(img, pts.lavax, pts.lavay, lava);
        meancolour(img, pts.clipx, pts.clipy, clip);
        // lava glows red-orange
        EXPECT_GT(lava[0], 140) << lava[0] << " " << lava[1] << " " << lava[2];
        EXPECT_GT(lava[0], lava[2] + 60) << lava[0] << " " << lava[1] << " " << lava[2];
        // the waterfall takes the water's blue-green over the grey
        EXPECT_GT(difference(fall, background), 24) << fall[0] << " " << fall[1] << " " << fall[2];
        EXPECT_GT(fall[2], fall[0]) << fall[0] << " " << fall[1] << " " << fall[2];
        // glass changes what lies behind it
        EXPECT_GT(difference(glass, background), 12) << glass[0] << " " << glass[1] << " " << glass[2];
        EXPECT_GT(difference(glass, fall), 12);
        // clip volumes show in edit mode only
        EXPECT_LE(difference(clip, background), 6);

        // In edit mode every face darkens what is behind it toward the
        // complement of its overlay tint: water blue, lava orange, glass cyan,
        // clip red.
        image edit = readbmp(dir + "/editmode.bmp");
        ASSERT_TRUE(edit.valid());
        meancolour(edit, pts.fallx, pts.fally, fall);
        meancolour(edit, pts.glassx, pts.glassy, glass);
        meancolour(edit, pts.lavax, pts.lavay, lava);
        meancolour(edit, pts.clipx, pts.clipy, clip);
        EXPECT_TRUE(fall[0] < 16 && fall[2] > fall[1] && fall[2] > 60) << fall[0] << " " << fall[1] << " " << fall[2];
        EXPECT_TRUE(lava[2] < 16 && lava[0] > lava[1] && lava[0] > 60) << lava[0] << " " << lava[1] << " " << lava[2];
        EXPECT_TRUE(glass[0] < 16 && abs(glass[1] - glass[2]) < 16 && glass[1] > 30)
            << glass[0] << " " << glass[1] << " " << glass[2];
        EXPECT_TRUE(clip[1] < 16 && clip[2] < 16 && clip[0] > 60) << clip[0] << " " << clip[1] << " " << clip[2];
    }
}

TEST(materialdrawing, fixedfunctionpath) { checkmaterialscene(pathfixed); }
TEST(materialdrawing, assemblypath) { checkmaterialscene(pathassembly); }
TEST(materialdrawing, glslpath) { checkmaterialscene(pathglsl); }

namespace
{
    // the scene (or the same ground without it) as a map under the home
    int writemapinchild(const std::string &home, const char *name, bool materials)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        if(materials) buildscene();
        return writemapfile(name, false) ? 0 : 11;
    }

    // the game's own frame of the map, seen from the scene's camera
    image shootmap(const std::string &home, const char *map, bool glsl)
    {
        // moved twice, the player comes to rest there and falls to the ground
        std::string at = std::to_string(int(camerapos.x)) + " " + std::to_string(int(camerapos.y)) + " " +
                         std::to_string(int(camerapos.z));
        std::string script = "sleep 300 [moveme " + at + "; moveme " + at + "]; sleep 1200 [screenshot " + map +
                             ".bmp]; sleep 1400 [quit]";
        std::vector<std::string> args = {"-l" + std::string(map), "-w320", "-h240", "-t0"};
        if(glsl) args.push_back("-f1");
        runresult r = rungame(script, args, home);
        EXPECT_EQ(r.status, 0) << r.out;
        return readbmp(home + "/" + map + ".bmp");
    }

    bool lavacoloured(const unsigned char *p) { return p[0] > 140 && p[0] > p[2] + 60 && p[1] < p[0]; }

    void checkmaterialmap(bool glsl)
    {
        std::string home = freshdir("tmmatmap");
        ASSERT_EQ(inchild([&] { return writemapinchild(home, "matplain", false); }), 0);
        image plain = shootmap(home, "matplain", glsl);
        ASSERT_TRUE(plain.valid());
        // the ground is drawn: the bottom row is not the colour the frame was cleared to
        int top[3], bottom[3];
        meancolour(plain, plain.w / 2, 2, top);
        meancolour(plain, plain.w / 2, plain.h - 3, bottom);
        ASSERT_GT(difference(top, bottom), 6) << "the world is not drawn";

        ASSERT_EQ(inchild([&] { return writemapinchild(home, "matscene", true); }), 0);
        image scene = shootmap(home, "matscene", glsl);
        ASSERT_TRUE(scene.valid());
        ASSERT_EQ(scene.w, plain.w);
        ASSERT_EQ(scene.h, plain.h);
        // lava lies on the ground below the view's middle, where the plain map
        // shows the ground's own texture; the waterfall and the glass stand on
        // it and change the upper half
        int lavabelow = 0, changedabove = 0;
        for(int y = 0; y < scene.h; y++)
            for(int x = 0; x < scene.w; x++)
            {
                const unsigned char *a = scene.at(x, y), *b = plain.at(x, y);
                int change = abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
                if(y > scene.h / 2 && lavacoloured(a) && change > 40) lavabelow++;
                if(y < scene.h / 2 && change > 24) changedabove++;
            }
        EXPECT_GT(lavabelow, 200);
        EXPECT_GT(changedabove, 400);
    }
}

TEST(materialmap, fixedfunctionpath) { checkmaterialmap(false); }
TEST(materialmap, glslpath) { checkmaterialmap(true); }
