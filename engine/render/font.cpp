// Fonts and 2D text: layout queries and colour codes.
#include <stdarg.h>
#include <string.h>
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Answers layout questions about 2D text and draws it, with every query and the drawing going
// through layouttext so that they break lines alike. Each hands the walk a small visitor that
// records what it needs and may end the walk by returning false. The script command font opens a
// definition, and the fontchar calls after it append glyphs to that one. The text operations read
// currentfont; without one, measuring runs on empty metrics and drawing does nothing.
void measurelayout(const char *text, const fontmetrics &m, int maxwidth, int &width, int &height)
{
    struct linecounter : textvisitor
    {
        // Lines starts at 1 because the last line has no newline or wrap of its own, so an empty
        // text is still one line high.
        int widest = 0, lines = 1;
        bool advanced(int i, int x, int y)
        {
            // The pen already stands one pixel past the glyph, so two glyphs 8 wide measure 18.
            if(x > widest) widest = x;
            return true;
        }
        bool newline(int i, int y)
        {
            lines++;
            return true;
        }
        bool wrapped(int i, int y)
        {
            lines++;
            return true;
        }
    } v;
    layouttext(text, m, maxwidth, v);
    width = v.widest;
    height = v.lines * m.lineheight;
}

int layoutindexat(const char *text, const fontmetrics &m, int px, int py, int maxwidth)
{
    struct finder : textvisitor
    {
        int px, py, lineheight, found = -1;
        bool advanced(int i, int x, int y)
        {
            // Here x is the right edge after the character, so the first one ending at or beyond
            // px on a line whose bottom lies below py is the hit.
            if(py < y + lineheight && px <= x)
            {
                found = i;
                return false;
            }
            return true;
        }
        bool newline(int i, int y)
        {
            // The point lies right of everything on this line, so the newline that ends it is the
            // answer.
            if(py < y + lineheight)
            {
                found = i;
                return false;
            }
            return true;
        }
        bool wrapped(int i, int y)
        {
            // Here y is already the top of the new line. A point above it lay past the end of the
            // line before, so the character just before the wrapped word is taken.
            if(py < y)
            {
                found = i - 1;
                return false;
            }
            return true;
        }
    } v;
    v.px = px;
    v.py = py;
    v.lineheight = m.lineheight;
    layouttext(text, m, maxwidth, v);
    return v.found >= 0 ? v.found : int(strlen(text));
}

void layoutcursorxy(const char *text, const fontmetrics &m, int index, int maxwidth, int &x, int &y)
{
    struct locator : textvisitor
    {
        int index, x = 0, y = 0;
        bool found = false;
        bool reach(int i, int px, int py)
        {
            // Stored even when the index does not match, and updated by the other events too, so
            // that an index beyond the text leaves the position at its end.
            x = px;
            y = py;
            if(i != index) return true;
            found = true;
            return false;
        }
        bool advanced(int i, int px, int py)
        {
            x = px;
            y = py;
            return true;
        }
        bool newline(int i, int py)
        {
            x = 0;
            // A newline reports the line it ends, so the height is added here; a wrap reports the
            // line it starts.
            y = py + lineheight;
            return true;
        }
        bool wrapped(int i, int py)
        {
            x = 0;
            y = py;
            return true;
        }
        int lineheight;
    } v;
    v.index = index;
    v.lineheight = m.lineheight;
    layouttext(text, m, maxwidth, v);
    x = v.x;
    y = v.y;
}

void textcolourof(char code, const unsigned char base[3], unsigned char out[3])
{
    static const unsigned char colours[7][3] = {
        { 64, 255, 128 }, { 96, 160, 255 }, { 255, 192, 64 }, { 255, 64, 64 }, { 128, 128, 128 }, { 192, 64, 192 }, { 255, 128, 0 }
    };
    // Codes outside '0' to '6', such as the 'c' at the bottom of the colour stack, give the text's
    // own colour.
    const unsigned char *c = code >= '0' && code <= '6' ? colours[code - '0'] : base;
    memcpy(out, c, 3);
}

// ---------------------------------------------------------------------------
// Fonts

hashmap<const char *, fontface> fonttable(1024);
fontface *currentfont = nullptr, *definingfont = nullptr;

static void font(const char *name, const char *picture, int *defaultwidth, int *lineheight, int *offsetx, int *offsety,
                 int *offsetw, int *offseth)
{
    fontface *f = fonttable.lookup(name);
    if(!f)
    {
        char *key = dupstring(name);
        f = fonttable.lookup(key, true);
        f->name = key;
    }
    f->texture = texturebyname(picture, 0, true, true);
    // Defining a name again reuses its entry, so the old glyphs must go or the new ones would be
    // appended behind them and stand for the wrong characters.
    f->glyphs.shrink(0);
    f->defaultwidth = short(*defaultwidth);
    f->lineheight = short(*lineheight);
    f->offsetx = short(*offsetx);
    f->offsety = short(*offsety);
    f->offsetw = short(*offsetw);
    f->offseth = short(*offseth);
    definingfont = f;
}
SCRIPTCOMMAND(font, "ssiiiiii");

// The order of calls decides the character: the first after font is '!' (33), and 'A' (65) is the
// 33rd. A width or height of 0 takes the font's default.
static void fontchar(int *x, int *y, int *w, int *h)
{
    if(!definingfont) return;
    fontglyph &g = definingfont->glyphs.appendnew();
    g.x = short(*x);
    g.y = short(*y);
    g.w = short(*w ? *w : definingfont->defaultwidth);
    g.h = short(*h ? *h : definingfont->lineheight);
}
SCRIPTCOMMAND(fontchar, "iiii");

bool selectfont(const char *name)
{
    fontface *f = fonttable.lookup(name);
    if(!f) return false;
    currentfont = f;
    return true;
}

void reloadfonttextures()
{
    enumeratehashmap(fonttable, name, f, {
        if(f.texture && !reuploadtexture(f.texture)) fatalerror("failed to reload font texture");
    });
}

// Enlarges a screen that is too small in either direction, keeping its aspect. 320 x 200 would be
// 768 wide at height 480, so it becomes 768 x 480; 300 x 300 would be only 480 wide, so it becomes
// 640 x 640.
void textscreensize(int &w, int &h)
{
    if(w >= 640 && h >= 480) return;
    if(h <= 0 || w <= 0)
    {
        w = 640;
        h = 480;
    }
    else if(w * 480 / h < 640)
    {
        // The height must be computed first, while w still holds the old width.
        h = h * 640 / w;
        w = 640;
    }
    else
    {
        w = w * 480 / h;
        h = 480;
    }
}

// ---------------------------------------------------------------------------
// Text operations in the current font

static const fontmetrics nometrics = { nullptr, 0, 0, 0 };
// The empty metrics have a count of 0, so isglyph rejects each character and the null glyph
// pointer is not read.
static fontmetrics currentmetrics() { return currentfont ? currentfont->metrics() : nometrics; }

void measuretext(const char *text, int &width, int &height, int maxwidth)
{
    measurelayout(text, currentmetrics(), maxwidth, width, height);
}

int textlinewidth(const char *text)
{
    int w, h;
    measuretext(text, w, h, -1);
    return w;
}

int textindexat(const char *text, int x, int y, int maxwidth) { return layoutindexat(text, currentmetrics(), x, y, maxwidth); }

void textcursorxy(const char *text, int index, int &x, int &y, int maxwidth)
{
    layoutcursorxy(text, currentmetrics(), index, maxwidth, x, y);
}

namespace
{
    struct glyphdrawer : textvisitor
    {
        const fontface &f;
        int left, top, alpha;
        float tw, th;
        unsigned char base[3];
        colourstack stack;
        // Stays -1 unless the walk reaches the cursor's index, which tells drawtextat to find the
        // position another way.
        int cursor, cursorx = -1, cursory = -1;

        glyphdrawer(const fontface &f, int left, int top, int r, int g, int b, int a, int cursor)
            : f(f), left(left), top(top), alpha(a), cursor(cursor)
        {
            base[0] = (unsigned char)r;
            base[1] = (unsigned char)g;
            base[2] = (unsigned char)b;
            // A missing or zero texture size becomes 1, since quad divides by it.
            tw = f.texture && f.texture->texw > 0 ? float(f.texture->texw) : 1;
            th = f.texture && f.texture->texh > 0 ? float(f.texture->texh) : 1;
        }
        bool reach(int i, int x, int y)
        {
            if(i == cursor)
            {
                cursorx = x;
                cursory = y;
            }
            return true;
        }
        void placed(int i, int x, int y, const fontglyph &g) { quad(left + x, top + y, g); }
        void colour(char code)
        {
            char c = stack.take(code);
            // Saving a colour with 's' yields 0 and changes nothing on screen.
            if(!c) return;
            unsigned char rgb[3];
            textcolourof(c, base, rgb);
            glColor4ub(rgb[0], rgb[1], rgb[2], (unsigned char)alpha);
        }
        void quad(int x, int y, const fontglyph &g)
        {
            float u0 = (g.x + f.offsetx) / tw, v0 = (g.y + f.offsety) / th;
            float u1 = (g.x + g.w + f.offsetw) / tw, v1 = (g.y + g.h + f.offseth) / th;
            glTexCoord2f(u0, v0); glVertex2i(x, y);
            glTexCoord2f(u1, v0); glVertex2i(x + g.w, y);
            glTexCoord2f(u1, v1); glVertex2i(x + g.w, y + g.h);
            glTexCoord2f(u0, v1); glVertex2i(x, y + g.h);
            extravertcount += 4;
        }
    };
}

void drawtextat(const char *text, int left, int top, int r, int g, int b, int a, int cursor, int maxwidth)
{
    if(!currentfont || !text) return;
    const fontface &f = *currentfont;
    fontmetrics m = f.metrics();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, f.texture ? f.texture->texid : 0);
    // The texture and blending are set before this because GL does not allow those calls between
    // glBegin and glEnd; the visitor then emits its quads inside the pair.
    glBegin(GL_QUADS);
    glColor4ub((unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a);
    glyphdrawer d(f, left, top, r, g, b, a, cursor);
    layouttext(text, m, maxwidth, d);
    // The cursor blinks by the clock: hidden while realclock is 0 to 249, shown from 250 to 499,
    // and so on.
    if(cursor >= 0 && (realclock / 250) % 2 == 1 && m.isglyph('_'))
    {
        int x = d.cursorx, y = d.cursory;
        if(x < 0) layoutcursorxy(text, m, cursor, maxwidth, x, y); // the text is shorter
        // A cursor at or past the wrap width moves to the start of the next line.
        if(maxwidth >= 0 && x >= maxwidth)
        {
            x = 0;
            y += m.lineheight;
        }
        // Colour codes in the text may have left another colour set, so the cursor returns to the
        // caller's.
        glColor4ub((unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a);
        d.quad(left + x, top + y, m.glyph('_'));
    }
    glEnd();
}

void drawtextatf(const char *fmt, int left, int top, ...)
{
    fixedstring text;
    va_list args;
    va_start(args, top);
    formatfixedv(text, fmt, args);
    va_end(args);
    drawtextat(text, left, top, 255, 255, 255, 255, -1, -1);
}
