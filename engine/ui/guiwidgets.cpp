// The items of a window: text lines, buttons and titles with their icons,
// pictures and texture-slot previews, sliders, separators and meters.  Each
// measures itself in the sizing pass and draws itself at the pen in the
// drawing pass; items of a tab that is not shown are placed but not drawn.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include <algorithm>

enum { shadowalpha = 192 };

// The values for the format follow icon in the call, not the format itself, so icon has to be
// passed, if only as null, before the first of them. The finished text goes to addtext as plain
// text, and a percent sign produced by an argument is not expanded again.
int g3d_gui::formattedtext(const char *format, int colour, const char *icon, ...)
{
    fixedstring text;
    va_list args;
    // va_start has to name the last fixed parameter, which here is icon and not format.
    va_start(args, icon);
    formatfixedv(text, format, args);
    va_end(args);
    return addtext(text, colour, icon);
}

// Takes its arguments in the same order as formattedtext; the result is the hit value of
// addbutton, so callers test it for guireleased in the same way.
int g3d_gui::formattedbutton(const char *format, int colour, const char *icon, ...)
{
    fixedstring text;
    va_list args;
    va_start(args, icon);
    formatfixedv(text, format, args);
    va_end(args);
    return addbutton(text, colour, icon);
}

static gltexture *iconpicture(const char *icon)
{
    fixedstring path;
    formatfixed(path, "packages/icons/%s.jpg", icon);
    return guipicture(path);
}

// Splits a 0xRRGGBB colour into channels of 0 to 255: 0xFFDD88 gives 255, 221 and 136.
static void rgbof(int colour, int &r, int &g, int &b)
{
    r = (colour >> 16) & 0xFF;
    g = (colour >> 8) & 0xFF;
    b = colour & 0xFF;
}

// ---------------------------------------------------------------------------
// Text items

int gui::textitem(const char *text, int colour, const char *icon, bool clickable, bool centred)
{
    autotab();
    const guilayout &l = layout;
    int lh = guilineheight();
    bool hastext = text && text[0];
    int w = 0;
    // The icon is a square of lh - 4 and the text starts lh + 6 from the left. With a line height
    // of 40 the icon is 36 wide and the text begins at 46, leaving a gap of 10. An item with
    // neither has no width but still takes up a line.
    if(icon && hastext) w = textlinewidth(text) + lh + 6;
    else if(icon) w = lh - 4;
    else if(hastext) w = textlinewidth(text);
    int hit = hititem(w, lh);
    // Only drawing depends on the pass and the tab. The measuring above and placeitem below run
    // regardless, so an item reports the same size in both passes.
    if(!guis.sizingpass && shown())
    {
        int x = l.penx, y = l.peny;
        bool hover = hit != 0;
        // Plain text and titles also return their hit, but only clickable items turn red to show
        // it.
        if(hover && clickable) colour = 0xFF0000;
        // Centring needs the width of the whole list, so it is done only while drawing: an item
        // 100 wide in a list of 300 moves right by 100.
        if(centred && l.vertical()) x += (l.listwidth - w) / 2;
        if(icon)
        {
            drawimage(iconpicture(icon), false, false, x, y, lh - 4, clickable && hover, 0, 0, 0, nullptr, vec3(1, 1, 1));
            if(hastext) x += lh + 6;
        }
        if(hastext)
        {
            // Titles keep their shadow at all times, buttons get one only while held down. It is
            // drawn first so that the text covers it.
            if(centred || (clickable && hover && guis.primaryheld)) guidraw().text(text, x + 4, y + 4, 0, 0, 0, shadowalpha);
            int r, g, b;
            rgbof(colour, r, g, b);
            guidraw().text(text, x, y, r, g, b, 255);
        }
    }
    placeitem(w, lh);
    return hit;
}

int gui::addtext(const char *text, int colour, const char *icon) { return textitem(text, colour, icon, false, false); }

int gui::addbutton(const char *text, int colour, const char *icon) { return textitem(text, colour, icon, true, false); }

int gui::addtitle(const char *text, int colour, const char *icon) { return textitem(text, colour, icon, false, true); }

// ---------------------------------------------------------------------------
// Pictures

void gui::drawimage(gltexture *t, bool overlaid, bool slot, int x, int y, int side, bool highlighted, int rotation,
                    int xoffset, int yoffset, gltexture *glow, const vec3 &glowcolour) const
{
    // A null picture draws nothing, yet addimage still reserves its cell.
    if(!t) return;
    guibackend &d = guidraw();
    // At least 1 each way, because both sizes are used as divisors below.
    float w = float(std::max(t->imagew, 1)), h = float(std::max(t->imageh, 1));
    float qx = float(x), qy = float(y), qw = float(side), qh = float(side), divx = 1, divy = 1;
    if(slot)
    {
        // A slot preview fills the whole square and corrects its proportions through the texture
        // coordinates instead: a 512 by 256 picture gives divx 1 and divy 0.5.
        divx = std::min(1.0f, w / h);
        divy = std::min(1.0f, h / w);
    }
    else
    {
        // Other pictures keep their shape, with the longer side filling the square: 512 by 256 in
        // a side of 100 becomes 100 by 50, moved down by 25.
        float k = side / std::max(w, h);
        qw = k * w;
        qh = k * h;
        qx += int((side - qw) / 2);
        qy += int((side - qh) / 2);
    }
    if(highlighted && guis.primaryheld) drawuntexturedrect(qx + 4, qy + 4, qw, qh, 0, 0, 0, 0.75f);
    // Stays on for both the picture and its glow, and is switched off before the overlay, which is
    // an ordinary picture.
    if(slot) d.slotshader(true);

    float tc[8];
    slotpicturecoords(rotation, xoffset, yoffset, w, h, divx, divy, tc);

    // A picture with an overlay is drawn at full brightness, as the overlay carries the window
    // light; one without takes the light itself. Highlighting replaces either with a red tint.
    vec3 c = highlighted ? vec3(1, 0.5f, 0.5f) : (overlaid ? vec3(1, 1, 1) : layout.windowlight);
    d.colour(c.x, c.y, c.z, 1);
    d.bind(t);
    d.beginquads();
    emitquadtc(qx, qy, qw, qh, tc);
    d.endquads();
    if(glow)
    {
        vec3 g = glowcolour;
        // The glow follows the red tint of a highlighted picture, but on a plain one it keeps its
        // own colour and is not dimmed by the window light.
        if(highlighted || overlaid) g = vec3(g.x * c.x, g.y * c.y, g.z * c.z);
        d.colour(g.x, g.y, g.z, 1);
        d.additive(true);
        d.bind(glow);
        d.beginquads();
        emitquadtc(qx, qy, qw, qh, tc);
        d.endquads();
        // Blending must be back to normal before the overlay, which would otherwise be added to
        // the picture.
        d.additive(false);
    }
    if(slot) d.slotshader(false);
    if(overlaid)
    {
        const vec3 &wl = layout.windowlight;
        d.colour(wl.x, wl.y, wl.z, 1);
        d.bind(guipicture("data/guioverlay.png"));
        d.beginquads();
        emitquad(qx, qy, qw, qh, 0);
        d.endquads();
    }
}

// Side of the square cell, two line heights for each unit of size. A size of 0 counts as 1; with a
// line height of 40, size 0.5 gives 40.
static int picturecell(float size) { return int((size != 0 ? size : 1) * 2 * guilineheight()); }

int gui::addimage(gltexture *picture, float size, bool overlaid)
{
    autotab();
    int s = picturecell(size);
    int hit = hititem(s, s);
    // The picture is 4 smaller than its cell, which leaves just enough room for the shadow that
    // drawimage offsets by 4.
    if(!guis.sizingpass && shown())
        drawimage(picture, overlaid, false, layout.penx, layout.peny, s - 4, hit != 0, 0, 0, 0, nullptr, vec3(1, 1, 1));
    placeitem(s, s);
    return hit;
}

int gui::addslotpreview(gltexture *picture, float size, int rotation, int xoffset, int yoffset, gltexture *glow,
                        const vec3 &glowcolour)
{
    autotab();
    int s = picturecell(size);
    int hit = hititem(s, s);
    // A placeholder is not drawn, but its cell is still placed, so the neighbouring previews stay
    // where they are.
    if(!guis.sizingpass && shown() && picture != placeholdertex)
        drawimage(picture, true, true, layout.penx, layout.peny, s - 4, hit != 0, rotation, xoffset, yoffset, glow,
                  glowcolour);
    placeitem(s, s);
    return hit;
}

// ---------------------------------------------------------------------------
// Sliders and bars

// the value under the cursor along the track; false when the track leaves no
// room to slide (the label as long as the list)
static bool sliderpick(int a, int b, int x0, int y0, int labelwidth, int &t)
{
    const guilayout &l = layout;
    int lh = guilineheight(), r = b - a;
    if(a == b) r = 1;
    // The number of values with the sign of the direction, so that each gets an equal share of the
    // track: 0 to 10 gives 11, 10 to 0 gives -11. Equal ends give 0, and the pick is then a.
    int n = a < b ? r + 1 : r - 1;
    if(l.vertical())
    {
        int room = l.listwidth - labelwidth;
        if(room == 0) return false;
        // Measured from half a line height into the track. For 0 to 10 with room 280 and line
        // height 40, a cursor 160 from the left gives 11 * 140 / 280 = 5.5, cut to 5.
        t = a + int(n * (l.hitx - x0 - lh / 2) / room);
    }
    else
    {
        int room = l.listheight - lh;
        if(room == 0) return false;
        // Counted from the bottom up, so a is at the lower end of an upright track.
        t = a + int(n * (l.listheight + y0 - lh / 2 - l.hity) / room);
    }
    // The far end of the track works out as one step past b, and the cursor can lie beyond either
    // end, so the result is clamped in the direction of the range.
    if(a < b) t = std::max(a, std::min(b, t));
    else t = std::max(b, std::min(a, t));
    return true;
}

// Reports a change only through value; callers keep the old one and compare.
void gui::addslider(int &value, int minvalue, int maxvalue, int colour, const char *label)
{
    autotab();
    const guilayout &l = layout;
    // The corner is saved because the label and the pick still need it after placeitem has been
    // called.
    int x0 = l.penx, y0 = l.peny, lh = guilineheight();
    bool vertical = l.vertical(), visible = !guis.sizingpass && shown();
    if(visible)
    {
        guibackend &d = guidraw();
        d.bind(guipicture("data/guislider.png"));
        d.colour(l.windowlight.x, l.windowlight.y, l.windowlight.z, 1);
        d.beginquads();
        if(vertical) emitquad(float(x0), float(y0 + lh / 2 - 10), float(l.listwidth), 20, 1);
        else emitquad(float(x0 + lh / 2 - 10), float(y0), 20, float(l.listheight), 0);
        d.endquads();
    }
    // The slider spans the list, so it passes 0 for that direction and asks only for a line height
    // across it.
    int hit = hititem(vertical ? 0 : lh, vertical ? lh : 0);
    placeitem(vertical ? 0 : lh, vertical ? lh : 0);
    if(!visible) return;

    static fixedstring number;
    if(!label)
    {
        formatfixed(number, "%d", value);
        label = number;
    }
    // With equal ends the divisor becomes 1, since the label position divides by the range.
    int lw = textlinewidth(label), a = minvalue, b = maxvalue, r = a == b ? 1 : b - a;
    int lx, ly;
    if(vertical)
    {
        // Multiplying before dividing keeps the integer steps fine: value 5 of 0 to 10, list 300
        // and label 20 gives 280 * 5 / 10 = 140. A reversed range works too, as both differences
        // are negative.
        lx = x0 + lh / 2 - lw / 2 + (l.listwidth - lw) * (value - a) / r;
        ly = y0;
    }
    else
    {
        lx = x0 + (lh - lw) / 2;
        ly = y0 + l.listheight - lh + (a - value) * (l.listheight - lh) / r;
    }
    int cr, cg, cb;
    rgbof(hit ? 0xFF0000 : colour, cr, cg, cb);
    if(hit && guis.primaryheld) guidraw().text(label, lx + 4, ly + 4, 0, 0, 0, shadowalpha);
    guidraw().text(label, lx, ly, cr, cg, cb, 255);

    int t;
    // t is set only when sliderpick succeeds, so the comparison has to come after it. The label
    // drawn above still shows the old value.
    if(hit && guis.primaryheld && sliderpick(a, b, x0, y0, lw, t) && t != value) value = t;
}

void gui::drawbar(int halfthickness, float fraction)
{
    autotab();
    const guilayout &l = layout;
    int lh = guilineheight(), t = halfthickness;
    bool vertical = l.vertical();
    if(!guis.sizingpass && shown())
    {
        guibackend &d = guidraw();
        const vec3 &wl = l.windowlight;
        float x = float(l.penx), y = float(l.peny), w = float(l.listwidth), h = float(l.listheight);
        d.bind(guipicture("data/guislider.png"));
        // A bar that is practically full would hide the faint track, so the track is left out.
        if(fraction < 0.99f)
        {
            d.colour(wl.x, wl.y, wl.z, 0.375f);
            d.beginquads();
            if(vertical) emitquad(x, y + lh / 2 - t, w, 2 * t, 1);
            else emitquad(x + lh / 2 - t, y, 2 * t, h, 0);
            d.endquads();
        }
        d.colour(wl.x, wl.y, wl.z, 1);
        d.beginquads();
        // Fills from the left in a vertical list and from the bottom otherwise: a quarter of a
        // height of 200 starts 150 down and is 50 high.
        if(vertical) emitquad(x, y + lh / 2 - t, fraction * w, 2 * t, 1);
        else emitquad(x + lh / 2 - t, y + h * (1 - fraction), 2 * t, fraction * h, 0);
        d.endquads();
    }
    placeitem(vertical ? 0 : lh, vertical ? lh : 0);
}

void gui::addseparator() { drawbar(5, 1); }

// Two fifths of a line to each side makes the meter four fifths of a line thick: 32 for a line
// height of 40.
void gui::addmeter(float fraction) { drawbar(2 * guilineheight() / 5, fraction); }
