// A window's frame, its nested lists and its tabs.  The sizing pass only
// measures: lists grow with their items and remember their size in
// listframes.  The drawing pass replays the same calls, hands every list its
// final size back and moves a pen through them.  The window's origin is the
// bottom centre of its content box; x grows to the right and y downwards.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include <algorithm>

// Measures and then draws windows made of nested lists, tabs and skin pieces, passing state
// between the calls through layout and guis. beginwindow opens a root list, items and inner lists
// enlarge it through placeitem and closelist, and endwindow settles the size, fits a screen window
// and tests the pointer, all before that window is drawn. The second round takes frames back by
// index through nextlist, so a window has to open and close its lists in the same order both
// times. Drawing goes through guidraw(), in window units under the matrix that pushwindow set.
guilayout layout;

// Zero while there is no current font, so code that divides by it has to check first.
int guilineheight() { return currentfont ? currentfont->lineheight : 0; }
int guicellwidth() { return currentfont ? currentfont->defaultwidth : 0; }

enum { mincontentheight = 192, zoommillis = 300 };

// ---------------------------------------------------------------------------
// Quads

void emitquadtc(float x, float y, float w, float h, const float *tc)
{
    guidraw().quad(x, y, w, h, tc);
    extravertcount += 4;
}

void emitquad(float x, float y, float w, float h, int orientation)
{
    // A negative orientation means no texture coordinates. Otherwise it is the number of quarter
    // turns: 1 gives the top left corner (1, 0), the top right (1, 1) and so on round.
    if(orientation < 0)
    {
        emitquadtc(x, y, w, h, nullptr);
        return;
    }
    static const float corners[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    float tc[8];
    for(int i = 0; i < 4; i++)
    {
        const float *c = corners[(orientation + i) % 4];
        tc[2 * i] = c[0];
        tc[2 * i + 1] = c[1];
    }
    emitquadtc(x, y, w, h, tc);
}

void drawuntexturedrect(float x, float y, float w, float h, float r, float g, float b, float a)
{
    guibackend &d = guidraw();
    d.untextured(true);
    d.colour(r, g, b, a);
    d.beginquads();
    emitquad(x, y, w, h, -1);
    d.endquads();
    d.untextured(false);
}

// ---------------------------------------------------------------------------
// Skin

// left, right, top, bottom in skin pixels, and the tiling
enum { tileacross = 1, tiledown = 16 };
struct skinpatch
{
    int left, right, top, bottom, tiling;
};
// Skin positions double as offsets on screen, so a caller subtracts the skin position of the piece
// it wants at its own point, such as 92 and 224 for the frame middle. The order counts: a tiled
// patch has to come before those to its right or below it, which move by its stretch. Callers pick
// the groups by index: 0 to 8, 9, 10 to 18 and 19 to 27.
static const skinpatch skinpatches[28] = {
    { 44, 92, 136, 224, 0 },                      // frame top left
    { 92, 916, 192, 224, tileacross },            // frame top
    { 916, 980, 136, 224, 0 },                    // frame top right
    { 44, 92, 224, 416, tiledown },               // frame left
    { 92, 916, 224, 416, tileacross | tiledown }, // frame middle
    { 916, 980, 224, 416, tiledown },             // frame right
    { 44, 92, 416, 464, 0 },                      // frame bottom left
    { 92, 916, 416, 464, tileacross },            // frame bottom
    { 916, 980, 416, 464, 0 },                    // frame bottom right
    { 476, 548, 136, 192, tileacross },           // tab row band
    { 92, 148, 28, 84, 0 },                       // selected tab
    { 148, 420, 28, 84, tileacross },
    { 420, 476, 28, 84, 0 },
    { 92, 148, 84, 136, tiledown },
    { 148, 420, 84, 136, tileacross | tiledown },
    { 420, 476, 84, 136, tiledown },
    { 92, 148, 136, 192, 0 },
    { 148, 420, 136, 192, tileacross },
    { 420, 476, 136, 192, 0 },
    { 548, 604, 28, 84, 0 },                      // other tab
    { 604, 860, 28, 84, tileacross },
    { 860, 916, 28, 84, 0 },
    { 548, 604, 84, 136, tiledown },
    { 604, 860, 84, 136, tileacross | tiledown },
    { 860, 916, 84, 136, tiledown },
    { 548, 604, 136, 192, 0 },
    { 604, 860, 136, 192, tileacross },
    { 860, 916, 136, 192, 0 },
};
enum { skinwidth = 1024, skinheight = 512 };

// One axis of a patch: the spans it covers on screen and in the skin.  A tiled
// patch repeats at its natural size over the length, the last copy cut; an
// untiled one after the tiled stretch moves by what the stretch added.
struct skinspans
{
    enum { maxspans = 64 };
    float pos[maxspans], size[maxspans], from[maxspans], to[maxspans];
    int count = 0;

    void add(float p, float s, float f, float t)
    {
        if(count >= maxspans) return;
        pos[count] = p;
        size[count] = s;
        from[count] = f;
        to[count] = t;
        count++;
    }
    // tilelo and tilehi carry the tiled stretch from one patch to the next, and -1 says none has
    // been laid. A length of zero gives a tiled patch no spans at all.
    void lay(int start, int length, int lo, int hi, bool tiled, int &tilelo, int &tilehi, float texsize)
    {
        count = 0;
        int natural = hi - lo;
        if(tiled)
        {
            // a very long stretch takes wider copies rather than overflowing the span table
            int step = natural;
            while(step > 0 && length / step >= maxspans) step *= 2;
            // Natural size 72 over length 100 gives pieces of 72 and 28, the second showing 28 of
            // the 72 skin pixels. Over length 5000 it would take 70 copies, so the step doubles to
            // 144: 34 full copies and one of 104, which shows 52 skin pixels.
            for(int at = 0; step > 0 && at < length; at += step)
            {
                int piece = std::min(step, length - at);
                add(float(start + lo + at), float(piece), lo / texsize, (lo + natural * float(piece) / step) / texsize);
            }
            tilelo = lo;
            tilehi = hi;
            return;
        }
        // For the frame's right edge with a length of 1000, the stretch from 92 to 916 has grown
        // by 1000 - 824 = 176, so the patch lands at 916 + 176 = 1092, just where the stretch
        // ends.
        int shift = (tilehi < 0 || lo < tilehi) ? 0 : length - (tilehi - tilelo);
        add(float(start + lo + shift), float(natural), lo / texsize, hi / texsize);
    }
};

void gui::drawskinpatches(int x, int y, int w, int h, int first, int count) const
{
    guibackend &d = guidraw();
    d.bind(guipicture("data/guiskin.png"));
    // In the world the skin is drawn twice: faintly where something stands in front of it, then
    // lit where it is visible.
    int passes = onscreen ? 1 : 2;
    for(int pass = 0; pass < passes; pass++)
    {
        if(onscreen) d.colour(1, 1, 1, 0.8f);
        else if(pass == 0)
        {
            d.depthfunc(guidepthgreater);
            d.colour(1, 1, 1, 0.35f);
        }
        else
        {
            d.depthfunc(guidepthlequal);
            d.colour(layout.windowlight.x, layout.windowlight.y, layout.windowlight.z, 0.8f);
        }
        d.beginquads();
        int tl = -1, tr = -1, tt = -1, tb = -1;
        skinspans across, down;
        for(int i = first; i < first + count; i++)
        {
            const skinpatch &p = skinpatches[i];
            across.lay(x, w, p.left, p.right, (p.tiling & tileacross) != 0, tl, tr, float(skinwidth));
            down.lay(y, h, p.top, p.bottom, (p.tiling & tiledown) != 0, tt, tb, float(skinheight));
            for(int a = 0; a < across.count; a++) for(int b = 0; b < down.count; b++)
            {
                float u0 = across.from[a], u1 = across.to[a], v0 = down.from[b], v1 = down.to[b];
                const float tc[8] = { u0, v0, u1, v0, u1, v1, u0, v1 };
                emitquadtc(across.pos[a], down.pos[b], across.size[a], down.size[b], tc);
            }
        }
        d.endquads();
    }
    if(!onscreen) d.depthfunc(guidepthalways);
}

// ---------------------------------------------------------------------------
// Lists

void gui::openlist()
{
    guilayout &l = layout;
    if(guis.sizingpass)
    {
        if(l.currentframe >= 0)
        {
            // The parent's running size is parked in its frame, since listwidth and listheight now
            // serve the new list; closelist picks it up again.
            l.listframes[l.currentframe].width = l.listwidth;
            l.listframes[l.currentframe].height = l.listheight;
        }
        listframe f = { l.currentframe, 0, 0 };
        l.listframes.append(f);
        l.currentframe = l.listframes.length - 1;
        endlist = l.listframes.length;
        l.listwidth = l.listheight = 0;
    }
    else
    {
        // a callback that opens more lists than it sized gets empty ones, made
        // past every window's frames
        if(nextlist >= endlist)
        {
            listframe f = { l.currentframe, 0, 0 };
            l.listframes.append(f);
            nextlist = endlist = l.listframes.length;
            l.currentframe = l.listframes.length - 1;
        }
        else l.currentframe = nextlist++;
        l.listwidth = l.listframes[l.currentframe].width;
        l.listheight = l.listframes[l.currentframe].height;
    }
    l.listdepth++;
}

void gui::closelist()
{
    guilayout &l = layout;
    if(l.currentframe < 0) return; // more closes than opens
    listframe &closed = l.listframes[l.currentframe];
    if(guis.sizingpass)
    {
        closed.width = l.listwidth;
        closed.height = l.listheight;
    }
    int cw = closed.width, ch = closed.height;
    bool closedhorizontal = !l.vertical();
    l.currentframe = closed.parent;
    l.listdepth--;
    if(l.currentframe < 0) return;
    const listframe &parent = l.listframes[l.currentframe];
    l.listwidth = parent.width;
    l.listheight = parent.height;
    // The pen goes back over the closed list's length and then on by its thickness. A row of items
    // 100 x 40 and 60 x 30 measures 160 x 40: its column becomes at least 160 wide and 40 taller,
    // and when drawing the pen returns 160 to the left and drops 40.
    if(closedhorizontal) l.penx -= cw;
    else l.peny -= ch;
    if(guis.sizingpass)
    {
        if(closedhorizontal)
        {
            l.listwidth = std::max(parent.width, cw);
            l.listheight = parent.height + ch;
        }
        else
        {
            l.listwidth = parent.width + cw;
            l.listheight = std::max(parent.height, ch);
        }
    }
    else if(closedhorizontal) l.peny += ch;
    else l.penx += cw;
}

// ---------------------------------------------------------------------------
// Items

bool gui::shown() const { return !layout.selectedtabref || *layout.selectedtabref == layout.tabcount; }

void gui::placeitem(int w, int h)
{
    guilayout &l = layout;
    if(guis.sizingpass)
    {
        if(l.vertical())
        {
            l.listwidth = std::max(l.listwidth, w);
            l.listheight += h;
        }
        else
        {
            l.listwidth += w;
            l.listheight = std::max(l.listheight, h);
        }
    }
    else if(l.vertical()) l.peny += h;
    else l.penx += w;
}

int gui::hititem(int w, int h) const
{
    const guilayout &l = layout;
    if(guis.sizingpass || guis.pointedwindow != this || !shown()) return 0;
    // An item is hit over the full thickness of its list, so a short text in a column answers
    // along the whole row. The ranges leave out their far edge, so neighbours do not both claim
    // the pointer.
    if(l.vertical()) w = l.listwidth;
    else h = l.listheight;
    bool across = l.hitx >= l.penx && l.hitx < l.penx + w, down = l.hity >= l.peny && l.hity < l.peny + h;
    bool hit = l.sharedhits ? (l.vertical() ? down : across) : (across && down);
    return hit ? guis.clickflags | guihover : 0;
}

void gui::autotab()
{
    guilayout &l = layout;
    if(!l.selectedtabref) return;
    if(guis.sizingpass && l.tabcount == 0)
    {
        // an item before the first tab: the window has no tabs, in both passes
        *l.selectedtabref = 0;
        // Without the reference shown() is true from here on; the zero stored above makes
        // beginwindow drop it again in the drawing pass.
        l.selectedtabref = nullptr;
        return;
    }
    if(!l.autotabon || l.listdepth != 0) return;
    int used = guis.sizingpass ? l.listheight : l.peny + l.listheight;
    if(used > guilineheight() * guiautotab) addtab(nullptr, l.tabcolour);
}

void gui::gap(int cells)
{
    if(layout.vertical()) placeitem(0, cells * guilineheight());
    else placeitem(cells * guicellwidth(), 0);
}

void gui::minacross(int cells)
{
    // Takes no room along the list, so it widens the list without moving the pen.
    if(layout.vertical()) placeitem(cells * guicellwidth(), 0);
    else placeitem(0, cells * guilineheight());
}

// the frame n levels out from the innermost list, the root's when there are fewer
static const listframe *outerframe(int levels)
{
    int f = layout.currentframe;
    for(int i = 0; i < levels && f >= 0 && layout.listframes[f].parent >= 0; i++) f = layout.listframes[f].parent;
    return f >= 0 ? &layout.listframes[f] : nullptr;
}

void gui::fillbox(int colour, int widthlevels, int heightlevels)
{
    if(guis.sizingpass) return;
    const guilayout &l = layout;
    const listframe *wf = widthlevels > 0 ? outerframe(widthlevels) : nullptr;
    const listframe *hf = heightlevels > 0 ? outerframe(heightlevels) : nullptr;
    int w = wf ? wf->width : l.listwidth, h = hf ? hf->height : l.listheight;
    drawuntexturedrect(float(l.penx), float(l.peny), float(w), float(h), ((colour >> 16) & 0xFF) / 255.0f,
                       ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f, 128 / 255.0f);
}

void gui::setautotab(bool allowed) { layout.autotabon = allowed; }

void gui::sharehits(bool on) { layout.sharedhits = on; }

bool gui::columnfull()
{
    const guilayout &l = layout;
    if(!l.selectedtabref || !l.autotabon) return false;
    int limit = guilineheight() * guiautotab;
    if(guis.sizingpass)
    {
        // The open lists' heights are taken off the limit in turn, using the sizes openlist
        // parked: with a limit of 1000 and heights of 300, 500 and 250, what is left goes 700,
        // 200, -50, and the column is full.
        int r = limit - l.listheight;
        if(r < 0) return true;
        for(int f = l.currentframe >= 0 ? l.listframes[l.currentframe].parent : -1; f >= 0; f = l.listframes[f].parent)
        {
            r -= l.listframes[f].height;
            if(r < 0) return true;
        }
        return false;
    }
    // The pen has come as far from the top of the tab as the sizing pass had
    // measured at this point, so both passes break the column at one item.
    return l.peny - l.contenttop > limit;
}

// ---------------------------------------------------------------------------
// Tabs

void gui::addtab(const char *name, int colour)
{
    guilayout &l = layout;
    if(l.listdepth != 0) return;
    if(colour) l.tabcolour = colour;
    l.tabcount++;
    static fixedstring number;
    if(!name)
    {
        formatfixed(number, "%d", l.tabcount);
        name = number;
    }
    // A tab is tw + 112 wide: two skin ends of 56 with the tiled middle between them. That is the
    // text width plus 88, or a margin of 44 on either side, where the text is put.
    int lh = guilineheight(), tw = textlinewidth(name) - 24;
    if(guis.sizingpass)
    {
        // Ends the column of the tab before this one; the tallest is kept, so the window does not
        // change height with the selection. The last column is still in listheight when endwindow
        // runs.
        l.tabcontentheight = std::max(l.tabcontentheight, l.listheight);
        l.listheight = 0;
    }
    else
    {
        l.peny = -l.listheight;
        int x = l.penx + l.tabstripwidth, y = l.peny - 120 - lh;
        // With guiclicktab zero, hovering is enough. The choice changes while drawing, so tabs
        // already drawn in this frame still show the old one.
        if(l.selectedtabref && guis.pointedwindow == this && l.hitx >= x && l.hitx < x + tw + 112 && l.hity >= y &&
           l.hity < l.peny && (!guiclicktab || (guis.clickflags & guipressed)))
            *l.selectedtabref = l.tabcount;
        int r = (l.tabcolour >> 16) & 0xFF, g = (l.tabcolour >> 8) & 0xFF, b = l.tabcolour & 0xFF;
        if(!l.selectedtabref || *l.selectedtabref == l.tabcount)
        {
            drawskinpatches(x - 92, y - 28, tw, lh - 24, 10, 9);
            guidraw().text(name, x + 48, y + 48, 0, 0, 0, 192);
            guidraw().text(name, x + 44, y + 44, r, g, b, 255);
        }
        else
        {
            drawskinpatches(x - 548, y - 28, tw, lh - 24, 19, 9);
            guidraw().text(name, x + 44, y + 44, r, g, b, 255);
        }
    }
    l.tabstripwidth += tw + 112;
}

// ---------------------------------------------------------------------------
// Windows

void gui::beginwindow(int opentime, float basescale, int *selectedtab, bool takesinput)
{
    guilayout &l = layout;
    l.windowscale = basescale * (onscreen ? 0.025f : 1);
    if(onscreen && takesinput) guis.cursorcapture = true;
    if(guis.sizingpass)
    {
        // A window opened 150 ms ago has half its scale.
        float zoom = std::min(1.0f, (realclock - opentime) / float(zoommillis));
        scale = vec3(1, 1, 1) * (l.windowscale * zoom);
    }
    // Until the zoom is done, input is ignored; that also keeps hittest from dividing by the scale
    // of zero a window has at the moment it opens.
    l.ignoreinput = scale.x < l.windowscale || !takesinput;
    l.listdepth = -1;
    l.currentframe = -1;
    l.tabcount = 0;
    l.tabstripwidth = 0;
    l.tabcontentheight = 0;
    l.selectedtabref = selectedtab;
    l.tabcolour = 0xFFFFFF;
    openlist();
    if(guis.sizingpass)
    {
        // The drawing pass starts from here: its first openlist gets the root's frame back.
        nextlist = firstlist = l.currentframe;
        return;
    }
    if(l.selectedtabref && *l.selectedtabref == 0) l.selectedtabref = nullptr;
    l.peny = l.contenttop = -l.listheight;
    l.penx = -(l.listwidth / 2);

    float yaw = 0;
    if(onscreen) l.windowlight = vec3(1, 1, 1);
    else
    {
        vec3 cam = cameraent ? cameraent->pos : vec3(0, 0, 0);
        float a = atan2f(origin.y - cam.y, origin.x - cam.x);
        yaw = a / float(M_PI) * 180;
        vec3 light, dir;
        lightatpoint(origin, light, dir, nullptr, 0.5f);
        l.windowlight = light * (1 + std::max(0.0f, sinf(a) * dir.x - cosf(a) * dir.y));
    }
    guidraw().pushwindow(origin, scale, yaw, !onscreen);

    drawskinpatches(l.penx - 92, l.peny - 224, l.listwidth, l.listheight, 0, 9);
    if(!l.selectedtabref) drawskinpatches(l.penx - 476, l.peny - 224, l.listwidth, 0, 9, 1);
}

// a screen window fitted into the screen width and the height limit, centred
void gui::fitscreen()
{
    const guilayout &l = layout;
    int sw, sh;
    guidraw().screensize(sw, sh);
    float aspect = sw > 0 ? float(sh) / sw : 1;
    float f = 1;
    // The frame adds 48 on the left and 64 on the right, hence 112. windowscale is used rather
    // than scale so that the fit does not change during the zoom.
    float across = l.windowscale * aspect * (l.listwidth + 112);
    if(across > 1) f = 1 / across;
    // The frame takes 48 below the content, and above it come either the tabs at 120 plus a line
    // or the band at 88.
    int tall = l.selectedtabref ? l.listheight + guilineheight() + 168 : l.listheight + 136;
    float high = f * l.windowscale * tall;
    if(high > guis.heightlimit) f *= guis.heightlimit / high;
    float sx = scale.x, sy = scale.y;
    // The frame reaches 16 further to the right than to the left, so the origin moves 8 left to
    // centre the whole; downwards the 48 below the content are taken off half the height.
    origin = vec3(0.5f - 8 * aspect * sx * f, 0.5f + f * sy * (tall / 2.0f - 48), 0);
    scale = vec3(aspect * sx * f, sy * f, 1);
}

void gui::hittest()
{
    guilayout &l = layout;
    if(guis.pointedwindow || l.ignoreinput) return;
    bool counts = true;
    if(onscreen)
    {
        l.hitx = (guis.cursorx - origin.x) / scale.x;
        l.hity = (guis.cursory - origin.y) / scale.y;
    }
    else
    {
        vec3 cam = cameraent ? cameraent->pos : vec3(0, 0, 0);
        vec3 n = vec3(origin.x - cam.x, origin.y - cam.y, 0);
        float len = n.length();
        if(len <= 0) return; // standing in the window's plane: no side to see it from
        n /= len;
        vec3 p;
        int where = segmentplanehit(cam, aimpoint, origin, n, p);
        counts = where == 3 || where == 4;
        vec3 d = p - origin;
        // The offset along the window's x axis as pushwindow lays it, turned back into window
        // units.
        l.hitx = (-n.y * d.x + n.x * d.y) / scale.x;
        l.hity = -d.z / scale.y;
    }
    // A held press becomes a drag once the pointer is more than 2 window units from pressx or
    // pressy.
    if((guis.clickflags & guiheld) && (fabsf(l.hitx - guis.pressx) > 2 || fabsf(l.hity - guis.pressy) > 2))
        guis.clickflags |= guidragged;
    if(!counts) return;
    int halfw = l.listwidth / 2, lh = guilineheight();
    bool incontent = l.hitx >= -halfw && l.hitx <= halfw && l.hity >= -l.listheight && l.hity <= 0;
    bool intabs = l.selectedtabref && l.hity < -l.listheight && l.hity >= -l.listheight - lh - 120 &&
                  l.hitx >= -halfw && l.hitx <= -halfw + l.tabstripwidth;
    if(incontent || intabs) guis.pointedwindow = this;
}

void gui::endwindow()
{
    guilayout &l = layout;
    if(guis.sizingpass)
    {
        l.listwidth = std::max(l.listwidth, l.tabstripwidth);
        l.listheight = std::max(std::max(l.listheight, l.tabcontentheight), int(mincontentheight));
        if(l.selectedtabref)
        {
            // A selection past the last tab falls back to the last, and anything below 1 to the
            // first, as 0 is kept for windows without tabs.
            int &t = *l.selectedtabref;
            t = std::min(t, l.tabcount);
            if(t <= 0) t = 1;
        }
        // fitscreen comes first because hittest measures with the origin and scale it sets.
        if(onscreen) fitscreen();
        hittest();
    }
    else
    {
        if(l.selectedtabref && l.tabstripwidth < l.listwidth)
            drawskinpatches(l.penx + l.tabstripwidth - 476, -l.listheight - 224, l.listwidth - l.tabstripwidth,
                            guilineheight(), 9, 1);
        guidraw().popwindow();
    }
    // close the root list only
    while(l.listdepth > 0) closelist();
    // In the sizing pass this stores the enlarged root size in its frame, where the drawing pass's
    // openlist reads it.
    closelist();
}
