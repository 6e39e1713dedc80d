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
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/world/matsurfaces.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/render/camera.h"
#include "engine/render/fog.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

using namespace e2e;

namespace
{
    const int shotw = 320, shoth = 240;
    const int ground = 512;

    // the scene, facing +x towards a camera east of it
    const ivec3 fallcorner(432, 448, ground), fallsize(16, 32, 48);  // water standing on the ground
    const ivec3 glasscorner(432, 528, ground), glasssize(16, 32, 48); // a glass pane
    const ivec3 lavacorner(448, 480, ground - 16), lavasize(64, 48, 16); // a lava pool in the ground
    const vec3 camerapos(600, 504, 540);
    const float camerayaw = 270, camerapitch = -10;

    // where each surface's middle lies, in world units
    vec3 fallcentre() { return vec3(448, 464, ground + 24); }
    vec3 glasscentre() { return vec3(448, 544, ground + 24); }
    vec3 lavacentre() { return vec3(480, 504, ground); }

    void fillmaterial(const ivec3 &corner, const ivec3 &size, int mat)
    {
        for(int z = corner.z; z < corner.z + size.z; z += 16)
            for(int y = corner.y; y < corner.y + size.y; y += 16)
                for(int x = corner.x; x < corner.x + size.x; x += 16)
                {
                    cube &c = findcubeat(x, y, z, 16);
                    c.setshape(cubeemptyword);
                    getcubeextension(c)->matid = uint8_t(mat);
                }
    }

    // the scene into the current octree, whose lower half is solid ground
    void buildscene()
    {
        fillmaterial(fallcorner, fallsize, materialwater);
        fillmaterial(glasscorner, glasssize, materialglass | materialclip);
        fillmaterial(lavacorner, lavasize, materiallava | materialdeath);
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
    int drawinchild(bool glsl, const std::string &dir)
    {
        if(chdir(sourcedir().c_str())) return 10;
        setenv("DISPLAY", display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if(SDL_Init(SDL_INIT_VIDEO) < 0) return 11;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if(!SDL_SetVideoMode(shotw, shoth, 0, SDL_OPENGL)) return 12;
        shaders = glsl ? 1 : 0;
        probeglextensions();
        setupgl(shotw, shoth, 0, 24, 0);
        if(renderpath != (glsl ? pathglsl : pathfixed)) return 13;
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
        va->matfaces = new matface[faces.length];
        for(int i = 0; i < faces.length; i++) va->matfaces[i] = faces[i];
        va->matfacecount = faces.length;
        va->vaorigin = ivec3(0, 0, 0);
        va->vasize = worldspan;
        vertexarrays.append(va);
        prepvamaterials(0, 0);
        visibleva = va;

        dynent camera;
        camera.pos = camerapos;
        camera.yaw = camerayaw;
        camera.pitch = camerapitch;
        playerent = cameraent = &camera;

        applyfog(materialair, 1, materialair);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setperspective(60, float(shotw) / shoth, 2 * worldspan, false, false, false);
        setcameraview();
        glEnable(GL_TEXTURE_2D);
        drawmaterials();
        GLenum error = glGetError();

        FILE *f = fopen((dir + "/points.txt").c_str(), "w");
        if(!f) return 15;
        struct { const char *name; vec3 p; } points[] = {
            {"fall", fallcentre()}, {"glass", glasscentre()}, {"lava", lavacentre()}};
        for(auto &p : points)
        {
            int x = -1, y = -1;
            project(p.p, x, y);
            fprintf(f, "%s %d %d\n", p.name, x, y);
        }
        fprintf(f, "glerror %d\n", int(error));
        fclose(f);
        if(!writebmp((dir + "/materials.bmp").c_str(), shotw, shoth)) return 16;
        SDL_Quit();
        return 0;
    }

    // runs the work in a child process, so each render path starts from a fresh program
    template<class F> int inchild(F work)
    {
        fflush(stdout);
        pid_t pid = fork();
        if(pid == 0) _exit(work());
        int status = 0;
        if(pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    struct scenepoints
    {
        int fallx = -1, fally = -1, glassx = -1, glassy = -1, lavax = -1, lavay = -1, glerror = -1;

        bool read(const std::string &path)
        {
            FILE *f = fopen(path.c_str(), "r");
            if(!f) return false;
            char name[32];
            int x, y;
            while(fscanf(f, "%31s %d", name, &x) == 2)
            {
                if(!strcmp(name, "glerror")) { glerror = x; continue; }
                if(fscanf(f, "%d", &y) != 1) break;
                if(!strcmp(name, "fall")) { fallx = x; fally = y; }
                else if(!strcmp(name, "glass")) { glassx = x; glassy = y; }
                else if(!strcmp(name, "lava")) { lavax = x; lavay = y; }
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

    void checkmaterialscene(bool glsl)
    {
        std::string dir = freshdir(glsl ? "tmmatglsl" : "tmmatfixed");
        display(); // the child finds the display already chosen
        int status = inchild([&] { return drawinchild(glsl, dir); });
        ASSERT_EQ(status, 0) << "the drawing child failed at step " << status;
        scenepoints pts;
        ASSERT_TRUE(pts.read(dir + "/points.txt"));
        EXPECT_EQ(pts.glerror, 0);
        image img = readbmp(dir + "/materials.bmp");
        ASSERT_TRUE(img.valid());
        printf("materials drawn on the %s path: %s/materials.bmp\n", glsl ? "GLSL" : "fixed-function", dir.c_str());
        int background[3], fall[3], glass[3], lava[3];
        // top left: only the grey the frame was cleared to
        meancolour(img, 4, 4, background);
        const int grey[3] = {128, 128, 128};
        EXPECT_LE(difference(background, grey), 6);
        ASSERT_GE(pts.fallx, 0);
        ASSERT_GE(pts.glassx, 0);
        ASSERT_GE(pts.lavax, 0);
        meancolour(img, pts.fallx, pts.fally, fall);
        meancolour(img, pts.glassx, pts.glassy, glass);
        meancolour(img, pts.lavax, pts.lavay, lava);
        // lava glows red-orange
        EXPECT_GT(lava[0], 140) << lava[0] << " " << lava[1] << " " << lava[2];
        EXPECT_GT(lava[0], lava[2] + 60) << lava[0] << " " << lava[1] << " " << lava[2];
        // the waterfall takes the water's blue-green over the grey
        EXPECT_GT(difference(fall, background), 24) << fall[0] << " " << fall[1] << " " << fall[2];
        EXPECT_GT(fall[2], fall[0]) << fall[0] << " " << fall[1] << " " << fall[2];
        // glass changes what lies behind it
        EXPECT_GT(difference(glass, background), 12) << glass[0] << " " << glass[1] << " " << glass[2];
        EXPECT_GT(difference(glass, fall), 12);
    }
}

TEST(materialdrawing, fixedfunctionpath) { checkmaterialscene(false); }
TEST(materialdrawing, glslpath) { checkmaterialscene(true); }
