// Drawing the console (its store and view live in the core): the lines the
// view picks, through the fonts.
#include "engine/core/core.h"
#include "engine/render/render.h"

static int measuredheight(const char *text, int width)
{
    int w = 0, h = 0;
    measuretext(text, w, h, width);
    return h;
}

static void drawconsolepanel(const consoleview &v)
{
    int x0 = v.border, y0 = v.border;
    int x1 = v.border + v.gap + v.wrapwidth, y1 = v.border + v.gap + v.available;
    activateshader(stdshaders[stdnotexture]);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // darken what lies behind: the destination times one minus the colour
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glColor3f(0.5f, 0.3f, 0.4f);
    glBegin(GL_QUADS);
    glVertex2i(x0, y0); glVertex2i(x1, y0); glVertex2i(x1, y1); glVertex2i(x0, y1);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(0.2f, 0.7f, 0.4f);
    glBegin(GL_LINE_LOOP);
    glVertex2i(x0, y0); glVertex2i(x1, y0); glVertex2i(x1, y1); glVertex2i(x0, y1);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    activateshader(stdshaders[stddefault]);
}

int drawconsole(int w, int h)
{
    if(!currentfont) return 0;
    consoleview v = computeconsoleview(w, h, currentfont->lineheight, realclock, measuredheight);
    if(v.panel) drawconsolepanel(v);
    int y = 2 * v.border;
    for(int i = v.last; i >= v.first; i--)
    {
        const consoleline &l = consolelineat(i);
        if(!(l.category & v.filter)) continue;
        drawtextat(l.text, 2 * v.border, y, 255, 255, 255, 255, -1, v.wrapwidth);
        y += measuredheight(l.text, v.wrapwidth);
    }
    return v.used;
}
