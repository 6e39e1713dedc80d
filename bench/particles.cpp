// Times the particle renderers on a real GL context: one step of a
// vertex-array renderer holding 4000 quads beside a plain loop writing the
// same 16000 vertices from the same records; all twelve vertex-array
// renderers full (48000 particles) stepped, and stepped and drawn; a text
// renderer drawing 500 labels; and a frame of edit-mode labels emitted and
// expired.  Every figure is the median of its batches; the allocations of
// the timed frames are counted once the renderers are warm, those the GL
// driver makes for its own draws (Mesa allocates per draw) apart from ours.
//   bench_particles [rounds]   (under X: bench/run_particles_bench.sh starts Xvfb)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <link.h>
#include "benchclock.h"
#include "bench/allocount.h"
#include "engine/fx/varendererinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

enum { batches = 9, quadcount = 4000, labelcount = 500 };

// The GL driver's code, found once it is loaded: an allocation made from
// there is the driver's, any other is ours.
struct coderange
{
    uintptr_t from, to;
};
static coderange drivercode[64];
static int driverranges = 0;
static long driverallocations = 0;

static bool isdriver(const char *name)
{
    static const char *const parts[] = { "/dri/", "libGL", "libglapi", "libgallium", "libLLVM", "libX11", "libxcb" };
    for(const char *part : parts)
        if(strstr(name, part)) return true;
    return false;
}
static int finddriver(dl_phdr_info *info, size_t, void *)
{
    if(!isdriver(info->dlpi_name)) return 0;
    for(int i = 0; i < info->dlpi_phnum && driverranges < 64; i++)
    {
        const ElfW(Phdr) &h = info->dlpi_phdr[i];
        if(h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
        uintptr_t from = info->dlpi_addr + h.p_vaddr;
        drivercode[driverranges++] = { from, from + h.p_memsz };
    }
    return 0;
}
static void watchdriver(void *from)
{
    uintptr_t at = uintptr_t(from);
    for(int i = 0; i < driverranges; i++)
        if(at >= drivercode[i].from && at < drivercode[i].to)
        {
            driverallocations++;
            return;
        }
}

// the allocations of a stretch of frames: all of them, and the driver's
struct allocspan
{
    long all, driver;
    void begin()
    {
        all = allocations;
        driver = driverallocations;
    }
    void end()
    {
        all = allocations - all;
        driver = driverallocations - driver;
    }
    long ours() const { return all - driver; }
};

static dynent camera;

// the plain loop: the same four vertices a quad gets, written from its record
static partvertex plainverts[4 * quadcount];
static void plainloop(const particlerec *slots, int n)
{
    vec3 a = (viewup - viewside) * 1.0f, b = (viewup + viewside) * 1.0f;
    for(int i = 0; i < n; i++)
    {
        const particlerec &p = slots[i];
        int age = gameclock - p.birthtime;
        vec3 o = p.origin + p.dest * (age / 5000.0f);
        uint8_t alpha = uint8_t(255 - age * 256 / p.fade);
        const vec3 corners[4] = { o + a, o + b, o - a, o - b };
        static const float uv[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
        for(int k = 0; k < 4; k++)
        {
            partvertex &v = plainverts[4 * i + k];
            v.pos[0] = corners[k].x;
            v.pos[1] = corners[k].y;
            v.pos[2] = corners[k].z;
            v.u = uv[k][0];
            v.v = uv[k][1];
            v.colour[0] = p.colour[0];
            v.colour[1] = p.colour[1];
            v.colour[2] = p.colour[2];
            v.colour[3] = alpha;
        }
    }
}

// a median of batches, each the mean of rounds, in milliseconds
template<class F> static double measure(int rounds, int count, F frame)
{
    double figures[batches];
    for(int b = 0; b < count; b++)
    {
        double start = nowms();
        for(int i = 0; i < rounds; i++) frame();
        figures[b] = (nowms() - start) / rounds;
    }
    return median(figures, count);
}

static void fill(partrenderer *r, int n)
{
    for(int i = 0; i < n; i++)
    {
        float x = 100 + (i % 40), y = float(i / 40 % 100) - 50, z = float(i / 4000) * 2 - 12;
        // tapes end a little further on; the others move up slowly
        vec3 o(x, y, z), d = r->kindindex() == typetape ? o + vec3(4, 0, 0) : vec3(0, 0, 50);
        particlerec *p = r->spawnpart(o, d, 1 << 30, 0xFFC080, 0.5f);
        if(p) p->extra.number = -1; // no floor below
    }
}

static void stepall()
{
    gameclock++;
    for(partrenderer *r : partrenderers) r->step();
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 200;
    if(SDL_Init(SDL_INIT_VIDEO) < 0 || !(videosurface = SDL_SetVideoMode(640, 480, 0, SDL_OPENGL)))
    {
        fprintf(stderr, "no GL window: %s\n", SDL_GetError());
        return 1;
    }
    placeholdertex = texturebyname("data/notexture.png", 0, true, true);
    if(!runscriptfile("data/font.cfg") || !selectfont("default"))
    {
        fprintf(stderr, "run from the source tree: data/font.cfg is needed\n");
        return 1;
    }
    camera.yaw = 90;
    cameraent = &camera;
    yawpitchdir(camera.yaw, 0, 0, -1, viewside);
    yawpitchdir(camera.yaw, 90, 1, 0, viewup);
    glViewport(0, 0, 640, 480);
    glEnable(GL_TEXTURE_2D);
    setperspective(90, 640.0f / 480, 1000, false, false, false);
    setcameraview();
    maxparticles = quadcount;
    setupparticles();
    gameclock = 1000;

    // one renderer of 4000 quads beside the plain loop
    varenderer<vaquads> &sparks = *(varenderer<vaquads> *)partrenderers[1];
    fill(&sparks, quadcount);
    // the two take turns batch by batch: the machine is shared
    double steps[batches], plains[batches];
    for(int b = 0; b < batches; b++)
    {
        steps[b] = measure(rounds, 1, [&] {
            gameclock++;
            sparks.step();
        });
        plains[b] = measure(rounds, 1, [&] {
            gameclock++;
            plainloop(sparks.slots, sparks.livecount);
            asm volatile("" : : "r"(plainverts) : "memory"); // the vertices count as read
        });
    }
    double step = median(steps, batches), plain = median(plains, batches);

    // all twelve full
    int vacount = 0;
    for(partrenderer *r : partrenderers)
        if(r->usesarrays())
        {
            fill(r, quadcount);
            vacount++;
        }
    stepall();
    drawparticles(0); // the first draw loads the pictures and the driver's code
    glFinish();
    dl_iterate_phdr(finddriver, nullptr);
    allocationwatch = watchdriver;
    allocspan stepallocs, drawallocs, driveralone, textallocs, labelallocs;
    stepallocs.begin();
    double full = measure(rounds, batches, stepall);
    stepallocs.end();
    drawallocs.begin();
    double fulldrawn = measure(rounds / 4 + 1, batches, [] {
        stepall();
        drawparticles(0);
        glFinish();
    });
    drawallocs.end();
    // the same arrays handed to GL by nothing but its own calls: what the driver allocates
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // once untimed: the driver compiles its code for this state on the first draw
    for(int i = -1; i < batches * (rounds / 4 + 1); i++)
    {
        if(i == 0) driveralone.begin();
        for(partrenderer *r : partrenderers)
            if(r->usesarrays()) r->draw();
        glFinish();
    }
    driveralone.end();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    wipeparticles();

    // 500 labels on the text renderer
    static fixedstring labels[labelcount];
    for(int i = 0; i < labelcount; i++)
    {
        formatfixed(labels[i], "label number %d", i);
        emittext(vec3(60, float(i % 25) * 4 - 50, float(i / 25) * 3 - 30), labels[i], 11, 1 << 30);
    }
    drawparticles(0);
    glFinish();
    textallocs.begin();
    double text = measure(rounds / 4 + 1, batches, [] {
        gameclock++;
        drawparticles(0);
        glFinish();
    });
    textallocs.end();
    wipeparticles();

    // a frame of edit mode: 100 labels emitted as copies and gone after the main view
    auto labelframe = [] {
        gameclock++;
        for(int i = 0; i < 100; i++) emittext(vec3(60, float(i % 25) * 4 - 50, float(i / 25) * 3), "@light: 255 255 255", 11, 1);
        drawparticles(0);
        glFinish();
    };
    labelframe();
    labelallocs.begin();
    double labelled = measure(rounds / 4 + 1, batches, labelframe);
    labelallocs.end();

    printf("particle renderers, medians of %d batches, milliseconds a frame\n", int(batches));
    printf("%-52s %9.4f\n", "step of 4000 quads (one vertex-array renderer)", step);
    printf("%-52s %9.4f\n", "plain loop writing the same 16000 vertices", plain);
    printf("%-52s %9.2f\n", "ratio (goal <= 3)", step / plain);
    printf("%-52s %9.3f\n", "step of all 12 vertex-array renderers full (48000)", full);
    printf("%-52s %9.3f\n", "the same stepped and drawn, finished", fulldrawn);
    printf("%-52s %9.3f\n", "text renderer: 500 labels drawn, finished", text);
    printf("%-52s %9.3f\n", "100 edit-mode labels emitted and drawn, finished", labelled);
    printf("renderers full: %d (GL driver found: %s)\n", vacount, driverranges ? "yes" : "no");
    printf("allocations in the timed frames, ours (the GL driver's):\n");
    const allocspan *spans[] = { &stepallocs, &drawallocs, &driveralone, &textallocs, &labelallocs };
    const char *const names[] = { "stepping all", "stepping and drawing all", "GL drawing the same arrays alone",
                                  "500 labels drawn", "edit-mode label frames" };
    for(int i = 0; i < 5; i++) printf("  %-50s %8ld (%ld)\n", names[i], spans[i]->ours(), spans[i]->driver);
    SDL_Quit();
    return 0;
}
