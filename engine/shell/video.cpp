// The GL window and its settings, the background and progress screens,
// screenshots and the GL reset.
#include <SDL.h>
#include "engine/render/render.h"
#include <math.h>
#include "engine/shell/shell.h"
#include "engine/geometry/geometry.h"
#include "engine/net/net.h"
#include "engine/core/core.h"
#include "engine/models/models.h"
#include "engine/fx/fx.h"
#include "engine/ui/ui.h"

SDL_Surface *videosurface = nullptr;
bool hasstencil = false;

static const char *const logoname = "data/torma_logo_512_256a.png";

bool deferchange(const char *description, int level, int type)
{
    if(initphase >= level) return false;
    addpendingchange(description, type);
    return true;
}

// a change read from the command line or "init.cfg" simply waits for the window
static void notescreenchange(const char *description) { deferchange(description, phaseoptions, 1); }

INTVARF(scr_w, 320, 1024, 10000, 0);
void var_scr_w() { notescreenchange("screen resolution"); }
INTVARF(scr_h, 200, 768, 10000, 0);
void var_scr_h() { notescreenchange("screen resolution"); }
INTVARF(colorbits, 0, 0, 32, 0);
void var_colorbits() { notescreenchange("color depth"); }
INTVARF(depthbits, 0, 0, 32, 0);
void var_depthbits() { notescreenchange("depth-buffer precision"); }
INTVARF(stencilbits, 0, 1, 32, 0);
void var_stencilbits() { notescreenchange("stencil-buffer precision"); }
INTVARF(fsaa, -1, -1, 16, 0);
void var_fsaa() { notescreenchange("anti-aliasing"); }
INTVARF(vsync, -1, -1, 1, 0);
void var_vsync() { notescreenchange("vertical sync"); }
// what the window got, also when vsync leaves it to the driver (-1)
INTVAR(vsyncused, 1, 0, 0, 0);
INTVARF(fullscreen, 0, 1, 1, 0);
void var_fullscreen()
{
    if(videosurface) notescreenchange(fullscreen ? "fullscreen" : "windowed");
}

void var_gamma();
int gammapercent = registerintvar("gamma", 30, 100, 300, &gammapercent, var_gamma, bitpersistent);
void var_gamma()
{
    float g = gammapercent / 100.0f;
    if(SDL_SetGamma(g, g, g) < 0)
    {
        consoleprint(lineerror, "Could not set gamma (card/driver doesn't support it?)");
        consoleprint(lineerror, "sdl: %s", SDL_GetError());
    }
}

// Sizes out of the variables' ranges would make the next resetgl fatal.
static int clampint(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static void screenres(int *w, int *h)
{
    scr_w = clampint(*w, 320, 10000);
    scr_h = clampint(*h, 200, 10000);
    notescreenchange("screen resolution");
}
SCRIPTCOMMAND(screenres, "ii");

// ---------------------------------------------------------------------------
// Opening the window

void openvideomode(int &usedcolorbits, int &useddepthbits, int &usedsamples)
{
    int flags = SDL_OPENGL;
    if(fullscreen) flags |= SDL_FULLSCREEN;
    SDL_Rect **modes = SDL_ListModes(nullptr, flags);
    bool anysize = modes == (SDL_Rect **)-1;
    if(modes && !anysize)
    {
        bool fits = false;
        for(int i = 0; modes[i]; i++)
            if(modes[i]->w >= scr_w && modes[i]->h >= scr_h) fits = true;
        if(!fits)
        {
            scr_w = modes[0]->w;
            scr_h = modes[0]->h;
        }
    }
    int colordepth = 0;
    if(colorbits && modes)
    {
        int w = anysize ? scr_w : modes[0]->w, h = anysize ? scr_h : modes[0]->h;
        if(SDL_VideoModeOK(w, h, colorbits, flags) == colorbits) colordepth = colorbits;
    }

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(vsync == 0 || vsync == 1) SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, vsync);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    if(!depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    if(fsaa == 0)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    }

    // bits of a combination: 4 multisampling, 2 stencil, 1 the asked depth
    static const int tries[] = { 7, 6, 5, 3, 4, 2, 1, 0 };
    SDL_Surface *s = nullptr;
    int granted = 0;
    for(int config : tries)
    {
        if((config & 1 && !depthbits) || (config & 2 && !stencilbits) || (config & 4 && fsaa <= 0)) continue;
        if(depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, config & 1 ? depthbits : 16);
        if(stencilbits)
        {
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, config & 2 ? 1 : 0);
            hasstencil = (config & 2) != 0;
        }
        if(fsaa > 0)
        {
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, config & 4 ? 1 : 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, config & 4 ? fsaa : 0);
        }
        s = SDL_SetVideoMode(scr_w, scr_h, colordepth, flags);
        if(s)
        {
            granted = config;
            break;
        }
    }
    if(!s) fatalerror("Unable to create OpenGL screen: %s", SDL_GetError());
    videosurface = s;
    capstencil = hasstencil; // the renderer tests the flag, not the mode
    int interval = 0;
    if(SDL_GL_GetAttribute(SDL_GL_SWAP_CONTROL, &interval) < 0) interval = vsync > 0;
    vsyncused = interval > 0;

    if(colorbits && !colordepth) consoleprint(linewarning, "%d bit color buffer not supported - disabling", colorbits);
    if(depthbits && !(granted & 1)) consoleprint(linewarning, "%d bit z-buffer not supported - disabling", depthbits);
    if(stencilbits && !(granted & 2)) consoleprint(linewarning, "Stencil buffer not supported - disabling");
    if(fsaa > 0 && !(granted & 4)) consoleprint(linewarning, "%dx anti-aliasing not supported - disabling", fsaa);

    scr_w = s->w;
    scr_h = s->h;
    SDL_WM_GrabInput(SDL_GRAB_ON);
    usedcolorbits = colordepth;
    useddepthbits = granted & 1 ? depthbits : 0;
    usedsamples = granted & 4 ? fsaa : 0;
}

// ---------------------------------------------------------------------------
// The background and progress screens

void screentextspace(int w, int h, int &tw, int &th)
{
    // the larger of 1024 / w and 768 / h, compared exactly: w * 768 against h * 1024
    bool widthscales = w < 1024 && (h >= 768 || 1024LL * h >= 768LL * w);
    bool heightscales = h < 768 && !widthscales;
    tw = w;
    th = h;
    if(widthscales)
    {
        tw = 1024;
        th = int((1024LL * h + w - 1) / w);
    }
    else if(heightscales)
    {
        th = 768;
        tw = int((768LL * w + h - 1) / h);
    }
    textscreensize(tw, th);
}

static int fontheight() { return currentfont ? currentfont->lineheight : 0; }

static void quad(float x, float y, float w, float h)
{
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0); glVertex2f(x, y);
    glTexCoord2f(1, 0); glVertex2f(x + w, y);
    glTexCoord2f(0, 1); glVertex2f(x, y + h);
    glTexCoord2f(1, 1); glVertex2f(x + w, y + h);
    glEnd();
}

static void bindtexture(const gltexture *t) { glBindTexture(GL_TEXTURE_2D, t ? t->texid : 0); }

static void pushortho(int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

static void poportho()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

static void usestdshader(int which)
{
    if(renderpath != 0 && stdshaders[which]) activateshader(stdshaders[which]);
}

static void drawmapname(const char *mapname, bool withpicture, int W, int H, int F)
{
    int tw = textlinewidth(mapname);
    int px = (W - 256) / 2, py = H - 256 < 384 ? H - 256 : 384;
    // half size: positions are in twice the screen space
    int x = (2 * W - tw) / 2, y;
    if(withpicture)
    {
        y = 2 * (py + 256) - 4 * F / 3;
        if(tw < 2 * 256) x = 2 * (px + 256) - F / 3 - tw;
    }
    else y = 2 * (py + 128) - F / 2;
    glPushMatrix();
    glScalef(0.5f, 0.5f, 1);
    drawtextat(mapname, x, y, 255, 255, 255, 255, -1, -1);
    glPopMatrix();
}

void showbackground(const char *caption, gltexture *picture, const char *mapname)
{
    if(!videosurface) return;
    int W, H;
    screentextspace(videosurface->w, videosurface->h, W, H);
    int F = fontheight();
    gltexture *logo = texturebyname(logoname, 0, true, true);
    pushortho(W, H);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.15f, 0.15f, 0.15f, 1);
    glColor3f(1, 1, 1);
    usestdshader(stddefault);
    // twice, so that both buffers hold it
    for(int pass = 0; pass < 2; pass++)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        if(caption)
        {
            glPushMatrix();
            glScalef(1 / 3.0f, 1 / 3.0f, 1);
            drawtextat(caption, 70, 2 * F + F / 2, 255, 255, 255, 255, -1, -1);
            glPopMatrix();
        }
        if(picture)
        {
            glDisable(GL_BLEND);
            bindtexture(picture);
            quad((W - 256) / 2, H - 256 < 384 ? H - 256 : 384, 256, 256);
            glEnable(GL_BLEND);
        }
        if(mapname) drawmapname(mapname, picture != nullptr, W, H, F);
        if(logo)
        {
            bindtexture(logo);
            quad((W - 512) / 2, 128, 512, 256);
        }
        SDL_GL_SwapBuffers();
    }
    poportho();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

// A bar two text lines high with round ends, in the three-times space.
static void drawprogressbar(int W, int row, float fraction, float r, float g, float b)
{
    int F = fontheight();
    float x0 = 2 * F, x1 = 2 * F + (fraction < 1 ? fraction : 1) * (3 * W - 4 * F);
    float cy = row * F + F;
    glColor3f(r, g, b);
    glBegin(GL_TRIANGLE_STRIP);
    for(int a = 90; a > 0; a -= 20)
    {
        float s = sinf(a * float(M_PI) / 180) * F, c = cosf(a * float(M_PI) / 180) * F;
        glVertex2f(x0 - s, cy - c);
        glVertex2f(x0 - s, cy + c);
    }
    glVertex2f(x0, cy - F);
    glVertex2f(x0, cy + F);
    glVertex2f(x1, cy - F);
    glVertex2f(x1, cy + F);
    for(int a = 10; a <= 90; a += 20)
    {
        float s = sinf(a * float(M_PI) / 180) * F, c = cosf(a * float(M_PI) / 180) * F;
        glVertex2f(x1 + s, cy - c);
        glVertex2f(x1 + s, cy + c);
    }
    glEnd();
}

bool progressredrawdue(int now, int &lastdrawn)
{
    if(lastdrawn != noprogressyet && now - lastdrawn >= 0 && now - lastdrawn < progressinterval) return false;
    lastdrawn = now;
    return true;
}

void showprogress(float bar1, const char *text1, float bar2, const char *text2, unsigned int tex)
{
    if(!outsideframe || !videosurface) return;
    pumpclient();
    // a long operation may report thousands of times: drawing each costs more than the work on a software renderer
    static int lastdrawn = noprogressyet;
    if(!progressredrawdue(int(SDL_GetTicks()), lastdrawn)) return;
    int W, H;
    screentextspace(videosurface->w, videosurface->h, W, H);
    int F = fontheight();
    pushortho(3 * W, 3 * H);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    usestdshader(stdnotexture);
    if(text1)
    {
        drawprogressbar(W, 4, 1, 0, 0, 0.8f);
        if(bar1 > 0) drawprogressbar(W, 4, bar1, 0, 0.5f, 1);
    }
    if(bar2 > 0)
    {
        drawprogressbar(W, 6, 1, 0.5f, 0, 0);
        drawprogressbar(W, 6, bar2, 0.75f, 0, 0);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    usestdshader(stddefault);
    glColor3f(1, 1, 1);
    if(text1) drawtextat(text1, 2 * F, 4 * F + F / 2, 255, 255, 255, 255, -1, -1);
    if(bar2 > 0 && text2) drawtextat(text2, 2 * F, 6 * F + F / 2, 255, 255, 255, 255, -1, -1);
    glDisable(GL_BLEND);
    if(tex)
    {
        glBindTexture(GL_TEXTURE_2D, tex);
        quad(3 * ((W - 256) / 2), 3 * (H - 256 < 384 ? H - 256 : 384), 768, 768);
    }
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    poportho();
    SDL_GL_SwapBuffers();
}

// ---------------------------------------------------------------------------
// Screenshots

void flippixelrows(const unsigned char *src, int w, int h, unsigned char *dst, int pitch)
{
    for(int y = 0; y < h; y++) memcpy(dst + size_t(y) * pitch, src + size_t(h - 1 - y) * w * 3, size_t(w) * 3);
}

void screenshot(const char *name)
{
    if(!videosurface) return;
    fixedstring file;
    if(name && *name)
    {
        copyfixed(file, name);
        normalisepath(file);
    }
    else formatfixed(file, "screenshot_%d.bmp", gameclock);
    int w = videosurface->w, h = videosurface->h;
    SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if(!image) return;
    unsigned char *pixels = new unsigned char[size_t(w) * h * 3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    flippixelrows(pixels, w, h, (unsigned char *)image->pixels, image->pitch);
    delete[] pixels;
    writebmp(image, file);
    SDL_FreeSurface(image);
}
SCRIPTCOMMAND(screenshot, "s");

// ---------------------------------------------------------------------------
// GL reset: every GL object is released, the window and context made anew and
// everything rebuilt from its description.

static void releaseglobjects()
{
    freeworldrender();
    releaseparticlegl();
    releasemodelsgl();
    freetextures();
    freelightmapgltextures();
    freeshadowmap();
    freereflections();
    freeglaretarget();
    freedepthfx();
    freeshaders();
    resetrenderswitches();
}

void resetgl()
{
    droppendingchanges(1);
    showbackground("resetting OpenGL", nullptr, nullptr);
    releaseglobjects();
    SDL_SetVideoMode(0, 0, 0, 0);
    int usedcolorbits = 0, useddepthbits = 0, usedsamples = 0;
    openvideomode(usedcolorbits, useddepthbits, usedsamples);
    setupgl(scr_w, scr_h, usedcolorbits, useddepthbits, usedsamples);
    outsideframe = false;
    if(!reuploadtexture(placeholdertex) || !reuploadtexturebyname(logoname)) fatalerror("failed to reload core texture");
    reloadfonttextures();
    outsideframe = true;
    showbackground("initializing...", nullptr, nullptr);
    if(gammapercent != 100)
    {
        SDL_SetGamma(1, 1, 1);
        var_gamma();
    }
    recompileshaders();
    reuploadtextures();
    resetlighting();
    rebuildworldgeometry(true);
}
SCRIPTCOMMAND(resetgl, "");
