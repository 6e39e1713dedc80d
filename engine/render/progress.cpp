// The screens drawn outside a frame: the background with the logo, the map's
// name and picture, and the progress screen of long operations, which every
// progress report of the shell reaches.
#include <SDL.h>
#include <math.h>
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/net/net.h"
#include "engine/core/core.h"

const char *const backgroundlogo = "data/torma_logo_512_256a.png";

// the shell's text space, widened as the fonts need it
static void textspace(int &W, int &H)
{
    screentextspace(videosurface->w, videosurface->h, W, H);
    textscreensize(W, H);
}

// With no font the height is 0, so layouts built on it collapse instead of reading through a null
// pointer.
static int fontheight() { return currentfont ? currentfont->lineheight : 0; }

static void quad(float x, float y, float w, float h)
{
    // Texture row 0 goes to the smaller y, which is the upper edge under pushortho, where y grows
    // downwards.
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
    // Saves both matrices and leaves the modelview stack current, so a glScalef in between acts on
    // the modelview; each call needs its poportho.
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

// With W 1024 and H 768 the picture's corner is at 384, 384. At F 64 a name 300 wide gets x 1280 -
// 21 - 300 = 959 and y 1280 - 85 = 1195, which at half scale ends just inside the picture's lower
// right corner. A name of 512 or more stays centred.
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
    textspace(W, H);
    int F = fontheight();
    gltexture *logo = texturebyname(backgroundlogo, 0, true, true);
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
            // Off so that the picture covers its square whatever its alpha; the name and the logo
            // need blending again.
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
    // The state is set to fixed values, not put back to what the caller had.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

// A bar two text lines high with round ends, in the three-times space.
static void drawprogressbar(int W, int row, float fraction, float r, float g, float b)
{
    int F = fontheight();
    // With W 1024 and F 64 a full bar runs from 128 to 2944 and a half one to 1536. The round ends
    // add F on each side, so the full bar stops F short of the edge at 3 * W.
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
    // The test for noprogressyet comes first because subtracting that value could overflow. After
    // a draw at 1000, 1032 is refused and 1033 is due; a clock that has gone backwards also counts
    // as due. A refusal leaves lastdrawn alone, so frequent reports cannot postpone the next draw.
    if(lastdrawn != noprogressyet && now - lastdrawn >= 0 && now - lastdrawn < progressinterval) return false;
    lastdrawn = now;
    return true;
}

// every report pumps the client, so a connection lives through a long operation
static void drawprogress(float bar1, const char *text1, float bar2, const char *text2, unsigned int tex)
{
    pumpclient();
    // a long operation may report thousands of times: drawing each costs more than the work on a software renderer
    static int lastdrawn = noprogressyet;
    if(!progressredrawdue(int(SDL_GetTicks()), lastdrawn)) return;
    int W, H;
    textspace(W, H);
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
        // Three times the place and size showbackground gives its picture, so both land on the
        // same spot.
        quad(3 * ((W - 256) / 2), 3 * (H - 256 < 384 ? H - 256 : 384), 768, 768);
    }
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    poportho();
    SDL_GL_SwapBuffers();
}
// The variable exists for its initialiser, which registers drawprogress; the comma expression then
// yields true.
[[maybe_unused]] static bool progressscreenset = (progressreports.add(drawprogress), true);
