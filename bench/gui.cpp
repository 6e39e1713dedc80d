// Times the two passes of a script menu of 40 buttons on a real GL context
// (the sizing pass, which runs the menu script and measures; the drawing pass,
// which runs it again and draws frame, icons and text), beside drawing the
// same 40 labels with drawtextat alone at the same size on screen.  Each
// figure is the mean of many rounds; "finished" rounds wait for GL to draw.
//   bench_gui [rounds]   (under X: bench/run_gui_bench.sh starts Xvfb)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <string>
#include <utility>
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

static double nowus()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec * 1e-3;
}

enum { items = 40 };

static gui window;
static menu *benchmenu;

static void sizingpass()
{
    layout.listframes.shrink(0);
    guis.sizingpass = true;
    benchmenu->buildgui(&window, true);
    guis.sizingpass = false;
}

static void drawingpass()
{
    guibackend &b = guidraw();
    b.beginwindows();
    b.beginscreen();
    benchmenu->buildgui(&window, false);
    b.endscreen();
    b.endwindows();
}

// the labels alone, where the menu puts them
static void textonly()
{
    guibackend &b = guidraw();
    b.beginwindows();
    b.beginscreen();
    b.pushwindow(window.origin, window.scale, 0, false);
    int lh = guilineheight(), x = -(layout.listframes[window.firstlist].width / 2);
    int y = -layout.listframes[window.firstlist].height;
    fixedstring label;
    for(int i = 0; i < items; i++)
    {
        formatfixed(label, "menu entry number %d", i);
        drawtextat(label, x + lh + 6, y + i * lh, 255, 255, 255, 255, -1, -1);
    }
    b.popwindow();
    b.endscreen();
    b.endwindows();
}

static double timed(void (*pass)(), int rounds, bool finish)
{
    double start = nowus();
    for(int i = 0; i < rounds; i++)
    {
        pass();
        if(finish) glFinish();
    }
    return (nowus() - start) / rounds;
}

// The machine is shared, so the cases take turns batch by batch and each
// figure is the median of its batches.
enum { batches = 9 };
struct measured
{
    double batch[batches];
    double median() const
    {
        double s[batches];
        for(int i = 0; i < batches; i++) s[i] = batch[i];
        for(int i = 1; i < batches; i++) for(int j = i; j > 0 && s[j] < s[j - 1]; j--) std::swap(s[j], s[j - 1]);
        return s[batches / 2];
    }
};

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 2000;
    if(SDL_Init(SDL_INIT_VIDEO) < 0)
    {
        fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    videosurface = SDL_SetVideoMode(1024, 768, 0, SDL_OPENGL);
    if(!videosurface)
    {
        fprintf(stderr, "no GL window: %s\n", SDL_GetError());
        return 1;
    }
    glViewport(0, 0, 1024, 768);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    placeholdertex = texturebyname("data/notexture.png", 0, true, true);
    if(!runscriptfile("data/font.cfg") || !selectfont("default"))
    {
        fprintf(stderr, "run from the source tree: data/font.cfg is needed\n");
        return 1;
    }

    std::string script = "newgui bench [";
    for(int i = 0; i < items; i++) script += "guibutton [menu entry number " + std::to_string(i) + "] [echo " + std::to_string(i) + "]; ";
    script += "] \"forty entries\"";
    runscript(script.c_str());
    benchmenu = findmenu("bench");
    window.content = benchmenu;
    window.onscreen = true;
    guiautotab = 40; // one tab for all of them
    realclock = 100000;
    menuopentime = 0;
    guis.heightlimit = 1;

    // warm: pictures loaded, buffers grown
    sizingpass();
    drawingpass();
    textonly();
    glFinish();
    measured sizing, drawing, drawingfinished, text, textfinished;
    for(int b = 0; b < batches; b++)
    {
        sizing.batch[b] = timed(sizingpass, rounds, false);
        drawing.batch[b] = timed(drawingpass, rounds, false);
        text.batch[b] = timed(textonly, rounds, false);
        glFinish();
        drawingfinished.batch[b] = timed(drawingpass, rounds / 4 + 1, true);
        textfinished.batch[b] = timed(textonly, rounds / 4 + 1, true);
    }

    printf("40-item menu, medians of %d batches of %d rounds, microseconds a pass\n", int(batches), rounds);
    printf("%-34s %10s %10s\n", "", "issued", "finished");
    printf("%-34s %10.1f %10s\n", "sizing pass (script + measure)", sizing.median(), "-");
    printf("%-34s %10.1f %10.1f\n", "drawing pass (script + draw)", drawing.median(), drawingfinished.median());
    printf("%-34s %10.1f %10.1f\n", "40 lines with drawtextat alone", text.median(), textfinished.median());
    SDL_Quit();
    return 0;
}
