// The planet renderer's GL resources on Mesa's software renderer: texture
// targets by image shape, GLSL programs and their uniform cache, float
// targets, vertex buffers with and without the extension, the sphere, and
// the tone mapping of the HDR programs read back from the screen.  Each test
// works in a child process with its own window; the child writes "key value"
// lines to a report file and the planet log into a scratch home.
#include <gtest/gtest.h>
#include <GL/glew.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>
#include <map>
#include <sstream>
#include "harness.h"
#include "glwindow.h"
#include "engine/planet/planet.h"
#include "util/files.h"

using namespace e2e;

namespace
{
    // Set only in the child, after ingl has changed into the source directory, so put works inside
    // a body and nowhere in the parent.
    FILE *report = nullptr;
    void put(const std::string &key, const std::string &value) { fprintf(report, "%s %s\n", key.c_str(), value.c_str()); }
    void put(const std::string &key, long value) { put(key, std::to_string(value)); }

    // What the parent learns of one child. The child's memory is gone when it exits, so everything
    // but the status travels through files. Status 2 is a failed setup of directory, stdout or
    // report, 3 no window, 4 no GL entry points, and 0 a body that ran to its end.
    struct glrun
    {
        int status = -1;
        std::map<std::string, std::string> values;
        std::string log;
        // A key the child never wrote reads as "(none)", which matches no expected string. Through
        // num it turns into 0, so expectations of 0 mean something only after the status has been
        // asserted to be 0.
        std::string operator[](const std::string &k) const
        {
            auto it = values.find(k);
            return it == values.end() ? "(none)" : it->second;
        }
        long num(const std::string &k) const { return strtol((*this)[k].c_str(), nullptr, 0); }
        // Matches a whole line, not a part of one. ingl puts a newline in front of the log so that
        // its first line can match too.
        bool logged(const std::string &text) const { return log.find("\n" + text + "\n") != std::string::npos; }
        std::string all() const
        {
            std::string t;
            for(const auto &v : values) t += v.first + " " + v.second + "\n";
            return t + log;
        }
    };

    // runs body in a child with a w x h window, the planet's GL entry points
    // and a planet log at level 7; env entries "NAME=value" are set first
    glrun ingl(void (*body)(), const std::vector<std::string> &env = {}, int w = 320, int h = 240)
    {
        std::string dir = freshdir("tmplanetgl"), disp = display(), src = sourcedir();
        glrun r;
        r.status = inchild([&]() {
            // A hung GL call would block the test run for ever; the alarm's default action ends
            // the child after 120 seconds and the status shows it.
            alarm(120);
            for(const std::string &e : env)
            {
                // Splits at the first '=' only, so a value may hold further ones. This has to come
                // before the window opens, because Mesa reads its overrides when the context is
                // made.
                size_t eq = e.find('=');
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
            // Set after the env entries, so a test cannot redirect the display or the video driver
            // by accident.
            setenv("DISPLAY", disp.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            // The shaders are named relative to the source directory, hence the chdir. Throwing
            // stdout away does not touch the results, which go to the report file.
            if(chdir(src.c_str()) || !freopen("/dev/null", "w", stdout)) return 2;
            report = fopen((dir + "/report").c_str(), "w");
            if(!report) return 2;
            // Line buffering gets each finished line to the file at once, so a child that crashes
            // still leaves the values it had reported, for all() to print.
            setvbuf(report, nullptr, _IOLBF, 0);
            // The home path comes before the log is built, since the parent later looks for
            // planet.log in this same directory.
            sethomepath(dir.c_str());
            planetlog log(7, "planet");
            curplanetlog = &log;
            if(!openprobedwindow(w, h)) return 3;
            if(const char *err = initplanetgl())
            {
                put("glew", err);
                return 4;
            }
            body();
            put("done", 1);
            // The log is a local of this function, so the global pointer is cleared before it goes
            // out of scope.
            curplanetlog = nullptr;
            fclose(report);
            return 0;
        });
        std::istringstream in(readfile(dir + "/report"));
        std::string line;
        while(std::getline(in, line))
        {
            // Only the first space separates key from value: "square.mapped 161 100 0" gives the
            // value "161 100 0". A line without a space is skipped, and a key written twice keeps
            // its last value.
            size_t sp = line.find(' ');
            if(sp != std::string::npos) r.values[line.substr(0, sp)] = line.substr(sp + 1);
        }
        r.log = "\n" + readfile(dir + "/planet.log");
        return r;
    }

    // Asks about whichever texture is bound to target at the time, so the one under test must
    // still be bound.
    GLint texparam(GLenum target, GLenum name)
    {
        GLint v = 0;
        glGetTexParameteriv(target, name, &v);
        return v;
    }

    // A level that was never given an image has width 0, which is how the tests tell that there
    // are no mipmaps.
    GLint levelwidth(GLenum target, int level)
    {
        GLint v = 0;
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &v);
        return v;
    }

    // every call of glGetUniformLocationARB passes here
    int uniformasks = 0;
    // Holds the real entry point while the counter stands in its place. It must be set before the
    // swap, as the counter calls through it.
    PFNGLGETUNIFORMLOCATIONARBPROC realgetuniform = nullptr;
    GLint GLAPIENTRY countinggetuniform(GLhandleARB program, const GLcharARB *name)
    {
        uniformasks++;
        return realgetuniform(program, name);
    }

    // Window coordinates count from the bottom left corner. Alpha is read but left out of the
    // text, which is "r g b" with values 0 to 255.
    std::string pixel(int x, int y)
    {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }

    // One unit is one pixel and y runs downwards from the top. Turning y over also reverses the
    // winding of what is drawn, so face culling has to be off.
    void orthoscreen(int w, int h)
    {
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }

    // fills a float target with one colour, then tone-maps it onto the screen
    // with the program, as the planet pass composites it
    std::string tonemapped(int tw, int th, const char *fragment, const float colour[4])
    {
        fbotarget target;
        if(!target.create(tw, th, 0x881A, true, false)) return "no target";
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
        glViewport(0, 0, tw, th);
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        // The blue background makes blending visible: an opaque result replaces it, one with alpha
        // 0 leaves it.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glslprogram program;
        if(!program.load("packages/planet/shaders/HDRVert.glsl", fragment)) return "no program";
        orthoscreen(320, 240);
        glBindTexture(target.texturetarget, target.colourtex);
        glEnable(target.texturetarget);
        // The glUniform calls below act on the program in use, so this comes first. The exposure
        // of 2 is the factor in the formula by which the expected colours are worked out.
        glUseProgramObjectARB(program.program);
        glUniform1fARB(program.uniform("fExposure"), 2.0f);
        glUniform1iARB(program.uniform("s2Test"), 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Rectangle textures are addressed in texels, 2D textures from 0 to 1. The 800x600 target
        // therefore needs 800 and 600 where the 1024x1024 one needs 1 and 1.
        float s = target.texturetarget == GL_TEXTURE_2D ? 1 : float(tw), t = target.texturetarget == GL_TEXTURE_2D ? 1 : float(th);
        glBegin(GL_QUADS);
        // The largest t belongs at y 0: texture rows count from the bottom while orthoscreen
        // counts from the top, so this keeps the picture upright.
        glTexCoord2f(0, t);
        glVertex2f(0, 0);
        glTexCoord2f(s, t);
        glVertex2f(320, 0);
        glTexCoord2f(s, 0);
        glVertex2f(320, 240);
        glTexCoord2f(0, 0);
        glVertex2f(0, 240);
        glEnd();
        glUseProgramObjectARB(0);
        glDisable(GL_BLEND);
        glDisable(target.texturetarget);
        std::string p = pixel(160, 120);
        target.release();
        program.release();
        return p;
    }
}

TEST(planetgl, texturetargets)
{
    glrun r = ingl([]() {
        // Mipmaps are requested for each shape, so where the checks find none, the texture object
        // decided that from the shape and not from the request.
        const struct { const char *name; int w, h, d; bool mipmap; } shapes[] = {
            {"row", 256, 1, 1, true}, {"rect", 64, 32, 1, true}, {"volume", 16, 16, 16, true}, {"square", 16, 16, 1, true},
        };
        for(const auto &s : shapes)
        {
            imagebuffer img;
            img.init(s.w, s.h, s.d, 4, GL_RGBA, GL_UNSIGNED_BYTE);
            memset(img.data, 0x80, img.bytes());
            texobject t;
            t.create(img, true, s.mipmap);
            std::string n = s.name;
            put(n + ".target", long(t.target));
            t.update(img, 0);
            // GL keeps an error until it is asked for, so this covers create as well as update.
            put(n + ".error", long(glGetError()));
            put(n + ".texture", glIsTexture(GLuint(t.id)) ? 1 : 0);
            put(n + ".minfilter", texparam(t.target, GL_TEXTURE_MIN_FILTER));
            put(n + ".width", levelwidth(t.target, 0));
            // a rectangle texture has no levels past 0 to ask about
            if(t.target != 0x84F5) put(n + ".level1", levelwidth(t.target, 1));
            t.release();
            put(n + ".released", t.id);
        }
    });
    ASSERT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(r.num("row.target"), GL_TEXTURE_1D);
    EXPECT_EQ(r.num("row.level1"), 128); // 1D and 2D textures take their mipmaps
    EXPECT_EQ(r.num("rect.target"), 0x84F5);
    EXPECT_EQ(r.num("rect.minfilter"), GL_LINEAR);
    EXPECT_EQ(r.num("volume.target"), GL_TEXTURE_3D);
    EXPECT_EQ(r.num("volume.minfilter"), GL_LINEAR); // no mipmaps even when asked for
    EXPECT_EQ(r.num("volume.level1"), 0);
    EXPECT_EQ(r.num("square.target"), GL_TEXTURE_2D);
    EXPECT_EQ(r.num("square.minfilter"), GL_LINEAR_MIPMAP_LINEAR);
    for(const char *n : {"row", "rect", "volume", "square"})
    {
        EXPECT_EQ(r.num(std::string(n) + ".texture"), 1) << n;
        EXPECT_EQ(r.num(std::string(n) + ".error"), 0) << n;
        EXPECT_EQ(r.num(std::string(n) + ".released"), -1) << n;
    }
}

TEST(planetgl, programsandtonemapping)
{
    glrun r = ingl([]() {
        glslprogram p;
        put("square", p.load("packages/planet/shaders/HDRVert.glsl", "packages/planet/shaders/HDRSquareFrag.glsl"));
        realgetuniform = glGetUniformLocationARB;
        // GLEW's entry points are variables, so one can be exchanged. The swap comes after load,
        // which keeps lookups made while loading out of the count; two asks remain, one for
        // "nosuch" and one for "fExposure".
        glGetUniformLocationARB = countinggetuniform;
        put("nosuch.first", p.uniform("nosuch"));
        put("nosuch.second", p.uniform("nosuch"));
        put("exposure", p.uniform("fExposure") >= 0);
        put("asks", uniformasks);
        put("cached", p.cachedcount());
        glGetUniformLocationARB = realgetuniform;
        p.release();
        // One sum stands for four members: it is 0 when the three handles and the cache count have
        // all been reset.
        put("released", long(p.program + p.vertexshader + p.fragmentshader + p.cachedcount()));

        glslprogram rect, missing, broken, unlinked;
        put("rect", rect.load("packages/planet/shaders/HDRVert.glsl", "packages/planet/shaders/HDRRectFrag.glsl"));
        put("missing", missing.load("packages/planet/shaders/NoSuchVert.glsl", "packages/planet/shaders/HDRSquareFrag.glsl"));
        // a compiler complaint quoting the '%' of the source goes into the log as it is
        FILE *f = fopen("/tmp/tmplanetbroken.glsl", "w");
        // fputs does no formatting, so both percent signs reach the file and the shader cannot
        // compile.
        fputs("void main() { gl_FragColor = vec4(1.0) %% 2.0; }\n", f);
        fclose(f);
        put("broken", broken.load("packages/planet/shaders/HDRVert.glsl", "/tmp/tmplanetbroken.glsl"));
        f = fopen("/tmp/tmplanetunlinked.glsl", "w");
        // The function is declared but has no body. Such a shader compiles by itself and fails
        // only at the link, which is the step wanted here.
        fputs("vec4 elsewhere();\nvoid main() { gl_FragColor = elsewhere(); }\n", f);
        fclose(f);
        put("unlinked", unlinked.load("packages/planet/shaders/HDRVert.glsl", "/tmp/tmplanetunlinked.glsl"));
        unlink("/tmp/tmplanetbroken.glsl");
        unlink("/tmp/tmplanetunlinked.glsl");

        // With alpha 1 the second colour would come out near white, as 1 - exp(-6) is about 0.998,
        // so a blend that ignored alpha could not pass for the blue background.
        const float half[4] = {0.5f, 0.25f, 0, 1}, clear[4] = {3, 3, 3, 0};
        put("square.mapped", tonemapped(1024, 1024, "packages/planet/shaders/HDRSquareFrag.glsl", half));
        put("rect.mapped", tonemapped(800, 600, "packages/planet/shaders/HDRRectFrag.glsl", half));
        put("transparent", tonemapped(1024, 1024, "packages/planet/shaders/HDRSquareFrag.glsl", clear));
    });
    ASSERT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(r["square"], "1");
    EXPECT_TRUE(r.logged("Compiling GLSL vertex shader packages/planet/shaders/HDRVert.glsl")) << r.log;
    EXPECT_TRUE(r.logged("Compiling GLSL fragment shader packages/planet/shaders/HDRSquareFrag.glsl")) << r.log;
    // asked once, -1 remembered
    EXPECT_EQ(r.num("nosuch.first"), -1);
    EXPECT_EQ(r.num("nosuch.second"), -1);
    EXPECT_EQ(r.num("asks"), 2);
    EXPECT_EQ(r.num("cached"), 2);
    EXPECT_EQ(r.num("released"), 0);
    EXPECT_EQ(r["rect"], "1");
    EXPECT_EQ(r["missing"], "0");
    EXPECT_TRUE(r.logged("Failed to open packages/planet/shaders/NoSuchVert.glsl"));
    EXPECT_EQ(r["broken"], "0");
    EXPECT_TRUE(r.logged("Failed to compile fragment shader /tmp/tmplanetbroken.glsl"));
    // the compiler's complaint follows, its '%' as the compiler wrote it
    size_t failed = r.log.find("Failed to compile fragment shader");
    // Stops here if the line is absent, because the position is where the next two searches begin.
    ASSERT_NE(failed, std::string::npos);
    EXPECT_NE(r.log.find("Severity: INFORMATION", failed), std::string::npos) << r.log;
    EXPECT_NE(r.log.find('%', failed), std::string::npos) << r.log;
    EXPECT_EQ(r["unlinked"], "0");
    EXPECT_TRUE(r.logged("Failed to link shaders packages/planet/shaders/HDRVert.glsl and /tmp/tmplanetunlinked.glsl"));
    // 1 - exp(-2 c): 0.5 gives 161, 0.25 gives 100; alpha 0 leaves the blue behind
    EXPECT_EQ(r["square.mapped"], "161 100 0");
    EXPECT_EQ(r["rect.mapped"], "161 100 0");
    EXPECT_EQ(r["transparent"], "0 0 255");
}

TEST(planetgl, targetsbuffersandsphere)
{
    glrun r = ingl([]() {
        fbotarget t;
        put("rect", t.create(800, 600, 0x881A, true, false));
        put("rect.target", long(t.texturetarget));
        put("rect.filter", long(t.filter));
        put("rect.depth", t.depthbuffer != 0);
        put("rect.stencil", t.stencilbuffer != 0);
        // Taken before the second create, so it describes the 800x600 request, for which a
        // 1024x1024 image of four float channels is expected.
        put("scratch", std::to_string(t.scratch.width) + "x" + std::to_string(t.scratch.height) + "x" +
                           std::to_string(t.scratch.channels) + " " + std::to_string(t.scratch.type));
        put("square", t.create(1024, 1024, 0x881A, true, false));
        put("square.target", long(t.texturetarget));
        put("square.filter", long(t.filter));
        t.release();
        put("released", long(t.colourtex + t.framebuffer + t.depthbuffer + t.stencilbuffer));
        // a separate stencil buffer beside the depth buffer is more than this renderer takes:
        // the status is reported and nothing is left behind
        put("stencil", t.create(256, 256, GL_RGBA8, true, true));
        put("stencil.left", long(t.colourtex + t.framebuffer + t.depthbuffer + t.stencilbuffer));

        vertexformat fmt;
        // Stride times count must fit the array: 16 x 4 is the 64 bytes of the buffer below.
        fmt.stride = 16;
        unsigned char bytes[64];
        for(int i = 0; i < 64; i++) bytes[i] = (unsigned char)i;
        GLBufferObject b;
        b.Init(fmt, 4, bytes, GL_STATIC_DRAW_ARB);
        put("vbo", b.id);
        put("vbo.client", b.clientcopy != nullptr);
        b.release();
        put("vbo.released", b.id);

        spheremesh s;
        s.build(2, 50, 50);
        put("sphere.count", s.count);
        const spherevertex &first = s.vertices[0], &last = s.vertices[s.count - 1];
        put("sphere.first", std::to_string(first.pos[0]) + " " + std::to_string(first.pos[1]) + " " + std::to_string(first.pos[2]));
        put("sphere.last", std::to_string(last.pos[0]) + " " + std::to_string(last.pos[1]) + " " + std::to_string(last.pos[2]));
        float worst = 0;
        for(int i = 0; i < s.count; i++)
        {
            const float *p = s.vertices[i].pos;
            // Keeps the largest distance of a vertex from the radius of 2, so a single stray
            // vertex fails the check.
            worst = fmaxf(worst, fabsf(sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 2));
        }
        put("sphere.radiuserror", worst < 1e-5f);
        for(int i = 0; i < s.count; i++)
        {
            // Coloured after build and before draw; the orange read back shows that draw uses the
            // vertices as they are at that moment.
            unsigned char *c = s.vertices[i].colour;
            c[0] = 255, c[1] = 128, c[2] = 0, c[3] = 255;
        }
        // the sphere fills the middle of a view that looks down on it
        glViewport(0, 0, 320, 240);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Eight units over 320 pixels and six over 240 are both 40 pixels a unit, so the radius of
        // 2 covers 80 pixels. The point 38 pixels from the centre lies inside, the one at 10, 10
        // outside.
        glOrtho(-4, 4, -3, 3, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        s.draw();
        put("sphere.centre", pixel(160, 120));
        put("sphere.edge", pixel(160 + 38, 120));
        put("sphere.outside", pixel(10, 10));
        spheremesh big;
        // A mesh of this size is expected to be refused, which shows as a count of 0.
        big.build(1, 1000, 100);
        put("big.count", big.count);
    });
    ASSERT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(r["rect"], "1");
    EXPECT_EQ(r.num("rect.target"), 0x84F5);
    EXPECT_EQ(r.num("rect.filter"), GL_NEAREST);
    EXPECT_EQ(r["rect.depth"], "1");
    EXPECT_EQ(r["rect.stencil"], "0");
    EXPECT_EQ(r["scratch"], "1024x1024x4 " + std::to_string(GL_FLOAT));
    EXPECT_EQ(r["square"], "1");
    EXPECT_EQ(r.num("square.target"), GL_TEXTURE_2D);
    EXPECT_EQ(r.num("square.filter"), GL_LINEAR);
    EXPECT_EQ(r.num("released"), 0);
    EXPECT_TRUE(r.logged("Framebuffer complete"));
    // The checks apply only when the target was refused; a renderer that accepts the separate
    // stencil buffer passes as well.
    if(r["stencil"] == "0")
    {
        EXPECT_EQ(r.num("stencil.left"), 0);
        EXPECT_TRUE(r.logged("Unsupported framebuffer format") || r.logged("Unknown framebuffer status!")) << r.log;
    }
    EXPECT_GE(r.num("vbo"), 0);
    EXPECT_EQ(r["vbo.client"], "0");
    EXPECT_EQ(r.num("vbo.released"), -1);
    EXPECT_TRUE(r.logged("GLBufferObject Init passed"));
    EXPECT_EQ(r.num("sphere.count"), 2452);
    // std::to_string prints six decimals, which hides tiny rounding errors but not a sign: a
    // negative zero would read "-0.000000" and fail.
    EXPECT_EQ(r["sphere.first"], "0.000000 0.000000 2.000000");
    EXPECT_EQ(r["sphere.last"], "0.000000 0.000000 -2.000000");
    EXPECT_EQ(r["sphere.radiuserror"], "1");
    EXPECT_EQ(r["sphere.centre"], "255 128 0");
    EXPECT_EQ(r["sphere.edge"], "255 128 0");
    EXPECT_EQ(r["sphere.outside"], "0 0 0");
    EXPECT_EQ(r.num("big.count"), 0);
}

// Without the vertex-buffer and frame-buffer extensions in the string the
// vertices stay in a client copy and no target is made.
TEST(planetgl, withoutextensions)
{
    // Mesa drops the names marked with a minus from its extension string, so the planet code takes
    // its fallback paths on the same renderer.
    glrun r = ingl(
        []() {
            vertexformat fmt;
            fmt.stride = 8;
            unsigned char bytes[24];
            // Values from 100 to 123 contain no zero, so a client copy that was merely cleared
            // could not pass the comparison.
            for(int i = 0; i < 24; i++) bytes[i] = (unsigned char)(100 + i);
            GLBufferObject b;
            b.Init(fmt, 3, bytes, GL_STATIC_DRAW_ARB);
            put("vbo", b.id);
            put("client", b.clientcopy && !memcmp(b.clientcopy, bytes, 24));
            GLBufferObject empty;
            // Without data to copy there must still be a client buffer; only its presence is
            // checked, not its contents.
            empty.Init(fmt, 3, nullptr, GL_STATIC_DRAW_ARB);
            put("empty", empty.clientcopy != nullptr);
            fbotarget t;
            put("fbo", t.create(1024, 1024, 0x881A, true, false));
            put("framebuffer", long(t.framebuffer));
        },
        {"MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object -GL_EXT_framebuffer_object"});
    ASSERT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(r.num("vbo"), -1);
    EXPECT_EQ(r["client"], "1");
    EXPECT_EQ(r["empty"], "1");
    EXPECT_EQ(r["fbo"], "0");
    EXPECT_EQ(r.num("framebuffer"), 0);
    // logged compares the whole line, so this text has to follow the logged message letter for
    // letter.
    EXPECT_TRUE(r.logged("Framebuffer objects not supported, unable to create fame buffer")) << r.log;
}
