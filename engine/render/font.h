// Bitmap fonts and the layout of 2D text: tabs, newlines, colour codes and
// word wrapping, the same rules for drawing, measuring and locating.
#pragma once
#include "util/containers.h"

struct gltexture;

// one glyph's rectangle in the font's texture, in texture pixels
struct fontglyph
{
    short x, y, w, h;
};

enum { firstfontchar = 33 }; // glyph 0 is '!'

// What layout needs of a font.
struct fontmetrics
{
    const fontglyph *glyphs;
    int count;
    int defaultwidth, lineheight;

    bool isglyph(unsigned char c) const { return c >= firstfontchar && c < firstfontchar + count; }
    const fontglyph &glyph(unsigned char c) const { return glyphs[c - firstfontchar]; }
};

// The layout walk.  The visitor hears of every event; returning false from
// the bool ones ends the walk.  maxwidth below 0 means no wrapping.
//   reach(i, x, y)      character i is about to be laid out at the pen (after a wrap)
//   advanced(i, x, y)   a tab, space or glyph i moved the pen to x on line y
//   placed(i, x, y, g)  glyph i goes at x, y
//   newline(i, y)       a newline at i ends line y
//   wrapped(i, y)       a wrap before the word at i starts line y
//   colour(code)        a colour code
struct textvisitor
{
    bool reach(int i, int x, int y) { return true; }
    bool advanced(int i, int x, int y) { return true; }
    void placed(int i, int x, int y, const fontglyph &g) {}
    bool newline(int i, int y) { return true; }
    bool wrapped(int i, int y) { return true; }
    void colour(char code) {}
};

enum { maxwordchars = 16 }; // characters a wrapped word takes after its first one

// the pen position after a tab at x: the next multiple of four spaces beyond it
inline int nexttabstop(int x, int spacewidth)
{
    int stop = 4 * spacewidth;
    if(stop <= 0) return x; // a font without a space width has no tab stops
    return (x + stop) / stop * stop;
}

template<class V> void layouttext(const char *text, const fontmetrics &m, int maxwidth, V &v)
{
    int x = 0, y = 0;
    for(int i = 0; text[i];)
    {
        unsigned char c = text[i];
        bool word = maxwidth >= 0 && m.isglyph(c);
        if(!word)
        {
            if(!v.reach(i, x, y)) return;
            switch(c)
            {
                case '\t':
                    x = nexttabstop(x, m.defaultwidth);
                    if(!v.advanced(i, x, y)) return;
                    break;
                case ' ':
                    x += m.defaultwidth;
                    if(!v.advanced(i, x, y)) return;
                    break;
                case '\n':
                    if(!v.newline(i, y)) return;
                    y += m.lineheight;
                    x = 0;
                    break;
                case '\f':
                    if(!text[i + 1]) return; // a trailing form feed is ignored
                    v.colour(text[++i]);
                    break;
                default:
                    if(m.isglyph(c))
                    {
                        const fontglyph &g = m.glyph(c);
                        v.placed(i, x, y, g);
                        x += g.w + 1;
                        if(!v.advanced(i, x, y)) return;
                    }
                    break;
            }
            i++;
            continue;
        }
        // a word: glyphs and colour codes while it stays below maxwidth, so a
        // word wider than the line is broken where it stops fitting
        int end = i + 1, width = m.glyph(c).w;
        while(end - i <= maxwordchars)
        {
            unsigned char n = text[end];
            if(n == '\f' && text[end + 1])
            {
                end += 2;
                continue;
            }
            if(!m.isglyph(n) || width + 1 + m.glyph(n).w >= maxwidth) break;
            width += 1 + m.glyph(n).w;
            end++;
        }
        if(x + width >= maxwidth && i > 0)
        {
            y += m.lineheight;
            x = 0;
            if(!v.wrapped(i, y)) return;
        }
        for(int k = i; k < end; k++)
        {
            if(!v.reach(k, x, y)) return;
            if(text[k] == '\f')
            {
                v.colour(text[++k]);
                continue;
            }
            const fontglyph &g = m.glyph(text[k]);
            v.placed(k, x, y, g);
            x += g.w + 1;
            if(!v.advanced(k, x, y)) return;
        }
        i = end;
    }
}

// measured layout: the widest line, and the lines times the line height
void measurelayout(const char *text, const fontmetrics &m, int maxwidth, int &width, int &height);
// the index of the character under the point px, py
int layoutindexat(const char *text, const fontmetrics &m, int px, int py, int maxwidth);
// where character index starts (the end of the text when it is shorter)
void layoutcursorxy(const char *text, const fontmetrics &m, int index, int maxwidth, int &x, int &y);

// Colour codes: "\f" and a digit sets a colour, 's' saves the current one on a
// stack of 10, 'r' brings the saved one back, anything else the text's own.
struct colourstack
{
    enum { depthlimit = 10 };
    char codes[depthlimit];
    int depth;

    colourstack() : depth(0) { codes[0] = 'c'; }
    // the code to apply, or 0 when the colour stays
    char take(char code)
    {
        if(code == 's')
        {
            if(depth < depthlimit - 1)
            {
                depth++;
                codes[depth] = codes[depth - 1];
            }
            return 0;
        }
        if(code == 'r')
        {
            if(depth > 0) depth--;
            return codes[depth];
        }
        codes[depth] = code;
        return code;
    }
};

// the colour of a code, or the base colour for a code that names none
void textcolourof(char code, const unsigned char base[3], unsigned char out[3]);

// ---------------------------------------------------------------------------
// Fonts by name (the script commands font and fontchar define them)

struct fontface
{
    char *name = nullptr;         // also the key of fonttable
    gltexture *texture = nullptr; // the glyph atlas
    dynarray<fontglyph> glyphs;   // glyph n is the character 33 + n
    short defaultwidth = 0, lineheight = 0;
    short offsetx = 0, offsety = 0, offsetw = 0, offseth = 0; // added to every glyph's left, top, right, bottom

    fontmetrics metrics() const { return fontmetrics{ glyphs.data, glyphs.length, defaultwidth, lineheight }; }
};

extern hashmap<const char *, fontface> fonttable;
extern fontface *currentfont, *definingfont;

bool selectfont(const char *name);
void reloadfonttextures(); // fatal "failed to reload font texture" when one is lost

// The operations of 2D text, all in the current font, in the caller's pixel
// space with y down; maxwidth -1 draws without wrapping, cursor -1 without a cursor.
void drawtextat(const char *text, int left, int top, int r, int g, int b, int a, int cursor, int maxwidth);
void drawtextatf(const char *fmt, int left, int top, ...) __attribute__((format(printf, 1, 4)));
void measuretext(const char *text, int &width, int &height, int maxwidth);
int textlinewidth(const char *text);
int textindexat(const char *text, int x, int y, int maxwidth);
void textcursorxy(const char *text, int index, int &x, int &y, int maxwidth);

// the virtual screen for text: at least 640 x 480 with the window's aspect
void textscreensize(int &w, int &h);
